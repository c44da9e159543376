#pragma once
// range/ holds the range-finding analysis: the definitive-concentration
// dialog, the computations behind its proposal of test concentrations, the
// study record and analysis table it writes, and the range-finding report
// (range_report_v1.h) with its entry.
//
// The computations of the range-finding analysis, free of any window or
// report: from the study-information record and the analysis table they
// derive the responses per observation time, fit a four-parameter logistic
// curve per response column, judge how the LC50 moves over the observation
// times (acute tests), choose the spacing factor and propose five
// definitive test concentrations, or a limit test. Every decision is made
// here and kept in typed results, so the report prints and explains what
// was decided without reading back any text.
//
// Reading the data:
// - Dose labels are read by platform/dose: any of the control labels
//   (trimmed, any case) is the control at dose 0; any other label must hold
//   a number ("10", "10 mg/L"); a label without one is a data error.
// - A cell that is missing or holds only blanks (the data template fills
//   empty cells with one blank) is a missing value; any other cell of a
//   count column must read as a number.
// - Time columns are those whose name holds "hour" or "day" (any case);
//   their time is the first number of the name, in hours (a day counts 24
//   hours). They are ordered by that time, earliest first.
// - Replicate rows are averaged per dose group; groups come in dose order
//   (controls first, then doses ascending).
//
// Failures of the checks throw RangeDataError with the title and text the
// user is to see; compute_range_finding catches them and hands them back.

#include "platform/table/table.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrivan::range {

using table::Cell;
using table::Table;

// ---- test type -------------------------------------------------------------

inline const std::string kAcuteToxicity = "Acute Toxicity";
inline const std::string kChronicToxicity = "Chronic Toxicity";

enum class TestType { Acute, Chronic };

// "Acute Toxicity", "Chronic Toxicity".
const std::vector<std::string>& valid_test_titles();
// The test type a title names (blanks around it ignored); nothing for any
// other text.
std::optional<TestType> test_type_of(std::string_view title);
const std::string& test_title_of(TestType type);

// ---- failures ----------------------------------------------------------------

struct RangeProblem {
    std::string title;  // "Data Error", "Validation Error", ...
    std::string text;
};

class RangeDataError : public std::runtime_error {
public:
    RangeDataError(std::string title, const std::string& text);
    const RangeProblem& problem() const { return problem_; }

private:
    RangeProblem problem_;
};

// ---- the record ------------------------------------------------------------------

// The record's values the computations use.
struct RangeSettings {
    TestType test_type = TestType::Acute;
    std::string test_title;
    std::string exposure;       // the exposure time as entered ("96-hours")
    std::string endpoint = "LC";  // the endpoint prefix ("LC" when the record has none)
    std::string unit;           // the concentration unit (`conc`)
    std::string max_factor_text;  // `max_factor` as stored
    std::optional<double> max_factor;  // when it reads as a number
    std::optional<double> add_endpoint_data;
    std::optional<double> noel;
    std::optional<double> manual_high_conc;
    bool limit_test_requested = false;  // `is_limit_test` is 1
};

// A record value as a number: a number cell, or text that reads wholly as a
// finite number; nothing for "Not Applicable", "'Direct input'", empty and
// missing values.
std::optional<double> record_number(const Table& study_info, const std::string& column);
// The record's value as text (empty for a missing column or value).
std::string record_text(const Table& study_info, const std::string& column);

// The settings of the record's first row. Throws RangeDataError for a
// record without data or test type, a test type other than the two, a
// record without the fields its test type needs, and values that cannot
// work (a maximum factor of 1 or less, a proposed highest dose, additional
// endpoint value or NOEL below 0 or a proposed highest dose of 0).
RangeSettings read_range_settings(const Table& study_info);

// ---- the response table -----------------------------------------------------------

inline const std::vector<std::string> kStandardColumns = {"Dose", "Replicate No.", "No. Exposed"};

// The time of an observation column in hours: the first number of its name,
// times 24 when the name speaks of days ("24-hours" 24, "Day-3" 72,
// "7-days" 168); nothing when the name holds no "hour", no "day" or no
// number. "hour" decides when a name holds both words.
std::optional<double> time_in_hours(std::string_view column_name);
// True when the name holds "hour" or "day" (any case).
bool is_time_column(std::string_view column_name);

