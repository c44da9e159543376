#pragma once
// The hypothesis-test analysis of one column (NOEC and LOEC of count,
// quantal or continuous data against the control), computed without any
// widget or document: the data preparation, the raw data and descriptive
// tables, the assumption tests, the transformation and the choice of the
// test (count and continuous data), the per-dose 2x2 tests (quantal data),
// the test run, the NOEC and LOEC and the data of the endpoint figure.
// Every decision reads typed values; the texts the report prints are made
// from them, so a column name or a printed result can never change the
// analysis.
//
// The statistics come from the engine (Statis, the group tests, the test
// choice's balance rule, the NOEC/LOEC determination, the per-dose 2x2
// test); where the engine reports whether an assumption held or a dose
// differed, one translation unit reads it (hypothesis_engine_outcomes.cpp).
//
// Example (a report's compute step):
//     const HypothesisAnalysis a = analyse_hypothesis({table, "Weight", data_type, study});
//     a.study_block                       -> study block (method line names the test run)
//     a.raw_data, a.outliers, a.descriptive
//     a.group->normality, ->homogeneity, ->transformation, ->flow, ->omnibus, ->post_hoc
//     a.pairwise->doses, pairwise_lines(...), pairwise_summary(...), pairwise_conclusion(...)
//     a.noec                              -> NOEC/LOEC table
//     a.figure                            -> endpoint graph

#include "engine/analysis_counts.h"
#include "engine/app_statistics_v1.h"
#include "engine/app_stats_v3_steps.h"
#include "engine/incidence_tests.h"
#include "engine/report/report_writer.h"
#include "platform/table/table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::comparison {

// Ends an analysis: the data cannot be analysed as they stand. The message
// names the dose, row, replicate or column at fault and is fit to be shown
// to the user as it is. No report is made.
using HypothesisDataError = engine::AnalysisDataError;

enum class HypothesisDataKind { Count, Quantal, Continuous };

// "Count Data", "Quantal Data", "Quantitative/Continuous Data".
const char* data_type_text(HypothesisDataKind kind);

// The data type of a run: the given text when there is one, else the study
// record's `data_type`; empty, missing or "nan" (any case) is continuous
// data. Any other text than the three data types throws
// HypothesisDataError (no analysis guesses its data type).
HypothesisDataKind resolve_data_kind(const std::optional<std::string>& given,
                                     const std::optional<table::Table>& study_record);

// Where a table or a line differs between the two report forms.
enum class ReportForm { Pdf, Word };

// ---- units ---------------------------------------------------------------------------

struct UnitTexts {
    std::string tables = "N/A";  // "(Unit: ...)" over raw data, transformation, descriptive statistics
    std::string noec = "-";      // over the NOEC/LOEC table
    std::string graph;           // the figure's axis label
};

// ---- data preparation -------------------------------------------------------------

// A quantal replicate row left out of the counts: its initial count is
// missing or 0 (no organism exposed is missing data, never "no response"),
// or its affected count is missing.
enum class ExclusionReason { InitialMissing, InitialZero, AffectedMissing };

struct ExcludedReplicate {
    std::string dose;
    std::string replicate;  // its `Replicate No.`, empty without one
    std::size_t row = 0;    // 1-based row of the analysis table
    ExclusionReason reason = ExclusionReason::InitialMissing;
};

struct PreparedData {
    HypothesisDataKind kind = HypothesisDataKind::Continuous;
    std::string header;          // the analysed column's name as given
    std::string value_column;    // the analysed column (quantal: the affected column)
    std::string initial_column;  // quantal data
    std::string control_label;   // the first control row's label, as the table writes it (trimmed)
    std::vector<std::string> control_labels;  // every control label, in table order (pooled as the control)
    // The analysis table pre-treated (`Dose` trimmed text, other columns
    // numbers, "-" and text missing) in dose order; quantal data add
    // `Proportion` (affected / initial; missing for an excluded row).
    table::Table pretreated;
    // The dose labels with data, in dose order (control labels first, each
    // on its own), and per dose its values (quantal: row proportions).
    std::vector<std::string> doses;
    std::vector<std::vector<double>> values;
    std::vector<double> initials, affecteds;  // quantal: sums over the rows kept
    std::vector<ExcludedReplicate> excluded_replicates;
    std::vector<std::string> doses_left_out;  // no usable value at all, in dose order
    // What was done to the data, one sentence each, for the report.
    std::vector<std::string> data_notes;
};

// Reads and checks the analysis table as the analysis driver writes it:
// `Dose`, `Replicate No.` (count and continuous data need it), then for
// quantal data the initial-count and the affected column (second to last
// and last), for other data the analysed column (last).
// Throws HypothesisDataError: no `Dose` column; a dose label that is empty,
// "nan" or "inf"; a label that is neither a control label nor a number, a
// dose of 0 or below that is not a control label, two labels of the same
// number; no control row; a repeated (dose, replicate) pair; a replicate
// number missing or not a number beside a value; quantal counts that are
// text, negative or not whole, or an affected count above its initial
// count; a control without usable data; no treated dose with usable data.
PreparedData prepare_hypothesis_data(const table::Table& analysis, HypothesisDataKind kind,
                                     const std::string& header);

