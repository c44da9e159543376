#pragma once
// Computations of the quantal point reports that share the Spearman-Karber
// calculation table: the data summary, the smoothing table, the
// Spearman-Karber estimate, the trimmed Spearman-Karber estimate and the
// no-effect statement. Every function is a plain computation (tables or
// records in, records out); the reports only render what comes back.
//
// Conventions:
// - The analysis table holds `Dose`, `No. Exposed` and `No. Responding`, one
//   row per dose group, the control first (by position), then the doses
//   ascending. A further control group later in the table takes no part in
//   the estimates.
// - The control enters an estimate only through the correction of the
//   proportions, never as a dose, so no estimate depends on the dose unit.
// - When something cannot be computed the record says why (`note`); nothing
//   here throws on data that merely do not suit a method.

#include "platform/table/table.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

// ---- shared pieces --------------------------------------------------------------

// One dose group of a quantal analysis table; counts are missing where the
// cell held "-" or no number.
struct QuantalGroup {
    std::string dose;  // the label as read ("Control", "0", "12.5")
    std::optional<double> exposed;
    std::optional<double> responding;
};

// The groups of an analysis table, in table order. The counts are read from
// `No. Exposed` and `No. Responding` (or, without those names, from the
// second and third columns). Throws std::invalid_argument when there is no
// `Dose` column or fewer than three columns.
std::vector<QuantalGroup> read_quantal_groups(const table::Table& analysis);

// An analysis table (Dose as text, the counts as numbers) from groups.
table::Table quantal_table(const std::vector<QuantalGroup>& groups);

// The dose of a treatment label: the label read as a number; none for text.
std::optional<double> dose_number(const std::string& label);

// The endpoint prefix of the estimate tables of the quantal methods: the
// study record's endpoint trimmed, "LC" when it is empty
// (report_endpoint_prefix).
std::string endpoint_prefix(const std::string& endpoint);

// The text of an estimate or a limit in the 50 % tables: `decimals` fixed
// decimals, "NC" when missing or not finite.
std::string estimate_text(const std::optional<double>& value, int decimals = 5);

// The one-row table of a 50 % estimate ("Level", "Estimates", "95% Lower
// Confidence Limit", "95% Upper Confidence Limit") and the note under it.
// Without an estimate there is no row and the note says why.
struct FiftyPercentTable {
    struct Row {
        std::string level;     // "{prefix}50"
        std::string estimate;  // 5 decimals
        std::string lcl;       // 5 decimals or "NC"
        std::string ucl;
    };
    std::optional<Row> row;
    std::string note;  // lines separated by '\n'
    // The numbers behind the row (set together with `row`), which the
    // report's point-estimate table draws.
    std::optional<double> estimate;
    std::optional<double> lcl;
    std::optional<double> ucl;
};

// Table 1 of the quantal reports: `Dose`, `log10 Dose`, `No. Exposed`,
// `No. Responding`, `Proportion`, every cell as printed (4 decimals for
// reals, "nan" for missing values, whole numbers and labels unchanged),
// rows ordered control labels first, then numeric doses ascending, then
// other labels. `has_nan` asks for the "(nan: not-a-number)" note.
struct PrintedTable {
    table::Table table;  // every cell text
    bool has_nan = false;
};
PrintedTable quantal_summary_table(const table::Table& analysis);

// The pieces of Table 1: the analysis table with `Dose` as text, the counts
// as numbers ("-" and other text missing) and `log10 Dose` and `Proportion`
// inserted; and any such frame as printed, ordered by dose score.
table::Table log10_proportion_frame(const table::Table& analysis);
PrintedTable printed_quantal_frame(const table::Table& frame);

// The x positions of the dose-response figures on their logarithmic axis:
// each dose as a number; control labels at 0.1 x the smallest positive
// dose (0.1 when there is none); none for a label that is neither.
std::vector<std::optional<double>> log_axis_positions(const std::vector<std::string>& dose_labels);

// Table 2 of the Spearman-Karber, trimmed Spearman-Karber and graphical
// reports: `Dose` (the first row shows the control label, the other doses
// their shortest decimal text), `Proportion`, `Smoothed RP` and, when the
// first row is a control, `Smoothed ARP`, with 4 decimals.
PrintedTable smoothing_table(const table::Table& analysis);

// ---- Spearman-Karber --------------------------------------------------------------

struct SpearmanKarberResult {
    table::Table steps;  // the calculation table (Dose numeric, control 0)
    std::optional<double> log10_endpoint;
    std::optional<double> endpoint;
    std::optional<double> variance;
    std::optional<double> lower;  // 10^(m - 2 sqrt(V))
    std::optional<double> upper;  // 10^(m + 2 sqrt(V))
    std::string note;  // empty when estimate and limits exist; otherwise why not
};

