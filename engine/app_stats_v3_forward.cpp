// The forwarding operations of the report facade Statis: the statistics
// engine, the model fitting, the PDF and Word table generators and the graph
// renderer under the facade's names.

#include "engine/app_models_table_v1.h"
#include "engine/app_stats_v3.h"
#include "engine/app_test_choice_v1.h"

#include <stdexcept>

namespace ostrivan::engine {

namespace {

// The name a post-hoc test has in the PDF endpoint table.
std::string report_test_name(const std::string& test_method)
{
    // The search is case-sensitive and matches anywhere in the name, so "steel" in lower case
    // falls through to the end and is printed as given. This check also comes first: a name
    // holding both "Steel" and "Dunnett" gets the Steel title.
    if (test_method.find("Steel") != std::string::npos)
        return "Steel's Many-One Rank Test";
    // Variants of one test collapse to a single printed title here. For example, "Dunnett
    // (two-sided)" has no "Steel" in it, matches "Dunnett" and becomes "Dunnett's Multiple
    // Comparison Test".
    if (test_method.find("Dunnett") != std::string::npos)
        return "Dunnett's Multiple Comparison Test";
    // Names with neither word pass through unchanged, an empty name included, so a caller's own
    // wording for any other test reaches the table as it is.
    return test_method;
}

}  // namespace

// Gives the Word methods that receive a report their generator, after checking that report and
// facade write to the same document. Null means there is nothing to write to, and callers skip the
// table. The pointer is borrowed: word_table keeps ownership, so it must not be deleted or kept
// beyond the life of that generator.
Word_Table_Generator* Statis::word_generator_for(ReportTarget& report_obj)
{
    // This test runs before the report is looked at. A facade without a generator therefore
    // returns null and never throws, even when the report does have a Word document.
    if (!word_table)
        return nullptr;
    // Documents are compared by address, not by content. A mismatch throws instead of returning
    // null, because the table would otherwise land in a document other than the report's. A report
    // whose word_document() is null is accepted, and the facade's own generator is used for it.
    if (docx::Document* doc = report_obj.word_document(); doc && doc != &word_table->doc)
        throw std::logic_error("The report's Word document is not the one bound to its facade.");
    return word_table.get();
}

// Picks the table to work on: the caller's if there is one, otherwise the facade's. The result is
// a reference to one of the two, never a copy, so it is valid only while that table lives. The
// text in what serves only to complete the error message.
const Table& Statis::given_or_own_data(const Table* given, const char* what) const
{
    // A given table wins even if it is empty, since only the pointer is tested and not the row
    // count.
    if (given)
        return *given;
    // The message is built around what. With "data summary" it starts "No data for the data
    // summary: none was given", so the reader can tell which table was being prepared.
    if (!data)
        throw std::invalid_argument(std::string("No data for the ") + what +
                                    ": none was given and the report's facade holds no data table.");
    // The reference leads to the facade's own table. A caller that needs to change it has to work
    // on a copy, which the engine methods taking a Table by value make by themselves.
    return *data;
}

// ---------------------------------------------------------------- engine

ControlSplit Statis::get_control_group(Table df) const
{
    // The table arrives by value, so a caller's named table is copied at the call and stays
    // untouched, while a temporary or moved table is passed along without that copy. The move then
    // hands the local table to the engine; df must not be read after it. The other methods here
    // with a by-value Table follow the same pattern.
    return statics._get_control_group(std::move(df));
}

Table Statis::pretreat_data(Table frame) const
{
    return statics.pretreat_data(std::move(frame));
}

// Also the step that pdf_quantitative_transpose_summary_table runs on the facade's own data when
// its caller gives no summary. A change in the result's layout therefore shows up in that PDF
// table too.
Table Statis::quantitative_transpose_summary_data(Table frame) const
{
    return statics.quantitative_transpose_summary_data(std::move(frame));
}

// The flag goes to the engine as given; the facade sets no default for it here and keeps no record
// of the choice.
Table Statis::prepare_analysis_data(Table summary_df, bool keep_control_as_string) const
{
    return statics.prepare_analysis_data(std::move(summary_df), keep_control_as_string);
}

Table Statis::extract_replicate_data(Table summary_df) const
{
    return statics.extract_replicate_data(std::move(summary_df));
}

Table Statis::groupby_cal_mean_and_std(Table frame) const
{
    return statics.groupby_cal_mean_and_std(std::move(frame));
}

QuantalPercentData Statis::calculate_quantal_percentage(Table frame) const
{
    return statics.calculate_quantal_percentage(std::move(frame));
}

// The result is a structure and not a plain Table, so a caller has to take the table it needs out
// of it before calling the methods below that expect pretreated_data. Neither data_type nor
// header_name is remembered by the facade: each later call that needs them must be given them
// again.
PretreatedStatisticalData Statis::statistical_pretreat_data(Table frame, const std::string& data_type,
                                                            const std::string& header_name) const
{
    return statics.statistical_pretreat_data(std::move(frame), data_type, header_name);
}

Table Statis::transpose_statistical_data(Table pretreated_data, const std::string& data_type,
                                         const std::string& header_name) const
{
    return statics.transpose_statistical_data(std::move(pretreated_data), data_type, header_name);
}

// The two column names are supplied by the caller and are not checked against the table here.
AnalysisGroups Statis::statistical_prepare_analysis_groups(Table pretreated_data, const std::string& data_type,
                                                           const std::string& initial_col_name,
                                                           const std::string& affected_col_name) const
{
    return statics.statistical_prepare_analysis_groups(std::move(pretreated_data), data_type, initial_col_name,
                                                       affected_col_name);
}

// Builds the NumericDataGroup that the test methods further down take. It is the link between the
// table-based preparation and the tests: prepare a table, turn it into groups once, then pass the
// same groups to as many tests as needed.
NumericDataGroup Statis::multi_comparison_create_numeric_data_group(Table frame) const
{
    return statics.multi_comparison_create_numeric_data_group(std::move(frame));
}

// The order of sorted_doses is passed on as given; the facade neither sorts the doses nor compares
// them with those in the table.
Table Statis::detect_outliers(Table pretreated_data, const std::string& data_type, const std::string& header_name,
                              const std::vector<std::string>& sorted_doses) const
{
    return statics.detect_outliers(std::move(pretreated_data), data_type, header_name, sorted_doses);
}

// Inputs come by const reference, so nothing is moved out of the caller's vectors and they can be
// reused afterwards. An absent quantal_percent_df goes on as an empty optional, without a fallback
// to the facade's data.
Table Statis::calculate_descriptive_statistics(const std::string& data_type,
                                               const std::vector<std::string>& sorted_doses,
                                               const std::vector<std::vector<double>>& groups,
                                               const std::vector<double>& quantal_initials,
                                               const std::vector<double>& quantal_affecteds,
                                               const std::optional<Table>& quantal_percent_df) const
{
    return statics.calculate_descriptive_statistics(data_type, sorted_doses, groups, quantal_initials,
                                                    quantal_affecteds, quantal_percent_df);
}

// An empty column_name is passed on as empty, so the choice of a column in that case belongs to
// the engine and not to the facade. The is_transformed flag has to come from the caller, because
// the facade does not track whether a table has been through transformation_data.
NormalityResult Statis::normality_test(Table frame, const std::optional<std::string>& column_name,
                                       bool is_transformed) const
{
    return statics.normality_test(std::move(frame), column_name, is_transformed);
}

HomogeneityResult Statis::homogeneity_test(Table frame, const std::optional<std::string>& column_name) const
{
    return statics.homogeneity_test(std::move(frame), column_name);
}

// The second parameter is accepted but not used: the result depends on the frame alone, and
// passing null or a table there makes no difference. pdf_transformation_summary_table calls this
// method without a study table for the facade's own data.
TransformationResult Statis::transformation_data(Table frame, const Table* /*study_info*/) const
{
    // The engine always names the method it applied ("none" for a table
    // without `Dose`), so the pair passes on as it is.
    return statics.transformation_data(std::move(frame));
}

// The tests take their groups by const reference, unlike the preparation methods with their
// by-value tables. No test consumes its input, so the same groups can go through several tests in
// turn.
Table Statis::ttest(const NumericDataGroup& groups) const
{
    return statics.ttest(groups);
}

Table Statis::mann_whitney_u_test(const NumericDataGroup& groups) const
{
    return statics.mann_whitney_u_test(groups);
}

// Returns the result as a Table, the form that pdf_omnibus_table and word_omnibus_table accept.
// The OmnibusResult from one_way_anova_result does not fit those two methods.
Table Statis::perform_one_way_anova(const NumericDataGroup& groups) const
{
    return statics.perform_one_way_anova(groups);
}

// A Table result like this one can go to the post-hoc, endpoint and NOEC/LOEC table methods below,
// which take a const Table& as result_df.
Table Statis::dunnett_multiple_comparison_test(const NumericDataGroup& groups) const
{
    return statics.dunnett_multiple_comparison_test(groups);
}

Table Statis::ttest_bonferroni(const NumericDataGroup& groups) const
{
    return statics.ttest_bonferroni(groups);
}

Table Statis::perform_kruskal_wallis(const NumericDataGroup& groups) const
{
    return statics.perform_kruskal_wallis(groups);
}

Table Statis::steel_many_one_rank_test(const NumericDataGroup& groups) const
{
    return statics.steel_many_one_rank_test(groups);
}

Table Statis::wilcoxon_rank_sum_test(const NumericDataGroup& groups) const
{
    return statics.wilcoxon_rank_sum_test(groups);
}

// The methods ending in _result return structures instead of tables, for callers that need the
// values in typed form. They take the same groups as the table-returning tests, so either form can
// be asked for without preparing the data again.
OmnibusResult Statis::one_way_anova_result(const NumericDataGroup& g) const { return statics.one_way_anova_result(g); }
OmnibusResult Statis::kruskal_wallis_result(const NumericDataGroup& g) const { return statics.kruskal_wallis_result(g); }
// A ComparisonResult can be passed straight to the overloads of pdf_draw_noec_loec_table and
// word_draw_noec_loec_table that accept one, with no Table in between.
ComparisonResult Statis::dunnett_result(const NumericDataGroup& g) const { return statics.dunnett_result(g); }
ComparisonResult Statis::ttest_bonferroni_result(const NumericDataGroup& g) const
{
    return statics.ttest_bonferroni_result(g);
}
ComparisonResult Statis::steel_result(const NumericDataGroup& g) const { return statics.steel_result(g); }
ComparisonResult Statis::wilcoxon_result(const NumericDataGroup& g) const { return statics.wilcoxon_result(g); }
ComparisonResult Statis::ttest_result(const NumericDataGroup& g) const { return statics.ttest_result(g); }
ComparisonResult Statis::mann_whitney_result(const NumericDataGroup& g) const { return statics.mann_whitney_result(g); }

// The multi- and two-comparison steps work through the report's callbacks and touch no member of
// the facade. Nothing here records that a method was chosen, so any state shared between choosing,
// fetching data and performing the test has to live on the report's side.
TestChoice Statis::multi_comparison_choose_test_method(ComparisonReportCallbacks& report)
{
    // The engine:: qualifier is required. Inside the class the bare name finds this member
    // function first, and the call would recurse without end instead of reaching the free
    // function. The same holds for the other calls written with engine:: under a member of the
    // same name.
    return engine::multi_comparison_choose_test_method(report);
}

TestData Statis::multi_comparison_use_data(ComparisonReportCallbacks& report)
{
    return engine::multi_comparison_use_data(report);
}

void Statis::multi_comparison_perform_chosen_test(ComparisonReportCallbacks& report)
{
    engine::multi_comparison_perform_chosen_test(report);
}

TestChoice Statis::two_comparison_choose_test_method(ComparisonReportCallbacks& report)
{
    return engine::two_comparison_choose_test_method(report);
}

TestData Statis::two_comparison_use_data(ComparisonReportCallbacks& report)
{
    return engine::two_comparison_use_data(report);
}

void Statis::two_comparison_perform_chosen_test(ComparisonReportCallbacks& report)
{
    engine::two_comparison_perform_chosen_test(report);
}

// An empty frame is passed on as an empty optional. The facade's own table is not put in its
// place, unlike in the PDF summary methods that use given_or_own_data.
ModelFitResults Statis::fit_and_compare_models(const std::optional<Table>& frame) const
{
    return engine::fit_and_compare_models(frame);
}

QaQcResult Statis::check_control_validity(const std::optional<Table>& frame) const
{
    return engine::check_control_validity(frame);
}

// Computes the endpoints for the model the caller names, which may differ from the one recorded in
// results. calculate_point has no parameter for the model, so the choice has to travel inside the
// results structure.
EndpointEstimates Statis::calculate_endpoint(const Table& frame, const ModelFitResults& results,
                                             const std::optional<std::string>& best_model) const
{
    // When the names agree the results can be used directly, which avoids copying the whole
    // structure. Two empty optionals also compare equal, so "no model" in both places takes this
    // short path.
    if (results.best_model == best_model)
        return engine::calculate_point(frame, results);
    // The caller's results are const and must keep their own best model, so the change is made on
    // a copy.
    ModelFitResults chosen = results;
    // Only the name is replaced; the rest of the fit stays as it was. With "A" in results and "B"
    // requested, the engine sees the same fits with "B" as best model. If the caller passes no
    // model, the name is cleared, even though results had one.
    chosen.best_model = best_model;
    return engine::calculate_point(frame, chosen);
}

std::optional<EndpointEstimates> Statis::calculate_linear_interpolation(const Table& frame, int n_boot) const
{
    return engine::calculate_linear_interpolation(frame, n_boot);
}

// ---------------------------------------------------------------- PDF tables

void Statis::pdf_quantitative_transpose_summary_table(pdf::PdfDocument& pdf, const Table* summary_df,
                                                      const std::string& header_name, const std::string& unit,
                                                      const std::vector<double>& col_widths,
                                                      bool has_nan_values_original, const std::string& table_title)
{
    // An empty header is replaced so that the table still has a label. The replacement applies to
    // both branches below, but the Word method word_transpose_summary_table passes an empty header
    // on unchanged.
    const std::string header = header_name.empty() ? "Unknown Endpoint" : header_name;
    // A given frame is taken to be summarised already and is drawn as it is. Raw replicate data
    // must not be passed here, because the summarising step runs only for the facade's own table.
    if (summary_df) {
        table.pdf_transpose_summary_table(pdf, *summary_df, header, unit, col_widths, has_nan_values_original,
                                          table_title);
        return;
    }
    // The null argument is deliberate: summary_df is known to be null here, so the lookup goes
    // directly to the facade's table or throws std::invalid_argument. The throw comes before any
    // drawing call, so this method has added nothing to the PDF by then. The summary is built from
    // a copy, and the stored data stays raw for later calls.
    const Table summary = quantitative_transpose_summary_data(given_or_own_data(nullptr, "data summary"));
    table.pdf_transpose_summary_table(pdf, summary, header, unit, col_widths, has_nan_values_original, table_title);
}

void Statis::pdf_transformation_summary_table(pdf::PdfDocument& pdf, const Table* frame,
                                              const std::string& header_name, const Table* study_info_df,
                                              const std::vector<double>& col_widths, bool has_nan_values_original,
                                              const std::string& applied_method)
{
    // Here a given frame counts as already transformed. Passing untransformed data would put it in
    // the table without the transformation having been applied.
    if (frame) {
        table.pdf_transformed_summary_table(pdf, *frame, header_name, study_info_df, col_widths,
                                            has_nan_values_original, applied_method);
        return;
    }
    // Only the table is kept from the engine's result, moved out before the temporary result is
    // destroyed. The method name that came with it is not used: the generator receives
    // applied_method from the caller, which therefore has to agree with what transformation_data
    // does to the stored table.
    const Table transformed = transformation_data(given_or_own_data(nullptr, "transformed data summary")).table;
    table.pdf_transformed_summary_table(pdf, transformed, header_name, study_info_df, col_widths,
                                        has_nan_values_original, applied_method);
}

void Statis::pdf_draw_groupby_mean_sd_table(pdf::PdfDocument& pdf, const std::vector<double>& col_widths,
                                            const Table& frame, const std::string& header_text,
                                            const std::string& unit, bool is_algae_report)
{
    table.draw_groupby_mean_sd_table(pdf, col_widths, frame, header_text, unit, is_algae_report);
}

void Statis::create_pdf_limit_test_table(pdf::PdfDocument& pdf, const Table& result_df, const std::string& title,
                                         const std::string& atype)
{
    table.create_pdf_limit_test_table(pdf, result_df, title, atype);
}

void Statis::pdf_quantal_proportion_summary_table(pdf::PdfDocument& pdf, const Table& percent_df,
                                                  const std::string& header_name, const std::string& initial_col,
                                                  const std::string& affected_col)
{
    table.pdf_quantal_proportion_summary_table(pdf, percent_df, header_name, initial_col, affected_col);
}

void Statis::pdf_outlier_report(pdf::PdfDocument& pdf, const Table& outlier_df, const std::string& data_type)
{
    table.pdf_outlier_report(pdf, outlier_df, data_type);
}

void Statis::pdf_descriptive_statistics_table(pdf::PdfDocument& pdf, const Table& stats_df,
                                              const std::string& data_type, const std::string& header_name,
                                              const Table* study_info_df)
{
    table.pdf_descriptive_statistics_table(pdf, stats_df, data_type, header_name, study_info_df);
}

void Statis::pdf_point_summary_table(pdf::PdfDocument& pdf, const Table& df, const std::string& title,
                                     const std::string& unit_text)
{
    table.pdf_point_summary_table(pdf, df, title, unit_text);
}

void Statis::pdf_draw_normality_table(pdf::PdfDocument& pdf, const Table& df, const std::string& result_text,
                                      const std::string& title)
{
    table.pdf_draw_normality_table(pdf, df, result_text, title);
}

void Statis::pdf_draw_homogeneity_table(pdf::PdfDocument& pdf, const Table& df, const std::string& result_text,
                                        const std::string& title)
{
    table.pdf_draw_homogeneity_table(pdf, df, result_text, title);
}

// The last parameter is ignored, so the analysis type has no effect on the table.
// word_draw_post_hoc_table ignores it in the same way, which keeps the two formats alike.
void Statis::pdf_draw_post_hoc_table(pdf::PdfDocument& pdf, const Table& result_df, const std::string& title,
                                     const std::string& /*atype*/)
{
    table.pdf_post_hoc_table(pdf, result_df, title);
}

// Unlike in the post-hoc table, atype is passed on here and can matter to the generator. A null
// info is allowed through as null, and the facade does not substitute anything for it.
void Statis::pdf_draw_noec_loec_table(pdf::PdfDocument& pdf, const Table& result_df, const NumericDataGroup& num_data,
                                      const Table* info, const std::string& atype, const std::string& table_title,
                                      const std::optional<std::string>& report_context)
{
    table.multiple_generate_and_draw_noec_loec_table(pdf, result_df, num_data, info, atype, table_title,
                                                     report_context);
}

// Overload for the typed result of the _result methods. The type of the second argument alone
// selects between the two, and everything else is passed in the same order, so an added parameter
// belongs in both.
void Statis::pdf_draw_noec_loec_table(pdf::PdfDocument& pdf, const ComparisonResult& result,
                                      const NumericDataGroup& num_data, const Table* info, const std::string& atype,
                                      const std::string& table_title, const std::optional<std::string>& report_context)
{
    table.multiple_generate_and_draw_noec_loec_table(pdf, result, num_data, info, atype, table_title, report_context);
}

void Statis::pdf_qa_qc_table(pdf::PdfDocument& pdf, const QaQcResult& qa_results, const std::string& qa_title)
{
    table.pdf_qa_qc_table(pdf, qa_results, qa_title);
}

void Statis::pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                      const std::optional<std::string>& best_model)
{
    table.pdf_interpretation_guide(pdf, results, best_model);
}

