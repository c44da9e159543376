#pragma once
// PDF_Table_Generater: page furniture (header, footer) and the generic table
// mechanics shared by every PDF report. It holds no data: every operation
// draws into the report's document at its current position and leaves the
// position below what it drew, at the left margin.

#include "engine/app_models_table_v1.h"
#include "engine/app_models_v1.h"
#include "engine/app_tables_data_text.h"
#include "engine/app_stats_v3_steps.h"
#include "platform/pdf/pdf_document.h"
#include "platform/table/table.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace spdlog {
class logger;
}

namespace ostrivan::engine {

// The usable width of an A4 page with 20 mm side margins.
inline constexpr double page_width = 170.0;

// What every report offers: its own table and figure counters, from 1.
class ReportNumbering {
public:
    virtual ~ReportNumbering() = default;
    virtual int get_next_table_num() = 0;
    virtual int get_next_figure_num() = 0;
};

// The PDF document of a report: A4 portrait in millimetres, left, right and
// top margins 20 mm, the total-page alias "{nb}", automatic page breaks at
// 20 mm above the bottom edge (clear of the footer band 15 mm above it), and
// the report's table and figure counters.
class ReportPdfDocument : public pdf::PdfDocument, public ReportNumbering {
public:
    ReportPdfDocument();
    int get_next_table_num() override { return ++tables_; }
    int get_next_figure_num() override { return ++figures_; }

private:
    int tables_ = 0;
    int figures_ = 0;
};

// The next table number of the document's report; 1 for a document that is
// no report.
int next_table_number(pdf::PdfDocument& pdf);

// The page guard applied before tables: a new page when the position plus
// 50 mm lies beyond 270 mm from the top edge.
void add_new_page_if_needed(pdf::PdfDocument& pdf);

// The lines of `text` within `width` at the document's current font:
// broken at blanks, a word wider than the width broken where it must.
std::vector<std::string> pdf_wrapped_lines(const pdf::PdfDocument& pdf, const std::string& text, double width);

// One row of table cells `h` mm high (at least): a text wider than its cell
// is set smaller, down to 6 pt, and when even that does not fit, over
// several lines of 7 pt, the row growing to hold them; no text runs into the
// next cell or past the margin. A new page first when the row would not fit
// above the page break. Starts at the current x, ends at the left margin
// below the row.
void pdf_fitted_row(pdf::PdfDocument& pdf, const std::vector<double>& widths, const std::vector<std::string>& texts,
                    std::string_view border, const std::vector<std::string>& aligns, double h = 5,
                    double cell_margin = 2.0);
// The height pdf_fitted_row gives those texts.
double pdf_fitted_row_height(pdf::PdfDocument& pdf, const std::vector<double>& widths,
                             const std::vector<std::string>& texts, double h = 5, double cell_margin = 2.0);

// Study number and guideline part of a footer, read from the first row of
// the study-information table (`study`, `guideline`). A guideline that reads
// "'direct input'" (any case, blanks around it ignored) counts as empty.
struct FooterTexts {
    std::string left;   // "Study No.: ..."
    std::string right;  // "[TG No.: ...     ]Ostrivan Version 1.1.0"
};
// A failure while reading the table goes to `log` as the warning "Footer
// data access error: {error}"; what was read before it stays.
FooterTexts footer_texts(const table::Table* study_info, const std::shared_ptr<spdlog::logger>& log = nullptr);

// A caption or title line in the current font: one cell of `w` mm (0: to the
// right margin) as cell() draws it when the text fits; a longer text (a long
// column name in a caption) wraps at blanks onto further lines of `h` mm
// below it, so it never runs past the margin. `ln` applies after the last
// line as for cell().
void title_cell(pdf::PdfDocument& pdf, double w, double h, const std::string& text, int ln = 0,
                std::string_view align = "L");
// The number of lines title_cell draws `text` on in the current font.
int title_line_count(const pdf::PdfDocument& pdf, double w, const std::string& text);

class PDF_Table_Generater {
public:
    PDF_Table_Generater();

    // The usable width: page width less both margins (170 when unreadable).
    double _get_aw(const pdf::PdfDocument& pdf) const;

    void header(pdf::PdfDocument& pdf, const std::string& report_title = "Ostrivan Analysis Report");
    // The header of a report whose title and date share one line: the title
    // in bold 12 pt from the left margin, "Report Date:" in bold 9 pt ending
    // 140 mm right of the margin, the date in 9 pt after it, 7 mm high, then
    // 10 mm down. A title that would run into the date is set smaller.
    void header_one_line(pdf::PdfDocument& pdf, const std::string& report_title);
    void footer(pdf::PdfDocument& pdf, const table::Table* study_info);