struct TimeColumn {
    std::string name;
    double hours = 0;
};
// The time columns of the table, earliest first. Throws RangeDataError for
// a time column whose name gives no time, a time below 0, and two columns
// of the same time (which of them would be "the 24-hour column"?).
std::vector<TimeColumn> ordered_time_columns(const Table& data);

// "{column}_response".
std::string response_column_name(const std::string& column);
// The response column's name without "_response" and with "hour" written
// "Hour" ("24-hours_response" gives "24-Hours").
std::string display_name(const std::string& response_column);

struct DoseGroup {
    std::string label;       // the first label of the group, trimmed
    double dose = 0;         // 0 for the control
    bool control = false;
    int rows = 0;            // rows of the analysis table averaged
};

struct ResponseColumn {
    std::string source;      // the analysis-table column ("24-hours")
    std::string name;        // "24-hours_response"
    std::string display;     // "24-Hours"
    std::optional<double> hours;  // time columns
    std::vector<std::optional<double>> values;  // one per dose group; proportions, 1.0 = 100 %

    // The highest response of the column; nothing when it has none.
    std::optional<double> max_response() const;
};

// Chronic tests: the control reference of a column that is no time column.
struct ControlReference {
    std::string column;
    double reference = 0;     // mean of the control replicates
    int replicates = 0;       // control values averaged
    bool zero = false;        // reference 0: every response of the column is 0
};

struct ResponseTable {
    std::vector<DoseGroup> groups;        // dose order, controls first
    std::vector<ResponseColumn> columns;  // acute: time columns by time; chronic: time columns, then the others
    bool replicates_averaged = false;     // some group held more than one row
    int blank_rows_ignored = 0;           // rows with neither a dose label nor a value
    std::vector<ControlReference> references;  // chronic tests

    const ResponseColumn* find(const std::string& response_column) const;
    // The highest dose of the table (0 without doses).
    double highest_dose() const;
};

// The checks of the analysis table, in this order: the record has
// `test_title`; the table has the three standard columns; "No. Exposed"
// holds only numbers above 0 (missing values pass); every time column and
// every other column holds only numbers; every dose label is a control
// label or holds a number of at least 0; no count is negative or above the
// number exposed in its row. Throws RangeDataError at the first failure.
void validate_inputs(const Table& study_info, const Table& data);

ResponseTable cal_acute_response(const Table& study_info, const Table& data);
ResponseTable cal_chronic_response(const Table& study_info, const Table& data);

// ---- the model and the standard fit ------------------------------------------------

struct LogisticParams {
    double bottom = 0.0;
    double top = 1.0;
    double lc50 = 1.0;
    double hill_slope = 1.0;
};

// bottom + (top - bottom) / (1 + (lc50 / dose)^hill_slope); bottom at a
// dose of 0 or below.
double logistic_model(double dose, const LogisticParams& params);
std::vector<double> logistic_model(const std::vector<double>& doses, const LogisticParams& params);

// `count` doses spaced evenly on the log scale from `from` to `to` (both
// above 0), the curves' abscissae.
std::vector<double> log_spaced(double from, double to, int count);

struct DosePoint {
    double dose = 0;
    double response = 0;
    friend bool operator==(const DosePoint&, const DosePoint&) = default;
};

// The groups whose response in the column lies from 0 to 1, in group order.
std::vector<DosePoint> fit_pairs(const ResponseTable& table, const ResponseColumn& column);
// Every group with a response in the column.
std::vector<DosePoint> all_points(const ResponseTable& table, const ResponseColumn& column);

enum class StartSource {
    Bracket,   // geometric mean of the highest dose without effect and the lowest with full effect
    Fallback,  // no such pair of doses: the fallback given by the caller
};
struct StartValue {
    double value = 0;
    StartSource source = StartSource::Fallback;
    std::optional<double> no_effect_dose;    // highest dose above 0 with response 0 or less
    std::optional<double> full_effect_dose;  // lowest dose above 0 with response 1 or more
};
// The start value of the LC50: the geometric mean of the highest dose above
// 0 with a response of 0 or less and the lowest dose above 0 with a
// response of 1 or more, else `fallback`. Doses of 0 never take part, so
// the start value is never 0. Throws RangeDataError when the column has
// no response at a dose above 0 and the fallback is not above 0.
StartValue lc50_start_value(const ResponseTable& table, const ResponseColumn& column, double fallback);