void Statis::pdf_model_comparison_table(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                        const std::optional<std::string>& best_model, const std::string& header_name,
                                        const std::string& table_title)
{
    table.pdf_model_comparison_table(pdf, results, best_model, header_name, table_title);
}

void Statis::pdf_10_90_endpoint_table(pdf::PdfDocument& pdf, const EndpointEstimates& estimates,
                                      const std::string& title, const std::string& note, const std::string& unit,
                                      const std::string& prefix, bool has_max_outlier)
{
    table.pdf_10_90_endpoint_table(pdf, estimates, title, note, unit, prefix, has_max_outlier);
}

void Statis::pdf_50_endpoint_table(pdf::PdfDocument& pdf, std::optional<double> lc50,
                                   const std::optional<std::string>& note, const std::string& unit,
                                   const std::string& endpoint_name, const std::string& table_title,
                                   std::optional<double> lcl, std::optional<double> ucl)
{
    table.pdf_50_endpoint_table(pdf, lc50, note, unit, endpoint_name, table_title, lcl, ucl);
}

void Statis::pdf_statsmodels_summary_table(pdf::PdfDocument& pdf,
                                           const PDF_Table_Generater::RegressionSummary& summary,
                                           const std::string& title, const std::vector<std::size_t>& table_indices)
{
    table.pdf_statsmodels_summary_table(pdf, summary, title, table_indices);
}