    // The generic table: ruled header row (top and bottom rules), body rows
    // with a bottom rule, 5 mm rows in Helvetica 9. `widths` in mm are scaled
    // down to the usable width when wider, missing ones get equal shares;
    // `aligns` "L", "C" or "R" per column ("C" where missing); numbers in
    // the `decimals` columns print with five decimals; missing cells "NaN".
    // The table guard (add_new_page_if_needed) comes first unless `guard`
    // is off (a caller that guarded its title already).
    void pdf_draw_table(pdf::PdfDocument& pdf, const table::Table& df,
                        const std::optional<std::vector<double>>& widths = std::nullopt,
                        const std::vector<std::string>& aligns = {},
                        const std::vector<std::string>& decimals = {}, bool bold_header = false,
                        bool guard = true);

    // A titled list with dash bullets whose wrapped lines hang 5 mm in.
    void _bullet_list(pdf::PdfDocument& pdf, const std::string& title, const std::vector<std::string>& items);

    // The clock the header prints ("%Y-%m-%d %H:%M:%S"); tests fix it.
    void set_clock(std::function<std::string()> clock) { clock_ = std::move(clock); }

    // ---- Data, assumption, model and point-estimate tables
    // A printable regression summary: sub-tables of rows of cell texts.
    using RegressionSummary = std::vector<std::vector<std::vector<std::string>>>;
    // Data summary in parts of at most 9 columns (`Dose` repeated); the
    // default title "Table. Data Summary for {header_name}" takes no number.
    void pdf_transpose_summary_table(pdf::PdfDocument& pdf, const table::Table& summary_df,
                                     const std::string& header_name, const std::string& unit,
                                     const std::vector<double>& col_widths = {}, bool has_nan_values_original = false,
                                     const std::string& table_title = {});
    // The transformed frame in the same parts; the caller draws its title.
    void pdf_transformed_summary_table(pdf::PdfDocument& pdf, const table::Table& summary_df,
                                       const std::string& header_name = {}, const table::Table* study_info_df = nullptr,
                                       const std::vector<double>& col_widths = {}, bool has_nan_values_original = false,
                                       const std::string& applied_method = {});
    // Grouped mean and SD frame (row labels first; its first row repeats the names).
    void draw_groupby_mean_sd_table(pdf::PdfDocument& pdf, const std::vector<double>& widths, const table::Table& data,
                                    const std::string& header, const std::string& unit, bool is_algae = false);
    void pdf_quantal_proportion_summary_table(pdf::PdfDocument& pdf, const table::Table& percent_df,
                                              const std::string& header_name, const std::string& initial_col = {},
                                              const std::string& affected_col = {});
    void pdf_point_summary_table(pdf::PdfDocument& pdf, const table::Table& df, const std::string& title,
                                 const std::string& unit_text = {});
    void pdf_outlier_report(pdf::PdfDocument& pdf, const table::Table& outlier_df, const std::string& data_type);
    void pdf_descriptive_statistics_table(pdf::PdfDocument& pdf, const table::Table& stats_df,
                                          const std::string& data_type, const std::string& header_name,
                                          const table::Table* study_info_df);
    void pdf_draw_normality_table(pdf::PdfDocument& pdf, const table::Table& df, const std::string& result_text,
                                  const std::string& title);
    void pdf_draw_homogeneity_table(pdf::PdfDocument& pdf, const table::Table& df, const std::string& result_text,
                                    const std::string& title);
    // `atype` "Student's T-Test" (3 columns) or any other text (Mann-Whitney U, 4 columns).
    void create_pdf_limit_test_table(pdf::PdfDocument& pdf, const table::Table& df, const std::string& title,
                                     const std::string& atype = "Student's T-Test");
    void pdf_model_comparison_table(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                    const std::optional<std::string>& best_model,
                                    const std::string& header_name = "Response", const std::string& table_title = {});
    // IC10 to IC90; an estimate that is missing prints by its reason ("> Max"
    // only when the effect is not reached within the tested doses).
    void pdf_10_90_endpoint_table(pdf::PdfDocument& pdf, const EndpointEstimates& estimates, const std::string& title,
                                  const std::string& note, const std::string& unit, const std::string& prefix = "IC",
                                  bool has_max_outlier = false);
    void pdf_qa_qc_table(pdf::PdfDocument& pdf, const QaQcResult& qa_results, const std::string& qa_title = {});
    void pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                  const std::optional<std::string>& best_model);
    // The guide that explains the report's endpoint decision.
    void pdf_interpretation_guide(pdf::PdfDocument& pdf, const ModelFitResults& results,
                                  const EndpointDecision& decision);
    void pdf_50_endpoint_table(pdf::PdfDocument& pdf, std::optional<double> lc50,
                               const std::optional<std::string>& note, const std::string& unit = "mg/L",
                               const std::string& endpoint_name = "LC", const std::string& table_title = {},
                               std::optional<double> lcl = std::nullopt, std::optional<double> ucl = std::nullopt);
    void pdf_statsmodels_summary_table(pdf::PdfDocument& pdf, const RegressionSummary& summary,
                                       const std::string& title, const std::vector<std::size_t>& table_indices = {0, 1});
    // ---- end of data, assumption, model and point-estimate tables

