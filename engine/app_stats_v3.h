#pragma once
// Statis: the one object through which a report reaches the statistics
// engine, the PDF and Word table generators and the graph renderer.
//
// Every report builds one over its data table and keeps it for its life.
// A Word report binds its document right after creating it
// (set_word_document); a PDF report never does, so for it every word_*
// operation (and add_analyst_signature) does nothing and returns nothing.
//
// Operations that serve both kinds of report take the report as a
// ReportTarget and go through dispatch(): the Word generator runs when the
// target carries a Word document and a document is bound, the PDF generator
// otherwise. Engine code written once therefore serves PDF and Word reports.
//
// The facade's own computations (number formatting, Spearman-Karber steps,
// NOEC/LOEC, algae tables) live as plain functions in app_stats_v3_steps.h;
// the members here forward to them.
//
// The forwarders (the block near the end of the class, defined in
// app_stats_v3_forward.cpp) offer the engine's, the model fitting's, the
// generators' and the renderer's operations under the facade's names.

#include "engine/app_graph_v1.h"
#include "engine/app_pdf_table_v1.h"
#include "engine/app_statistics_v1.h"
#include "engine/app_stats_v3_steps.h"
#include "engine/app_word_table_v1.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivan::engine {

// The comparison flows' types (app_test_choice_v1.h includes this header).
class ComparisonReportCallbacks;
struct TestChoice;
struct TestData;

// What the facade needs to know of a report object: the Word document it
// writes (a Word report) or the PDF document it writes (a PDF report).
class ReportTarget {
public:
    virtual ~ReportTarget() = default;
    // The report's Word document; null for a PDF report.
    virtual docx::Document* word_document() { return nullptr; }
    // The report's PDF writer; null for a Word report.
    virtual pdf::PdfDocument* pdf_document() { return nullptr; }
};

class Statis {
public:
    explicit Statis(std::optional<Table> data = std::nullopt);

    std::optional<Table> data;                   // the report's data table, when given
    Statistics statics;                          // the stateless engine
    PDF_Table_Generater table;                   // the PDF generator
    std::unique_ptr<Word_Table_Generator> word_table;  // the bound Word generator, or none
    Draw_Graph graph;                            // the graph renderer

    // Creates a Word generator on `doc`, numbered by `report` (the report
    // that owns the document), replacing any generator bound before.
    void set_word_document(docx::Document& doc, ReportNumbering* report);
    bool word_bound() const { return word_table != nullptr; }

    // Runs `word_op(Word_Table_Generator&)` when `target` carries a Word
    // document and a generator is bound, else `pdf_op(PDF_Table_Generater&,
    // pdf::PdfDocument&)` on the target's PDF writer. Both must return the
    // same type. Throws std::logic_error when the PDF path is due and the
    // target has no PDF writer, or when the target's Word document is not
    // the bound one (the section would land in another report).
    template <class PdfOp, class WordOp>
    decltype(auto) dispatch(ReportTarget& target, PdfOp&& pdf_op, WordOp&& word_op)
    {
        if (docx::Document* doc = target.word_document(); doc && word_table) {
            if (doc != &word_table->doc)
                throw std::logic_error("The report's Word document is not the one bound to its facade.");
            return word_op(*word_table);
        }
        pdf::PdfDocument* pdf = target.pdf_document();
        if (!pdf)
            throw std::logic_error("The report has no PDF document and no Word document bound to its facade.");
        return pdf_op(table, *pdf);
    }

    // ---- page furniture and the titled plain table (PDF)
    void pdf_header(pdf::PdfDocument& pdf, const std::string& report_title = "Ostrivan Analysis Report");
    void pdf_footer(pdf::PdfDocument& pdf, const Table* study_info = nullptr);
    // The title in Helvetica bold 9 over the usable width (6 mm, left), 6 mm
    // down, then the generic table with every column centred.
    void pdf_table(pdf::PdfDocument& pdf, const Table& df, const std::string& title,
                   const std::optional<std::vector<double>>& widths = std::nullopt);