// The numeric data and the secondary table are accepted but not used; the table depends on
// result_df and the texts and flags alone. The Word counterpart has the same two unused
// parameters, so a caller can pass both methods the same arguments after the report.
void Statis::pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                                 const std::string& test_method, bool use_transformed,
                                                 const NumericDataGroup& /*numeric_data*/, const Table& result_df,
                                                 const Table* /*secondary_df*/,
                                                 const std::string& control_group_name, bool omnibus_significant)
{
    // The test name is turned into its full printed title here and not in the generator.
    // word_multi_comparison_endpoint_table passes test_method on unchanged, so a name like
    // "Dunnett" reaches the two generators in different forms.
    table.pdf_multi_comparison_endpoint_table(pdf, header, report_test_name(test_method), use_transformed, result_df,
                                              control_group_name, omnibus_significant);
}

// ---------------------------------------------------------------- Word or PDF

void Statis::pdf_hypothesis_decision_flow(ReportTarget& pdf, const std::string& endpoint_name, bool normality_pass,
                                          bool homogeneity_pass, bool transform_used,
                                          const std::optional<std::string>& transform_method, bool transform_pass,
                                          const std::string& final_test_method)
{
    // dispatch receives one action for each output format and the report decides between them.
    // Both lambdas capture by reference, so they are valid only during this call and must not be
    // stored to run later. A new argument has to be added to both, or the formats drift apart.
    dispatch(
        pdf,
        [&](PDF_Table_Generater& gen, pdf::PdfDocument& writer) {
            gen.pdf_statistical_decision_tree_explanation(writer, endpoint_name, normality_pass, homogeneity_pass,
                                                          transform_used, transform_method, transform_pass,
                                                          final_test_method);
        },
        [&](Word_Table_Generator&) {
            // This branch ignores the generator it is handed and goes through the facade's own
            // Word method, which tests word_table again and writes with that generator.
            word_statistical_decision_tree_explanation(endpoint_name, normality_pass, homogeneity_pass,
                                                       transform_used, transform_method, transform_pass,
                                                       final_test_method);
        });
}