// ---- assumption tests (count and continuous data) ----------------------------------

// Met only when the test ran and found the assumption held; a test that
// could not run (too few values, identical values, a failure) is NotTested
// and counts as not met (the engine's typed outcome).
using engine::AssumptionOutcome;

struct GroupNormality {
    std::string dose;
    std::optional<double> statistic, p_value;
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    std::string result;   // the table's Result text
    std::string problem;  // why the group was not tested; empty when it was
};

struct NormalityCheck {
    table::Table table;  // Dose (control label as written), Statistic, P-value, Result
    std::vector<GroupNormality> groups;
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    std::string decision_text;  // the two lines under the table
    std::string reason;         // why it was not met or not tested; empty when met
    bool met() const { return outcome == AssumptionOutcome::Met; }
};

struct HomogeneityCheck {
    table::Table table;  // Statistic, P-value, Result (texts)
    std::optional<double> statistic, p_value;
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    std::string result;
    std::string decision_text;
    std::string reason;
    bool met() const { return outcome == AssumptionOutcome::Met; }
};

struct TransformationStep {
    std::string method;  // the engine's name: "boxcox", "log", "sqrt", "arcsin", "logit"
    std::string title;   // "Boxcox", "Log", "Sqrt", "Arcsin", "Logit"
    bool applied_to_every_column = true;  // false: it failed on a column, which stayed as entered
    table::Table frame;  // Dose, replicate columns, Mean, SD; control first, then ascending dose
    table::Table wide;   // Dose and the transformed replicate columns
    NormalityCheck normality;
    HomogeneityCheck homogeneity;
    bool passed() const { return normality.met() && homogeneity.met(); }
};

// ---- group tests --------------------------------------------------------------------

enum class GroupTest { Dunnett, BonferroniT, Steel, Wilcoxon };

// "Dunnett's Multiple Comparison Test", "T-Test with Bonferroni Adjustment",
// "Steel's Many-One Rank Test", "Wilcoxon Rank Sum Test".
const char* group_test_name(GroupTest test);
// "One-Way ANOVA" (Dunnett, Bonferroni t) or "Kruskal-Wallis Test".
const char* omnibus_name(GroupTest test);
bool is_parametric(GroupTest test);

// Significant (P below 0.05), not significant, or not computed (the test
// could not run; the reason says why): the engine's typed verdict.
using Verdict = engine::Significance;

// How a dose's mean (quantal: incidence) stands to the control's.
enum class EffectDirection { Increase, Decrease, NoChange };

struct DoseVerdict {
    std::string dose;
    Verdict verdict = Verdict::NotComputed;
    std::optional<double> p_value;  // the one that decides (adjusted where the test adjusts)
    std::string reason;             // why no verdict; empty otherwise
    EffectDirection direction = EffectDirection::NoChange;
};

struct OmnibusOutcome {
    std::string name;    // "One-Way ANOVA" or "Kruskal-Wallis Test"
    table::Table table;  // the engine's one-row table
    Verdict verdict = Verdict::NotComputed;
    std::optional<double> statistic, p_value;
    std::string reason;
    bool significant() const { return verdict == Verdict::Significant; }
};

struct PostHocOutcome {
    GroupTest test = GroupTest::Dunnett;
    engine::ComparisonResult result;  // the engine's result: its table and typed rows
    std::vector<DoseVerdict> doses;   // the treated doses, dose order
};

// The inputs of the decision-tree section.
struct DecisionFlow {
    bool normality_pass = false;
    bool homogeneity_pass = false;
    bool transformation_used = false;
    std::optional<std::string> transformation_method;
    bool transformation_pass = false;
    std::string final_test;
    // The assumptions that could not be tested and why ("normality could
    // not be tested (...)"; several joined by "; "); none when every test ran.
    std::optional<std::string> untested_reason;
};

struct GroupTestAnalysis {
    table::Table wide;  // Dose and the replicate columns of the data as entered (controls pooled)
    NormalityCheck normality;
    HomogeneityCheck homogeneity;
    bool raw_passed() const { return normality.met() && homogeneity.met(); }
    std::optional<TransformationStep> transformation;  // computed when the raw data fail
    bool balanced = true;  // every group of the data as entered holds the same number of values
    GroupTest test = GroupTest::Dunnett;
    bool use_transformed = false;
    std::string analysis_method;  // test name, " (via <Title> Transformation)" when transformed
    DecisionFlow flow;
    // Why an assumption was treated as not met although its test did not
    // reject it (the test could not run); one sentence each.
    std::vector<std::string> assumption_notes;
    engine::NumericDataGroup grouped;  // the values tested, control first
    OmnibusOutcome omnibus;
    PostHocOutcome post_hoc;
    // The post-hoc table's note on an all-non-significant result presumes a
    // significant omnibus test: it is shown only then.
    bool show_interpretation_note() const { return omnibus.significant(); }
};

