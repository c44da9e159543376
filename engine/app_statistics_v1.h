#pragma once
// The computing class of the statistics engine: control-group lookup, dose
// ordering and reshaping of analysis tables, descriptive statistics and
// outliers, the assumption tests, the choice of a transformation and the
// group tests. It holds no state; every operation takes its tables by value
// and returns new tables. Result tables carry fixed column names and fixed
// result texts that later code compares.
//
// Operations raise StatisticsError with a fixed text where the caller must
// stop (no `Dose` column, no control group); the tests absorb their own
// failures into result texts and never raise.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/table.h"

namespace ostrivan::engine {

using table::Cell;
using table::Label;
using table::Table;

class StatisticsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Dose label -> that group's numeric values, in insertion order. Labels are
// text or numbers as they were in the table.
using NumericDataGroup = std::vector<std::pair<Label, std::vector<double>>>;

struct ControlSplit {
    Cell control_label;                           // `Dose` of the first control row, as stored
    Table control_rows;                           // every control row
    std::vector<std::pair<Cell, Table>> others;   // other doses, first appearance order
};

struct PretreatedStatisticalData {
    Table table;
    std::string control_label;
    std::string initial_column;   // quantal data only
    std::string affected_column;  // quantal data only
};

struct QuantalPercentData {
    Table table;
    std::string initial_column;
    std::string affected_column;
};

struct AnalysisGroups {
    std::vector<std::vector<double>> groups;
    std::vector<std::string> doses;
    std::vector<int> scores;
    std::vector<double> quantal_initials;
    std::vector<double> quantal_affecteds;
};

// ---- typed outcomes
//
// Every test result carries what it found as typed fields; the texts of its
// table and its decision sentence are made from them. Decisions (the test
// choice, the post-hoc gate, NOEC/LOEC) read the typed fields, never a text.

// An assumption test (normality, homogeneity of variances): met, not met,
// or not tested because the test could not run. A test that could not run
// never counts as a met assumption.
enum class AssumptionOutcome { Met, NotMet, NotTested };

// A significance test: significant at p < 0.05, not significant, or not
// computed (the test could not run; `TestProblem` says why).
enum class Significance { Significant, NotSignificant, NotComputed };

// Why a test gave no verdict.
enum class TestProblem {
    None,
    TooFewValues,          // "Not enough valid values (N<3)"
    IdenticalValues,       // "All values are identical (Variance=0)"
    TestFailed,            // "Test Failed": the routine refused or failed
    InsufficientData,      // "Insufficient Data (Need >= 2 groups)", "Insufficient", "Insufficient data (df <= 0)"
    CalculationError,      // "Error in Calculation", "Error"
    NoControl,             // no control group among the groups
    NotComputable,         // the test refused its input: "could not be computed"
};

// A short English phrase for a problem ("not enough valid values (N<3)" ...).
std::string test_problem_text(TestProblem problem);

struct GroupNormality {
    Cell dose;  // as the table shows it
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    TestProblem problem = TestProblem::None;
    std::optional<double> statistic;
    std::optional<double> p_value;
};

struct NormalityResult {
    Table table;
    std::string text;
    // Met when every group was tested and none rejected normality; NotMet
    // when a group rejected it; NotTested when no group rejected it but a
    // group (or every group) could not be tested.
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    std::vector<GroupNormality> groups;
    bool normal() const { return outcome == AssumptionOutcome::Met; }
};

struct HomogeneityResult {
    Table table;
    std::string text;
    AssumptionOutcome outcome = AssumptionOutcome::NotTested;
    TestProblem problem = TestProblem::None;
    std::optional<double> statistic;
    std::optional<double> p_value;
    bool equal_variances() const { return outcome == AssumptionOutcome::Met; }
};

enum class TransformationMethod { BoxCox, Log, Sqrt, Arcsin, Logit, None };

// "boxcox", "log", "sqrt", "arcsin", "logit", "none"; and back (trimmed,
// any case; any other name is None).
std::string transformation_method_name(TransformationMethod method);
TransformationMethod transformation_method_of(const std::string& name);

struct TransformationResult {
    Table table;
    std::string method;  // "boxcox", "log", "sqrt", "arcsin", "logit" or "none"
    TransformationMethod kind = TransformationMethod::None;
    // False when the chosen method could not be applied (the Box-Cox
    // lambda, one for every value of the table, not computable; a value
    // outside the domain of log(x + 1) or sqrt(x + 1)) and the values were
    // left unchanged. A method that cannot transform every value is never
    // chosen while another candidate scores.
    bool applied_to_every_column = true;
};

// An omnibus test (one-way ANOVA, Kruskal-Wallis).
struct OmnibusResult {
    Table table;  // statistic, `P-value`, `Result`
    Significance verdict = Significance::NotComputed;
    TestProblem problem = TestProblem::None;
    std::optional<double> statistic;
    std::optional<double> p_value;
    bool significant() const { return verdict == Significance::Significant; }
};

// One dose against the control in a many-to-one or two-group test.
struct DoseComparison {
    Label control;
    Label dose;
    Significance verdict = Significance::NotComputed;
    TestProblem problem = TestProblem::None;
    std::optional<double> p_value;  // the p-value that decides (adjusted where the test adjusts)
};

// A many-to-one post-hoc test or a two-group test: its table and one typed
// row per dose compared, in table order. `problem` is set when the test as
// a whole could not run (no control group, no dose to compare); the table
// is then empty or every row is not computed.
struct ComparisonResult {
    Table table;
    std::vector<DoseComparison> rows;
    TestProblem problem = TestProblem::None;
};

struct TransformationScore {
    double score = -1.0;
    double pass_rate = 0.0;
    double levene_p = 0.0;
};

inline constexpr const char* kDataTypeCount = "Count Data";
inline constexpr const char* kDataTypeQuantal = "Quantal Data";
inline constexpr const char* kDataTypeContinuous = "Quantitative/Continuous Data";

class Statistics {
public:
    Statistics();