void Statis::pdf_omnibus_table(ReportTarget& pdf, const std::string& header, bool use_transformed,
                               const Table& result_df, const std::string& test_name)
{
    // Same split as in the decision flow, except that the Word branch uses the generator passed to
    // it directly. It therefore does not go through word_omnibus_table and its call to
    // word_generator_for.
    dispatch(
        pdf,
        [&](PDF_Table_Generater& gen, pdf::PdfDocument& writer) {
            gen.pdf_omnibus_table(writer, header, use_transformed, result_df, test_name);
        },
        [&](Word_Table_Generator& gen) { gen.word_omnibus_table(header, use_transformed, result_df, test_name); });
}

// ---------------------------------------------------------------- Word tables

void Statis::word_transpose_summary_table(const Table& summary_df, const std::string& header_name,
                                          const std::string& unit, const std::vector<double>& col_widths,
                                          bool has_nan_values_original, const std::string& table_title)
{
    // Without a Word generator the call does nothing and reports nothing, so PDF-only code can
    // call it unconditionally. This holds for the Word methods below that take no report. They
    // also cannot check which document is meant: the output goes wherever word_table is bound.
    if (word_table)
        word_table->word_transpose_summary_table(summary_df, header_name, unit, col_widths, has_nan_values_original,
                                                 table_title);
}

