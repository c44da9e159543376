// PDF renderings of the decision narrative, the omnibus, post-hoc and
// endpoint tables and the NOEC/LOEC table. Their sentences come from
// app_decision_text_v1, which the Word twins share.

#include "engine/app_decision_text_v1.h"
#include "engine/app_pdf_table_v1.h"
#include "engine/app_stats_v3_steps.h"

#include "platform/log/module_log.h"

namespace ostrivan::engine {

namespace {

// The logger is set up on the first call only, since a function-local static is initialised once,
// and later calls return the same pointer.
std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_pdf_table_v1", "app_pdf_table_v1.log");
    return logger;
}

// A "-" in a 5 mm cell at the left margin and the text wrapped in 5 mm
// lines over the remaining width; the wrapped lines hang 5 mm in.
void dash_item(pdf::PdfDocument& pdf, double aw, const std::string& text)
{
    // The margin is saved here because it is moved below and has to be put back. Without the reset
    // at the end, each item would start 5 mm further right than the one before.
    const double left = pdf.left_margin();
    pdf.set_x(left);
    pdf.cell(5, 5, "-");
    pdf.set_left_margin(left + 5);
    pdf.set_x(left + 5);
    pdf.multi_cell(aw - 5, 5, text);
    pdf.set_left_margin(left);
    pdf.set_x(left);
}

// Puts a line break between entries but none after the last, so two lines give "a\nb". An empty
// list gives an empty string.
std::string joined_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\n";
        out += lines[i];
    }
    return out;
}

}  // namespace

// Draws the narrative that decision_narrative builds from the test outcomes: a title, an intro,
// then each step as a bold heading with its items as dashes. No wording is decided here, so a
// change of text belongs in the shared source, or PDF and Word would differ.
void PDF_Table_Generater::pdf_statistical_decision_tree_explanation(
    pdf::PdfDocument& pdf, const std::string& endpoint_name, bool normality_pass, bool homogeneity_pass,
    bool transform_used, const std::optional<std::string>& transform_method, bool transform_pass,
    const std::string& final_test_method, const std::optional<std::string>& untested_reason)
{
    // The braces fill the input by position. Several neighbouring values are bool, so swapping two
    // of them still compiles and tells the wrong story; keep this order in step with the
    // declaration.
    const DecisionNarrative n = decision_narrative(
        {endpoint_name, normality_pass, homogeneity_pass, transform_used, transform_method, transform_pass,
         final_test_method, untested_reason});
    const double aw = _get_aw(pdf);
    add_new_page_if_needed(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, 0, 6, n.title, 1);
    pdf.ln(2);
    pdf.set_font("Helvetica", "I", 8);
    pdf.multi_cell(0, 5, n.intro + "\n");
    for (std::size_t s = 0; s < n.steps.size(); ++s) {
        if (s == 2)
            add_new_page_if_needed(pdf);
        pdf.set_font("Helvetica", "B", 9);
        pdf.cell(0, 5, n.steps[s].heading, "", 1);
        pdf.set_font("Helvetica", "I", 8);
        for (const auto& item : n.steps[s].items) {
            // Checked before each item, not once per step, so a long step can run over several
            // pages. The test looks only at where the item starts: one starting at 269 mm is still
            // drawn on this page.
            if (pdf.get_y() > 270)
                pdf.add_page();
            dash_item(pdf, aw, item);
        }
        // The gap is 3 mm after the first two steps and 8 mm after any later one, which sets the
        // narrative apart from what follows.
        pdf.ln(s < 2 ? 3 : 8);
    }
}

// Formats the values first, because the height estimate needs the final row count, then draws
// title, table and note as one block. The title string is built once and serves both the measuring
// and the drawing, so the table number is requested a single time.
void PDF_Table_Generater::pdf_omnibus_table(pdf::PdfDocument& pdf, const std::string& header, bool use_transformed,
                                            const table::Table& result_df, const std::string& test_name)
{
    const table::Table shown = df_format_decimal(result_df, 4, {"Dose"});
    add_new_page_if_needed(pdf);
    const std::string title =
        "Table " + std::to_string(next_table_number(pdf)) + ". " + omnibus_title_text(test_name, header, use_transformed);
    // The title font is set before the title's lines are counted, so that the count and the
    // drawing work with the same font.
    pdf.set_font("Helvetica", "B", 9);
    // The note under the table stays with it.
    keep_on_one_page(pdf, 6.0 * title_line_count(pdf, 0, title) + pdf_table_height(shown.row_count()) + 5);
    title_cell(pdf, 0, 6, title, 1);
    pdf_draw_table(pdf, shown, std::nullopt, std::vector<std::string>(shown.column_count(), "C"));
    pdf.set_font("Helvetica", "I", 8);
    pdf.cell(0, 5, kOmnibusNote);
    pdf.ln();
    pdf.ln(8);
}

