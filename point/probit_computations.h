#pragma once
// The computations behind the probit and logit point reports, as plain
// functions: the reports only lay out what these return.
//
// Probit (compute_probit_report): the derived data table with empirical
// probits, the least-squares line of the empirical probit on log10 dose and
// its printable summary, the working-probit steps and their weighted line,
// the maximum-likelihood probit model, Pearson's goodness-of-fit test, the
// effect concentrations at eleven levels with Fieller's fiducial limits and
// the data of the dose-response figure with its 95 % band.
// Logit (compute_logit_report): the derived data table, the
// maximum-likelihood logit model and its printable summary, the effect
// concentrations and the figure.
//
// Heterogeneity (Finney, Probit Analysis, 1971): the goodness-of-fit test
// and the heterogeneity factor h = X^2 / (k - 2) are taken over the k dose
// groups of the fit, never over the organisms. When h > 1 the covariance of
// the coefficients is multiplied by h and Student's t on k - 2 degrees of
// freedom replaces the normal deviate in the fiducial limits and the band;
// otherwise the fitted covariance and the normal deviate are used.
//
// All logarithms of dose are base 10. Nothing here shows a message or
// writes a file; warnings come back as texts for the report to show once.

#include "engine/app_models_v1.h"
#include "platform/fit/regression.h"
#include "platform/table/table.h"

#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::point {

enum class QuantalLink { Probit, Logit };

// ---- texts the reports show ------------------------------------------------------

inline constexpr const char* kProbitLeastSquaresWarningPdf =
    "\"Not enough data points to perform Probit Analysis\" and \"Please try another analysis method.\"";
inline constexpr const char* kProbitLeastSquaresWarningWord =
    "Not enough data points to perform Probit Analysis.\nPlease try another analysis method.";
inline constexpr const char* kLogitRefusalWarningPdf =
    "Not enough data points to perform Logit Analysis or the control group proportion is 10% or more.\n"
    "Please try another analysis method.";
inline constexpr const char* kLogitRefusalWarningWord =
    "Not enough data points to perform Logit Analysis or the control group proportion is 10% or more.";
// The legend line the logit PDF summary always carries.
inline constexpr const char* kNanInfLegend = "(nan: not-a-number, inf or -inf: positive or negative infinity)";
inline constexpr const char* kGoodFit = "Good Fit (Acceptable Model)";
inline constexpr const char* kPoorFit = "Poor Fit (Significant Heterogeneity)";
inline constexpr const char* kSlopeZeroStatement =
    "The effect concentrations cannot be estimated: the fitted slope is zero, so the response does not change "
    "with dose.";
inline constexpr const char* kNotEstimable = "Not estimable";

// ---- derived data table ------------------------------------------------------------

// From the analysis table (Dose, No. Exposed, No. Responding; further
// columns ignored): Dose as read, log10 Dose (the log of a dose written as
// digits with at most one decimal point, -inf for 0; any other label kept as
// text), the two counts made numeric ("-" and other text become missing),
// Proportion = responding / exposed, and for the probit form
// Corrected Prop. (a copy of Proportion; the counts arrive corrected) and
// Empirical Probit = 5 + inverse normal of the proportion (-inf at 0, +inf
// at 1). Throws std::out_of_range when a column is missing.
table::Table probit_derived_table(const table::Table& analysis);
table::Table logit_derived_table(const table::Table& analysis);

// The derived table as the data summary prints it: numbers with four
// decimals (Dose as read), rows ordered control labels first, then numeric
// doses ascending, then other labels (ties keep their order). `note` is
// "(nan: not-a-number)", "(inf or -inf: positive or negative infinity)",
// both joined by ", ", or empty, by what the derived table holds.
struct SummaryTableText {
    table::Table cells;
    std::string note;
};
SummaryTableText summary_table_text(const table::Table& derived);

// ---- prepared rows -------------------------------------------------------------------

struct QuantalRow {
    std::string label;               // Dose as read
    bool control = false;            // a control label (0 counts as one)
    double dose = 0;                 // 0 for a control, NaN for other text
    double log10_dose = 0;           // NaN for a text label, -inf for 0
    double exposed = 0;
    double responding = 0;
    double proportion = 0;           // Proportion (probit: Corrected Prop.)
    double empirical_probit = 0;     // probit only; NaN in the logit form
};

enum class PreparationStatus {
    Ready,    // rows validated
    Invalid,  // the data cannot be analysed; `message` is the error text
    Refused,  // logit only: the data set is skipped; `message` says why
};

struct PreparedRows {
    PreparationStatus status = PreparationStatus::Invalid;
    std::string message;
    std::vector<QuantalRow> rows;
};

