/*
 * Lays a finished frequency analysis out as report blocks, with one code path for PDF and Word.
 * Numbers and texts come from the FrequencyAnalysis and its text functions, so no test is run
 * here. The three writers append to the same ReportWriter, and the order they are called in
 * becomes the order of the sections. The PDF form keeps blocks together by working out their
 * height before a page break, the Word form by flags on the blocks.
 */
#include "trend/frequency_report_sections.h"

#include "trend/report_blocks.h"

namespace ostrivan::trend {

namespace {

using engine::report::FigureBlock;
using engine::report::gap;
using engine::report::PerFormat;
using engine::report::ReportWriter;
using engine::report::TableBlock;
using engine::report::TextBlock;
using engine::report::TextStyle;
using table::Cell;
using table::Label;
using table::Table;

// std::int64_t is a different built-in type from one platform to the next; the cast hands Cell the
// same integer type on all of them.
Cell count_cell(std::int64_t v) { return Cell(static_cast<long long>(v)); }

}  // namespace

// The control row is labelled with control_name, the first control label in the table, even when
// its counts are pooled from several labels; pooled_control_text() tells the reader about the
// pooling.
Table contingency_table(const FrequencyAnalysis& a, const FrequencyDoseResult& d)
{
    const ContingencyTable& t = d.table;
    return Table::from_rows({Label("Index"), Label("Affected"), Label("Unaffected")},
                            {{Cell(a.control_name), count_cell(t.control_affected), count_cell(t.control_unaffected)},
                             {Cell(d.dose), count_cell(t.treated_affected), count_cell(t.treated_unaffected)}});
}

Table summary_table(const FrequencyAnalysis& a)
{
    std::vector<std::vector<Cell>> rows;
    for (const SummaryRow& r : summary_rows(a))
        rows.push_back({Cell(r.control), Cell(r.dose), Cell(r.method), Cell(r.p_value), Cell(r.result)});
    return Table::from_rows(
        {Label("Control"), Label("Dose"), Label("Analysis Method"), Label("P-value"), Label("Result")}, rows);
}

void write_contingency_tables(ReportWriter& out, const FrequencyAnalysis& a)
{
    // The heading stays with the first dose's table.
    step_heading(out, "Step 1. Contingency Tables and Statistical Analysis", 180, 2.0, 5.0);
    const ReportForm form = out.is_pdf() ? ReportForm::Pdf : ReportForm::Word;
    // Either note can be empty (one control label, no Fisher test) and is then skipped, so no
    // blank paragraph is left under the heading.
    for (const std::string& note : {pooled_control_text(a), odds_ratio_text(a)})
        if (!note.empty()) statement(out, note, TextStyle{false, true, 8}, gap(2.0, 4.0), 4, true);
    for (const FrequencyDoseResult& d : a.doses) {
        // A dose's table and its result lines stay on one page: title,
        // header and two rows, then the lines with their gaps.
        const DoseResultLines lines = result_lines(a, d, form);
        const TextStyle italic{false, true, 8};
        // The 2 mm and 1 mm after note and rationale repeat the gaps passed to statement() below,
        // so change both together. With five texts of one 5 mm line each, the block is 6 + 15 + 2
        // + 5 + 2 + 5 + 5 + 1 + 5 + 5 = 51 mm, and a new page starts below 277 - 51 = 226 mm.
        const double block = 6 + 3 * 5 + 2 + pdf_text_height(out, lines.note, italic) + 2 +
                             pdf_text_height(out, lines.method, TextStyle{true, true, 8}) +
                             pdf_text_height(out, lines.rationale, italic) + 1 +
                             (lines.statistic ? pdf_text_height(out, *lines.statistic, italic) : 0.0) +
                             pdf_text_height(out, lines.p_value, italic);
        out.page_break(engine::report::new_page_below(277.0 - block));
        TableBlock t;
        t.cells = contingency_table(a, d);
        t.title = "Pairwise Comparison: " + a.control_name + " vs. " + d.dose;
        t.word_after_caption_pt = 1;
        t.after = gap(1.0, 12.0);
        // Word: the lines under the table are one standard note (italic
        // 8 pt, a paragraph each), kept with the table.
        std::string note = lines.note + "\n" + lines.method + "\n" + lines.rationale;
        if (lines.statistic) note += "\n" + *lines.statistic;
        engine::report::Note word_note;
        // The first value is for PDF, the second for Word. PDF gets an empty note because its
        // lines are printed one by one after the table; filling both would print them twice there.
        word_note.text = PerFormat<std::string>(std::string(), note + "\n" + lines.p_value);
        t.notes.push_back(word_note);
        t.word_keep_notes_with_table = true;
        out.table(t);
        // Separate statements let the method line be bold in PDF. Styles and line height must stay
        // those measured for the block above, or the reserved space no longer fits the text.
        if (out.is_pdf()) {
            statement(out, lines.note, TextStyle{false, true, 8}, gap(2.0, 0.0));
            statement(out, lines.method, TextStyle{true, true, 8}, gap(0.0, 0.0));
            statement(out, lines.rationale, TextStyle{false, true, 8}, gap(1.0, 0.0));
            if (lines.statistic) statement(out, *lines.statistic, TextStyle{false, true, 8}, gap(0.0, 0.0));
            statement(out, lines.p_value, TextStyle{false, true, 8}, gap(8.0, 0.0));
        }
    }
}

void write_frequency_summary(ReportWriter& out, const FrequencyAnalysis& a)
{
    step_heading(out, "Step 2. Final Summary and Conclusion", 205, 2.0, 5.0);
    TableBlock t;
    t.cells = summary_table(a);
    t.title = "Summary of Pairwise Comparisons";
    t.widths = {25, 25, 35, 20, 65};
    t.after = gap(4.0, 10.0);
    out.table(t);
    // Checked after the table, whose length grows with the number of doses, so that "Conclusion:"
    // does not start at the foot of a page.
    out.page_break(engine::report::new_page_below(250));
    statement(out, std::string("Conclusion:"), TextStyle{true, false, 10}, gap(2.0, 0.0), 6, true);
    statement(out, conclusion_text(a), TextStyle{false, false, 9}, gap(8.0, 15.0));
}

void write_frequency_graph(ReportWriter& out, const FrequencyAnalysis& a, const std::optional<plot::Picture>& png)
{
    // The heading stays with the figure and its caption.
    step_heading(out, "Step 3. Dose-Response Graph", 166, 2.0, 5.0);
    // A missing picture and an empty one are treated alike: the section keeps its heading and says
    // why there is no figure. The return comes before the picture is dereferenced.
    if (!png || png->isEmpty()) {
        statement(out, std::string("The dose-response graph could not be drawn."), TextStyle{false, true, 9}, gap(8.0, 12.0));
        return;
    }
    FigureBlock f;
    f.png = *png;
    f.caption = "Dose-response trend for " + a.header + ". Bars represent the mean and Standard Deviation (SD).";
    f.pdf_width_mm = 125;
    f.pdf_height_mm = 90;
    f.pdf_fit_to_mm = 280;
    f.pdf_fit_room_mm = 15;
    f.pdf_caption_gap_mm = 3;
    f.pdf_caption_line_mm = 5;
    f.word_width_in = 5.0;
    f.after = gap(8.0, 12.0);
    out.figure(f);
}

}  // namespace ostrivan::trend
