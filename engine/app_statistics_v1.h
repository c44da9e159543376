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

struct NormalityResult {
    Table table;
    std::string text;
};

struct HomogeneityResult {
    Table table;
    std::string text;
};

struct TransformationResult {
    Table table;
    std::string method;  // "boxcox", "log", "sqrt", "arcsin", "logit" or "none"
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
};

}  // namespace ostrivan::engine
