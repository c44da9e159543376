#pragma once
// Test choice for the two-group and multi-group comparison reports, and the
// callbacks through which it drives them.
//
// The report classes implement ComparisonReportCallbacks; the engine asks
// them for their assumption tests on raw and transformed data, for their
// prepared test data and for their table output, decides between a
// parametric and a non-parametric test and runs it. The functions below hold
// no state: each re-runs the callbacks it needs, so a report's assumption
// tests must give the same answer every time they are asked.
//
// Exact test names (later code compares them):
//   multi-group: "Dunnett Test", "T-Test with Bonferroni Adjustment",
//                "Kruskal-Wallis Test" (Steel's many-one rank test follows),
//                "Wilcoxon Rank Sum Test";
//   two-group:   "Student's t-test", "Mann-Whitney U Test".

#include "engine/app_stats_v3.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace ostrivan::engine {

inline constexpr const char* kTestDunnett = "Dunnett Test";
inline constexpr const char* kTestBonferroni = "T-Test with Bonferroni Adjustment";
inline constexpr const char* kTestKruskalSteel = "Kruskal-Wallis Test";
inline constexpr const char* kTestWilcoxon = "Wilcoxon Rank Sum Test";
inline constexpr const char* kTestStudent = "Student's t-test";
inline constexpr const char* kTestMannWhitney = "Mann-Whitney U Test";
inline constexpr const char* kOmnibusAnova = "One-Way ANOVA";
inline constexpr const char* kOmnibusKruskal = "Kruskal-Wallis Test";

struct TestChoice {
    std::string test_name;
    bool use_transformed = false;
};

struct TestData {
    Table table;
    std::string test_name;
    bool use_transformed = false;
};

// What a comparison report offers the engine. As a ReportTarget it tells
// the facade whether its sections go to Word or to PDF.
class ComparisonReportCallbacks : public ReportTarget {
public:
    // The data type ("Count Data" or "Quantitative/Continuous Data"; the
    // entry functions refuse quantal data before the engine runs).
    virtual std::string data_type() const = 0;
    // The analysed column's name (may be empty: the flows then say "Data").
    virtual std::string header_name() const = 0;
    // The control label as the report shows it.
    virtual std::string original_ctrl_name() const = 0;
    // The transformation the report applied; nothing before it ran one.
    virtual std::optional<std::string> applied_transformation_method() const = 0;
    // The report's facade: narrative, tests and notes go through it.
    virtual Statis& stats() = 0;

    virtual NormalityResult normality_test() = 0;
    virtual HomogeneityResult homogeneity_test() = 0;
    virtual NormalityResult transformed_normality_test() = 0;
    virtual HomogeneityResult transformed_homogeneity_test() = 0;
    // Replicate tables (one row per dose) of the raw and the transformed data.
    virtual Table statistical_prepare_analysis_data() = 0;
    virtual Table transformed_hypothesis_prepare_analysis_data() = 0;

    // The report forwards these to the functions of its flow below.
    virtual TestChoice choose_test_method() = 0;
    virtual TestData use_data() = 0;

    // Multi-group reports.
    virtual NumericDataGroup create_numeric_data_group(const Table& data);
    virtual void pdf_omnibus_table(const std::string& header, bool use_transformed, const Table& result_df,
                                   const std::string& test_name);
    // `omnibus_significant` is true when the result follows a significant
    // omnibus test; the report passes it on to the endpoint table, which
    // draws its interpretation note only then.
    virtual void pdf_endpoint_table(const std::string& header, const std::string& test_method, bool use_transformed,
                                    const NumericDataGroup& numeric_data, const Table& result_df,
                                    bool omnibus_significant);
    // Two-group reports.
    virtual void pdf_two_group_comparison_table(const std::string& header, const std::string& test_method,
                                                bool use_transformed, const NumericDataGroup& numeric_data,
                                                const Table& result_df);

    // The engine hands its results over through these, with their typed
    // outcomes (which doses were compared, which could not be computed and
    // why). By default each passes the result's table to the table
    // callback above; a report that decides anything from a result (an
    // endpoint, a NOEC) overrides these and reads the typed fields.
    virtual void pdf_omnibus_result(const std::string& header, bool use_transformed, const OmnibusResult& result,
                                    const std::string& test_name);
    virtual void pdf_endpoint_result(const std::string& header, const std::string& test_method, bool use_transformed,
                                     const NumericDataGroup& numeric_data, const ComparisonResult& result,
                                     bool omnibus_significant);
    virtual void pdf_two_group_result(const std::string& header, const std::string& test_method, bool use_transformed,
                                      const NumericDataGroup& numeric_data, const ComparisonResult& result);
};

// An assumption passes only when its test ran and found it met (the typed
// outcome); a test that could not run never passes.
bool normality_passes(const NormalityResult& result);
bool homogeneity_passes(const HomogeneityResult& result);
// Every row holds the same number of values outside `Dose`.
bool replicates_balanced(const Table& replicate_table);
// Every group holds the same number of values. The multi-group choice
// measures balance so, on the numeric groups of the frame the test uses.
bool groups_balanced(const NumericDataGroup& groups);

// The name a report gives a multi-group test in its study block and its
// narrative: "Dunnett's Multiple Comparison Test" for "Dunnett Test",
// "Steel's Many-One Rank Test" for "Kruskal-Wallis Test" (the rank path,
// whose post-hoc test is Steel's); the other two names as they are.
std::string multi_comparison_test_title(const std::string& test_name);

TestChoice multi_comparison_choose_test_method(ComparisonReportCallbacks& report);
// The test table of the chosen data: "Control" relabelled with the report's
// control name, rows ordered control labels first, then by number, then
// other labels, and renumbered.
TestData multi_comparison_use_data(ComparisonReportCallbacks& report);
// Narrative, omnibus test, post-hoc test (only after a significant omnibus
// test; otherwise a note, which says so when the omnibus test could not be
// computed, and an empty endpoint table).
void multi_comparison_perform_chosen_test(ComparisonReportCallbacks& report);

TestChoice two_comparison_choose_test_method(ComparisonReportCallbacks& report);
TestData two_comparison_use_data(ComparisonReportCallbacks& report);
// Throws std::invalid_argument "Unknown test method: <name>" for a test
// name outside the two-group pair.
void two_comparison_perform_chosen_test(ComparisonReportCallbacks& report);

}  // namespace ostrivan::engine
