#pragma once
// The computations the report facade Statis carries itself, as plain
// functions (tables in, tables or records out) so that they can be checked
// without a report:
// - df_format_decimal: the fixed-decimal text of every table cell,
// - the Spearman-Karber calculation table and its estimate,
// - the NOEC/LOEC determination from per-dose test verdicts,
// - the algae growth rate, yield and inhibition tables.
//
// Logging goes to the facade's log file app_stats_v3.log, except for
// algae_make_analysis_dataframe, which logs to the general logger.

#include "engine/app_statistics_v1.h"
#include "platform/table/table.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::engine {

// A control label as the dose labels read it (dose::is_control_label).
bool is_control_dose_label(const std::string& label);

// ---- number formatting --------------------------------------------------------

// A formatted copy of `data` (the input is not changed). Cell by cell:
// - a cell of a column named in `preserve_columns` is kept as it is;
// - a real becomes fixed-point text with exactly `float_decimal_places`
//   decimals, rounded from the stored double with ties to even (0.125 with
//   2 decimals gives "0.12"); NaN gives "nan", infinities "inf" and "-inf";
//   a missing cell of a floating-point column counts as NaN;
// - a whole number becomes its decimal text, true/false "True"/"False";
// - text and other missing cells are kept as they are.
table::Table df_format_decimal(const table::Table& data, int float_decimal_places = 3,
                               const std::vector<std::string>& preserve_columns = {});

// ---- Spearman-Karber ------------------------------------------------------------
//
// The calculation table has one row per dose group, the control first (dose 0)
// and then the treatment doses ascending. Columns by position:
// 0 Dose, 1 log10 Dose, 2 No. Exposed, 3 No. Responding, 4 Proportion,
// 5 Monotonic, 6 Smoothed RP, 7 Smoothed ARP, 8 Con_to_Endpoint, 9 con_to_var.
// Each step takes the table of the step before, adds its columns and
// returns it; no step raises on missing or zero values (they give missing or
// infinite values in the rows concerned).

// Inserts `log10 Dose` at position 1 (log10 of every dose whose label reads
// as a number of 0 or more, exponent notation included, so "1e-05" gives -5;
// text such as "Control", a negative dose or any other dose is taken over
// unchanged; a dose of 0 gives -inf) and `Proportion` at position 4
// (No. Responding / No. Exposed). Expects Dose, No. Exposed, No. Responding.
table::Table insert_log10_proportion(table::Table data);

// Adds `Monotonic` (row i >= 1: its proportion is not below the row before;
// row 0: its proportion is exactly 0) and `Smoothed RP`: the proportions
// with every run of decreasing proportions pooled into one proportion,
// repeated until no proportion falls (pool-adjacent-violators): the total
// responding over the total exposed of the run (proportions weighted by
// No. Exposed; the plain mean when the sizes are equal, and equal weights
// when a size is missing or not positive). Missing proportions take no part
// and stay missing.
table::Table sk_cal_smp(table::Table data);

// Adds `Smoothed ARP` = (s - c) / (1 - c), c the Smoothed RP of row 0, when
// the dose of row 0 is 0 (the control); otherwise returns the table as it is.
table::Table sk_cal_samp(table::Table data);

// Adds `Con_to_Endpoint`: for each treatment dose after the lowest,
// |p(i) - p(j)| x (x(i) + x(j)) / 2 with j the treatment dose before it,
// p = Smoothed ARP and x = log10 Dose. The control enters only through the
// adjustment of the proportions, never as a dose, so the control rows and
// the lowest dose have no contribution (missing).
// Throws std::out_of_range when the table has no Smoothed ARP (row 0 was
// not the control).
table::Table sk_con_to_endpoint(table::Table data);

// Adds `con_to_var`: for each treatment dose with a treatment dose before
// and after it, p(i)(1 - p(i)) (x(prev) - x(next))^2 / (4 (n(i) - 1)),
// n = No. Exposed; the control rows, the lowest and the highest dose have
// none (missing). Throws std::out_of_range as sk_con_to_endpoint.
table::Table sk_con_to_var(table::Table data);

// The estimate read from a finished calculation table. The sums need
// adjusted proportions that rise from 0 at the lowest dose to 1 at the
// highest; otherwise no estimate exists and `note` says why.
struct SpearmanKarberEstimate {
    std::optional<double> log10_endpoint;  // sum of Con_to_Endpoint
    std::optional<double> endpoint;        // 10^log10_endpoint
    std::optional<double> variance;        // sum of con_to_var
    std::optional<double> lower;           // 10^(m - 2 sqrt(V))
    std::optional<double> upper;           // 10^(m + 2 sqrt(V))
    // Empty when estimate and limits exist. Otherwise
    // "The Spearman-Karber estimate cannot be calculated: <reason>" or
    // "The 95% confidence limits are not calculable: <reason>".
    std::string note;
};

inline constexpr const char* kSkEstimateNotCalculable = "The Spearman-Karber estimate cannot be calculated: ";
inline constexpr const char* kSkLimitsNotCalculable = "The 95% confidence limits are not calculable: ";

SpearmanKarberEstimate sk_estimate(const table::Table& steps);