// The one Word method here that hands the table back, so a caller can go on working with it. Null
// means no generator and therefore no table, and has to be tested before use.
docx::Table* Statis::word_transformed_summary_table(const Table& summary_df, const std::string& header_name,
                                                    const Table* study_info_df, const std::vector<double>& col_widths,
                                                    bool has_nan_values_original, const std::string& applied_method,
                                                    const std::string& table_title)
{
    if (!word_table)
        return nullptr;
    // The generator returns a reference and its address is passed on. The caller does not own the
    // table and must not delete it, and the pointer is good only as long as the table itself
    // exists.
    return &word_table->word_transformed_summary_table(summary_df, header_name, study_info_df, col_widths,
                                                       has_nan_values_original, applied_method, table_title);
}

void Statis::word_draw_normality_table(const Table& df, const std::string& result_text, const std::string& title)
{
    if (word_table)
        word_table->word_draw_normality_table(df, result_text, title);
}

void Statis::word_draw_homogeneity_table(const Table& df, const std::string& result_text, const std::string& title)
{
    if (word_table)
        word_table->word_draw_homogeneity_table(df, result_text, title);
}

void Statis::word_draw_groupby_mean_sd_table(const std::vector<double>& widths, const Table& frame,
                                             const std::string& header, const std::string& unit, bool is_algae)
{
    if (word_table)
        word_table->word_draw_groupby_mean_sd_table(widths, frame, header, unit, is_algae);
}

