#include "trend/trend_report_sections.h"

#include "platform/text/number_text.h"
#include "trend/report_blocks.h"
#include "trend/trend_graphs.h"

#include <cmath>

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

std::string fixed5(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? text::format_fixed(*v, 5) : std::string("NaN");
}

// An assumption table with its decision text under it, kept together.
void assumption_table(ReportWriter& out, Table cells, const std::string& title, std::vector<double> widths,
                      const std::string& decision)
{
    TableBlock t;
    t.cells = std::move(cells);
    t.title = title;
    t.widths = std::move(widths);
    t.after_table = gap(0.0, 5.0);
    engine::report::Note note;
    note.text = decision;
    note.pdf_wrap = true;
    note.pdf_line_mm = 5;
    t.notes.push_back(note);
    t.word_keep_notes_with_table = true;
    t.after = gap(8.0, 8.0);
    out.table(t);
}

std::string joined_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : "\n") + l;
    return s;
}

}  // namespace

Table normality_table(const NormalityCheck& check)
{
    std::vector<std::vector<Cell>> rows;
    for (const GroupNormality& g : check.groups)
        rows.push_back({Cell(g.dose), Cell(fixed5(g.statistic)), Cell(fixed5(g.p_value)), Cell(result_text(g.outcome))});
    return Table::from_rows({Label("Dose"), Label("Statistic"), Label("P-value"), Label("Result")}, rows);
}

Table homogeneity_table(const HomogeneityCheck& check)
{
    return Table::from_rows({Label("Statistic"), Label("P-value"), Label("Result")},
                            {{Cell(fixed5(check.statistic)), Cell(fixed5(check.p_value)),
                              Cell(result_text(check.outcome))}});
}

void write_trend_assumptions(ReportWriter& out, const TrendAnalysis& a)
{
    step_heading(out, "Step 3. Statistical Assumptions & Trend Analysis Method Selection", 205, 2.0, 0.0);
    const MethodChoice& c = a.choice;
    if (const std::string pooled = pooled_controls_text(a); !pooled.empty())
        statement(out, "Note: " + pooled, TextStyle{false, true, 8}, gap(3.0, 6.0));
    // Widths: 15, 20, 20, 45 % and 25, 25, 50 % of the usable width.
    if (c.normality)
        assumption_table(out, normality_table(*c.normality),
                         "Shapiro-Wilk's test for normality on the " + a.header + ".", {25.5, 34, 34, 76.5},
                         decision_text(*c.normality, a.header));
    if (c.homogeneity)
        assumption_table(out, homogeneity_table(*c.homogeneity),
                         "Levene's test for homogeneity on the " + a.header + ".", {42.5, 42.5, 85},
                         decision_text(*c.homogeneity, a.header));
    if (c.normality || c.homogeneity) out.gap(gap(3.0, 3.0));
    statement(out, std::string("Selected Method: ") + method_name(c.method), TextStyle{true, false, 9}, gap(2.0, 0.0),
              5, true);
    statement(out, "Rationale: " + rationale(c), TextStyle{false, true, 8}, gap(8.0, 12.0));
}

void write_trend_results(ReportWriter& out, const TrendAnalysis& a)
{
    step_heading(out, "Step 4. Trend Test Statistics & Final Conclusion", 205, 2.0, 2.0);
    // The Word form of the linear contrast has no standard-error row.
    std::vector<std::vector<Cell>> rows;
    for (const ParameterRow& r : statistics_rows(a.test, out.is_pdf() ? ReportForm::Pdf : ReportForm::Word))
        rows.push_back({Cell(r.parameter), Cell(r.value)});
    TableBlock t;
    t.cells = Table::from_rows({Label("Parameter"), Label("Value")}, rows);
    t.title = std::string("Detailed Statistics for ") + method_name(a.test.method);
    t.after = gap(0.0, 5.0);
    out.table(t);

    // The guide is never split over two pages: its lines as they wrap (the
    // conclusion has its own rule below).
    const std::vector<std::string> guide = interpretation_guide(a.test.method);
    out.page_break(engine::report::new_page_below(277.0 - pdf_text_height(out, joined_lines(guide), {false, true, 8})));
    if (out.is_pdf()) {
        statement(out, joined_lines(guide), TextStyle{false, true, 8}, gap(8.0, 0.0));
    } else {
        for (const std::string& line : guide) statement(out, line, TextStyle{false, true, 8}, gap(0.0, 0.0), 5, true);
        out.gap(gap(0.0, 8.0));
    }

    const TrendConclusion c = conclusion(a.test);
    out.page_break(engine::report::new_page_below(250));
    statement(out, c.sentence, TextStyle{true, false, 10}, gap(2.0, 0.0), 6, true);
    statement(out, c.paragraph, TextStyle{false, true, 8}, gap(10.0, 12.0));
}

TrendGraphs draw_trend_graphs(const TrendAnalysis& a, const std::string& unit)
{
    const std::string y_label = a.kind == DataKind::Quantal ? a.header + " (%)" : a.header;
    return {figure_picture(trend_figure(a.line, y_label, unit, ReportForm::Pdf)),
            figure_picture(trend_figure(a.line, y_label, unit, ReportForm::Word))};
}

void write_trend_graph(ReportWriter& out, const TrendAnalysis& a, const TrendGraphs& graphs)
{
    step_heading(out, "Step 5. Dose-Response Trend Graph (Bar with OLS Regression Line)", 150, 8.0, 10.0);
    const std::optional<plot::Picture>& png = out.is_pdf() ? graphs.pdf : graphs.word;
    if (!png || png->isEmpty()) {
        statement(out, std::string("The trend graph could not be drawn."), TextStyle{false, true, 9}, gap(8.0, 12.0));
        return;
    }
    FigureBlock f;
    f.png = *png;
    f.caption = "Dose-response trend for " + a.header;
    f.caption_tail = PerFormat<std::string>(
        ". Bars represent the mean and Standard Deviation (SD). The red dashed line indicates the OLS (Ordinary Least "
        "Squares) regression trend, visualizing the systematic relationship used in trend analysis.",
        " with OLS regression line.");
    f.pdf_width_mm = 125;
    f.pdf_height_mm = 90;
    f.pdf_fit_to_mm = 275;
    f.pdf_fit_room_mm = 20;  // the caption stays above the footer
    f.pdf_caption_gap_mm = 5;
    f.pdf_caption_line_mm = 5;
    f.word_width_in = 5.0;
    f.after = gap(8.0, 12.0);
    out.figure(f);
}

}  // namespace ostrivan::trend