struct FitResult {
    bool converged = false;
    std::string failure;     // why not
    LogisticParams params;   // the fitted parameters when converged
    int evaluations = 0;
};

// Bounded least squares of the model to the pairs: start (0, 1, start_lc50,
// 1), bounds bottom 0 to 0.1, top 0.9 to 1, LC50 from the lowest pair dose
// above 0 / 10 to the highest pair dose * 10, slope 0.5 to 5. Fails with
// fewer than four pairs, a start outside the bounds or no convergence.
FitResult standard_fit(const std::vector<DosePoint>& pairs, double start_lc50);

// ---- dose-response fits per response column -----------------------------------------

enum class SkipReason {
    None,
    LowResponse,      // highest response below 0.5
    TooFewPairs,      // chronic: fewer than two pairs
    FlatResponse,     // chronic: every pair response equal
    NoPairAboveHalf,  // chronic: highest pair response 0.5 or less
    FitFailed,        // chronic: the fit did not converge
};

enum class CurveKind {
    None,     // nothing drawn for the column but its points
    Fitted,   // the converged fit
    Assumed,  // acute fit failed: bottom 0, top 1, the start value as LC50, slope 2
};

struct ColumnFit {
    std::string response_col;   // "24-hours_response"
    std::string display_col;    // "24-Hours"
    std::string key;            // "24-Hours_LC50"
    int colour_index = 0;       // position among all response columns
    std::vector<DosePoint> pairs;
    std::optional<double> max_response;
    SkipReason skipped = SkipReason::None;
    StartValue start;
    bool fit_attempted = false;
    FitResult fit;
    std::optional<double> estimate;  // the LC50 or EC50
    bool estimate_from_fit = false;  // false: the start value stands in for a failed fit
    CurveKind curve = CurveKind::None;
    LogisticParams curve_params;
    double curve_from = 0;  // the curve's dose range: the lowest pair dose above 0 (0.001 without one) ...
    double curve_to = 0;    // ... to the highest pair dose
};

struct Lc50Conditions {
    bool is_24h_response_one = false;
    bool is_lc50_decreasing = false;
    bool is_lc50_constant = false;
};

struct TimedEstimate {
    std::string key;      // "48-Hours_LC50"
    std::string display;  // "48-Hours"
    double hours = 0;
    double estimate = 0;
};

enum class TrendBasis {
    NotJudged,            // fewer than two estimates
    IdenticalResponses,   // every fitted column had the pair responses of the first
    Estimates,            // judged on the estimates
};

struct TrendJudgement {
    TrendBasis basis = TrendBasis::NotJudged;
    std::vector<TimedEstimate> estimates;  // earliest first
    double mean = 0;                       // mean of the estimates (when judged)
    bool strictly_decreasing = false;      // every estimate above the next later one
    bool within_ten_percent = false;       // every estimate within 10 % of the mean
    // The verdict: `is_lc50_decreasing` and `is_lc50_constant`.
    bool decreasing = false;
    bool constant = false;
};

// The trend of the LC50 over the observation times. Nothing is judged with
// fewer than two estimates. When `identical_responses` (every fitted column
// had the pair responses of the first response column, itself fitted) the
// LC50 is constant; otherwise it is decreasing when every estimate, earliest
// first, lies above the next, and constant when every estimate differs
// from their mean by less than 10 % of it; constant wins when both hold.
TrendJudgement judge_lc50_trend(std::vector<TimedEstimate> estimates, bool identical_responses);

struct AcuteFits {
    std::vector<ColumnFit> columns;
    Lc50Conditions conditions;
    TrendJudgement trend;
    std::optional<std::string> column_24h;     // the response column of 24 hours, when there is one
    std::optional<double> max_response_24h;
};