    // ---- Word operations: nothing (and nullptr) while no document is bound
    void word_header(const std::string& report_title = "Ostrivan Analysis Report");
    void word_footer(const Table* study_info = nullptr);
    void word_add_spacer(double pt_size = 10);
    docx::Paragraph* word_add_paragraph(const std::string& text = {}, bool bold = false, bool italic = false,
                                        const std::string& align = "L", double font_size = 9);
    docx::Paragraph* word_add_picture(std::span<const unsigned char> png, std::optional<double> width_in = std::nullopt);
    // A picture from a PNG file; nullptr when it cannot be read.
    docx::Paragraph* word_add_picture(const std::filesystem::path& image_path,
                                      std::optional<double> width_in = std::nullopt);
    void add_analyst_signature(const std::string& analyst_name);
    void word_add_standard_note(const std::string& note_text);
    void word_add_right_note(const std::string& text);
    docx::Table* word_draw_info_table(const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data,
                                      const std::vector<double>& widths_ratios = {});
    void word_draw_table(const Table& df, const std::vector<double>& widths = {},
                         const std::vector<std::string>& aligns = {}, const std::vector<std::string>& decimals = {});

    // ---- own computations (see app_stats_v3_steps.h)
    Table df_format_decimal(const Table& data, int float_decimal_places = 3,
                            const std::vector<std::string>& preserve_columns = {}) const;

    Table insert_log10_proportion(Table data) const;
    Table sk_cal_smp(Table data) const;
    Table sk_cal_samp(Table data) const;
    Table sk_con_to_endpoint(Table data) const;
    Table sk_con_to_var(Table data) const;
    SpearmanKarberEstimate sk_estimate(const Table& steps) const;

    NOEC_LOEC_Result determine_noec_loec(const Table& result_df, const NoecDoseGroups& numeric_data,
                                         const std::string& analysis_type = "ttest",
                                         const std::optional<std::string>& report_context = std::nullopt) const;
    NOEC_LOEC_Result determine_noec_loec(const ComparisonResult& result, const NoecDoseGroups& numeric_data,
                                         const std::string& analysis_type = "ttest",
                                         const std::optional<std::string>& report_context = std::nullopt) const;
    NoecLoecValues decide_noec_loec(const NOEC_LOEC_Result& determined) const;

    Table cal_growth_inhibition(const Table& data) const;
    Table cal_yield(const Table& data) const;
    Table calculate_growth_inhibition_yield(const Table& data, AlgaeMetric metric) const;
    std::optional<Table> algae_make_analysis_dataframe(const std::optional<Table>& raw_data,
                                                       const std::string& target_col_name) const;

    // ================================================================ forwarders
    // The engine's, the generators' and the renderer's operations under the
    // facade's names, so that a report holds one object. Unless a comment
    // says otherwise each passes its arguments on unchanged and returns the
    // target's result unchanged; nothing is caught here, so a failure
    // reaches the calling report.

    // ---- engine: control group, dose order and data preparation
    ControlSplit get_control_group(Table df) const;
    Table pretreat_data(Table frame) const;
    Table quantitative_transpose_summary_data(Table frame) const;
    Table prepare_analysis_data(Table summary_df, bool keep_control_as_string = false) const;
    Table extract_replicate_data(Table summary_df) const;
    Table groupby_cal_mean_and_std(Table frame) const;
    QuantalPercentData calculate_quantal_percentage(Table frame) const;
    PretreatedStatisticalData statistical_pretreat_data(Table frame, const std::string& data_type,
                                                        const std::string& header_name) const;
    Table transpose_statistical_data(Table pretreated_data, const std::string& data_type,
                                     const std::string& header_name) const;
    AnalysisGroups statistical_prepare_analysis_groups(Table pretreated_data, const std::string& data_type,
                                                       const std::string& initial_col_name,
                                                       const std::string& affected_col_name) const;
    NumericDataGroup multi_comparison_create_numeric_data_group(Table frame) const;

