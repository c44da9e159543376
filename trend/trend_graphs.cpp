/*
 * Turns computed trend results into figure descriptions and renders figures to a picture or PNG.
 * The trend figure draws means with SD error bars and then the fitted line, while one running
 * range over both sets the vertical axis. The frequency figure converts the prepared proportions
 * to percent and leaves the drawing to the engine's bar chart. Nothing is refitted here.
 */
#include "trend/trend_graphs.h"

#include "engine/app_graph_v1.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::trend {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string dose_axis_label(const std::string& unit) { return unit.empty() ? "Dose" : "Dose (" + unit + ")"; }

plot::Figure trend_figure(const TrendLine& line, const std::string& y_label, const std::string& unit, ReportForm form)
{
    const bool pdf = form == ReportForm::Pdf;
    plot::Figure f;
    f.width_in = 7.0;
    f.height_in = 5.0;
    f.dpi = 300;
    f.title = "Mean Response and Standard Deviation";
    f.title_size = 12;
    f.y.label = qs(y_label);
    if (pdf) f.x.label = qs(dose_axis_label(unit));
    f.x.label_size = f.y.label_size = 10;
    f.x.tick_label_rotation = 45;
    f.x.grid = false;
    f.y.grid = pdf;
    f.grid_style = plot::LineStyle::Dashed;
    f.grid_alpha = 0.6;
    // The legend stands in the headroom above the bars, in the upper corner
    // where the trend line is low (upper left for a rising line), so that it
    // covers neither a bar nor the line.
    f.legend = line.slope >= 0.0 ? plot::LegendPlace::UpperLeft : plot::LegendPlace::UpperRight;

    const std::size_t k = line.means.size();
    plot::Series bars;
    bars.kind = plot::Series::Kind::Bars;
    bars.color = QColor(0x80, 0x80, 0x80);
    bars.edge_color = Qt::black;
    bars.line_width = 1.2;
    bars.alpha = 0.9;
    bars.cap_size = 5.0;
    bars.label = "Mean";
    // Starting both at zero keeps the bars' baseline inside the axis even when the means all lie
    // on one side of it.
    double lo = 0.0, hi = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        const double m = line.means[i], s = i < line.sds.size() ? line.sds[i] : 0.0;
        // Bars stand at the index, not at the dose value, because intercept and slope were fitted
        // on positions 0 .. k-1; other positions would detach the line from the bars.
        bars.x.push_back(static_cast<double>(i));
        bars.y.push_back(m);
        bars.error.push_back(s);
        f.x.ticks.push_back({static_cast<double>(i), qs(i < line.doses.size() ? line.doses[i] : std::string())});
        lo = std::min({lo, m, m - s});
        hi = std::max({hi, m, m + s});
    }
    f.series.push_back(std::move(bars));

    plot::Series trend;
    trend.kind = plot::Series::Kind::Line;
    trend.color = QColor(255, 0, 0);
    trend.line_style = plot::LineStyle::Dashed;
    trend.line_width = 2.0;
    trend.label = qs(legend_text(line));
    // The guard keeps the unsigned k - 1 from wrapping when there are no groups. With k = 4 the
    // 100 points run from 0 to exactly 3, since i = 99 divides out.
    const double last = k > 1 ? static_cast<double>(k - 1) : 0.0;
    for (int i = 0; i < 100; ++i) {
        const double x = last * i / 99.0;
        const double y = line.intercept + line.slope * x;
        trend.x.push_back(x);
        trend.y.push_back(y);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    f.series.push_back(std::move(trend));

    // Zero is the bars' end of the axis; the data side gets a margin, and the
    // top a quarter more for the legend.
    const double span = hi - lo > 0.0 ? hi - lo : 1.0;
    // A highest bar of 10 with SD 2 and nothing below zero gives a span of 12 and an axis from 0
    // to 15. Data from -4 to 0 gives -4.2 to 0.8, and all zeros give 0 to 1.
    f.y.lower = lo < 0.0 ? lo - 0.05 * span : 0.0;
    f.y.upper = hi > 0.0 ? hi + 0.25 * span : (lo < 0.0 ? 0.2 * span : 1.0);
    f.x.lower = -0.6;
    // Leaves 0.6 beyond the last bar, as on the left: three bars give -0.6 to 2.6. No bars count
    // as one, so the axis keeps a width.
    f.x.upper = static_cast<double>(std::max<std::size_t>(k, 1)) - 0.4;
    return f;
}

plot::Figure frequency_figure(const DoseGroups& groups, const std::string& header, const std::string& unit)
{
    const table::Table& p = groups.prepared;
    const auto dose = p.find_column(table::Label("Dose"));
    const auto proportion = p.find_column(table::Label("Proportion"));
    std::vector<std::vector<table::Cell>> rows;
    if (dose && proportion)
        for (std::size_t r = 0; r < p.row_count(); ++r) {
            // A proportion of 0.25 becomes 25; one that is not a number becomes an empty cell, so
            // its dose keeps its row.
            const auto v = p.at(r, *proportion).to_number();
            rows.push_back({p.at(r, *dose), v ? table::Cell(*v * 100.0) : table::Cell()});
        }
    const table::Table percent =
        table::Table::from_rows({table::Label("Dose"), table::Label("Percent affected")}, rows);
    return engine::Draw_Graph::bar_chart_figure(percent, "Percent affected", unit, header + " (%)");
}

std::optional<plot::Picture> figure_picture(const plot::Figure& figure)
{
    // A rendering failure that throws a standard exception reaches the caller as an empty
    // optional, which must be checked before use.
    try {
        return plot::render_picture(figure);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> figure_png(const plot::Figure& figure)
{
    try {
        return plot::render_png(figure);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ostrivan::trend