    // ---- Decision narrative, omnibus, post-hoc, endpoint and NOEC/LOEC tables
    // The three-step narrative of how the final test was chosen.
    void pdf_statistical_decision_tree_explanation(pdf::PdfDocument& pdf, const std::string& endpoint_name = "Endpoint",
                                                   bool normality_pass = true, bool homogeneity_pass = true,
                                                   bool transform_used = false,
                                                   const std::optional<std::string>& transform_method = std::nullopt,
                                                   bool transform_pass = false,
                                                   const std::string& final_test_method = "Unknown",
                                                   const std::optional<std::string>& untested_reason = std::nullopt);
    // "Table <n>. <test> on the [transformed ]<header> data." over the omnibus row.
    void pdf_omnibus_table(pdf::PdfDocument& pdf, const std::string& header, bool use_transformed,
                           const table::Table& result_df, const std::string& test_name);
    // The plain post-hoc table under the caller's title (widths from content).
    void pdf_post_hoc_table(pdf::PdfDocument& pdf, const table::Table& result_df, const std::string& title);
    // The post-hoc table with its numbered title, the significance sentence
    // and, when no dose differs from the control, an interpretation note.
    // The note says the omnibus test was significant, so it is drawn only
    // when the caller states so through `omnibus_significant`.
    void pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                             const std::string& test_method, bool use_transformed,
                                             const table::Table& result_df,
                                             const std::string& control_group_name = "control",
                                             bool omnibus_significant = false);
    // The same from the post-hoc test's typed result: the note is drawn
    // only when every dose was computed and found not significant.
    void pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                             const std::string& test_method, bool use_transformed,
                                             const ComparisonResult& result,
                                             const std::string& control_group_name = "control",
                                             bool omnibus_significant = false);
    // Determines NOEC and LOEC from the per-dose results and draws them with
    // the unit line and the glossary note.
    void multiple_generate_and_draw_noec_loec_table(
        pdf::PdfDocument& pdf, const table::Table& result_df,
        const std::vector<std::pair<table::Label, std::vector<double>>>& num_data, const table::Table* info,
        const std::string& atype = "ttest", const std::string& table_title = {},
        const std::optional<std::string>& report_context = std::nullopt);
    // The same from the post-hoc test's typed result (its verdicts decide).
    void multiple_generate_and_draw_noec_loec_table(
        pdf::PdfDocument& pdf, const ComparisonResult& result,
        const std::vector<std::pair<table::Label, std::vector<double>>>& num_data, const table::Table* info,
        const std::string& atype = "ttest", const std::string& table_title = {},
        const std::optional<std::string>& report_context = std::nullopt);
    // The same from a determined result.
    void draw_noec_loec_table(pdf::PdfDocument& pdf, const NOEC_LOEC_Result& determined, const table::Table* info,
                              const std::string& atype, const std::string& table_title,
                              const std::optional<std::string>& report_context);
    // ---- end of decision narrative, omnibus, post-hoc, endpoint and NOEC/LOEC tables

private:
    void draw_guide(pdf::PdfDocument& pdf, const std::vector<data_tables::GuideList>& guide);
    void draw_endpoint_table(pdf::PdfDocument& pdf, const std::string& header, const std::string& test_method,
                             bool use_transformed, const table::Table& result_df,
                             const std::string& control_group_name, bool omnibus_significant,
                             std::optional<bool> none_significant);
    std::function<std::string()> clock_;
};

// The text a table cell shows: text unchanged, numbers in their shortest
// form, true/false as "True"/"False", missing (and a real NaN) as "NaN";
// with `five_decimals` a number prints with exactly five decimals.
std::string pdf_cell_text(const table::Cell& cell, bool five_decimals);

// The local date and time now as "%Y-%m-%d %H:%M:%S".
std::string local_timestamp();

}  // namespace ostrivan::engine
