/*
 * Lets a report section draw the engine's ready-made tables and explanatory texts with one call,
 * whichever format the report has. Control takes one of three routes: the facade from
 * `out.stats()`, the facade's `table` generator for most PDF forms, or the generator that
 * `out.word()` returns. The functions keep no state, compute nothing and check none of their
 * inputs, so empty tables, null pointers and empty optionals reach the drawing code as the caller
 * gave them. They return nothing, so a caller cannot tell from the call which number a table took
 * or whether anything was drawn.
 */
#include "engine/report/shared_tables.h"

namespace ostrivan::engine::report::tables {

// Every call draws through the PDF generator when the writer holds a PDF
// document, else through the Word generator bound to the writer's document.

void transpose_summary(ReportWriter& out, const table::Table& summary, const std::string& header_name,
                       const std::string& unit, const std::vector<double>& col_widths, bool has_nan_values_original,
                       const std::string& title)
{
    // The PDF test comes first and decides alone: a writer that returned both pointers would draw
    // only its PDF form. PdfReportWriter leaves `word()` and WordReportWriter leaves `pdf()` at
    // the base class's null, so each reaches one branch. With both null, the call ends silently
    // without drawing. The facade takes the table by address; it points at the caller's object,
    // which for a temporary argument lives only until the calling statement ends.
    if (auto* p = out.pdf())
        out.stats().pdf_quantitative_transpose_summary_table(*p, &summary, header_name, unit, col_widths,
                                                             has_nan_values_original, title);
    else if (auto* w = out.word())
        w->word_transpose_summary_table(summary, header_name, unit, col_widths, has_nan_values_original, title);
}

// `has_nan_values_original` is the caller's word about the data before the transformation; it is
// not compared with `frame` here. `study_info` is a pointer and may arrive null, because nothing
// on this path tests it before handing it on.
void transformed_summary(ReportWriter& out, const table::Table& frame, const std::string& header_name,
                         const table::Table* study_info, const std::vector<double>& col_widths,
                         bool has_nan_values_original, const std::string& applied_method,
                         const std::string& title)
{
    // Only the Word call receives `title`; changing that argument has no effect on what the PDF
    // call is given.
    if (auto* p = out.pdf())
        out.stats().pdf_transformation_summary_table(*p, &frame, header_name, study_info, col_widths,
                                                     has_nan_values_original, applied_method);
    else if (auto* w = out.word())
        w->word_transformed_summary_table(frame, header_name, study_info, col_widths, has_nan_values_original,
                                          applied_method, title);
}

// `widths` stands before the table here, while the two summaries above take their column widths
// after it.
void groupby_mean_sd(ReportWriter& out, const std::vector<double>& widths, const table::Table& frame,
                     const std::string& header, const std::string& unit, bool is_algae)
{
    if (auto* p = out.pdf())
        out.stats().table.draw_groupby_mean_sd_table(*p, widths, frame, header, unit, is_algae);
    else if (auto* w = out.word())
        w->word_draw_groupby_mean_sd_table(widths, frame, header, unit, is_algae);
}

// `initial_col` and `affected_col` are plain strings next to each other, so swapped arguments
// compile without complaint. Both forms take them in this order, after the header name.
void quantal_proportion_summary(ReportWriter& out, const table::Table& percent_df, const std::string& header_name,
                                const std::string& initial_col, const std::string& affected_col)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_quantal_proportion_summary_table(*p, percent_df, header_name, initial_col, affected_col);
    else if (auto* w = out.word())
        w->word_quantal_proportion_summary_table(percent_df, header_name, initial_col, affected_col);
}

// Called with an empty `outlier_df`, this still goes to the generator; a section that wants no
// table in that case has to decide so before the call.
void outliers(ReportWriter& out, const table::Table& outlier_df, const std::string& data_type)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_outlier_report(*p, outlier_df, data_type);
    else if (auto* w = out.word())
        w->word_outlier_report(outlier_df, data_type);
}

// `study_info` is passed on as a pointer without a test, so both generators have to agree with the
// caller on whether null is allowed.
void descriptive_statistics(ReportWriter& out, const table::Table& stats_df, const std::string& data_type,
                            const std::string& header_name, const table::Table* study_info)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_descriptive_statistics_table(*p, stats_df, data_type, header_name, study_info);
    else if (auto* w = out.word())
        w->word_descriptive_statistics_table(stats_df, data_type, header_name, study_info);
}

