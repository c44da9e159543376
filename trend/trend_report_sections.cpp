#include "trend/trend_report_sections.h"

#include "engine/report/shared_tables.h"
#include "platform/text/number_text.h"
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
namespace tables = engine::report::tables;

std::string fixed5(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? text::format_fixed(*v, 5) : std::string("NaN");
}

// A statement in the report body.
void statement(ReportWriter& out, const PerFormat<std::string>& text, TextStyle style, engine::report::Gap after,
               bool wrap = true, double line_mm = 5)
{
    TextBlock t;
    t.text = text;
    t.style = style;
    t.pdf_wrap = wrap;
    t.pdf_line_mm = line_mm;
    t.after = after;
    out.text(t);
}

// A step heading, on a new PDF page when what follows it (a titled table:
// 50 mm and its title; the figure with its caption) would not fit below
// it, so that a heading never stands alone at the foot of a page.
void step_heading(ReportWriter& out, const std::string& text, engine::report::Gap after, double new_page_below_mm)
{
    out.page_break(engine::report::new_page_below(new_page_below_mm));
    out.heading(text);
    out.gap(after);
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
    step_heading(out, "Step 3. Statistical Assumptions & Trend Analysis Method Selection", gap(2.0, 5.0), 205);
    const MethodChoice& c = a.choice;
    if (c.normality || c.homogeneity) {
        if (c.normality)
            tables::normality(out, normality_table(*c.normality), decision_text(*c.normality, a.header),
                              "Table " + std::to_string(out.next_table_number()) +
                                  ". Shapiro-Wilk's test for normality on the " + a.header + ".");
        if (c.homogeneity)
            tables::homogeneity(out, homogeneity_table(*c.homogeneity), decision_text(*c.homogeneity, a.header),
                                "Table " + std::to_string(out.next_table_number()) +
                                    ". Levene's test for homogeneity on the " + a.header + ".");
        out.gap(gap(3.0, 3.0));
    }
    statement(out, std::string("Selected Method: ") + method_name(c.method), TextStyle{true, false, 9}, gap(2.0, 0.0));
    statement(out, "Rationale: " + rationale(c), TextStyle{false, true, 8}, gap(8.0, 12.0));
}

void write_trend_results(ReportWriter& out, const TrendAnalysis& a)
{
    step_heading(out, "Step 4. Trend Test Statistics & Final Conclusion", gap(2.0, 2.0), 205);
    // The Word form of the linear contrast has no standard-error row.
    std::vector<std::vector<Cell>> rows;
    for (const ParameterRow& r : statistics_rows(a.test, out.is_pdf() ? ReportForm::Pdf : ReportForm::Word))
        rows.push_back({Cell(r.parameter), Cell(r.value)});
    TableBlock t;
    t.cells = Table::from_rows({Label("Parameter"), Label("Value")}, rows);
    t.title = std::string("Detailed Statistics for ") + method_name(a.test.method);
    t.after = gap(0.0, 5.0);
    out.table(t);

    const std::vector<std::string> guide = interpretation_guide(a.test.method);
    if (out.is_pdf()) {
        statement(out, joined_lines(guide), TextStyle{false, true, 8}, gap(8.0, 0.0));
    } else {
        for (const std::string& line : guide) statement(out, line, TextStyle{false, true, 8}, gap(0.0, 0.0));
        out.gap(gap(0.0, 8.0));
    }

    const TrendConclusion c = conclusion(a.test);
    statement(out, c.sentence, TextStyle{true, false, 10}, gap(2.0, 0.0), true, 6);
    statement(out, c.paragraph, TextStyle{false, true, 8}, gap(10.0, 12.0));
}

TrendGraphs draw_trend_graphs(const TrendAnalysis& a, const std::string& unit)
{
    const std::string y_label = a.kind == DataKind::Quantal ? a.header + " (%)" : a.header;
    return {figure_png(trend_figure(a.line, y_label, unit, ReportForm::Pdf)),
            figure_png(trend_figure(a.line, y_label, unit, ReportForm::Word))};
}

void write_trend_graph(ReportWriter& out, const TrendAnalysis& a, const TrendGraphs& graphs)
{
    step_heading(out, "Step 5. Dose-Response Trend Graph (Bar with OLS Regression Line)", gap(8.0, 10.0), 150);
    const std::optional<QByteArray>& png = out.is_pdf() ? graphs.pdf : graphs.word;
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