// The five steps and the estimate in a row, from the table of Dose,
// No. Exposed and No. Responding (control first, its Dose already 0).
struct SpearmanKarberCalculation {
    table::Table steps;
    SpearmanKarberEstimate estimate;
};
SpearmanKarberCalculation sk_calculate(const table::Table& dose_exposed_responding);

// ---- NOEC and LOEC ----------------------------------------------------------------

// Dose label -> that group's values (the control group included), in order.
using NoecDoseGroups = std::vector<std::pair<table::Label, std::vector<double>>>;

inline constexpr const char* kSignificantDifference = "Significant difference from control";
inline constexpr const char* kNoSignificantDifference = "No significant difference from control";
inline constexpr const char* kNoecNotCalculable = "The NOEC cannot be calculated.";
inline constexpr const char* kLoecNotCalculable = "The LOEC cannot be calculated.";

// The numeric dose of a dose label: 0 for a control label, the label read as
// a number (dose::DoseLabel), 999999 for any other text.
double noec_dose_number(const table::Cell& dose);

// The per-dose verdicts completed and checked: every row of `result_df`,
// a "No significant difference from control" row for every tested dose the
// result lacks, the column `Monotonicity_Violated` (the same value in every
// row), sorted by numeric dose. In the algae context a significant dose whose
// mean lies above the control mean reads as not significant (hormesis); for
// count and continuous data a non-significant dose above a significant one
// sets the flag. A `result_df` without any column counts as one without
// rows (every tested dose is added); one that has columns but no `Dose` or
// no `Result` column throws std::out_of_range.
//
// The typed twin takes the post-hoc test's ComparisonResult: its rows'
// verdicts decide, never the Result texts. An empty result whose `problem`
// is set (the omnibus or the post-hoc test could not run) adds no dose as
// "not significant": nothing is decided and the NOEC and LOEC are not
// calculable. The table form reads the verdicts of the engine's own Result
// texts ("Significant difference ...", "No significant difference ...";
// any other text, a failed test, is no verdict).
struct NOEC_LOEC_Result {
    table::Table table;
    bool monotonicity_violated = false;
    // One per table row: the verdict the NOEC and LOEC are decided from.
    // Left empty (a result built by hand), the Result texts are read.
    std::vector<Significance> verdicts;
    // Set when the test result could not be had at all.
    TestProblem problem = TestProblem::None;
};

NOEC_LOEC_Result determine_noec_loec(const table::Table& result_df, const NoecDoseGroups& numeric_data,
                                     const std::string& analysis_type = "ttest",
                                     const std::optional<std::string>& report_context = std::nullopt);
NOEC_LOEC_Result determine_noec_loec(const ComparisonResult& result, const NoecDoseGroups& numeric_data,
                                     const std::string& analysis_type = "ttest",
                                     const std::optional<std::string>& report_context = std::nullopt);

// The verdict of one of the engine's many-to-one Result texts.
Significance verdict_of_result_text(const std::string& result);

// The NOEC and LOEC texts of a determined result, read from its typed
// verdicts:
// - flag set, problem set, or no rows: "The NOEC cannot be calculated." and
//   "The LOEC cannot be calculated.";
// - the LOEC is the label of the lowest numeric dose with a significant
//   difference, "Not Observed" when there is none;
// - the NOEC is the label of the highest numeric dose without a significant
//   difference below the LOEC (any numeric dose when there is no LOEC);
//   "< " + LOEC when every tested dose below it differs; "Not Applicable"
//   when no numeric dose was tested.
// Labels that are not numbers (positive controls and the like) are never
// reported as a concentration.
struct NoecLoecValues {
    std::string noec;
    std::string loec;
};
NoecLoecValues decide_noec_loec(const NOEC_LOEC_Result& determined);

// ---- algae growth rate, yield and inhibition ---------------------------------------

// Growth rate per replicate row: (ln final - ln 0-day) / duration, the final
// day being `4-day` (4 days) when that column holds any value (an empty
// 96-hour column counts as absent), else `3-day` (3 days).
// Throws std::out_of_range when there is no `0-day` or no usable final day.
std::vector<double> algae_growth_rate(const table::Table& data);
// Yield per replicate row: final-day biomass - 0-day biomass.
std::vector<double> algae_yield(const table::Table& data);

enum class AlgaeMetric { GrowthRate, Yield };

// The display table: Dose (first column; empty text in the summary rows),
// Replicate No. ("Mean"/"SD" in the summary rows), further input columns,
// the metric (`Average Growth Rate` or `Yield`) and `Inhibition (%)`; per
// dose group in order of first appearance its replicate rows, then a Mean
// and an SD row (rounded to 5 decimals). The day columns are removed.
table::Table calculate_growth_inhibition_yield(const table::Table& data, AlgaeMetric metric);
table::Table cal_growth_inhibition(const table::Table& data);
table::Table cal_yield(const table::Table& data);

// The long analysis frame of one column of a display table: Dose (trimmed
// text), Replicate No. (whole number) and the target (5 decimals), control
// first, then numeric doses ascending, then text doses, each by replicate;
// summary rows dropped. Nothing (and a logged warning or error) when there is
// no data, no such column or the table cannot be read.
std::optional<table::Table> algae_make_analysis_dataframe(const std::optional<table::Table>& raw_data,
                                                          const std::string& target_col_name);

}  // namespace ostrivan::engine