// The many-to-one test of `grouped` (control first) with its omnibus test;
// each dose's direction is decided from the means of `measured`, the values
// as entered (`grouped` itself when none is given): the mean of transformed
// values can lie on the other side of the control than the mean the report
// prints.
struct GroupTestRun {
    OmnibusOutcome omnibus;
    PostHocOutcome post_hoc;
};
GroupTestRun run_group_test(GroupTest test, const engine::NumericDataGroup& grouped,
                            const engine::NumericDataGroup* measured = nullptr);

// ---- quantal pairwise analysis -------------------------------------------------------

// The sentence printed beside the summary of pairwise comparisons.
inline constexpr const char* kUnadjustedComparisonsNote =
    "Each dose was compared with the control in its own two-sided test at alpha = 0.05, without adjustment for "
    "multiple comparisons.";

struct PairwiseAnalysis {
    std::string control_name;                 // the first control row's label
    std::vector<std::string> control_labels;  // pooled into the control
    double control_initial = 0.0, control_affected = 0.0;
    std::vector<engine::FrequencyDoseResult> doses;  // the treated doses, dose order
    // The tests run, for the study block: "Chi-square Test", "Fisher's
    // Exact Test", "Chi-square Test / Fisher's Exact Test".
    std::string tests_used;
    // Beside the summary: the per-dose tests are not adjusted.
    std::string unadjusted_note = kUnadjustedComparisonsNote;
};

// The lines under a dose's 2x2 table, in print order.
struct PairwiseLines {
    std::string note;
    std::string method;
    std::string rationale;
    std::optional<std::string> statistic;  // none when no test ran
    std::string p_value;
};
PairwiseLines pairwise_lines(const PreparedData& data, const engine::FrequencyDoseResult& result, ReportForm form);

// The 2x2 table of a dose as printed: the label column ("Index" in the PDF,
// "index" in Word; the control label, the dose label), Affected, Unaffected.
table::Table contingency_cells(const PairwiseAnalysis& analysis, const engine::FrequencyDoseResult& result,
                               ReportForm form);

struct PairwiseSummaryRow {
    std::string control, dose, method;
    std::string p_value;  // 4 decimals, "< 0.0001" below (as the result lines print it)
    std::string result;   // "Significant difference from <control>" / "No significant difference from <control>"
};
std::vector<PairwiseSummaryRow> pairwise_summary(const PairwiseAnalysis& analysis);

// The conclusion, naming each significant difference by its direction.
std::string pairwise_conclusion(const PairwiseAnalysis& analysis, const std::string& header);

// ---- NOEC and LOEC ----------------------------------------------------------------------

struct NoecLoecOutcome {
    std::string title;  // "NOEC (NOAEL) and LOEC (LOAEL) Estimates (<header>)."
    // The per-dose verdicts the NOEC and LOEC are decided from: the
    // post-hoc test's result (count and continuous data) or one built from
    // the pairwise tests (table Control, Dose, P-value, Result, and typed
    // rows); and the values per dose (control first).
    engine::ComparisonResult verdicts;
    engine::NoecDoseGroups values;
    // Quantal data follow the same rule as count and continuous data.
    std::string analysis_type;
    engine::NOEC_LOEC_Result determined;
    engine::NoecLoecValues result;  // the printed NOEC and LOEC
    std::vector<std::string> notes;  // doses without a verdict and why
};

// ---- figure -----------------------------------------------------------------------------

struct FigureData {
    table::Table data;         // Dose and the value column, dose order
    std::string value_column;  // quantal: "Proportion" in percent
    std::string y_label;
    std::string unit;
    std::string caption;
};

// ---- the whole analysis -----------------------------------------------------------------

struct HypothesisInput {
    table::Table analysis;  // the hand-off table as read
    std::string header;     // the analysed column's name
    std::optional<std::string> data_type;
    std::optional<table::Table> study_record;
};

struct RawDataSection {
    std::string title;   // "Raw Data Summary for <header>" / "Raw Data and Calculated Proportion for <header>"
    table::Table table;  // numbers; quantal printed with 5 decimals, other data 4
    bool has_missing = false;
};

struct HypothesisAnalysis {
    HypothesisDataKind kind = HypothesisDataKind::Continuous;
    std::string header;
    PreparedData data;
    // "<species> <test_title> Test" (without a species, or with "Not
    // Applicable": "<test_title> Test"); the method line "<method of the
    // test run> for <header>[ (Sex: <sex>)]"; study number and material;
    // the exposure time, or the species when there is none, and the medium.
    engine::report::StudyBlock study_block;
    UnitTexts units;
    std::string analysis_method;  // the method of the study block: the test that was run
    RawDataSection raw_data;
    table::Table outliers;     // the engine's outlier table (empty: none, or quantal data)
    table::Table descriptive;  // the engine's descriptive statistics
    std::optional<GroupTestAnalysis> group;
    std::optional<PairwiseAnalysis> pairwise;
    NoecLoecOutcome noec;
    FigureData figure;
};

// Throws HypothesisDataError (resolve_data_kind, prepare_hypothesis_data).
HypothesisAnalysis analyse_hypothesis(const HypothesisInput& input);

}  // namespace ostrivan::comparison
