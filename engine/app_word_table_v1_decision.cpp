// Word renderings of the decision narrative, the omnibus, post-hoc and
// endpoint tables and the NOEC/LOEC table; the sentences are those of the
// PDF twins (app_decision_text_v1).

#include "engine/app_decision_text_v1.h"
#include "engine/app_stats_v3_steps.h"
#include "engine/app_word_table_v1.h"

#include "platform/log/module_log.h"

namespace ostrivan::engine {

namespace {

// The function-local static is built on the first call and shared by later ones, so the log is set
// up only when something is first written to it.
std::shared_ptr<spdlog::logger> log()
{
    static auto logger = setup_module_logger("app_word_table_v1", "app_word_table_v1.log");
    return logger;
}

void page_guard(docx::Document& doc, int threshold)
{
    word_page_guard(doc, threshold);
}

// One bulleted item: "List Bullet" style, 20 pt indent, Arial 8 italic.
void bullet_item(docx::Document& doc, const std::string& text, double space_after_pt)
{
    // The paragraph starts empty because the font belongs to a run: the text goes in through
    // add_run, whose result takes the font set up below.
    docx::Paragraph& p = doc.add_paragraph({}, "List Bullet");
    p.format.left_indent = docx::pt(20);
    p.format.space_before = docx::pt(0);
    p.format.space_after = docx::pt(space_after_pt);
    p.format.line_spacing = docx::LineSpacing::single();
    docx::Font f;
    f.name = "Arial";
    f.size = docx::pt(8);
    f.italic = true;
    p.add_run(text).font = f;
}

}  // namespace

// Builds the narrative first, as plain strings from decision_narrative, and then only lays it out.
// The wording therefore changes there and not here, while fonts, sizes and gaps are decided here.
void Word_Table_Generator::word_statistical_decision_tree_explanation(
    const std::string& endpoint_name, bool normality_pass, bool homogeneity_pass, bool transform_used,
    const std::optional<std::string>& transform_method, bool transform_pass, const std::string& final_test_method,
    const std::optional<std::string>& untested_reason)
{
    const DecisionNarrative n = decision_narrative(
        {endpoint_name, normality_pass, homogeneity_pass, transform_used, transform_method, transform_pass,
         final_test_method, untested_reason});
    page_guard(doc, 15);
    _add_paragraph(n.title, true, false, "L", 9);
    add_spacer(5);
    _add_paragraph(n.intro, false, true, "L", 8);
    add_spacer(5);
    for (std::size_t s = 0; s < n.steps.size(); ++s) {
        // The first two steps (s = 0 and 1) get headings in the style of the intro at size 8 and a
        // gap of 5 after their items. From the third step on, headings take the title's style at
        // size 9 and the gap is 12. The split goes by position, so inserting or reordering steps
        // in the narrative shifts which ones stand out.
        if (s < 2)
            _add_paragraph(n.steps[s].heading, false, true, "L", 8);
        else
            _add_paragraph(n.steps[s].heading, true, false, "L", 9);
        for (const auto& item : n.steps[s].items)
            bullet_item(doc, item, 0);
        add_spacer(s < 2 ? 5 : 12);
    }
}

void Word_Table_Generator::word_omnibus_table(const std::string& header, bool use_transformed,
                                              const table::Table& result_df, const std::string& test_name)
{
    page_guard(doc, 20);
    // The rounding produces a separate table for display; result_df is const and stays as
    // computed. The alignment list further down is sized from this formatted table, one "C" for
    // each column.
    const table::Table shown = df_format_decimal(result_df, 4, {"Dose"});
    _add_table_caption(_get_dynamic_table_prefix() + omnibus_title_text(test_name, header, use_transformed));
    add_spacer(5);
    // The note stays with its table.
    _keep_last_row_with_next(word_draw_table(shown, {}, std::vector<std::string>(shown.column_count(), "C")));
    _add_paragraph(kOmnibusNote, false, true, "L", 8);
    add_spacer(12);
}

// Writes the caption before looking at the result, so an empty one still leaves its heading and
// spacer in the document, with no table below. draw_endpoint_table tests for an empty result
// itself and prints a sentence instead.
void Word_Table_Generator::word_post_hoc_table(const table::Table& result_df, const std::string& title)
{
    _add_table_caption(title);
    add_spacer(5);
    if (post_hoc_result_empty(result_df))
        return;
    word_draw_table(result_df, word_post_hoc_shares(result_df.column_count()),
                    std::vector<std::string>(result_df.column_count(), "C"));
}

// For a plain table there is no typed verdict on significance; nullopt makes draw_endpoint_table
// read it from the rows.
void Word_Table_Generator::word_multi_comparison_endpoint_table(const std::string& header,
                                                                const std::string& test_method, bool use_transformed,
                                                                const table::Table& result_df,
                                                                const std::string& control_group_name,
                                                                bool omnibus_significant)
{
    draw_endpoint_table(header, test_method, use_transformed, result_df, control_group_name, omnibus_significant,
                        std::nullopt);
}

// Here the verdict comes from the typed result through no_dose_significant, so it does not depend
// on what the table's cells say.
void Word_Table_Generator::word_multi_comparison_endpoint_table(const std::string& header,
                                                                const std::string& test_method, bool use_transformed,
                                                                const ComparisonResult& result,
                                                                const std::string& control_group_name,
                                                                bool omnibus_significant)
{
    draw_endpoint_table(header, test_method, use_transformed, result.table, control_group_name, omnibus_significant,
                        no_dose_significant(result));
}

void Word_Table_Generator::draw_endpoint_table(const std::string& header, const std::string& test_method,
                                               bool use_transformed, const table::Table& result_df,
                                               const std::string& control_group_name, bool omnibus_significant,
                                               std::optional<bool> typed_none_significant)
{
    OST_LOG_INFO(log(), "Drawing Word Endpoint Table for {} with control '{}'...", test_method, control_group_name);
    // Built once, ahead of the branch, because asking for the prefix takes the next table number.
    // The empty and the filled case both use this caption, so the table is numbered once either
    // way.
    const std::string caption = _get_dynamic_table_prefix() + "Post Hoc Analytical Method: " +
                                post_hoc_display_name(test_method, true) + " on the " +
                                (use_transformed ? "transformed " : "") + header + " data.";
    if (post_hoc_result_empty(result_df)) {
        page_guard(doc, 20);
        _add_table_caption(caption);
        add_spacer(5);
        _add_paragraph(kNoPostHocResults, false, true, "L", 8);
        add_spacer(6);
        return;
    }
    // Significance is judged on these rows before endpoint_formatted prepares them for print.
    const table::Table rows = endpoint_rows(result_df, control_group_name);
    // A typed verdict wins when there is one. The argument of value_or is evaluated regardless, so
    // the rows are scanned even when that answer is then dropped.
    const bool none_significant = typed_none_significant.value_or(all_results_non_significant(rows));
    word_post_hoc_table(endpoint_formatted(rows, true), caption);
    _add_paragraph(endpoint_significance_sentence(control_group_name), false, true, "L", 8);
    add_spacer(12);

    // The note explains one combination only: the omnibus test was significant, yet no single
    // comparison was. With omnibus_significant true and one significant dose, none_significant is
    // false and the section ends here.
    if (!none_significant || !omnibus_significant)
        return;
    // Not every method has to have a note; without one nothing more is written. The note's title
    // is used as it stands, without a table prefix, so it takes no number.
    const auto note = interpretation_note(test_method, control_group_name, true);
    if (!note)
        return;
    page_guard(doc, 20);
    _add_table_caption(note->title);
    add_spacer(5);
    for (const auto& line : note->lines)
        bullet_item(doc, line, 2);
    add_spacer(5);
}

// Both overloads differ only in the input given to determine_noec_loec, here a plain table and
// below a typed result. Drawing is shared, so the two look the same in the report.
void Word_Table_Generator::word_multiple_generate_and_draw_noec_loec_table(
    const table::Table& result_df, const std::vector<std::pair<table::Label, std::vector<double>>>& num_data,
    const table::Table* info, const std::string& atype, const std::string& table_title,
    const std::optional<std::string>& report_context)
{
    word_draw_noec_loec_table(determine_noec_loec(result_df, num_data, atype, report_context), info, atype, table_title,
                              report_context);
}

void Word_Table_Generator::word_multiple_generate_and_draw_noec_loec_table(
    const ComparisonResult& result, const std::vector<std::pair<table::Label, std::vector<double>>>& num_data,
    const table::Table* info, const std::string& atype, const std::string& table_title,
    const std::optional<std::string>& report_context)
{
    word_draw_noec_loec_table(determine_noec_loec(result, num_data, atype, report_context), info, atype, table_title,
                              report_context);
}

// Keeps the numbers and the wording apart: decide_noec_loec supplies the two values,
// noec_loec_layout the title, row labels and note lines. The layout depends on whether the assay
// counts as algae and on whether monotonicity was violated, so those two facts must be known
// before anything is drawn.
void Word_Table_Generator::word_draw_noec_loec_table(const NOEC_LOEC_Result& determined, const table::Table* info,
                                                     const std::string& atype, const std::string& table_title,
                                                     const std::optional<std::string>& report_context)
{
    const NoecLoecValues values = decide_noec_loec(determined);
    const NoecLoecLayout layout =
        noec_loec_layout(noec_loec_is_algae(atype, report_context), determined.monotonicity_violated);

    page_guard(doc, 15);
    // The report's next table number is taken only for the default title.
    _add_table_caption(table_title.empty() ? _get_dynamic_table_prefix() + layout.title_body : table_title);
    _add_paragraph("(Unit: " + noec_loec_unit(info) + ")", false, false, "R", 8);
    add_spacer(1);
    // Two rows of label and value, NOEC above LOEC, with the width split evenly between the
    // columns. Only the label cells have the flag set.
    std::vector<std::vector<std::variant<std::string, InfoCell>>> rows = {
        {InfoCell{layout.noec_label, true, "C"}, InfoCell{values.noec, false, "C"}},
        {InfoCell{layout.loec_label, true, "C"}, InfoCell{values.loec, false, "C"}}};
    // Called once the caption, unit line and spacer are written and before the table is drawn;
    // moving it below the drawing would change which content it finds last in the document.
    _bind_caption_to_table();
    word_draw_info_table(rows, {50, 50});
    // Each line gets its own line break, the last one included. If the layout has no note lines,
    // an empty string is still handed to _add_standard_note.
    std::string note;
    for (const auto& line : layout.note_lines)
        note += line + "\n";
    _add_standard_note(note);
    add_spacer(12);
}

}  // namespace ostrivan::engine
