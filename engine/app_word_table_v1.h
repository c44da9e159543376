#pragma once
// Word_Table_Generator: the Word twin of PDF_Table_Generater. It is bound to
// one report's document and appends the title block, captions, spacers,
// notes, grid tables, pictures and the analyst line at the end of the body;
// the page footer goes into the section footer.
//
// Look: Arial throughout; grid tables in the 'Table Grid' style, centred,
// fixed widths, rows that cannot split and kept together; paragraph spacing
// always 0, vertical space only through spacer paragraphs of exact height.

#include "engine/app_pdf_table_v1.h"
#include "platform/docx/docx_document.h"
#include "platform/table/table.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ostrivan::engine {

// One cell of an info table: plain text (left, not bold) or text with its
// bold flag and alignment.
struct InfoCell {
    std::string text;
    bool bold = false;
    std::string align = "L";
};

class Word_Table_Generator {
public:
    // `report` numbers the tables (may be null: captions then read "Table. ").
    Word_Table_Generator(docx::Document& doc, ReportNumbering* report);

    docx::Document& doc;
    docx::Length available_width;

    docx::Length _get_aw() const { return available_width; }
    std::string _get_dynamic_table_prefix();
    docx::Paragraph& _add_table_caption(const std::string& text, const std::string& align = "L");
    void _bind_caption_to_table();
    docx::Paragraph& add_spacer(double pt_size = 10);
    void _set_cell_format(docx::Cell& cell, const std::string& text, bool bold = false, bool italic = false,
                          const std::string& align = "C", double font_size = 9,
                          std::optional<docx::Color> color = std::nullopt);
    docx::Paragraph& _add_paragraph(const std::string& text, bool bold = false, bool italic = false,
                                    const std::string& align = "L", double font_size = 9);
    void _add_field(docx::Paragraph& paragraph, const std::string& field_code);
    void _prevent_table_split(docx::Table* table);
    // The last row of `table` stays on the page of the paragraph after it
    // (a short table and its decision note never part at a page break).
    void _keep_last_row_with_next(docx::Table* table);
    docx::Table& _create_df_table(const table::Table& df);
    docx::Table& create_dataframe_table(const table::Table& df, const std::string& title = {});
    docx::Table& _create_note_table(const std::string& left_txt, const std::string& right_txt);
    void header(const std::string& report_title = "Ostrivan Analysis Report");
    void footer(const table::Table* study_info);
    // Nothing (nullptr) for a table without rows or columns.
    docx::Table* word_draw_table(const table::Table& df, const std::vector<double>& widths = {},
                                 const std::vector<std::string>& aligns = {},
                                 const std::vector<std::string>& decimals = {});
    void _bullet_list(const std::string& title, const std::vector<std::string>& items);
    void add_analyst_signature(const std::string& analyst_name);
    docx::Paragraph& _add_italic_text(const std::string& text);
    // A centred picture; nullptr when the image is missing or unreadable
    // (the empty centred paragraph then stays, and the failure is logged).
    docx::Paragraph* add_picture(std::span<const unsigned char> png, std::optional<double> width_in = std::nullopt);
    void _add_standard_note(const std::string& note_text);
    void _add_right_note(const std::string& text);
    docx::Table* word_draw_info_table(const std::vector<std::vector<std::variant<std::string, InfoCell>>>& rows_data,
                                      const std::vector<double>& widths_ratios = {});

    // The clock of the title block; tests fix it.
    void set_clock(std::function<std::string()> clock) { clock_ = std::move(clock); }