    // ---- engine: outliers and descriptive statistics
    Table detect_outliers(Table pretreated_data, const std::string& data_type, const std::string& header_name,
                          const std::vector<std::string>& sorted_doses) const;
    Table calculate_descriptive_statistics(const std::string& data_type, const std::vector<std::string>& sorted_doses,
                                           const std::vector<std::vector<double>>& groups,
                                           const std::vector<double>& quantal_initials,
                                           const std::vector<double>& quantal_affecteds,
                                           const std::optional<Table>& quantal_percent_df) const;

    // ---- engine: assumption tests and transformation
    NormalityResult normality_test(Table frame, const std::optional<std::string>& column_name = std::nullopt,
                                   bool is_transformed = false) const;
    HomogeneityResult homogeneity_test(Table frame, const std::optional<std::string>& column_name = std::nullopt) const;
    // The engine's choice with its method name; the study record has no
    // influence on the choice.
    TransformationResult transformation_data(Table frame, const Table* study_info = nullptr) const;

    // ---- engine: group tests
    Table ttest(const NumericDataGroup& groups) const;
    Table mann_whitney_u_test(const NumericDataGroup& groups) const;
    Table perform_one_way_anova(const NumericDataGroup& groups) const;
    Table dunnett_multiple_comparison_test(const NumericDataGroup& groups) const;
    Table ttest_bonferroni(const NumericDataGroup& groups) const;
    Table perform_kruskal_wallis(const NumericDataGroup& groups) const;
    Table steel_many_one_rank_test(const NumericDataGroup& groups) const;
    Table wilcoxon_rank_sum_test(const NumericDataGroup& groups) const;
    // The typed twins (Statistics::*_result): what a report decides from.
    OmnibusResult one_way_anova_result(const NumericDataGroup& groups) const;
    OmnibusResult kruskal_wallis_result(const NumericDataGroup& groups) const;
    ComparisonResult dunnett_result(const NumericDataGroup& groups) const;
    ComparisonResult ttest_bonferroni_result(const NumericDataGroup& groups) const;
    ComparisonResult steel_result(const NumericDataGroup& groups) const;
    ComparisonResult wilcoxon_result(const NumericDataGroup& groups) const;
    ComparisonResult ttest_result(const NumericDataGroup& groups) const;
    ComparisonResult mann_whitney_result(const NumericDataGroup& groups) const;

    // ---- engine: the comparison flows that drive a two-group or multi-group report
    TestChoice multi_comparison_choose_test_method(ComparisonReportCallbacks& report);
    TestData multi_comparison_use_data(ComparisonReportCallbacks& report);
    void multi_comparison_perform_chosen_test(ComparisonReportCallbacks& report);
    TestChoice two_comparison_choose_test_method(ComparisonReportCallbacks& report);
    TestData two_comparison_use_data(ComparisonReportCallbacks& report);
    void two_comparison_perform_chosen_test(ComparisonReportCallbacks& report);

    // ---- engine: model fitting, effect concentrations, control QA/QC
    ModelFitResults fit_and_compare_models(const std::optional<Table>& frame) const;
    QaQcResult check_control_validity(const std::optional<Table>& frame) const;
    // The effect concentrations of `best_model` (which replaces the best
    // model recorded in `results`; none gives every value missing).
    EndpointEstimates calculate_endpoint(const Table& frame, const ModelFitResults& results,
                                         const std::optional<std::string>& best_model) const;
    std::optional<EndpointEstimates> calculate_linear_interpolation(const Table& frame, int n_boot = 1000) const;