void Statis::word_create_limit_test_table(const Table& df, const std::string& title, const std::string& atype)
{
    if (word_table)
        word_table->word_create_limit_test_table(df, title, atype);
}

void Statis::word_quantal_proportion_summary_table(const Table& percent_df, const std::string& header_name,
                                                   const std::string& initial_col, const std::string& affected_col)
{
    if (word_table)
        word_table->word_quantal_proportion_summary_table(percent_df, header_name, initial_col, affected_col);
}

void Statis::word_outlier_report(const Table& outlier_df, const std::string& data_type)
{
    if (word_table)
        word_table->word_outlier_report(outlier_df, data_type);
}

void Statis::word_descriptive_statistics_table(const Table& stats_df, const std::string& data_type,
                                               const std::string& header_name, const Table* study_info_df)
{
    if (word_table)
        word_table->word_descriptive_statistics_table(stats_df, data_type, header_name, study_info_df);
}

// Reached directly or through the Word branch of pdf_hypothesis_decision_flow, so a change here
// affects both routes.
void Statis::word_statistical_decision_tree_explanation(const std::string& endpoint_name, bool normality_pass,
                                                        bool homogeneity_pass, bool transform_used,
                                                        const std::optional<std::string>& transform_method,
                                                        bool transform_pass, const std::string& final_test_method)
{
    if (word_table)
        word_table->word_statistical_decision_tree_explanation(endpoint_name, normality_pass, homogeneity_pass,
                                                               transform_used, transform_method, transform_pass,
                                                               final_test_method);
}