// `result_text` comes before `title`, and both are strings, so the compiler will not catch a swap.
// The homogeneity table has the same parameter list; only the generator functions called differ,
// so calling the wrong one of the two also compiles.
void normality(ReportWriter& out, const table::Table& df, const std::string& result_text, const std::string& title)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_draw_normality_table(*p, df, result_text, title);
    else if (auto* w = out.word())
        w->word_draw_normality_table(df, result_text, title);
}

void homogeneity(ReportWriter& out, const table::Table& df, const std::string& result_text, const std::string& title)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_draw_homogeneity_table(*p, df, result_text, title);
    else if (auto* w = out.word())
        w->word_draw_homogeneity_table(df, result_text, title);
}

// Here `title` precedes `atype`, whereas both `noec_loec` overloads take `atype` first. All are
// strings, so a call copied from one to the other compiles with the two exchanged.
void limit_test(ReportWriter& out, const table::Table& df, const std::string& title, const std::string& atype)
{
    if (auto* p = out.pdf())
        out.stats().table.create_pdf_limit_test_table(*p, df, title, atype);
    else if (auto* w = out.word())
        w->word_create_limit_test_table(df, title, atype);
}

// An empty `best_model` is a legal argument and is forwarded as it is; the choice of the model is
// made before this call, not here.
void model_comparison(ReportWriter& out, const ModelFitResults& results, const std::optional<std::string>& best_model,
                      const std::string& header_name, const std::string& title)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_model_comparison_table(*p, results, best_model, header_name, title);
    else if (auto* w = out.word())
        w->word_model_comparison_table(results, best_model, header_name, title);
}

// Four strings follow the estimates in the order title, note, unit, prefix. `x50` orders its own
// differently, with the title last of its strings, so arguments cannot be carried over by
// position.
void endpoints_10_90(ReportWriter& out, const EndpointEstimates& estimates, const std::string& title,
                     const std::string& note, const std::string& unit, const std::string& prefix,
                     bool has_max_outlier)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_10_90_endpoint_table(*p, estimates, title, note, unit, prefix, has_max_outlier);
    else if (auto* w = out.word())
        w->word_10_90_endpoint_table(estimates, title, note, unit, prefix, has_max_outlier);
}

void qa_qc(ReportWriter& out, const QaQcResult& result, const std::string& title)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_qa_qc_table(*p, result, title);
    else if (auto* w = out.word())
        w->word_qa_qc_table(result, title);
}

void interpretation_guide(ReportWriter& out, const ModelFitResults& results, const EndpointDecision& decision)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_interpretation_guide(*p, results, decision);
    else if (auto* w = out.word())
        w->word_interpretation_guide(results, decision);
}

// The estimate and both limits are separate optionals, so a value can be given without limits. The
// lower limit goes before the upper one, and nothing here checks that lcl <= ucl: passing 8.0 and
// 2.0 would hand on exactly that pair.
void x50(ReportWriter& out, std::optional<double> estimate, const std::optional<std::string>& note,
         const std::string& unit, const std::string& endpoint_name, const std::string& title,
         std::optional<double> lcl, std::optional<double> ucl)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_50_endpoint_table(*p, estimate, note, unit, endpoint_name, title, lcl, ucl);
    else if (auto* w = out.word())
        w->word_50_endpoint_table(estimate, note, unit, endpoint_name, title, lcl, ucl);
}

// The summary type is declared inside the PDF generator's class, yet the Word form reads the same
// struct, so a change to it touches both formats. `parts` is handed on without a range check.
void regression_summary(ReportWriter& out, const PDF_Table_Generater::RegressionSummary& summary,
                        const std::string& title, const std::vector<std::size_t>& parts)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_statsmodels_summary_table(*p, summary, title, parts);
    else if (auto* w = out.word())
        w->word_statsmodels_summary_table(summary, title, parts);
}

// The results come in as finished flags; this function does not test whether they fit together,
// for example `transform_pass` set while `transform_used` is false. `normality_pass` and
// `homogeneity_pass` are neighbouring bools, so exchanging them compiles and would swap the two
// results in the text.
void decision_narrative(ReportWriter& out, const std::string& endpoint_name, bool normality_pass,
                        bool homogeneity_pass, bool transform_used, const std::optional<std::string>& transform_method,
                        bool transform_pass, const std::string& final_test_method,
                        const std::optional<std::string>& untested_reason)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_statistical_decision_tree_explanation(*p, endpoint_name, normality_pass,
                                                                    homogeneity_pass, transform_used,
                                                                    transform_method, transform_pass,
                                                                    final_test_method, untested_reason);
    else if (auto* w = out.word())
        w->word_statistical_decision_tree_explanation(endpoint_name, normality_pass, homogeneity_pass,
                                                      transform_used, transform_method, transform_pass,
                                                      final_test_method, untested_reason);
}