// The fits of every response column of an acute test and the trend of the
// LC50 over the observation times (`lc50_conditions`): a column whose
// highest response is below 0.5 is skipped; a failed fit takes the start
// value as estimate. `is_24h_response_one` is read from the column of 24
// hours (false without one).
AcuteFits acute_dose_response_fits(const ResponseTable& table, const std::string& endpoint);

// The fits of every response column of a chronic test; a column is skipped
// when its highest response is below 0.5, it has fewer than two pairs,
// all pair responses are equal, the highest pair response is 0.5 or less,
// or the fit fails. No trend is judged.
std::vector<ColumnFit> chronic_dose_response_fits(const ResponseTable& table, const std::string& endpoint);

// ---- proposals ----------------------------------------------------------------------

enum class CentreSource {
    Fit,              // acute: the LC50 of the standard fit
    StartValue,       // acute: no partial response, the start value is the LC50
    StartAfterFailedFit,  // acute: the fit failed, the start value is the LC50
    AdditionalEndpoint,   // chronic anchor: the record's additional endpoint value
    SmallestEc50,         // chronic anchor: the smallest EC50
    TwiceNoel,            // chronic anchor: twice the NOEL
    GeometricMidpoint,    // chronic anchor: sqrt(lowest dose above 0 * highest dose)
    Default,              // chronic anchor: 10.0
};

enum class TrendAdjustment {
    None,                      // 1.0
    ConstantAfterFullResponse,  // 0.9: 24-hour response 100 % and LC50 constant
    DecreasingAfterFullResponse,  // 0.85: 24-hour response 100 % and LC50 decreasing
    DecreasingWithoutFullResponse,  // 1.2: LC50 decreasing without a 100 % response at 24 hours
};
double adjustment_value(TrendAdjustment adjustment);

struct Proposal {
    TestType test_type = TestType::Acute;
    std::vector<double> concentrations;  // ascending: five, or one for a limit test
    double factor = 1.0;                 // 1.0 for a limit test
    int decimals = 2;                    // acute 2, chronic 3 (see round_concentration)

    // Limit test.
    bool limit_test = false;
    bool limit_requested = false;  // the record's "Limit Test Only"
    bool low_response = false;     // the highest response stayed below 0.5
    std::optional<double> highest_response;  // acute: of the chosen column; chronic: of all columns

    // The column the acute proposal is based on; the chronic factor's column.
    std::string response_col;
    bool column_by_exposure = false;  // acute: the column of the record's exposure time (else the last)

    // Factor.
    double max_factor = 2.0;
    bool max_factor_from_record = false;  // else the default (acute 2.0, chronic 3.2)
    bool max_factor_capped = false;       // the record's factor was above the limit
    std::optional<double> range_low;      // acute L / chronic lowest pair dose
    std::optional<double> range_high;     // acute U / chronic highest pair dose
    double lower_ratio = 0;               // sqrt(centre / low) (or the maximum factor)
    double upper_ratio = 0;               // sqrt(high / centre) (or the maximum factor)
    double computed_factor = 0;           // min(maximum, max(lower, upper))
    bool factor_raised_to_maximum = false;  // the computed factor was 1 or less

    // Centre of the series: the acute LC50 or the chronic anchor.
    double centre = 0;
    CentreSource centre_source = CentreSource::Fit;
    std::optional<StartValue> start;      // acute
    std::optional<FitResult> fit;         // acute, when fitted

    // Adjustments after the series was laid out.
    std::vector<double> unadjusted;       // centre * factor^k, rounded
    TrendAdjustment adjustment = TrendAdjustment::None;
    std::optional<double> manual_high;    // the record's proposed highest dose
    bool shifted_to_manual_high = false;

    // The middle concentration (the third of five, the single one of a limit test).
    double middle() const;
};

// The rounding of every proposed concentration: `decimals` places (ties to
// even on the stored value), but a value below 10^(1 - decimals) keeps two
// significant digits, so that small concentrations never round together
// or to 0.
double round_concentration(double value, int decimals);
// The text of a concentration: `decimals` places, or as many as the two
// significant digits of a small value need.
std::string concentration_text(double value, int decimals);