// Probit: refuses nothing; invalid without rows ("Dataset is empty"), with a
// negative dose ("Dose values must be non-negative") or a proportion missing
// or outside 0..1 ("Corrected Proportion values must be between 0 and 1").
PreparedRows prepare_probit_rows(const table::Table& derived);
// Logit: refused with fewer than two rows or a control proportion of 10 % or
// more; then invalid as the probit rows ("Proportion values must be between
// 0 and 1") and with fewer than three rows ("At least 3 data points required
// for reliable analysis").
PreparedRows prepare_logit_rows(const table::Table& derived);

// Rows with a finite log dose and an empirical probit from 1 to 7.
std::vector<QuantalRow> least_squares_rows(const std::vector<QuantalRow>& prepared);
// Rows with a finite log dose, a proportion and a number exposed.
std::vector<QuantalRow> likelihood_rows(const std::vector<QuantalRow>& prepared);

// ---- least-squares line of the empirical probits --------------------------------

struct EmpiricalProbitLine {
    bool ok = false;
    std::string message;  // why there is no line
    double intercept = 0, slope = 0;
    double mu = 0, sigma = 0;  // -intercept / slope and 1 / slope
    // statsmodels-style summary (three sub-tables); needs three rows, since
    // two points leave no residual degrees of freedom.
    std::optional<fit::LinearRegressionResult> fit;
    fit::RegressionSummary summary;
};
EmpiricalProbitLine empirical_probit_line(const std::vector<QuantalRow>& ls_rows,
                                          std::optional<std::time_t> when = std::nullopt);

// ---- working probits --------------------------------------------------------------

struct WorkingProbitRow {
    double log10_dose = 0, proportion = 0, exposed = 0;
    double expected_probit = 0;    // Y, the least-squares line at the dose
    double expected_response = 0;  // Phi(Y - 5)
    double z = 0;                  // phi(Y - 5)
    double p = 0, q = 0;           // expected response and 1 - it
    double w = 0;                  // Z^2 / (P Q + 1e-10)
    double working_probit = 0;     // Y - (P - p) / Z
};

struct WorkingProbitRegression {
    bool ok = false;
    std::string message;
    std::vector<WorkingProbitRow> rows;
    // Weighted least squares of the working probit on log dose, weights
    // No. Exposed x W, R-squared about the weighted mean.
    double intercept = 0, slope = 0, r_squared = 0;
    table::Table text;  // Intercept, Slope, R-squared with four decimals
};
WorkingProbitRegression working_probit_regression(const std::vector<QuantalRow>& ls_rows,
                                                  const EmpiricalProbitLine& line);

// ---- maximum-likelihood model -------------------------------------------------------

// The linear predictor b0 + b1 log10 x with its covariance, Pearson's
// chi-square and the degrees of freedom of the heterogeneity factor.
struct LinearPredictor {
    double b0 = 0, b1 = 0;
    double va = 0, vb = 0, vab = 0;
    double pearson_chi2 = 0;
    double heterogeneity_df = 0;  // dose groups in the fit minus 2
};

struct QuantalModel {
    bool ok = false;
    std::string message;
    QuantalLink link = QuantalLink::Probit;
    std::vector<QuantalRow> rows;   // the rows fitted
    fit::BinomialGlmResult glm;     // df_resid counts organisms (frequency weights)
    LinearPredictor predictor;
    fit::RegressionSummary summary; // model information and coefficients
    bool overdispersed = false;     // deviance above 1.5 x Pearson chi-square
};
// Needs two rows with different doses; `message` tells why there is none.
QuantalModel fit_quantal_model(const std::vector<QuantalRow>& ml_rows, QuantalLink link,
                               std::optional<std::time_t> when = std::nullopt);

// ---- heterogeneity and goodness of fit ----------------------------------------------

struct HeterogeneityCorrection {
    double df = 1;            // k - 2, or 1 when that is not positive
    double factor = 0;        // h = X^2 / df
    bool applied = false;     // h > 1
    double critical = 1.959963984540054;  // t(1 - alpha/2, df) when applied, else the normal quantile
};
HeterogeneityCorrection heterogeneity_correction(const LinearPredictor& predictor, double alpha = 0.05);

struct GoodnessOfFit {
    bool testable = false;  // at least three dose groups in the fit
    double chi_square = 0;
    int df = 0;
    double p_value = 0;
    std::string conclusion;
    table::Table text;      // Chi-Square, Degrees of Freedom, p-value, Conclusion
    std::string statement;  // why the test was not run
};
GoodnessOfFit goodness_of_fit(const QuantalModel& model);

// ---- effect concentrations and fiducial limits --------------------------------------

double link_quantile(QuantalLink link, double q);

enum class FiducialStatus {
    Bounded,    // both limits finite
    Unbounded,  // g >= 1: the slope is too imprecise for an interval
    Undefined,  // negative discriminant, or no variance of the slope
};