// The Spearman-Karber estimate of the groups (the first the control).
// Limits use 2 standard errors and the binomial variance over n - 1.
SpearmanKarberResult spearman_karber(const std::vector<QuantalGroup>& groups);

inline constexpr const char* kSkLimitsNote = "Confidence Limits calculated by Spearman-Karber method.";
// The convention of the Spearman-Karber and trimmed limits, printed under
// their estimate table.
inline constexpr const char* kSkConventionNote =
    "Limits: 10^(log10 estimate +/- 2 standard errors), with the binomial variance p(1 - p) / (n - 1) of each "
    "adjusted proportion; programs that divide by n give limits that differ slightly (in the second decimal).";

// Table 3 of the Spearman-Karber report. The note is the method's note,
// followed by the reason when the estimate or a limit is missing.
FiftyPercentTable spearman_karber_table(const SpearmanKarberResult& result, const std::string& endpoint);

// ---- trimmed Spearman-Karber -------------------------------------------------------

// The binomial variance of a proportion: p (1 - p) / (n - 1), as the
// untrimmed report uses, or p (1 - p) / n, as the published program does.
enum class BinomialDenominator { ExposedMinusOne, Exposed };

struct TrimmedSkOptions {
    BinomialDenominator denominator = BinomialDenominator::ExposedMinusOne;
    double z = 2.0;  // standard errors in the half-width of the limits
    // A trim level chosen by the caller (a fraction below 0.5); none for the
    // automatic level. A chosen level below the automatic one cannot be
    // applied (the window would reach beyond the tested responses).
    std::optional<double> trim;
};

struct TrimmedSkResult {
    // The trim level A: the chosen one, or the automatic
    // max(p(lowest dose), 1 - p(highest dose)) of the adjusted proportions;
    // none when it cannot be formed.
    std::optional<double> trim_level;
    std::vector<double> doses;     // the treatment doses
    std::vector<double> adjusted;  // their smoothed, control-adjusted proportions
    std::optional<double> log10_endpoint;
    std::optional<double> endpoint;
    std::optional<double> variance;  // of log10_endpoint
    std::optional<double> lower;
    std::optional<double> upper;
    bool reliable = false;  // an estimate was made
    std::string note;       // empty when estimate and limits exist
};

// The trimmed Spearman-Karber estimate with the automatic trim level
// (Hamilton, Russo and Thurston, 1977, with the authors' 1978 correction):
// the mean log dose of the linearly interpolated response curve between the
// adjusted proportions A and 1 - A, scaled by 1 / (1 - 2A). Its variance is
// the delta-method variance of that mean: for every treatment dose the
// squared derivative of the estimate with respect to its proportion (the
// area of its interpolation hat inside the trimmed window, over 1 - 2A)
// times the binomial variance of the proportion. At a trim of 0 it equals
// the untrimmed Spearman-Karber variance. A trim level of 0.5 or more gives
// no estimate.
TrimmedSkResult trimmed_spearman_karber(const std::vector<QuantalGroup>& groups, const TrimmedSkOptions& options = {});

inline constexpr const char* kTskLimitsNote = "Confidence Limits calculated by Trimmed Spearman-Karber method.";
inline constexpr const char* kTskClnrNote = "(CLNR: 95% Confidence Limits are not reliable as Trim Level >= 50%)";

// "Auto Trimmed Level: 10.000%"; "Auto Trimmed Level: NC" without a level.
std::string trim_level_text(const std::optional<double>& trim_level);

// True when the report must warn that the test should be repeated.
bool trim_level_needs_warning(const std::optional<double>& trim_level);

// The warning text ("Warning: Calculated Trim Level is 50.00% (>= 50%).
// ..."); `pdf_sign` chooses the sign "≥" of the PDF twin over ">=".
std::string trim_warning_text(double trim_level, bool pdf_sign);

// Table 3 of the trimmed report: at a trim level of 50 % or more both
// limits are "CLNR" and the note gets the CLNR line; otherwise as the
// untrimmed table, with the reason when something is missing.
FiftyPercentTable trimmed_spearman_karber_table(const TrimmedSkResult& result, const std::string& endpoint);

// ---- no-effect statement -------------------------------------------------------------

// The largest treatment dose that reads as a number; none without one.
std::optional<double> highest_treatment_dose(const std::vector<QuantalGroup>& groups);
// The highest numeric treatment dose written without decimals when whole
// and in its shortest form otherwise ("100", "12.5"); "Highest Tested
// Concentration" when there is none.
std::string highest_dose_text(const std::vector<QuantalGroup>& groups);

struct NoEffectTable {
    std::string level;           // "{prefix}50"
    std::string estimate;        // "> {highest dose}"
    std::string interpretation;  // the response observed at the highest dose, below 50 %; no test claimed
    std::string note;            // the two sentences, separated by a blank
};
NoEffectTable no_effect_table(const std::vector<QuantalGroup>& groups, const std::string& endpoint);

}  // namespace ostrivan::point
