#pragma once
// The trend analysis of one column: the choice of the trend test from the
// data kind and the assumption tests, the test over the dose groups in dose
// order, the statistics table, the interpretation guide, the conclusion and
// the OLS trend line of the graph. Everything the report prints comes from
// these records; every decision reads typed values, never a printed text
// (so a column name cannot change the analysis).
//
// Every trend test reports a two-sided P-value: the direction of a trend is
// not chosen after looking at the data; the conclusion names the direction
// observed.
//
// Example (a report's compute step):
//     const TrendAnalysis a = analyse_trend(table, DataKind::Continuous, "Weight");
//     a.choice.method, rationale(a.choice)           -> Step 3
//     statistics_rows(a.test, form), interpretation_guide(a.test.method),
//     conclusion(a.test)                             -> Step 4
//     a.line.means, a.line.sds, legend_text(a.line)  -> Step 5

#include "platform/stats/trend_tests.h"
#include "trend/analysis_groups.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::trend {

// ---- method choice -------------------------------------------------------------

enum class TrendMethod { CochranArmitage, LinearContrast, JonckheereTerpstra };

// "Cochran-Armitage (CA) Trend Test", "Linear Contrast F-test",
// "Jonckheere-Terpstra (JT) Trend Test".
const char* method_name(TrendMethod method);

enum class NormalityOutcome {
    Normal,        // Shapiro-Wilk P > 0.05
    NotNormal,     // P <= 0.05
    TooFewValues,  // fewer than 3 values: not tested
    AllIdentical,  // no spread: not tested
    TestFailed,    // the routine refused the values (more than 5000, ...)
};

struct GroupNormality {
    std::string dose;
    std::size_t n = 0;
    std::optional<double> statistic, p_value;  // unrounded; present when tested
    NormalityOutcome outcome = NormalityOutcome::TooFewValues;
};

// Shapiro-Wilk per dose group. Normality holds only when every group was
// tested and none rejected it: a group that could not be tested (too few
// values, no spread, the routine failed) leaves normality unestablished,
// which the method choice treats as not met (the engine's rule for every
// assumption test).
struct NormalityCheck {
    std::vector<GroupNormality> groups;  // dose order
    bool normal() const;
    bool rejected() const;      // some group rejected normality
    bool undetermined() const;  // no rejection, but a group (or every group) was not tested
};

enum class HomogeneityOutcome {
    EqualVariances,        // Levene P > 0.05, or every group without spread (statistic 0, P 1)
    UnequalVariances,      // P <= 0.05
    TooFewGroups,          // fewer than 2 groups with values
    CalculationError,      // the routine failed or gave no number
};

// Levene's test centred on the medians. Only equal variances count as
// homogeneous; a test that failed or could not be computed does not.
struct HomogeneityCheck {
    std::optional<double> statistic, p_value;  // present when computed
    HomogeneityOutcome outcome = HomogeneityOutcome::CalculationError;
    bool homogeneous() const { return outcome == HomogeneityOutcome::EqualVariances; }
    // The test gave no verdict (too few groups, failure).
    bool undetermined() const;
};

// Shapiro-Wilk per group (`doses` label the groups).
NormalityCheck check_normality(const std::vector<std::string>& doses, const std::vector<std::vector<double>>& groups);
// Levene over the groups that hold values; without two such groups, or
// without any group of two or more values, it gives no verdict.
HomogeneityCheck check_homogeneity(const std::vector<std::vector<double>>& groups);

// The texts of the Shapiro-Wilk and Levene tables: the `Result` cell
// ("Normal Distribution", "Reject Normal Distribution", "Not enough valid
// values (N<3)", "All values are identical (Variance=0)", "Test Failed";
// "Equal Variances", "Unequal Variances", "Insufficient Data (Need >= 2
// groups)", "Error in Calculation") and the
// two-line decision under the table, with "The {header} data" as subject
// ("The data" without a header). Normality that could not be tested in
// every group is said so, naming the groups and why.
std::string result_text(NormalityOutcome outcome);
std::string result_text(HomogeneityOutcome outcome);
std::string decision_text(const NormalityCheck& check, const std::string& header);
std::string decision_text(const HomogeneityCheck& check, const std::string& header);

