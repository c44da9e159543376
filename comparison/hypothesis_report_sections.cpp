#include "comparison/hypothesis_report_sections.h"

#include "comparison/statistical_sections.h"
#include "engine/app_pdf_table_v1.h"
#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"

#include <cmath>
#include <cstdint>

namespace ostrivan::comparison::hypothesis_report {

namespace tables = engine::report::tables;
using engine::report::FigureBlock;
using engine::report::gap;
using engine::report::Note;
using engine::report::PerFormat;
using engine::report::TableBlock;
using engine::report::TextBlock;
using engine::report::TextStyle;
using table::Cell;
using table::Label;
using table::Table;

namespace {

std::shared_ptr<spdlog::logger> log_of(const ReportWriter& out)
{
    static auto pdf = setup_module_logger("hypothesis_pdf_report_v2", "hypothesis_pdf_report_v2.log");
    static auto word = setup_module_logger("hypothesis_word_report_v1", "hypothesis_word_report_v1.log");
    return out.is_pdf() ? pdf : word;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i ? separator : std::string()) + items[i];
    return s;
}

std::string caption(ReportWriter& out, const std::string& title)
{
    return "Table " + std::to_string(out.next_table_number()) + ". " + title;
}

// The counts of a column as the user entered them: whole numbers print
// without decimals (they were refused otherwise).
void as_whole_numbers(Table& t, const std::string& column)
{
    const auto c = t.find_column(Label(column));
    if (!c)
        return;
    std::vector<Cell> cells;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const Cell& cell = t.at(r, *c);
        const auto v = cell.is_missing() ? std::nullopt : cell.to_number();
        if (v && std::isfinite(*v) && *v == std::floor(*v) && std::fabs(*v) < 9e15)
            cells.emplace_back(static_cast<std::int64_t>(*v));
        else
            cells.push_back(cell);
    }
    t.set_column_cells(*c, std::move(cells));
    t.set_storage_type(*c, table::infer_storage_type(t.cells(*c)));
}

// PDF: a new page when the caption `text` (bold 9 pt, `line_mm` a line,
// wrapped when long) and the first rows of its table would not fit above
// the table guard, so that an engine table never leaves its caption alone
// at the foot of a page.
void keep_caption_with_table(ReportWriter& out, const std::string& text, double line_mm = 6)
{
    pdf::PdfDocument* pdf = out.pdf();
    if (!pdf)
        return;
    const std::string family = pdf->font_family(), style = pdf->font_style();
    const double size = pdf->font_size();
    pdf->set_font("Helvetica", "B", 9);
    const int lines = engine::title_line_count(*pdf, out.stats().table._get_aw(*pdf), text);
    pdf->set_font(family, style, size);
    keep_title_with_table(out, line_mm * lines);
}

// A line of the report body; `keep_with_next`: Word keeps it on the page of
// the line after it.
TextBlock line(PerFormat<std::string> text, TextStyle style, engine::report::Gap after, bool keep_with_next = false)
{
    TextBlock t;
    t.text = std::move(text);
    t.style = style;
    t.pdf_line_mm = 5;
    t.after = after;
    t.word_keep_with_next = keep_with_next;
    return t;
}

constexpr TextStyle kItalic8{false, true, 8};
constexpr TextStyle kBoldItalic8{true, true, 8};

// The engine's assumption result of one of the hypothesis checks, for the
// common transformation tables.
engine::NormalityResult engine_result(const NormalityCheck& c)
{
    engine::NormalityResult r;
    r.table = c.table;
    r.text = c.decision_text;
    r.outcome = c.outcome;
    return r;
}

engine::HomogeneityResult engine_result(const HomogeneityCheck& c)
{
    engine::HomogeneityResult r;
    r.table = c.table;
    r.text = c.decision_text;
    r.outcome = c.outcome;
    r.statistic = c.statistic;
    r.p_value = c.p_value;
    return r;
}

TransformationTests transformation_tables(const TransformationStep& step)
{
    TransformationTests t;
    t.result.table = step.frame;
    t.result.method = step.method;
    t.result.kind = engine::transformation_method_of(step.method);
    t.result.applied_to_every_column = step.applied_to_every_column;
    t.method = step.method;
    t.wide = step.wide;
    t.tests.normality = engine_result(step.normality);
    t.tests.homogeneity = engine_result(step.homogeneity);
    return t;
}

// Which way each significant difference goes: the tests are two-sided, so
// the NOEC and LOEC count a difference from the control in either
// direction, and the reader is told which doses lie above and which below
// the control.
std::optional<std::string> direction_note(const HypothesisAnalysis& a)
{
    std::vector<std::string> above, below;
    if (a.pairwise) {
        for (const auto& d : a.pairwise->doses) {
            if (!d.significant())
                continue;
            if (d.change == engine::IncidenceChange::Increase)
                above.push_back(d.dose);
            else if (d.change == engine::IncidenceChange::Decrease)
                below.push_back(d.dose);
        }
    } else if (a.group) {
        for (const DoseVerdict& v : a.group->post_hoc.doses) {
            if (v.verdict != Verdict::Significant)
                continue;
            if (v.direction == EffectDirection::Increase)
                above.push_back(v.dose);
            else if (v.direction == EffectDirection::Decrease)
                below.push_back(v.dose);
        }
    }
    if (above.empty() && below.empty())
        return std::nullopt;
    const std::string what = a.pairwise ? "Incidence" : "Mean";
    std::string text = "The tests are two-sided: the NOEC and LOEC count a significant difference from the control in "
                       "either direction.";
    if (!above.empty())
        text += " " + what + " significantly above the control: " + joined(above, ", ") + ".";
    if (!below.empty())
        text += " " + what + " significantly below the control: " + joined(below, ", ") + ".";
    return text;
}

}  // namespace