// Takes the report so that word_generator_for can check the document. The outcome has three forms:
// the table is written, nothing happens for lack of a generator, or std::logic_error is thrown
// before anything is written. The other Word methods with a report_obj behave the same way.
void Statis::word_draw_post_hoc_table(ReportTarget& report_obj, const Table& result_df, const std::string& title,
                                      const std::string& /*atype*/)
{
    if (Word_Table_Generator* gen = word_generator_for(report_obj))
        gen->word_post_hoc_table(result_df, title);
}

void Statis::word_omnibus_table(ReportTarget& report_obj, const std::string& header, bool use_transformed,
                                const Table& result_df, const std::string& test_name)
{
    if (Word_Table_Generator* gen = word_generator_for(report_obj))
        gen->word_omnibus_table(header, use_transformed, result_df, test_name);
}

// The order of the texts and flags passed on matches the PDF version, without the unused numeric
// data and secondary table. The test name is not expanded here, so the caller's wording is what
// the generator receives.
void Statis::word_multi_comparison_endpoint_table(ReportTarget& report_obj, const std::string& header,
                                                  const std::string& test_method, bool use_transformed,
                                                  const NumericDataGroup& /*numeric_data*/, const Table& result_df,
                                                  const Table* /*secondary_df*/,
                                                  const std::string& control_group_name, bool omnibus_significant)
{
    if (Word_Table_Generator* gen = word_generator_for(report_obj))
        gen->word_multi_comparison_endpoint_table(header, test_method, use_transformed, result_df, control_group_name,
                                                  omnibus_significant);
}

void Statis::word_draw_noec_loec_table(ReportTarget& report_obj, const Table& result_df,
                                       const NumericDataGroup& num_data, const Table* info, const std::string& atype,
                                       const std::string& table_title,
                                       const std::optional<std::string>& report_context)
{
    if (Word_Table_Generator* gen = word_generator_for(report_obj))
        gen->word_multiple_generate_and_draw_noec_loec_table(result_df, num_data, info, atype, table_title,
                                                             report_context);
}

// Typed-result twin of the overload above. Both check the report's document first, so a mismatch
// throws whichever form of result is given.
void Statis::word_draw_noec_loec_table(ReportTarget& report_obj, const ComparisonResult& result,
                                       const NumericDataGroup& num_data, const Table* info, const std::string& atype,
                                       const std::string& table_title,
                                       const std::optional<std::string>& report_context)
{
    if (Word_Table_Generator* gen = word_generator_for(report_obj))
        gen->word_multiple_generate_and_draw_noec_loec_table(result, num_data, info, atype, table_title,
                                                             report_context);
}

void Statis::word_qa_qc_table(const QaQcResult& qa_results, const std::string& qa_title)
{
    if (word_table)
        word_table->word_qa_qc_table(qa_results, qa_title);
}

// best_model is passed separately and is not compared with the name inside results. A caller that
// overrides the model for calculate_endpoint has to pass the same name here for the guide to speak
// of the same model.
void Statis::word_interpretation_guide(const ModelFitResults& results, const std::optional<std::string>& best_model)
{
    if (word_table)
        word_table->word_interpretation_guide(results, best_model);
}

void Statis::word_model_comparison_table(const ModelFitResults& results, const std::optional<std::string>& best_model,
                                         const std::string& header_name, const std::string& table_title)
{
    if (word_table)
        word_table->word_model_comparison_table(results, best_model, header_name, table_title);
}