struct MethodChoice {
    TrendMethod method = TrendMethod::JonckheereTerpstra;
    // Count and continuous data; empty for quantal data, which take the
    // Cochran-Armitage test without assumption tests.
    std::optional<NormalityCheck> normality;
    std::optional<HomogeneityCheck> homogeneity;
    bool balanced = true;  // every dose group holds the same number of values
};

// Quantal data: Cochran-Armitage. Otherwise the linear contrast when the
// values are normal and homogeneous, else Jonckheere-Terpstra.
MethodChoice choose_trend_method(DataKind kind, const DoseGroups& groups);

// The rationale sentence of the choice: which assumptions failed, and that
// normality or homoscedasticity could not be established when a test gave
// no verdict.
std::string rationale(const MethodChoice& choice);

// ---- the test ------------------------------------------------------------------

enum class TrendDirection { Increasing, Decreasing, None };

struct TrendTestResult {
    TrendMethod method = TrendMethod::JonckheereTerpstra;
    // The statistics of the method run (the other two stay default).
    stats::JonckheereResult jonckheere;
    stats::LinearContrastResult contrast;
    stats::CochranArmitageResult cochran_armitage;
    double p_value = 1.0;  // two-sided; NaN when not computable
    // The sign of the statistic (Z, or L for the contrast); None at 0.
    TrendDirection direction = TrendDirection::None;
    bool computable = true;

    bool significant() const { return computable && p_value < kSignificanceLevel; }
    bool highly_significant() const { return computable && p_value < kHighSignificanceLevel; }
};

// Cochran-Armitage on the quantal sums, the others on the values, with the
// positions 0 .. k-1 as scores.
TrendTestResult run_trend_test(TrendMethod method, const DoseGroups& groups);

struct ParameterRow {
    std::string parameter;
    std::string value;  // as printed: counts whole, the rest with 4 decimals
};

// The rows of "Table {n}. Detailed Statistics for {method}". The linear
// contrast has 10 rows in the PDF form and 9 in the Word form (no standard
// error, "Degrees of Freedom" for "Degrees of Freedom (Within)"); its
// coefficients are the ones applied to the group means.
std::vector<ParameterRow> statistics_rows(const TrendTestResult& result, ReportForm form);

// "Interpretation Guide & Abbreviations:" and the lines of the method's guide.
std::vector<std::string> interpretation_guide(TrendMethod method);

struct TrendConclusion {
    std::string sentence;   // bold line
    std::string paragraph;  // italic "Conclusion: ..." paragraph
};

// Decided on the unrounded two-sided P: below 0.05 a trend in the observed
// direction ("highly significant" below 0.01), else none.
TrendConclusion conclusion(const TrendTestResult& result);

// ---- the trend line of the graph ------------------------------------------------

struct TrendLine {
    std::vector<std::string> doses;  // bar labels, dose order
    std::vector<double> means;       // per dose; quantal data in percent; 0 when not formable
    std::vector<double> sds;         // sample SD; 0 for a single value
    double intercept = 0.0;          // OLS of the means on the positions 0 .. k-1
    double slope = 0.0;
    std::optional<double> r_squared; // none when all means are equal (not computable)
};

TrendLine trend_line(DataKind kind, const DoseGroups& groups);

// "OLS Trend (R²=0.987)", or "OLS Trend (R²=NC)" without R squared.
std::string legend_text(const TrendLine& line);

// ---- the whole analysis --------------------------------------------------------

struct TrendAnalysis {
    DataKind kind = DataKind::Continuous;
    std::string header;
    std::string control_label;  // the first control row's label
    // The tests' groups: every control label pooled into the first group
    // (position 0), the other doses one group each.
    DoseGroups groups;
    // The control labels pooled into that group, dose order; empty when the
    // table holds one control label only.
    std::vector<std::string> pooled_controls;
    MethodChoice choice;
    TrendTestResult test;
    TrendLine line;
};

// Rows of several control labels (a negative and a vehicle control, say)
// form one control group: two groups without the test substance are no two
// steps of a dose order. The group is labelled with the labels joined by
// " + ".
//
// Throws AnalysisDataError: no control row (kNoControlMessage), the errors
// of prepare_dose_groups, a quantal dose without exposed organisms (it has
// no proportion to test), and fewer than two dose groups (nothing to test).
TrendAnalysis analyse_trend(const table::Table& analysis, DataKind kind, const std::string& header);

// The sentence saying which control labels were pooled; empty without
// pooling.
std::string pooled_controls_text(const TrendAnalysis& analysis);

}  // namespace ostrivan::trend
