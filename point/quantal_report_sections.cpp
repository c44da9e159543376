/*
 * Turns the computed probit and logit results into things a report can place: a plot, table
 * blocks, notes and plain statements. It does no statistics of its own. Figure data is first
 * copied into a plot::Figure, which is then rendered either at once or through a shared future,
 * and both routes give an empty result when there is nothing to draw. The table functions return
 * blocks for the caller to write, while quantal_statement writes straight to the report. No state
 * is kept between calls.
 */
#include "point/quantal_report_sections.h"

#include "point/figure_control.h"
#include "platform/plot/figure.h"
#include "platform/text/number_text.h"

#include <cmath>
#include <stdexcept>

namespace ostrivan::point {

namespace {

std::string unit_line(const std::string& unit) { return "(Unit: " + unit + ")"; }

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// `when` is left unset, so the computation receives no fixed date and time for its printable
// summaries.
QuantalReportSettings quantal_settings(const PointReport& report)
{
    QuantalReportSettings s;
    s.unit = report.unit();
    s.endpoint = report.endpoint_prefix();
    return s;
}

// Expects data for which a model exists; the two render functions check that before calling it.
// The link changes only the opacity of the observed points.
plot::Figure quantal_figure(const QuantalFigure& f, QuantalLink link)
{
    plot::Figure fig;
    fig.width_in = 7.0;
    fig.height_in = 5.0;
    fig.dpi = 300;
    // A log axis cannot show dose 0, which is why the control points arrive placed at half the
    // lowest dose and carry their own tick.
    fig.x.log = true;
    fig.x.label = q(f.x_title);
    fig.x.label_size = 9;
    fig.x.grid = false;
    fig.x.tick_label_rotation = 45;
    for (const QuantalFigureTick& t : f.ticks)
        fig.x.ticks.push_back({t.dose, q(t.label)});
    fig.y.label = q(f.y_title);
    fig.y.label_size = 9;
    // A little room beyond 0 and 1 keeps markers at proportions of exactly 0 or 1 clear of the
    // frame.
    fig.y.lower = -0.05;
    fig.y.upper = 1.05;
    fig.grid_style = plot::LineStyle::Dashed;
    fig.grid_alpha = 0.6;
    fig.legend = plot::LegendPlace::UpperLeft;

    plot::Series band;
    band.kind = plot::Series::Kind::Band;
    // The band and the curve share one grid, so the limits and the curve values must match it
    // index by index.
    band.x = f.grid;
    band.y = f.band_lower;
    band.y_high = f.band_upper;
    band.color = QColor(Qt::blue);
    band.alpha = 0.2;
    band.label = "95% Confidence Interval";
    fig.series.push_back(band);

    plot::Series curve;
    curve.kind = plot::Series::Kind::Line;
    curve.x = f.grid;
    curve.y = f.curve;
    curve.color = QColor(Qt::red);
    curve.label = q(f.curve_legend);
    fig.series.push_back(curve);

    const double point_alpha = link == QuantalLink::Probit ? 0.7 : 1.0;
    plot::Series observed;
    observed.kind = plot::Series::Kind::Scatter;
    observed.marker = plot::Marker::Circle;
    observed.color = QColor(Qt::black);
    observed.alpha = point_alpha;
    observed.label = "Observed Data";
    for (const QuantalFigurePoint& p : f.observed) {
        observed.x.push_back(p.dose);
        observed.y.push_back(p.proportion);
    }
    fig.series.push_back(observed);

    // Without controls no series is added, so the figure gets no empty control entry.
    if (!f.control.empty()) {
        std::vector<double> x, y;
        for (const QuantalFigurePoint& p : f.control) {
            x.push_back(p.dose);
            y.push_back(p.proportion);
        }
        fig.series.push_back(control_points(std::move(x), std::move(y)));
    }
    return fig;
}

std::optional<plot::Picture> render_quantal_figure(const QuantalFigure& f, QuantalLink link)
{
    if (!f.available || f.grid.empty())
        return std::nullopt;
    return plot::render_picture(quantal_figure(f, link));
}

std::shared_future<std::optional<plot::Picture>> render_quantal_figure_later(const QuantalFigure& f, QuantalLink link)
{
    if (!f.available || f.grid.empty()) {
        // Hands back a future that is already filled, so callers can use valid() and get() in the
        // same way with or without a figure. The value outlives the local promise because the
        // future shares its state.
        std::promise<std::optional<plot::Picture>> none;
        none.set_value(std::nullopt);
        return none.get_future().share();
    }
    // The plot::Figure is built here, before the call returns, so the drawing does not depend on
    // `f` staying alive.
    return plot::render_picture_later(quantal_figure(f, link));
}

// ---- blocks ----------------------------------------------------------------------------

engine::report::TableBlock quantal_summary_block(const std::string& title, const std::string& unit,
                                                 const SummaryTableText& summary, bool pdf_legend)
{
    engine::report::TableBlock t;
    t.cells = summary.cells;
    t.title = title;
    t.unit_line = unit_line(unit);
    t.aligns = std::vector<std::string>(summary.cells.column_count(), "C");
    t.pdf_keep_title = false;
    t.pdf_unit_line_mm = 6;
    t.word_after_caption_pt = 1;
    if (!summary.note.empty()) {
        engine::report::Note n;
        n.text = summary.note;
        n.align = "R";
        n.pdf_raise_mm = 1;  // closes up on the table
        t.notes.push_back(n);
    }
    // Independent of summary.note: the legend is added even when the table holds no nan or inf.
    // Its Word text is empty.
    if (pdf_legend) {
        engine::report::Note n;
        n.text = engine::report::PerFormat<std::string>(kNanInfLegend, "");
        n.align = "R";
        t.notes.push_back(n);
    }
    t.after = engine::report::gap(engine::report::last_line, 12.0);
    return t;
}

engine::report::TableBlock quantal_result_block(const std::string& title, const table::Table& cells,
                                                const std::string& note)
{
    engine::report::TableBlock t;
    t.cells = cells;
    t.title = title;
    t.aligns = std::vector<std::string>(cells.column_count(), "C");
    if (!note.empty()) {
        engine::report::Note n;
        n.text = note;
        n.pdf_after = engine::report::last_line;
        t.notes.push_back(n);
    }
    // A note brings its own space through pdf_after, so the first gap falls from 8 to 0 when there
    // is one; the second stays at 12.
    t.after = engine::report::gap(note.empty() ? 8.0 : 0.0, 12.0);
    return t;
}

// `predictor` must come from the same fit as the endpoints, or the printed division would not give
// the printed h.
std::string estimates_note(const std::string& method_note, const QuantalEndpoints& endpoints,
                           const LinearPredictor& predictor)
{
    const HeterogeneityCorrection& h = endpoints.correction;
    if (!endpoints.available || !h.applied)
        return method_note;
    // Whole degrees of freedom print without decimals, 3.0 as "3"; std::to_string on the double
    // would give "3.000000".
    const std::string df = h.df == std::floor(h.df) ? std::to_string(static_cast<long long>(h.df)) : text::shortest_real(h.df);
    // With a chi-square of 7.5 on 3 degrees of freedom this reads "7.5000 / 3 = 2.5000", and t is
    // 3.1824 at the 95% level instead of 1.9600.
    return method_note + "\nHeterogeneity factor applied: h = Pearson chi-square / df = " + text::format_fixed(predictor.pearson_chi2, 4) +
           " / " + df + " = " + text::format_fixed(h.factor, 4) +
           " (> 1). The variances of the coefficients were multiplied by h, and the fiducial limits use Student's t = " +
           text::format_fixed(h.critical, 4) + " on " + df + " degrees of freedom (dose groups less 2) in place of the normal deviate.";
}

void quantal_statement(ReportWriter& out, const std::string& text)
{
    engine::report::TextBlock t;
    t.text = text;
    out.text(t);
}

}  // namespace ostrivan::point