// Fiducial limits (concentrations) at the link quantile `y`: NaN or +inf
// where a limit does not exist (the tables print "-").
struct FiducialLimits {
    double lower = 0, upper = 0;
    FiducialStatus status = FiducialStatus::Undefined;
    double g = std::numeric_limits<double>::quiet_NaN();  // t^2 Vb / b1^2, when it was reached
    bool negative_root = false;  // Undefined because the value under the square root is negative
};
FiducialLimits fieller_limits(const LinearPredictor& predictor, double y, double alpha = 0.05);

struct QuantalEndpointRow {
    int level = 0;
    std::string name;       // prefix and level, "LC50"
    double estimate = 0;    // NaN when not available
    FiducialLimits limits;
    std::string estimate_text, lower_text, upper_text;  // four decimals, "> Max", "-"
    // The estimate lies above the highest or below the lowest dose of the
    // fit: the tables mark it as extrapolated (its limits likewise).
    bool extrapolated = false;
};

// Without a model (`available` false) the endpoint table is left out. A
// model whose slope is zero (below 1e-9 in size) estimates nothing: every
// row reads "Not estimable" with "-" limits and `statement` says why, so
// the report prints that statement rather than "> Max".
struct QuantalEndpoints {
    bool available = false;  // a model was fitted
    bool estimable = false;  // its slope is not zero
    std::string statement;   // why there are no estimates
    HeterogeneityCorrection correction;
    double lowest_dose = 0;                // the lowest (positive) dose of the fit
    double highest_dose = 0;               // the highest dose of the fit
    std::vector<QuantalEndpointRow> rows;  // levels 10 .. 90
};
// `prefix` is the study's endpoint ("LC" when empty).
QuantalEndpoints effect_concentrations(const QuantalModel& model, const std::string& prefix);

// The effect-concentration map of the endpoint tables ("IC10", "IC10_LCL",
// "IC10_UCL", ...), whatever the prefix.
engine::EndpointEstimates to_endpoint_estimates(const QuantalEndpoints& endpoints);

// ---- dose-response figure ---------------------------------------------------------

struct QuantalFigurePoint {
    double dose = 0, proportion = 0;
};
struct QuantalFigureTick {
    double dose = 0;
    std::string label;
};

struct QuantalFigure {
    bool available = false;
    std::vector<double> grid;          // 300 doses evenly spaced in log from half the lowest to 1.2 x the highest
    std::vector<double> curve;         // inverse link of b0 + b1 log x
    std::vector<double> band_lower, band_upper;
    std::vector<QuantalFigurePoint> observed; // the fitted rows
    std::vector<QuantalFigurePoint> control;  // control proportions at half the lowest dose
    std::vector<QuantalFigureTick> ticks;     // the control tick first, then each fitted dose with its label
    std::string x_title, y_title;
    std::string curve_legend;
};
QuantalFigure dose_response_figure(const QuantalModel& model, const std::vector<QuantalRow>& prepared,
                                        const std::string& unit);

// ---- whole reports -------------------------------------------------------------------

struct QuantalReportSettings {
    std::string unit;      // the study's `conc`
    std::string endpoint;  // the study's `endpoint` ("LC" when empty)
    std::optional<std::time_t> when;  // Date and Time of the printable summaries
};

enum class QuantalReportStatus {
    Ready,    // the sections below hold what the report shows
    Skipped,  // the data set is refused; `message` says why (no report)
    Failed,   // the data cannot be analysed; `message` is the error text
};

struct ProbitReportData {
    QuantalReportStatus status = QuantalReportStatus::Failed;
    std::string message;
    // Fewer than two least-squares rows: the report shows its warning once
    // and leaves out the least-squares and working-probit tables.
    bool least_squares_warning = false;
    table::Table derived;
    SummaryTableText summary;
    std::vector<QuantalRow> prepared;
    std::vector<QuantalRow> ls_rows;
    bool ls_proportions_fall = false;  // a least-squares proportion below the one before
    EmpiricalProbitLine least_squares;
    WorkingProbitRegression working;
    QuantalModel model;
    GoodnessOfFit fit_test;
    QuantalEndpoints endpoints;
    QuantalFigure figure;
};
ProbitReportData compute_probit_report(const table::Table& analysis, const QuantalReportSettings& settings);

struct LogitReportData {
    QuantalReportStatus status = QuantalReportStatus::Failed;
    std::string message;
    table::Table derived;
    SummaryTableText summary;
    std::vector<QuantalRow> prepared;
    QuantalModel model;
    QuantalEndpoints endpoints;
    QuantalFigure figure;
};
LogitReportData compute_logit_report(const table::Table& analysis, const QuantalReportSettings& settings);

}  // namespace ostrivan::point