// Draws a finished title with its table, or with a fixed sentence when there are no results. It
// takes no table number itself: the caller puts the number into the title.
void PDF_Table_Generater::pdf_post_hoc_table(pdf::PdfDocument& pdf, const table::Table& result_df,
                                             const std::string& title)
{
    // The empty case returns before the column widths are worked out, so pdf_post_hoc_widths is
    // not called for a result that counts as empty.
    if (post_hoc_result_empty(result_df)) {
        add_new_page_if_needed(pdf);
        pdf.set_font("Helvetica", "B", 9);
        title_cell(pdf, 0, 5, title);
        pdf.ln(6);
        pdf.set_font("Helvetica", "I", 8);
        pdf.cell(0, 5, kNoPostHocResults);
        pdf.ln(6);
        return;
    }
    const std::vector<double> widths = pdf_post_hoc_widths(result_df, _get_aw(pdf));
    add_new_page_if_needed(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, 0, 5, title);
    pdf.ln(6);
    pdf_draw_table(pdf, result_df, widths, std::vector<std::string>(result_df.column_count(), "C"));
    pdf.ln(1);
}

void PDF_Table_Generater::pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                                              const std::string& test_method, bool use_transformed,
                                                              const table::Table& result_df,
                                                              const std::string& control_group_name,
                                                              bool omnibus_significant)
{
    // A bare table carries no separate verdict on significance, so nullopt is passed and
    // draw_endpoint_table works it out from the rows.
    draw_endpoint_table(pdf, header, test_method, use_transformed, result_df, control_group_name, omnibus_significant,
                        std::nullopt);
}

void PDF_Table_Generater::pdf_multi_comparison_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                                              const std::string& test_method, bool use_transformed,
                                                              const ComparisonResult& result,
                                                              const std::string& control_group_name,
                                                              bool omnibus_significant)
{
    // The typed result brings its own verdict through no_dose_significant, which then takes
    // precedence over what the table rows say.
    draw_endpoint_table(pdf, header, test_method, use_transformed, result.table, control_group_name,
                        omnibus_significant, no_dose_significant(result));
}

// Common body of both public overloads. It draws the numbered table and the significance sentence,
// and adds an interpretation note in the one case where the omnibus test was significant but no
// single comparison was.
void PDF_Table_Generater::draw_endpoint_table(pdf::PdfDocument& pdf, const std::string& header,
                                              const std::string& test_method, bool use_transformed,
                                              const table::Table& result_df, const std::string& control_group_name,
                                              bool omnibus_significant, std::optional<bool> typed_none_significant)
{
    OST_LOG_INFO(log(), "Drawing Endpoint Table for {} with control '{}'...", test_method, control_group_name);
    // The number is taken before the check for an empty result, so a table without results is
    // still numbered and keeps its place in the sequence.
    const std::string title = "Table " + std::to_string(next_table_number(pdf)) +
                              ". Post Hoc Analytical Method: " + post_hoc_display_name(test_method, false) +
                              " on the " + (use_transformed ? "transformed " : "") + header + ".";
    if (post_hoc_result_empty(result_df)) {
        pdf_post_hoc_table(pdf, result_df, title);
        return;
    }
    const table::Table rows = endpoint_rows(result_df, control_group_name);
    // Judged on the rows before endpoint_formatted turns them into display form. The argument of
    // value_or is evaluated even when a typed verdict exists; the typed one is then used.
    const bool none_significant = typed_none_significant.value_or(all_results_non_significant(rows));
    const table::Table shown = endpoint_formatted(rows, false);

    add_new_page_if_needed(pdf);
    pdf_post_hoc_table(pdf, shown, title);
    pdf.set_font("Helvetica", "I", 8);
    pdf.cell(0, 5, endpoint_significance_sentence(control_group_name));
    pdf.ln(6);
    pdf.ln(8);

    // Both conditions must hold for the note. With a significant omnibus test and one significant
    // dose, or with no significance anywhere, drawing ends here.
    if (!none_significant || !omnibus_significant)
        return;
    // The note is optional: when interpretation_note has none for this method, the table and its
    // sentence stand alone.
    const auto note = interpretation_note(test_method, control_group_name, false);
    if (!note)
        return;
    const double aw = _get_aw(pdf);
    add_new_page_if_needed(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, 0, 5, note->title);
    pdf.ln(5);
    pdf.set_font("Helvetica", "I", 8);
    for (std::size_t i = 0; i < note->lines.size(); ++i) {
        dash_item(pdf, aw, note->lines[i]);
        // Lines are 1 mm apart and the last is followed by 5 mm, so three lines give gaps of 1, 1
        // and 5.
        pdf.ln(i + 1 < note->lines.size() ? 1 : 5);
    }
}