    // ---- Data, assumption, model and point-estimate tables
    void word_transpose_summary_table(const table::Table& summary_df, const std::string& header_name,
                                      const std::string& unit, const std::vector<double>& col_widths = {},
                                      bool has_nan_values_original = false, const std::string& table_title = {});
    // One grid table (never split into parts), floats with four decimals;
    // the transformation note unless `applied_method` is empty or "none".
    docx::Table& word_transformed_summary_table(const table::Table& summary_df, const std::string& header_name = {},
                                                const table::Table* study_info_df = nullptr,
                                                const std::vector<double>& col_widths = {},
                                                bool has_nan_values_original = false,
                                                const std::string& applied_method = {},
                                                const std::string& table_title = {});
    void word_draw_groupby_mean_sd_table(const std::vector<double>& widths, const table::Table& data,
                                         const std::string& header, const std::string& unit, bool is_algae = false);
    void word_quantal_proportion_summary_table(const table::Table& percent_df, const std::string& header_name,
                                               const std::string& initial_col = {},
                                               const std::string& affected_col = {});
    void word_outlier_report(const table::Table& outlier_df, const std::string& data_type);
    void word_descriptive_statistics_table(const table::Table& stats_df, const std::string& data_type,
                                           const std::string& header_name, const table::Table* study_info_df);
    void word_draw_normality_table(const table::Table& df, const std::string& result_text, const std::string& title);
    void word_draw_homogeneity_table(const table::Table& df, const std::string& result_text, const std::string& title);
    void word_create_limit_test_table(const table::Table& df, const std::string& title,
                                      const std::string& atype = "Student's T-Test");
    void word_model_comparison_table(const ModelFitResults& results, const std::optional<std::string>& best_model,
                                     const std::string& header_name = "Response", const std::string& table_title = {});
    void word_10_90_endpoint_table(const EndpointEstimates& estimates, const std::string& title,
                                   const std::string& note, const std::string& unit, const std::string& prefix = "IC",
                                   bool has_max_outlier = false);
    void word_qa_qc_table(const QaQcResult& qa_results, const std::string& qa_title = {});
    void word_interpretation_guide(const ModelFitResults& results, const std::optional<std::string>& best_model);
    // The guide that explains the report's endpoint decision.
    void word_interpretation_guide(const ModelFitResults& results, const EndpointDecision& decision);
    void word_50_endpoint_table(std::optional<double> lc50, const std::optional<std::string>& note,
                                const std::string& unit = "mg/L", const std::string& endpoint_name = "LC",
                                const std::string& table_title = {}, std::optional<double> lcl = std::nullopt,
                                std::optional<double> ucl = std::nullopt);
    void word_statsmodels_summary_table(const PDF_Table_Generater::RegressionSummary& summary,
                                        const std::string& title,
                                        const std::vector<std::size_t>& table_indices = {0, 1});
    // ---- end of data, assumption, model and point-estimate tables

    // ---- Decision narrative, omnibus, post-hoc, endpoint and NOEC/LOEC tables
    void word_statistical_decision_tree_explanation(const std::string& endpoint_name = "Endpoint",
                                                    bool normality_pass = true, bool homogeneity_pass = true,
                                                    bool transform_used = false,
                                                    const std::optional<std::string>& transform_method = std::nullopt,
                                                    bool transform_pass = false,
                                                    const std::string& final_test_method = "Unknown",
                                                    const std::optional<std::string>& untested_reason = std::nullopt);
    void word_omnibus_table(const std::string& header, bool use_transformed, const table::Table& result_df,
                            const std::string& test_name);
    // Caption (the caller's title), spacer and the table; no table for an empty result.
    void word_post_hoc_table(const table::Table& result_df, const std::string& title);
    // As the PDF twin: the interpretation note only with `omnibus_significant`.
    void word_multi_comparison_endpoint_table(const std::string& header, const std::string& test_method,
                                              bool use_transformed, const table::Table& result_df,
                                              const std::string& control_group_name = "control",
                                              bool omnibus_significant = false);
    // The same from the post-hoc test's typed result (see the PDF twin).
    void word_multi_comparison_endpoint_table(const std::string& header, const std::string& test_method,
                                              bool use_transformed, const ComparisonResult& result,
                                              const std::string& control_group_name = "control",
                                              bool omnibus_significant = false);
    void word_multiple_generate_and_draw_noec_loec_table(
        const table::Table& result_df, const std::vector<std::pair<table::Label, std::vector<double>>>& num_data,
        const table::Table* info, const std::string& atype = "ttest", const std::string& table_title = {},
        const std::optional<std::string>& report_context = std::nullopt);
    // The same from the post-hoc test's typed result (its verdicts decide).
    void word_multiple_generate_and_draw_noec_loec_table(
        const ComparisonResult& result, const std::vector<std::pair<table::Label, std::vector<double>>>& num_data,
        const table::Table* info, const std::string& atype = "ttest", const std::string& table_title = {},
        const std::optional<std::string>& report_context = std::nullopt);
    void word_draw_noec_loec_table(const NOEC_LOEC_Result& determined, const table::Table* info,
                                   const std::string& atype, const std::string& table_title,
                                   const std::optional<std::string>& report_context);
    // ---- end of decision narrative, omnibus, post-hoc, endpoint and NOEC/LOEC tables

private:
    void draw_guide(const std::vector<data_tables::GuideList>& guide);
    void draw_endpoint_table(const std::string& header, const std::string& test_method, bool use_transformed,
                             const table::Table& result_df, const std::string& control_group_name,
                             bool omnibus_significant, std::optional<bool> none_significant);
    docx::Table& grid_table(std::size_t rows, std::size_t cols, const std::vector<docx::Length>& widths);
    std::vector<docx::Length> column_widths(std::size_t n, const std::vector<double>& ratios) const;
    ReportNumbering* report_;
    std::function<std::string()> clock_;
};

// The page rule applied before Word tables: a page break when the number of
// body paragraphs is above 0 and a whole multiple of `element_threshold`
// (paragraphs inside tables not counted). True when one was added.
bool word_page_guard(docx::Document& doc, int element_threshold = 20);

// The text of a Word table cell: numbers of a decimals column with five
// decimals, otherwise the cell's text, "NaN" for a missing value.
std::string word_cell_text(const table::Cell& cell, bool five_decimals);

}  // namespace ostrivan::engine