// ---- raw data -----------------------------------------------------------------------------

void write_raw_data(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study)
{
    const PreparedData& d = a.data;
    if (a.kind == HypothesisDataKind::Quantal) {
        Table shown = a.raw_data.table;
        as_whole_numbers(shown, "Replicate No.");
        as_whole_numbers(shown, d.initial_column);
        as_whole_numbers(shown, d.value_column);
        TableBlock t;
        t.cells = out.stats().df_format_decimal(shown, 5, {"Dose", "Replicate No."});
        t.title = a.raw_data.title;
        t.aligns.assign(t.cells.column_count(), "C");
        if (a.raw_data.has_missing)
            t.notes.push_back(Note{std::string("(nan: not-a-number)"), "R"});
        t.after = d.data_notes.empty() ? gap(8.0, 8.0) : gap(2.0, 0.0);
        out.table(t);
    } else {
        RawDataSummary summary;
        summary.table = out.stats().df_format_decimal(a.raw_data.table, 4, {"Dose"});
        summary.has_missing = a.raw_data.has_missing;
        write_raw_data_summary(out, summary, a.header, dose_unit(study));
    }
    if (!d.data_notes.empty()) {
        std::string text;
        for (const std::string& n : d.data_notes)
            text += (text.empty() ? "Note: " : "\nNote: ") + n;
        out.note(text);
        out.gap(gap(4.0, 8.0));
    }
}

void write_data_quality(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study)
{
    write_outliers(out, a.outliers, data_type_text(a.kind));
    write_descriptive_statistics(out, a.descriptive, data_type_text(a.kind), a.header, study);
}

// ---- quantal pairwise analysis -------------------------------------------------------------

void write_pairwise_analysis(ReportWriter& out, const HypothesisAnalysis& a)
{
    const PairwiseAnalysis& p = *a.pairwise;
    OST_LOG_INFO(log_of(out), "Executing Final Tests for {}...", data_type_text(a.kind));
    // The outlier and descriptive steps are Steps 1 and 2; the pairwise
    // steps follow on. A heading (7 mm and 2 mm) goes with the block or the
    // table under it: a block starts below kBlockTop only on a new page, a
    // table's caption below the table guard's 270 - 50 - 6 mm.
    constexpr double kBlockTop = 200;
    constexpr double kHeading = 9;
    out.page_break(engine::report::new_page_below(kBlockTop - kHeading));
    out.heading("Step 3. Contingency Tables and Statistical Analysis");
    out.gap(gap(2.0, 2.0));
    const ReportForm form = out.is_pdf() ? ReportForm::Pdf : ReportForm::Word;
    for (const engine::FrequencyDoseResult& dose : p.doses) {
        const PairwiseLines pdf = pairwise_lines(a.data, dose, ReportForm::Pdf);
        const PairwiseLines word = pairwise_lines(a.data, dose, ReportForm::Word);
        // A block (caption, table and its five lines) stays on one page.
        out.page_break(engine::report::new_page_below(kBlockTop));
        TableBlock t;
        t.cells = contingency_cells(p, dose, form);
        t.title = "Pairwise Comparison: " + p.control_name + " vs. " + dose.dose;
        t.aligns.assign(t.cells.column_count(), "C");
        t.after = gap(1.0, 3.0);
        out.table(t);
        // Word keeps the block's lines together (the PDF rule above keeps
        // the whole block on one page).
        out.text(line({pdf.note, word.note}, kItalic8, gap(2.0, 0.0), true));
        out.text(line({pdf.method, word.method}, kBoldItalic8, gap(0.0, 0.0), true));
        out.text(line({pdf.rationale, word.rationale}, kItalic8, gap(1.0, 0.0), true));
        if (pdf.statistic)
            out.text(line({*pdf.statistic, word.statistic.value_or(*pdf.statistic)}, kItalic8, gap(0.0, 0.0), true));
        out.text(line({pdf.p_value, word.p_value}, kItalic8, gap(8.0, 8.0)));
    }

    out.page_break(engine::report::new_page_below(270.0 - 50.0 - 6.0 - kHeading));
    out.heading("Step 4. Final Summary and Conclusion");
    out.gap(gap(2.0, 2.0));
    TableBlock summary;
    std::vector<std::vector<Cell>> rows;
    for (const PairwiseSummaryRow& r : pairwise_summary(p))
        rows.push_back({Cell(r.control), Cell(r.dose), Cell(r.method), Cell(r.p_value), Cell(r.result)});
    summary.cells = Table::from_rows(
        {Label("Control"), Label("Dose"), Label("Analysis Method"), Label("P-value"), Label("Result")}, rows);
    summary.title = "Summary of Pairwise Comparisons";
    summary.widths = {24, 20, 36, 18, 72};
    summary.word_widths = {15, 15, 20, 15, 35};
    summary.aligns.assign(5, "C");
    Note unadjusted{p.unadjusted_note};
    unadjusted.pdf_wrap = true;
    unadjusted.pdf_line_mm = 4;
    unadjusted.pdf_after = 4.0;
    summary.notes.push_back(unadjusted);
    summary.after = gap(0.0, 4.0);
    out.table(summary);
    // "Conclusion:" (6 mm and 2 mm) never stands alone above the page foot
    // (277 mm) without two lines of its sentence.
    out.page_break(engine::report::new_page_below(277.0 - 8.0 - 10.0));
    out.text(line({"Conclusion:"}, TextStyle{true, false, 10}, gap(2.0, 0.0), true));
    TextBlock conclusion = line({pairwise_conclusion(p, a.header)}, TextStyle{false, false, 9}, gap(8.0, 8.0));
    out.text(conclusion);
}