    // ---- PDF tables (`pdf` is the report's PDF writer)
    // Without `summary_df` the facade's own data are summarised
    // (quantitative_transpose_summary_data); an empty `header_name` reads
    // "Unknown Endpoint". Throws std::invalid_argument when neither a
    // summary nor the facade's data are there.
    void pdf_quantitative_transpose_summary_table(pdf::PdfDocument& pdf, const Table* summary_df = nullptr,
                                                  const std::string& header_name = {},
                                                  const std::string& unit = "N/A",
                                                  const std::vector<double>& col_widths = {},
                                                  bool has_nan_values_original = false,
                                                  const std::string& table_title = {});
    // Without `frame` the facade's own data are transformed first
    // (transformation_data); throws std::invalid_argument as above.
    void pdf_transformation_summary_table(pdf::PdfDocument& pdf, const Table* frame = nullptr,
                                          const std::string& header_name = {}, const Table* study_info_df = nullptr,
                                          const std::vector<double>& col_widths = {},
                                          bool has_nan_values_original = false,
                                          const std::string& applied_method = {});
    void pdf_draw_groupby_mean_sd_table(pdf::PdfDocument& pdf, const std::vector<double>& col_widths,
                                        const Table& frame, const std::string& header_text, const std::string& unit,
                                        bool is_algae_report = false);
    void create_pdf_limit_test_table(pdf::PdfDocument& pdf, const Table& result_df, const std::string& title,
                                     const std::string& atype = "Student's T-Test");
    void pdf_quantal_proportion_summary_table(pdf::PdfDocument& pdf, const Table& percent_df,
                                              const std::string& header_name, const std::string& initial_col = {},
                                              const std::string& affected_col = {});
    void pdf_outlier_report(pdf::PdfDocument& pdf, const Table& outlier_df, const std::string& data_type);
    void pdf_descriptive_statistics_table(pdf::PdfDocument& pdf, const Table& stats_df, const std::string& data_type,
                                          const std::string& header_name, const Table* study_info_df);
    void pdf_point_summary_table(pdf::PdfDocument& pdf, const Table& df, const std::string& title,
                                 const std::string& unit_text = {});
    void pdf_draw_normality_table(pdf::PdfDocument& pdf, const Table& df, const std::string& result_text,
                                  const std::string& title);
    void pdf_draw_homogeneity_table(pdf::PdfDocument& pdf, const Table& df, const std::string& result_text,
                                    const std::string& title);
    // `atype` does not change the table.
    void pdf_draw_post_hoc_table(pdf::PdfDocument& pdf, const Table& result_df, const std::string& title,
                                 const std::string& atype = "ttest");
    void pdf_draw_noec_loec_table(pdf::PdfDocument& pdf, const Table& result_df, const NumericDataGroup& num_data,
                                  const Table* info, const std::string& atype = "ttest",
                                  const std::string& table_title = {},
                                  const std::optional<std::string>& report_context = std::nullopt);
    void pdf_draw_noec_loec_table(pdf::PdfDocument& pdf, const ComparisonResult& result,
                                  const NumericDataGroup& num_data, const Table* info, const std::string& atype = "ttest",
                                  const std::string& table_title = {},
                                  const std::optional<std::string>& report_context = std::nullopt);
    void pdf_qa_qc_table(pdf::PdfDocument& pdf, const QaQcResult& qa_results, const std::string& qa_title = {});
    void pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                  const std::optional<std::string>& best_model);
    void pdf_model_comparison_table(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                    const std::optional<std::string>& best_model,
                                    const std::string& header_name = "Response", const std::string& table_title = {});
    void pdf_10_90_endpoint_table(pdf::PdfDocument& pdf, const EndpointEstimates& estimates, const std::string& title,
                                  const std::string& note, const std::string& unit, const std::string& prefix = "IC",
                                  bool has_max_outlier = false);
    void pdf_50_endpoint_table(pdf::PdfDocument& pdf, std::optional<double> lc50,
                               const std::optional<std::string>& note, const std::string& unit = "mg/L",
                               const std::string& endpoint_name = "LC", const std::string& table_title = {},
                               std::optional<double> lcl = std::nullopt, std::optional<double> ucl = std::nullopt);
    void pdf_statsmodels_summary_table(pdf::PdfDocument& pdf, const PDF_Table_Generater::RegressionSummary& summary,
                                       const std::string& title,
                                       const std::vector<std::size_t>& table_indices = {0, 1});
    // Always PDF. The test name is shown in its report form: one containing
    // "Steel" becomes "Steel's Many-One Rank Test", else one containing
    // "Dunnett" becomes "Dunnett's Multiple Comparison Test". `numeric_data`
    // and `secondary_df` do not change the table; the interpretation note of
    // a post-hoc test without differences is drawn only when
    // `omnibus_significant` says that the omnibus test found differences.
    void pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                             const std::string& test_method, bool use_transformed,
                                             const NumericDataGroup& numeric_data, const Table& result_df,
                                             const Table* secondary_df = nullptr,
                                             const std::string& control_group_name = "control",
                                             bool omnibus_significant = false);

    // ---- sections written as Word or PDF (dispatch: Word for a Word report
    // whose document is bound, PDF otherwise)
    void pdf_hypothesis_decision_flow(ReportTarget& pdf, const std::string& endpoint_name = "Endpoint",
                                      bool normality_pass = true, bool homogeneity_pass = true,
                                      bool transform_used = false,
                                      const std::optional<std::string>& transform_method = std::nullopt,
                                      bool transform_pass = false, const std::string& final_test_method = "Unknown");
    void pdf_omnibus_table(ReportTarget& pdf, const std::string& header, bool use_transformed, const Table& result_df,
                           const std::string& test_name);

    // ---- Word tables: nothing (and nullptr) while no document is bound.
    // The operations with a `report_obj` write into the bound document; they
    // throw std::logic_error when `report_obj` carries another Word document
    // (the section would land in another report).
    void word_transpose_summary_table(const Table& summary_df, const std::string& header_name,
                                      const std::string& unit, const std::vector<double>& col_widths = {},
                                      bool has_nan_values_original = false, const std::string& table_title = {});
    docx::Table* word_transformed_summary_table(const Table& summary_df, const std::string& header_name = {},
                                                const Table* study_info_df = nullptr,
                                                const std::vector<double>& col_widths = {},
                                                bool has_nan_values_original = false,
                                                const std::string& applied_method = {},
                                                const std::string& table_title = {});
    void word_draw_normality_table(const Table& df, const std::string& result_text, const std::string& title);
    void word_draw_homogeneity_table(const Table& df, const std::string& result_text, const std::string& title);
    void word_draw_groupby_mean_sd_table(const std::vector<double>& widths, const Table& frame,
                                         const std::string& header, const std::string& unit, bool is_algae = false);
    void word_create_limit_test_table(const Table& df, const std::string& title,
                                      const std::string& atype = "Student's T-Test");
    void word_quantal_proportion_summary_table(const Table& percent_df, const std::string& header_name,
                                               const std::string& initial_col = {},
                                               const std::string& affected_col = {});
    void word_outlier_report(const Table& outlier_df, const std::string& data_type);
    void word_descriptive_statistics_table(const Table& stats_df, const std::string& data_type,
                                           const std::string& header_name, const Table* study_info_df);
    void word_statistical_decision_tree_explanation(const std::string& endpoint_name, bool normality_pass,
                                                    bool homogeneity_pass, bool transform_used = false,
                                                    const std::optional<std::string>& transform_method = std::nullopt,
                                                    bool transform_pass = false,
                                                    const std::string& final_test_method = "Unknown");
    // `atype` does not change the table.
    void word_draw_post_hoc_table(ReportTarget& report_obj, const Table& result_df, const std::string& title,
                                  const std::string& atype = "ttest");
    void word_omnibus_table(ReportTarget& report_obj, const std::string& header, bool use_transformed,
                            const Table& result_df, const std::string& test_name);
    // The test name passes unchanged; otherwise as the PDF twin.
    void word_multi_comparison_endpoint_table(ReportTarget& report_obj, const std::string& header,
                                              const std::string& test_method, bool use_transformed,
                                              const NumericDataGroup& numeric_data, const Table& result_df,
                                              const Table* secondary_df = nullptr,
                                              const std::string& control_group_name = "control",
                                              bool omnibus_significant = false);
    void word_draw_noec_loec_table(ReportTarget& report_obj, const Table& result_df, const NumericDataGroup& num_data,
                                   const Table* info, const std::string& atype = "ttest",
                                   const std::string& table_title = {},
                                   const std::optional<std::string>& report_context = std::nullopt);
    void word_draw_noec_loec_table(ReportTarget& report_obj, const ComparisonResult& result,
                                   const NumericDataGroup& num_data, const Table* info,
                                   const std::string& atype = "ttest", const std::string& table_title = {},
                                   const std::optional<std::string>& report_context = std::nullopt);
    void word_qa_qc_table(const QaQcResult& qa_results, const std::string& qa_title = {});
    void word_interpretation_guide(const ModelFitResults& results, const std::optional<std::string>& best_model);
    void word_model_comparison_table(const ModelFitResults& results, const std::optional<std::string>& best_model,
                                     const std::string& header_name = "Response", const std::string& table_title = {});
    void word_10_90_endpoint_table(const EndpointEstimates& estimates, const std::string& title,
                                   const std::string& note, const std::string& unit, const std::string& prefix = "IC",
                                   bool has_max_outlier = false);
    void word_50_endpoint_table(std::optional<double> lc50, const std::optional<std::string>& note,
                                const std::string& unit = "mg/L", const std::string& endpoint_name = "LC",
                                const std::string& table_title = {}, std::optional<double> lcl = std::nullopt,
                                std::optional<double> ucl = std::nullopt);
    void word_statsmodels_summary_table(const PDF_Table_Generater::RegressionSummary& summary,
                                        const std::string& title,
                                        const std::vector<std::size_t>& table_indices = {0, 1});

    // ---- graphs: PNG bytes, or nothing when the figure cannot be made
    std::optional<QByteArray> multiple_hypothesis_endpoint_graph(const Table& frame, const std::string& header,
                                                                 const std::string& unit = "mg/L",
                                                                 const std::string& y_label = {}) const;
    // The model curve is drawn when the best model's R2 reaches
    // `r2_threshold`; pass the threshold the report chose its estimates by.
    std::optional<QByteArray> plot_nonlinear_model(const std::optional<Table>& frame, const ModelFitResults* results,
                                                   const std::optional<std::string>& best_model,
                                                   const std::string& unit_text = {},
                                                   const std::string& y_label = "Response",
                                                   double r2_threshold = Draw_Graph::default_r2_threshold) const;
    // The curve of the model the report's endpoint decision chose, none
    // when the decision fell to linear interpolation.
    std::optional<QByteArray> plot_nonlinear_model(const std::optional<Table>& frame, const ModelFitResults& results,
                                                   const EndpointDecision& decision, const std::string& unit_text,
                                                   const std::string& y_label) const;
    std::optional<QByteArray> plot_algae_growth_curve(const Table& growth_curve_data, const std::string& unit = "mg/L",
                                                      const std::string& y_label = "Biomass (cells/mL)") const;
    // The same figures as pictures for reports (the PDF embeds the pixels,
    // Word the PNG made from them).
    std::optional<plot::Picture> endpoint_graph_picture(const Table& frame, const std::string& header,
                                                        const std::string& unit = "mg/L",
                                                        const std::string& y_label = {}) const;
    std::optional<plot::Picture> nonlinear_model_picture(const std::optional<Table>& frame,
                                                         const ModelFitResults& results,
                                                         const EndpointDecision& decision,
                                                         const std::string& unit_text,
                                                         const std::string& y_label) const;
    std::optional<plot::Picture> algae_growth_curve_picture(const Table& growth_curve_data,
                                                            const std::string& unit = "mg/L",
                                                            const std::string& y_label = "Biomass (cells/mL)") const;
    // ================================================================ end of forwarders

private:
    // The bound generator for a section of `report_obj`'s report; nullptr
    // while none is bound. Throws std::logic_error when `report_obj` carries
    // a Word document that is not the bound one.
    Word_Table_Generator* word_generator_for(ReportTarget& report_obj);
    // `given`, else the facade's own data; throws std::invalid_argument
    // naming `what` when there are none.
    const Table& given_or_own_data(const Table* given, const char* what) const;
};

}  // namespace ostrivan::engine