// The acute proposal of five concentrations (centre * factor^k for
// k = -2 .. 2); `conditions` are those of acute_dose_response_fits. Throws
// RangeDataError when rounding would leave two concentrations equal.
Proposal determine_acute_main_test_concentrations(const RangeSettings& settings, const ResponseTable& table,
                                                  const Lc50Conditions& conditions);

// The chronic proposal from the EC50s of chronic_dose_response_fits.
Proposal determine_chronic_main_test_concentrations(const RangeSettings& settings, const ResponseTable& table,
                                                    const std::vector<ColumnFit>& fits);

struct NeededFactor {
    std::optional<double> low, high;  // lowest and highest pair dose
    double lower = 0, upper = 0;
    double factor = 0;  // min(maximum, max(lower, upper)), unchanged even when 1 or less
};
// The chronic spacing factor for the anchor from the tested range of the
// column's pairs.
NeededFactor calculate_needed_factor(const ResponseTable& table, const ResponseColumn& column, double anchor,
                                     double max_factor);

// ---- concentrations by factor ---------------------------------------------------------

struct FactorTable {
    double centre = 0;                 // the proposal's middle concentration
    std::vector<double> factors;       // the table's columns, in order
    std::vector<std::vector<double>> concentrations;  // per factor: centre * f^k, k = -2 .. 2
    std::vector<double> factors_left_out;  // neighbours of 1 or less, which would not spread
};
// Acute: [f - 0.1, f] when f is 2.0 or more, else [f - 0.1, f, f + 0.1];
// chronic the same with 3.2; a limit test 0.9, 1.0 and 1.1 around the
// limit concentration. Outside a limit test a neighbouring factor of 1 or
// less is left out.
FactorTable determine_main_test_concentrations_by_factor(const Proposal& proposal);

// ---- the predicted-concentration figure --------------------------------------------------

struct PredictionCurve {
    std::string response_col;
    std::vector<DosePoint> points;   // the observed points drawn
    double start_lc50 = 0;           // the start value of the fit
    FitResult fit;
    LogisticParams params;           // fitted, else the fallback curve
    double curve_from = 0, curve_to = 0;
    int curve_points = 100;
    std::vector<DosePoint> predicted;  // each proposed concentration on the curve
};
// Acute: the proposal's column (its pairs, else all its points), the
// standard fit started at the proposal's middle concentration, fallback
// bottom 0, top 1, that LC50, slope 1; the curve spans the points' doses
// above 0 and every proposed concentration.
PredictionCurve acute_prediction_curve(const ResponseTable& table, const Proposal& proposal);
// Chronic: the last response column; points with a dose above 0 and a
// response from 0 to 1.2 (else every point above dose 0); its own fit
// (bottom 0-0.3, top 0.8-1.2, EC50 lowest/100 to highest*100, slope
// 0.5-8, start slope 1.5, at most 10000 evaluations), fallback bottom 0,
// top 1, EC50 the mean dose, slope 2.
PredictionCurve chronic_prediction_curve(const ResponseTable& table, const Proposal& proposal);

// ---- the whole analysis ---------------------------------------------------------------------

struct RangeFindingResult {
    RangeSettings settings;
    ResponseTable responses;
    std::vector<ColumnFit> fits;        // every response column, in column order
    Lc50Conditions lc50_conditions;     // acute
    TrendJudgement trend;               // acute
    std::optional<std::string> column_24h;  // acute
    Proposal proposal;
    FactorTable by_factor;
    PredictionCurve prediction;

    // "{display}_{endpoint}50" -> estimate, for the columns with one, in column order.
    std::vector<std::pair<std::string, double>> estimates() const;
    // True when some column of the dose-response figure is drawn.
    bool any_column_drawn() const;
};

// The checks, the response table, the fits (acute: with the trend), the
// proposal, the table by factor and the figure data. Throws RangeDataError
// for the check failures and passes on any other failure.
RangeFindingResult determine_test_function(const Table& study_info, const Table& data);

struct RangeComputation {
    std::optional<RangeFindingResult> result;
    std::optional<RangeProblem> problem;  // when there is no result
};
// determine_test_function without exceptions: a check failure comes back
// with its own title and text, any other failure as "Data Error" with the
// reason.
RangeComputation compute_range_finding(const Table& study_info, const Table& data);

}  // namespace ostrivan::range