// ---- count and continuous data: assumptions and the group tests -----------------------------

void write_group_tests(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study)
{
    const GroupTestAnalysis& g = *a.group;
    const std::string& header = a.header;

    const std::string normality_title = caption(out, "Shapiro-Wilk's test for normality on the " + header + ".");
    keep_caption_with_table(out, normality_title);
    tables::normality(out, out.stats().df_format_decimal(g.normality.table, 5, {"Dose"}), g.normality.decision_text,
                      normality_title);
    const std::string homogeneity_title = caption(out, "Levene's test for homogeneity on the " + header + ".");
    keep_caption_with_table(out, homogeneity_title);
    tables::homogeneity(out, g.homogeneity.table, g.homogeneity.decision_text, homogeneity_title);
    if (g.transformation)
        write_transformation_tables(out, transformation_tables(*g.transformation), header, study);

    OST_LOG_INFO(log_of(out), "Executing Final Tests for {}...", data_type_text(a.kind));
    const DecisionFlow& f = g.flow;
    tables::decision_narrative(out, header, f.normality_pass, f.homogeneity_pass, f.transformation_used,
                               f.transformation_method, f.transformation_pass, f.final_test, f.untested_reason);
    // The engine numbers and words these two captions; their length is
    // that of the longest wording.
    const std::string transformed = g.use_transformed ? "transformed " : "";
    keep_caption_with_table(out, "Table 00. " + g.omnibus.name + " on the " + transformed + header + " data.");
    tables::omnibus(out, header, g.use_transformed, g.omnibus.table, g.omnibus.name);
    keep_caption_with_table(out, "Table 00. Post Hoc Analytical Method: " + std::string(group_test_name(g.test)) +
                                     " on the " + transformed + header + " data.");
    tables::multi_comparison_endpoint(out, header, group_test_name(g.test), g.use_transformed, g.post_hoc.result,
                                      a.data.control_label, g.show_interpretation_note());
}

// ---- NOEC and LOEC, figure ------------------------------------------------------------------------

void write_noec_loec(ReportWriter& out, const HypothesisAnalysis& a, const StudyRecord& study)
{
    OST_LOG_INFO(log_of(out), "Generating NOEC/LOEC table for {}...", data_type_text(a.kind));
    const NoecLoecOutcome& n = a.noec;
    tables::noec_loec(out, n.verdicts, n.values, study.table(), n.analysis_type, caption(out, n.title));
    std::vector<std::string> notes = n.notes;
    if (const auto directions = direction_note(a))
        notes.push_back(*directions);
    if (!notes.empty()) {
        out.note(joined(notes, "\n"));
        out.gap(gap(4.0, 8.0));
    }
}

bool write_endpoint_figure(ReportWriter& out, const HypothesisAnalysis& a)
{
    const FigureData& f = a.figure;
    OST_LOG_INFO(log_of(out), "Generating unified endpoint graph for {}...", a.header);
    const auto png = out.stats().endpoint_graph_picture(f.data, f.value_column, f.unit, f.y_label);
    if (!png || png->isEmpty()) {
        OST_LOG_WARNING(log_of(out), "Graph buffer is empty. Skipping graph drawing.");
        return false;
    }
    FigureBlock fig;
    fig.png = *png;
    fig.caption = f.caption;
    // On a page of its own with the analyst line in both forms.
    fig.page = engine::report::PageRule{engine::report::PageRule::Pdf::NewPage, 0, true};
    fig.pdf_width_mm = 125;
    fig.pdf_height_mm = 90;
    fig.pdf_fit_to_mm = 280;
    fig.pdf_fit_room_mm = 15;
    fig.pdf_caption_gap_mm = 3;
    fig.pdf_caption_line_mm = 5;
    fig.word_width_in = 5.0;
    fig.after = gap(8.0, 8.0);
    out.figure(fig);
    return true;
}

}  // namespace ostrivan::comparison::hypothesis_report