// `use_transformed` only tells the generators which data the result came from; `result_df` has to
// be computed from the matching data before the call.
void omnibus(ReportWriter& out, const std::string& header, bool use_transformed, const table::Table& result_df,
             const std::string& test_name)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_omnibus_table(*p, header, use_transformed, result_df, test_name);
    else if (auto* w = out.word())
        w->word_omnibus_table(header, use_transformed, result_df, test_name);
}

void post_hoc(ReportWriter& out, const table::Table& result_df, const std::string& title)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_post_hoc_table(*p, result_df, title);
    else if (auto* w = out.word())
        w->word_post_hoc_table(result_df, title);
}

// This overload takes the result as a table together with the numeric data and goes through the
// facade in both formats. In Word the generator pointer is only tested, since the facade reaches
// the document through `out.target()`. The null pointer after `result_df` fills a facade parameter
// that callers of this function cannot set; it has to stay between the table and the control group
// name in both calls.
void multi_comparison_endpoint(ReportWriter& out, const std::string& header, const std::string& test_method,
                               bool use_transformed, const NumericDataGroup& numeric_data,
                               const table::Table& result_df, const std::string& control_group_name,
                               bool omnibus_significant)
{
    // The facade's forms show the test name as each format words it.
    if (auto* p = out.pdf())
        out.stats().pdf_multi_comparison_endpoint_table(*p, header, test_method, use_transformed, numeric_data,
                                                        result_df, nullptr, control_group_name, omnibus_significant);
    else if (out.word())
        out.stats().word_multi_comparison_endpoint_table(out.target(), header, test_method, use_transformed,
                                                         numeric_data, result_df, nullptr, control_group_name,
                                                         omnibus_significant);
}

// The type of the argument after `out` picks the overload: a `table::Table` comes here, a
// `ComparisonResult` goes to the one at the end. `info` may be null and `report_context` empty as
// far as this function is concerned; both are forwarded untested.
void noec_loec(ReportWriter& out, const table::Table& result_df, const NumericDataGroup& numeric_data,
               const table::Table* info, const std::string& atype, const std::string& title,
               const std::optional<std::string>& report_context)
{
    if (auto* p = out.pdf())
        out.stats().pdf_draw_noec_loec_table(*p, result_df, numeric_data, info, atype, title, report_context);
    else if (out.word())
        out.stats().word_draw_noec_loec_table(out.target(), result_df, numeric_data, info, atype, title,
                                              report_context);
}

// With a `ComparisonResult` the call skips the facade's own forms and goes straight to the
// generators, without numeric data. A change made only in the facade functions that the other
// overload calls is therefore not picked up by calls that come through here.
void multi_comparison_endpoint(ReportWriter& out, const std::string& header, const std::string& test_method,
                               bool use_transformed, const ComparisonResult& result,
                               const std::string& control_group_name, bool omnibus_significant)
{
    if (auto* p = out.pdf())
        out.stats().table.pdf_multi_comparison_endpoint_table(*p, header, test_method, use_transformed, result,
                                                              control_group_name, omnibus_significant);
    else if (auto* w = out.word())
        w->word_multi_comparison_endpoint_table(header, test_method, use_transformed, result, control_group_name,
                                                omnibus_significant);
}

// Unlike the `ComparisonResult` overload of `multi_comparison_endpoint`, this one still goes
// through the facade and still needs `numeric_data` beside the result. Its Word branch accordingly
// passes `out.target()` and uses `out.word()` only as a test.
void noec_loec(ReportWriter& out, const ComparisonResult& result, const NumericDataGroup& numeric_data,
               const table::Table* info, const std::string& atype, const std::string& title,
               const std::optional<std::string>& report_context)
{
    if (auto* p = out.pdf())
        out.stats().pdf_draw_noec_loec_table(*p, result, numeric_data, info, atype, title, report_context);
    else if (out.word())
        out.stats().word_draw_noec_loec_table(out.target(), result, numeric_data, info, atype, title,
                                              report_context);
}

}  // namespace ostrivan::engine::report::tables