void Statis::word_10_90_endpoint_table(const EndpointEstimates& estimates, const std::string& title,
                                       const std::string& note, const std::string& unit, const std::string& prefix,
                                       bool has_max_outlier)
{
    if (word_table)
        word_table->word_10_90_endpoint_table(estimates, title, note, unit, prefix, has_max_outlier);
}

void Statis::word_50_endpoint_table(std::optional<double> lc50, const std::optional<std::string>& note,
                                    const std::string& unit, const std::string& endpoint_name,
                                    const std::string& table_title, std::optional<double> lcl,
                                    std::optional<double> ucl)
{
    if (word_table)
        word_table->word_50_endpoint_table(lc50, note, unit, endpoint_name, table_title, lcl, ucl);
}

void Statis::word_statsmodels_summary_table(const PDF_Table_Generater::RegressionSummary& summary,
                                            const std::string& title, const std::vector<std::size_t>& table_indices)
{
    if (word_table)
        word_table->word_statsmodels_summary_table(summary, title, table_indices);
}

// ---------------------------------------------------------------- graphs

std::optional<QByteArray> Statis::multiple_hypothesis_endpoint_graph(const Table& frame, const std::string& header,
                                                                     const std::string& unit,
                                                                     const std::string& y_label) const
{
    // The optional is returned as it comes from the renderer. An empty one means there is no
    // image, so callers must test it before placing the graph in a report.
    return graph.multiple_hypothesis_endpoint_graph(frame, header, unit, y_label);
}

// The fully explicit form: the caller chooses the model and the threshold itself, and results may
// be null. The overload below takes both settings from an EndpointDecision instead.
std::optional<QByteArray> Statis::plot_nonlinear_model(const std::optional<Table>& frame,
                                                       const ModelFitResults* results,
                                                       const std::optional<std::string>& best_model,
                                                       const std::string& unit_text, const std::string& y_label,
                                                       double r2_threshold) const
{
    return graph.plot_nonlinear_model(frame, results, best_model, unit_text, y_label, r2_threshold);
}

// Draws the graph to agree with a decision already made, so that model and threshold do not have
// to be passed apart from it and cannot differ from it. Results are a reference here, so the
// renderer always gets a non-null pointer.
std::optional<QByteArray> Statis::plot_nonlinear_model(const std::optional<Table>& frame,
                                                       const ModelFitResults& results,
                                                       const EndpointDecision& decision,
                                                       const std::string& unit_text, const std::string& y_label) const
{
    // A decision can carry a model name and still not use it. With best_model "A" and uses_model
    // false, the renderer gets no model at all and not "A"; with uses_model true it gets "A", or
    // nothing if the name is empty in the decision too.
    const std::optional<std::string> model = decision.uses_model ? decision.best_model : std::nullopt;
    return graph.plot_nonlinear_model(frame, &results, model, unit_text, y_label, decision.r2_threshold);
}

std::optional<QByteArray> Statis::plot_algae_growth_curve(const Table& growth_curve_data, const std::string& unit,
                                                          const std::string& y_label) const
{
    return graph.plot_algae_growth_curve(growth_curve_data, unit, y_label);
}

// Takes the same arguments as multiple_hypothesis_endpoint_graph but returns a plot::Picture in
// place of image bytes. Callers choose by the form they need, and an empty optional has to be
// handled in both cases.
std::optional<plot::Picture> Statis::endpoint_graph_picture(const Table& frame, const std::string& header,
                                                            const std::string& unit, const std::string& y_label) const
{
    return graph.multiple_hypothesis_endpoint_graph_picture(frame, header, unit, y_label);
}

std::optional<plot::Picture> Statis::nonlinear_model_picture(const std::optional<Table>& frame,
                                                             const ModelFitResults& results,
                                                             const EndpointDecision& decision,
                                                             const std::string& unit_text,
                                                             const std::string& y_label) const
{
    // Must stay the same rule as in the plot_nonlinear_model overload that takes a decision. If
    // only one of them changed, the picture and the image bytes for one decision could show
    // different models.
    const std::optional<std::string> model = decision.uses_model ? decision.best_model : std::nullopt;
    return graph.plot_nonlinear_model_picture(frame, &results, model, unit_text, y_label, decision.r2_threshold);
}

// Picture form of plot_algae_growth_curve. The curve data must be given by the caller, as the
// graph methods do not fall back on the facade's own table.
std::optional<plot::Picture> Statis::algae_growth_curve_picture(const Table& growth_curve_data,
                                                                const std::string& unit,
                                                                const std::string& y_label) const
{
    return graph.plot_algae_growth_curve_picture(growth_curve_data, unit, y_label);
}

}  // namespace ostrivan::engine