void PDF_Table_Generater::multiple_generate_and_draw_noec_loec_table(
    pdf::PdfDocument& pdf, const table::Table& result_df,
    const std::vector<std::pair<table::Label, std::vector<double>>>& num_data, const table::Table* info,
    const std::string& atype, const std::string& table_title, const std::optional<std::string>& report_context)
{
    // atype and report_context are used twice, once to determine the values and once to choose the
    // layout. Pass the same pair to both calls, or the labels may not fit the values.
    draw_noec_loec_table(pdf, determine_noec_loec(result_df, num_data, atype, report_context), info, atype, table_title,
                         report_context);
}

void PDF_Table_Generater::multiple_generate_and_draw_noec_loec_table(
    pdf::PdfDocument& pdf, const ComparisonResult& result,
    const std::vector<std::pair<table::Label, std::vector<double>>>& num_data, const table::Table* info,
    const std::string& atype, const std::string& table_title, const std::optional<std::string>& report_context)
{
    // Differs from the overload above only in giving determine_noec_loec the typed result; the
    // drawing is the same.
    draw_noec_loec_table(pdf, determine_noec_loec(result, num_data, atype, report_context), info, atype, table_title,
                         report_context);
}

// Draws two rows of label and value, each half the usable width, with the unit above and the notes
// below. The labels, the default title and the notes come from the layout, which depends on the
// algae case and on whether monotonicity was violated.
void PDF_Table_Generater::draw_noec_loec_table(pdf::PdfDocument& pdf, const NOEC_LOEC_Result& determined,
                                               const table::Table* info, const std::string& atype,
                                               const std::string& table_title,
                                               const std::optional<std::string>& report_context)
{
    const NoecLoecValues values = decide_noec_loec(determined);
    const NoecLoecLayout layout =
        noec_loec_layout(noec_loec_is_algae(atype, report_context), determined.monotonicity_violated);
    // A title from the caller is used unchanged, including any number in it. The default starts
    // with a plain "Table. " and takes no number, so it does not move the sequence on.
    const std::string title = table_title.empty() ? "Table. " + layout.title_body : table_title;
    const double aw = _get_aw(pdf);

    add_new_page_if_needed(pdf);
    pdf.set_font("Helvetica", "B", 9);
    title_cell(pdf, aw, 6, title, 1);
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(0, 5, "(Unit: " + noec_loec_unit(info) + ")", "", 1, "R");
    pdf.ln(1);
    pdf.set_font("Helvetica", "B", 9);
    // The label cell ends with 0, which keeps the position on the same row for its value; the
    // value cell ends with 1, which starts the next row.
    pdf.cell(aw / 2, 5, layout.noec_label, "TB", 0, "C");
    pdf.set_font("Helvetica", "", 9);
    pdf.cell(aw / 2, 5, values.noec, "TB", 1, "C");
    pdf.set_font("Helvetica", "B", 9);
    pdf.cell(aw / 2, 5, layout.loec_label, "TB", 0, "C");
    pdf.set_font("Helvetica", "", 9);
    // Only the bottom border is asked for, as the value cell above has already drawn the line
    // between the two.
    pdf.cell(aw / 2, 5, values.loec, "B", 1, "C");
    pdf.ln(3);
    pdf.set_font("Helvetica", "I", 8);
    pdf.multi_cell(0, 4, joined_lines(layout.note_lines), "", "L");
    pdf.ln(8);
}

}  // namespace ostrivan::engine
