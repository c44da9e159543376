#pragma once
// The frequency analysis of one quantal column: every treated dose against
// the pooled control in a 2x2 table (affected, unaffected), tested by
// Pearson's chi-square without continuity correction or, when an expected
// count is below 5, by Fisher's exact test; both two-sided. The records
// carry every number, flag and text the report prints; decisions read the
// typed values.
//
// Example (a report's compute step):
//     const FrequencyAnalysis a = analyse_frequency(table, "Dead");
//     a.tests_used_text()                       -> the study block's method
//     for (const auto& d : a.doses)             -> Step 1, one table per dose:
//         d.table, result_lines(a, d, form)
//     summary_rows(a), conclusion_text(a)       -> Step 2
//     a.groups (prepared table, sums)           -> raw data, Step 2 statistics, graph

#include "trend/analysis_groups.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::trend {

// Row 1 the pooled control, row 2 the treated dose; column 1 affected,
// column 2 unaffected (initial - affected).
struct ContingencyTable {
    std::int64_t control_affected = 0, control_unaffected = 0;
    std::int64_t treated_affected = 0, treated_unaffected = 0;
};

enum class FrequencyTest { ChiSquare, FisherExact, NotApplicable };

// "Chi-square Test", "Fisher's Exact Test", "Not Applicable".
const char* test_name(FrequencyTest test);

enum class NotApplicableReason {
    None,           // a test ran
    NoOrganisms,    // the treated dose has no exposed organism (row total 0)
    NoVariation,    // nothing affected, or everything affected, in both groups (column total 0)
};

// How the treated incidence (affected / initial) stands to the control's.
enum class IncidenceChange { Increase, Decrease, NoChange };

struct FrequencyDoseResult {
    std::string dose;
    double initial = 0.0, affected = 0.0;  // the treated dose's sums
    ContingencyTable table;
    FrequencyTest test = FrequencyTest::NotApplicable;
    NotApplicableReason not_applicable = NotApplicableReason::None;
    double p_value = 1.0;               // two-sided; 1 when no test ran
    std::optional<double> statistic;    // odds ratio (Fisher) or chi-square (chi-square test)
    std::optional<std::array<double, 4>> expected;  // under independence, in the cells' order above
    std::optional<double> min_expected;
    IncidenceChange change = IncidenceChange::NoChange;

    bool significant() const { return test != FrequencyTest::NotApplicable && p_value < kSignificanceLevel; }
};

// "Odds Ratio", "Chi-square" or "N/A".
std::string statistic_name(const FrequencyDoseResult& result);
// "Fisher's test selected (Min expected: 2.500).", "Chi-square test applied
// (Min expected: 7.000).", "No variation." or "No organisms exposed.".
std::string justification(const FrequencyDoseResult& result);

// The 2x2 table of a dose and its test. The odds ratio is
// (control affected x treated unaffected) / (control unaffected x treated
// affected): below 1 the treated incidence is higher; infinite when the
// denominator is 0, 0 when the numerator is 0.
FrequencyDoseResult test_dose(const std::string& dose, double control_initial, double control_affected,
                              double treated_initial, double treated_affected);

struct FrequencyAnalysis {
    std::string header;
    // Every dose label in dose order, each control label on its own (the
    // raw data, descriptive statistics and graph read these).
    DoseGroups groups;
    std::string control_name;                 // the first control row's label, in table order
    std::vector<std::string> control_labels;  // the labels pooled into the control, dose order
    double control_initial = 0.0, control_affected = 0.0;
    std::vector<FrequencyDoseResult> doses;   // the treated doses, dose order

    bool used(FrequencyTest test) const;
    // The tests run, for the study block: "Chi-square Test", "Fisher's Exact
    // Test", "Chi-square Test / Fisher's Exact Test" (whatever the order of
    // the doses), or "Not Applicable" when no dose could be tested.
    std::string tests_used_text() const;
    // The significant doses, dose order, by the direction of the change.
    std::vector<std::string> increased() const;
    std::vector<std::string> decreased() const;
};

// Throws AnalysisDataError: the errors of prepare_dose_groups (a count that
// is text, negative or not whole; affected above initial), no control row
// (kNoControlMessage), a control without exposed organisms, and a selection
// of controls only (nothing to compare).
FrequencyAnalysis analyse_frequency(const table::Table& analysis, const std::string& header);

// The lines under a dose's 2x2 table, in print order.
struct DoseResultLines {
    std::string note;       // "Note: 'Affected' corresponds to the count of ..."
    std::string method;     // "Selected Method: ..."
    std::string rationale;  // "Rationale: ..."
    std::optional<std::string> statistic;  // "Odds Ratio: 0.0000 (Note: ...)"; none when no test ran
    std::string p_value;    // "Two-sided P-value: 0.0471 (The result is considered ... at alpha=0.05)."
};
DoseResultLines result_lines(const FrequencyAnalysis& analysis, const FrequencyDoseResult& result, ReportForm form);

// A P-value as the result line prints it: 4 decimals, "< 0.0001" below.
std::string p_value_text(double p);

// One row of "Summary of Pairwise Comparisons".
struct SummaryRow {
    std::string control, dose, method;
    std::string p_value;  // 4 decimals
    std::string result;   // "Significant difference from {control}" / "No significant difference from {control}"
};
std::vector<SummaryRow> summary_rows(const FrequencyAnalysis& analysis);

// The conclusion under "Conclusion:", naming increases and decreases by
// their direction.
std::string conclusion_text(const FrequencyAnalysis& analysis);

}  // namespace ostrivan::trend
