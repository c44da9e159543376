#pragma once
// The texts of the data, assumption, model and point-estimate tables,
// shared by their PDF and Word renderings so both twins show the same
// numbers: column parts of wide summaries, cell texts, fixed notes, the
// rows of the model comparison, endpoint, QA/QC and x50 tables, and the
// methodology guide.

#include "engine/app_models_table_v1.h"
#include "engine/app_models_v1.h"
#include "platform/table/table.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::engine::data_tables {

inline constexpr const char* kSdNote = "SD: Standard Deviation";
inline constexpr const char* kNanNote = "(nan: not-a-number)";
inline constexpr const char* kNotAvailable = "N/A";
inline constexpr const char* kBiomassNote = "0-hour: Nominal initial biomass, SD: Standard Deviation";
inline constexpr const char* kOutlierHeading = "Step 1. Outlier Detection (Data QA/QC) Analysis";
inline constexpr const char* kOutlierNotApplicable = "Outlier detection is not applicable for Quantal (Proportional) Data.";
inline constexpr const char* kNoOutliers =
    "No statistical outliers were detected in the raw data based on Tukey's fences.";
inline constexpr const char* kTukeyNote = "Tukey's fences: Values outside Q1 - 1.5*IQR or Q3 + 1.5*IQR (IQR method).";
inline constexpr const char* kOutlierNote1 =
    "Note: Outliers were identified using Tukey's fences (Values outside Q1 - 1.5*IQR or Q3 + 1.5*IQR).";
inline constexpr const char* kOutlierNote2 =
    "These values are flagged for Quality Assurance purposes but are typically retained to reflect true biological "
    "variance, unless experimental error is proven.";
inline constexpr const char* kDescriptiveHeading = "Step 2. Descriptive Statistics";
inline constexpr const char* kFittingSkipped = "Nonlinear model fitting skipped.";
inline constexpr const char* kGuideHeading = "Methodology & Interpretation Guide";
inline constexpr const char* kMaxNote =
    "'> Max' indicates that the estimated inhibition level exceeds the highest tested concentration range.";
inline constexpr const char* kMinNote =
    "'< Min' indicates that the estimated inhibition level lies below the lowest tested concentration.";
inline constexpr const char* kNcNote = "NC: Not Calculable from the fitted data.";
// The mark of an estimate or limit outside the tested concentrations and
// its explanation line.
inline constexpr const char* kExtrapolatedMark = " *";
inline constexpr const char* kExtrapolatedNote =
    "* Extrapolated: the value lies above the highest or below the lowest tested concentration, outside the "
    "range of the data; it rests on the fitted curve alone and is to be used with caution.";

std::string unit_line(const std::string& unit);           // "(Unit: {unit})"
std::string continued_label(std::size_t part);            // "(Table continued - Part {n})"

// Column positions of each part of a summary frame: one part in the
// frame's own order for 9 columns or fewer, else `Dose` followed by the
// next 8 other columns per part. Throws std::runtime_error for a wide
// frame without `Dose`.
std::vector<std::vector<std::size_t>> column_parts(const table::Table& df);

// "nan" for a missing cell (and a real NaN); with `nan_rule` a text that
// reads nan in any case also prints "nan"; else the cell's text.
std::string summary_cell_text(const table::Cell& cell, bool nan_rule);

bool has_sd_column(const table::Table& df);             // a column name containing "SD"
bool has_missing_value(const table::Table& df, std::size_t first_column);

// The unit of the study record: the trimmed `conc` of its first row, "N/A"
// when missing or blank.
std::string study_unit(const table::Table* study_info);

// The descriptive-statistics frame as shown: counts unchanged, other
// numbers with five decimals, missing values "NaN", text unchanged; the
// SD, SE and CV (%) of a dose with a single value print "N/A" (one value
// has no spread), and so does the CV (%) of a dose whose mean is 0 (the CV
// is undefined), which descriptive_not_available_note explains.
table::Table descriptive_formatted(const table::Table& stats, bool quantal);
// The note under the table when a dose has a single value: "N/A: not
// available. SD, SE and CV (%) need at least two replicate values; dose 5
// has one." (quantal: SD and SE, replicate proportions); when a dose's mean
// is 0 it adds " CV (%) is undefined where the mean is 0; dose 0 has a mean
// of 0."; nothing otherwise.
std::optional<std::string> descriptive_not_available_note(const table::Table& stats, bool quantal);
std::string descriptive_title(const std::string& header_name, bool quantal);
std::vector<std::string> descriptive_abbreviations(bool quantal, bool word);

// Width shares (percent) of the limit-test table.
std::vector<double> limit_test_widths(const std::string& atype);

// ---- model and endpoint tables
const std::vector<std::string>& model_comparison_columns();
std::string model_comparison_title(const std::string& table_title, const std::string& header_name,
                                   const std::string& prefix);
std::vector<std::vector<std::string>> model_comparison_rows(const ModelFitResults& results);
std::string best_model_line(const ModelFitResults& results, const std::optional<std::string>& best_model);
std::vector<std::string> model_comparison_notes();

const std::vector<std::string>& endpoint_columns();

// The eleven rows of the IC10 to IC90 table. An estimate prints with four
// decimals, followed by " *" when it lies outside the tested doses
// (extrapolated); one the data cannot give prints by its reason: "> Max"
// only when the effect is not reached within the tested doses, "< Min" when
// it lies below the lowest dose, "NC" otherwise. A limit prints with four
// decimals (and " *" when extrapolated), "> Max" or "< Min" for a bound
// beyond the tested range that has no value, "-" otherwise.
struct EndpointRows {
    std::vector<std::vector<std::string>> cells;
    bool any_max = false;
    bool any_min = false;
    bool any_nc = false;
    bool any_extrapolated = false;
};
EndpointRows endpoint_rows(const EndpointEstimates& estimates, const std::string& prefix);
// The caller's note with the explanation lines of the markers shown.
std::string endpoint_note(const std::string& note, const EndpointRows& rows, bool has_max_outlier, bool pdf);

struct QaQcRow {
    std::string label;
    std::string value;
    bool bold = false;     // high control variability
    bool warning = false;  // the validity flag carries a warning (red)
};
std::vector<QaQcRow> qa_qc_rows(const QaQcResult& qa);

struct GuideList {
    std::string title;
    std::vector<std::string> items;
};
// The guide explains `decision`: which model was chosen and whether it met
// the policy's R2 threshold, and how the limits were found.
std::vector<GuideList> interpretation_guide(const ModelFitResults& results, const EndpointDecision& decision);
// The same for `best_model` judged by the point-estimation policy.
std::vector<GuideList> interpretation_guide(const ModelFitResults& results, const std::optional<std::string>& best_model);

// The single row of the x50 table; none without a finite estimate.
std::optional<std::vector<std::string>> x50_row(std::optional<double> lc50, const std::string& endpoint_name,
                                                std::optional<double> lcl, std::optional<double> ucl);

// The abbreviation note of the regression summary, lines joined by "\n".
std::string regression_note();
// The abbreviation legend of the summary parts drawn: a line for each item
// the drawn sub-tables hold (an OLS summary of three parts gives the whole
// legend above); empty when none is explained.
std::string regression_note(const std::vector<std::vector<std::vector<std::string>>>& summary,
                            const std::vector<std::size_t>& parts);

}  // namespace ostrivan::engine::data_tables
