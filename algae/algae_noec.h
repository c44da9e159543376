#pragma once
// NOEC and LOEC of the algae test on the average growth rate and on the
// yield, and the two-group comparison of the limit test.
//
// Per endpoint: the replicate values per dose group; Shapiro-Wilk per dose
// and Levene (median) across doses on the untransformed values; when either
// fails, the engine's transformation choice and the same tests on the
// transformed values; then the test: with two dose groups Student's t-test
// (assumptions met) or the Mann-Whitney U test; with more, one-way ANOVA
// followed by Dunnett's test (equal replicate counts) or t-tests with
// Bonferroni adjustment, or Kruskal-Wallis followed by Steel's many-one rank
// test or Wilcoxon rank-sum tests. The many-to-one test runs only after a
// significant omnibus test. A significant dose whose untransformed mean
// lies above the control mean (stimulation, hormesis) is not an adverse
// effect and counts as not significant. The NOEC is the highest tested
// concentration without a significant difference below the LOEC, the LOEC
// the lowest concentration with one; labels that are no number are never
// either.

#include "algae/algae_engine_outcomes.h"
#include "algae/algae_growth.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

inline constexpr const char* kStudentT = "Student's T-Test";
inline constexpr const char* kMannWhitney = "Mann-Whitney U Test";
inline constexpr const char* kDunnett = "Dunnett's Multiple Comparison Test";
inline constexpr const char* kBonferroni = "T-Test with Bonferroni Adjustment";
inline constexpr const char* kSteel = "Steel's Many-One Rank Test";
inline constexpr const char* kWilcoxon = "Wilcoxon Rank Sum Test";
inline constexpr const char* kAnova = "One-Way ANOVA";
inline constexpr const char* kKruskal = "Kruskal-Wallis Test";

struct AssumptionResults {
    engine::NormalityResult normality;      // per dose, with its decision text
    engine::HomogeneityResult homogeneity;  // Levene, with its decision text
    bool normality_passed = false;
    bool homogeneity_passed = false;
    bool passed() const { return normality_passed && homogeneity_passed; }
};

struct TestChoice {
    std::string test_name;           // one of the six names above
    bool parametric = false;
    bool use_transformed = false;    // the test runs on transformed values
    bool balanced = false;           // every dose group has the same number of replicates
    bool two_groups = false;
    bool transformation_tried = false;  // the untransformed values failed an assumption
    std::string transformation = "none";  // the method tried ("boxcox", "log", ...), "none" when not tried
};

// The flags of the report's decision text.
struct DecisionFlags {
    bool normality_passed = false;
    bool homogeneity_passed = false;
    bool transformation_used = false;
    std::optional<std::string> transformation;
    bool transformed_passed = false;
    std::string final_test;
};

struct DoseVerdict {
    std::string dose;
    std::optional<double> concentration;  // none for a label that is no number
    double mean = 0;                      // untransformed
    DoseComparison comparison;            // as the test gave it (NotComputed: no row for the dose)
    bool tested = false;                  // the many-to-one or two-group test ran
    bool hormesis = false;                // significant but above the control mean
    ComparisonOutcome outcome = ComparisonOutcome::NotComputed;  // after the hormesis rule
};

struct NoecLoec {
    std::string noec;  // a dose label, "< {loec}", "Not Applicable" or "The NOEC cannot be calculated."
    std::string loec;  // a dose label, "Not Observed" or "The LOEC cannot be calculated."
    std::optional<double> noec_concentration;
    std::optional<double> loec_concentration;
    bool noec_below_lowest = false;  // every tested concentration differs: NOEC "< LOEC"
    bool calculable = true;
};

struct EndpointTests {
    Metric metric = Metric::GrowthRate;
    std::string endpoint_name;     // "Average Growth Rate" or "Yield"
    std::string control_label;     // the control as shown
    // Dose, Replicate No. and the endpoint per replicate, untransformed, in
    // dose order: the data of the bar figure.
    table::Table replicate_table;
    // Dose, "1", "2", ... (replicate positions), Mean, SD.
    table::Table summary;
    bool summary_has_missing = false;
    AssumptionResults raw;
    std::optional<table::Table> transformed_summary;  // when a transformation was tried
    std::optional<AssumptionResults> transformed;
    TestChoice choice;
    DecisionFlags flags;
    engine::NumericDataGroup groups;       // untransformed values per dose
    engine::NumericDataGroup test_groups;  // the values the tests used
    std::optional<OmnibusOutcome> omnibus; // not in a limit test
    std::string comparison_test;  // the many-to-one or two-group test that ran; empty when none
    std::string table_type;       // "dunnett", "ttest", "steel", "wilcoxon", "Student's T-Test", "mann_whitney"
    table::Table result_table;    // the test's table, the control by its label; no rows when none ran
    std::vector<DoseVerdict> verdicts;      // every treatment dose, dose order
    std::vector<std::string> hormesis_doses;
    std::optional<NoecLoec> noec_loec;      // the definitive test only
};

EndpointTests run_endpoint_tests(const MetricTable& table, bool limit_test);

}  // namespace ostrivan::algae