    // ---- control labels, dose order, data preparation
    ControlSplit _get_control_group(Table data) const;
    Table pretreat_data(Table data) const;
    Table quantitative_transpose_summary_data(Table data) const;
    Table _create_processed_dose_columns(Table data) const;
    Table prepare_analysis_data(Table data, bool keep_control_as_string = false) const;
    Table extract_replicate_data(Table data) const;
    Table groupby_cal_mean_and_std(Table data) const;
    QuantalPercentData calculate_quantal_percentage(Table data) const;
    PretreatedStatisticalData statistical_pretreat_data(Table data, const std::string& data_type,
                                                        const std::string& header_name) const;
    Table transpose_statistical_data(Table data, const std::string& data_type, const std::string& header_name) const;
    AnalysisGroups statistical_prepare_analysis_groups(Table data, const std::string& data_type,
                                                       const std::string& initial_column,
                                                       const std::string& affected_column) const;
    NumericDataGroup multi_comparison_create_numeric_data_group(Table data) const;

    // ---- descriptive statistics and outliers
    Table detect_outliers(Table pretreated_data, const std::string& data_type, const std::string& header_name,
                          const std::vector<std::string>& sorted_doses) const;
    Table calculate_descriptive_statistics(const std::string& data_type, const std::vector<std::string>& sorted_doses,
                                           const std::vector<std::vector<double>>& groups,
                                           const std::vector<double>& quantal_initials,
                                           const std::vector<double>& quantal_affecteds,
                                           const std::optional<Table>& quantal_percent_df) const;

    // ---- assumption tests
    NormalityResult normality_test(Table data, const std::optional<std::string>& column_name = std::nullopt,
                                   bool is_transformed = false) const;
    HomogeneityResult homogeneity_test(Table data, const std::optional<std::string>& column_name = std::nullopt) const;

    // ---- transformation choice
    TransformationResult transformation_data(Table data) const;
    TransformationScore _evaluate_transformation_score(Table data, const std::string& method) const;

    // ---- group tests
    std::optional<std::size_t> _get_control_data(const NumericDataGroup& groups) const;
    Table perform_one_way_anova(const NumericDataGroup& groups) const;
    Table perform_kruskal_wallis(const NumericDataGroup& groups) const;
    Table dunnett_multiple_comparison_test(const NumericDataGroup& groups) const;
    Table _dunnett_monte_carlo_fallback(const NumericDataGroup& groups, const Label& control_label,
                                        double alpha = 0.05, int n_draws = 50000, unsigned seed = 42) const;
    Table ttest_bonferroni(const NumericDataGroup& groups) const;
    Table steel_many_one_rank_test(const NumericDataGroup& groups) const;
    Table wilcoxon_rank_sum_test(const NumericDataGroup& groups) const;
    Table ttest(const NumericDataGroup& groups) const;
    Table mann_whitney_u_test(const NumericDataGroup& groups) const;

    // The group tests with their typed outcomes; each table above is the
    // `table` of its typed twin.
    OmnibusResult one_way_anova_result(const NumericDataGroup& groups) const;
    OmnibusResult kruskal_wallis_result(const NumericDataGroup& groups) const;
    ComparisonResult dunnett_result(const NumericDataGroup& groups) const;
    ComparisonResult ttest_bonferroni_result(const NumericDataGroup& groups) const;
    ComparisonResult steel_result(const NumericDataGroup& groups) const;
    ComparisonResult wilcoxon_result(const NumericDataGroup& groups) const;
    ComparisonResult ttest_result(const NumericDataGroup& groups) const;
    ComparisonResult mann_whitney_result(const NumericDataGroup& groups) const;
};

}  // namespace ostrivan::engine
