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

#include "engine/incidence_tests.h"
#include "trend/analysis_groups.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::trend {

// The per-dose 2x2 test against the pooled control (engine/incidence_tests.h).
using engine::ContingencyTable;
using engine::FrequencyDoseResult;
using engine::FrequencyTest;
using engine::IncidenceChange;
using engine::justification;
using engine::NotApplicableReason;
using engine::p_value_text;
using engine::statistic_name;
using engine::test_dose;
using engine::test_name;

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

// One row of "Summary of Pairwise Comparisons".
struct SummaryRow {
    std::string control, dose, method;
    std::string p_value;  // as the result line prints it: 4 decimals, "< 0.0001" below
    std::string result;   // "Significant difference from {control}" / "No significant difference from {control}"
};
std::vector<SummaryRow> summary_rows(const FrequencyAnalysis& analysis);

// The notes under the Step 1 heading: which control labels were pooled
// into the control of every 2x2 table (empty with one control label), and
// how the odds ratio is oriented (empty when no Fisher test ran).
std::string pooled_control_text(const FrequencyAnalysis& analysis);
std::string odds_ratio_text(const FrequencyAnalysis& analysis);

// The conclusion under "Conclusion:", naming increases and decreases by
// their direction.
std::string conclusion_text(const FrequencyAnalysis& analysis);

}  // namespace ostrivan::trend
