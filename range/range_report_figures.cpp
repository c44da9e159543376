#include "range/range_report_figures.h"

#include "range/range_report_sections.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::range {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const QColor kRed(220, 30, 30);
const QColor kGreen(40, 170, 60);
const QColor kDarkGreen(0, 100, 0);

plot::Figure base_figure(const std::string& title, const std::string& unit, const std::string& y_label)
{
    plot::Figure f;
    f.width_in = kFigureWidthIn;
    f.height_in = kFigureHeightIn;
    f.dpi = kFigureDpi;
    f.title = q(title);
    f.title_size = 10;
    f.x.label = q(dose_axis_label(unit));
    f.x.label_size = 9;
    f.x.log = true;
    f.x.reversed = true;
    f.x.plain_log_labels = true;
    f.x.minor_grid = true;
    f.y.label = q(y_label);
    f.y.label_size = 9;
    f.y.minor_grid = true;
    f.grid_style = plot::LineStyle::Dashed;
    f.tick_label_size = 8;
    f.legend_size = 7;
    f.legend = plot::LegendPlace::Best;
    return f;
}

plot::Series points(const std::vector<DosePoint>& pts, QColor colour, const std::string& label, plot::Marker marker)
{
    plot::Series s;
    s.kind = plot::Series::Kind::Scatter;
    for (const auto& p : pts) {
        s.x.push_back(p.dose);
        s.y.push_back(p.response);
    }
    s.color = colour;
    s.marker = marker;
    s.marker_size = 7;
    s.label = q(label);
    return s;
}

plot::Series curve(const LogisticParams& params, double from, double to, int count, plot::LineStyle style,
                   const std::string& label)
{
    plot::Series s;
    s.kind = plot::Series::Kind::Line;
    s.x = log_spaced(from, to, count);
    s.y = logistic_model(s.x, params);
    s.color = Qt::black;
    s.line_width = 2;
    s.line_style = style;
    s.label = q(label);
    return s;
}

// The y range: 0 to 1 with a margin, further up when a response lies above 1.
void response_range(plot::Figure& f)
{
    double hi = 1.0;
    for (const auto& s : f.series)
        for (double y : s.y)
            if (std::isfinite(y))
                hi = std::max(hi, y);
    f.y.lower = -0.05;
    f.y.upper = hi + 0.05;
}

}  // namespace

std::string dose_axis_label(const std::string& unit) { return unit.empty() ? "Dose" : "Dose (" + unit + ")"; }

QColor column_colour(int k)
{
    static const QColor colours[] = {Qt::black, QColor(0, 0, 255), QColor(0, 128, 0), QColor(128, 0, 128),
                                     QColor(255, 165, 0), QColor(0, 190, 190), QColor(255, 0, 255),
                                     QColor(210, 190, 0)};
    return colours[((k % 8) + 8) % 8];
}

plot::Figure dose_response_figure(const RangeFindingResult& r, const std::string& unit)
{
    plot::Figure f = base_figure("Dose-Response Curves of the Range Finding Test", unit, "Response (Proportion)");
    const std::string ep = endpoint_name(r.settings);
    std::vector<plot::Series> curves, marks, data;
    for (const ColumnFit& fit : r.fits) {
        // A chronic fit that failed keeps its points; other skipped columns show nothing.
        const bool drawn = fit.skipped == SkipReason::None || fit.skipped == SkipReason::FitFailed;
        if (!drawn)
            continue;
        data.push_back(points(fit.pairs, column_colour(fit.colour_index), fit.response_col + " Data",
                              plot::Marker::Circle));
        if (fit.curve == CurveKind::None || !fit.estimate)
            continue;
        const bool assumed = fit.curve == CurveKind::Assumed;
        curves.push_back(curve(fit.curve_params, fit.curve_from, fit.curve_to, 100,
                               assumed ? plot::LineStyle::Dashed : plot::LineStyle::Solid,
                               assumed ? fit.display_col + " Assumed Curve" : std::string()));
        plot::Series mark = points({{*fit.estimate, logistic_model(*fit.estimate, fit.curve_params)}}, kRed,
                                   fit.display_col + " " + ep + " = " + estimate_text(fit).value_or(""),
                                   plot::Marker::Circle);
        marks.push_back(mark);
    }
    // Curves under the points, the estimates on top.
    f.series = curves;
    f.series.insert(f.series.end(), data.begin(), data.end());
    f.series.insert(f.series.end(), marks.begin(), marks.end());
    if (data.empty()) {
        plot::TextItem t;
        t.x = 0.5;
        t.y = 0.5;
        t.in_plot_area = true;
        t.text = "No significant response (>50%) observed.";
        t.size = 10;
        f.texts.push_back(t);
        f.x.lower = 1;
        f.x.upper = 1000;
        f.legend = plot::LegendPlace::None;
    }
    // The curves of several observations leave no corner free: the legend
    // goes under the plot.
    if (f.legend != plot::LegendPlace::None)
        f.legend = plot::LegendPlace::Below;
    response_range(f);
    return f;
}

plot::Figure prediction_figure(const RangeFindingResult& r, const std::string& unit)
{
    const bool acute = r.settings.test_type == TestType::Acute;
    const PredictionCurve& c = r.prediction;
    const Proposal& p = r.proposal;
    const bool fitted = c.fit.converged;
    const std::string ep = endpoint_name(r.settings);
    plot::Figure f = acute ? base_figure("Predicted Definitive Test Concentrations", unit, "Response (Proportion)")
                           : base_figure("Predicted Chronic Definitive Test Concentrations", unit,
                                         "Normalized Response");

    // Without a fitted curve there is no response to predict: the proposed
    // concentrations are marked on the dose axis, with no invented curve.
    if (fitted)
        f.series.push_back(curve(c.params, c.curve_from, c.curve_to, c.curve_points, plot::LineStyle::Solid, {}));
    f.series.push_back(points(c.points, acute ? QColor(0, 0, 255) : kRed, "Observed Data", plot::Marker::Circle));
    if (acute && fitted) {
        // The LC50 on the curve, when it lies within the tested doses; a fit
        // that puts it beyond them shows no LC50 it could not see.
        const double lc50 = c.params.lc50;
        double lo = 0, hi = 0;
        for (const auto& pt : c.points)
            if (pt.dose > 0) {
                lo = lo > 0 ? std::min(lo, pt.dose) : pt.dose;
                hi = std::max(hi, pt.dose);
            }
        if (hi > 0 && lc50 > hi) {
            plot::Series beyond;
            beyond.kind = plot::Series::Kind::Scatter;
            beyond.label = q(ep + " > " + dose_text(hi) + " (beyond the tested doses)");
            f.series.push_back(beyond);
        } else if (lo > 0 && lc50 < lo) {
            plot::Series beyond;
            beyond.kind = plot::Series::Kind::Scatter;
            beyond.label = q(ep + " < " + dose_text(lo) + " (below the tested doses)");
            f.series.push_back(beyond);
        } else {
            f.series.push_back(points({{lc50, logistic_model(lc50, c.params)}}, kRed, ep + " = " + fixed(lc50, 3),
                                      plot::Marker::Circle));
        }
    }
    std::vector<DosePoint> marks = c.predicted;
    if (!fitted)
        for (auto& m : marks)
            m.response = 0.0;
    plot::Series doses = points(marks, kGreen, acute ? "Predicted Test Dose" : std::string(), plot::Marker::Square);
    doses.marker_edge = kDarkGreen;
    doses.marker_edge_width = 0.8;
    f.series.push_back(doses);
    // The factor in the legend: an entry of its own (acute: without a mark).
    plot::Series factor;
    factor.kind = plot::Series::Kind::Scatter;
    if (acute) {
        factor.marker = plot::Marker::None;
        factor.label = q("Factor=" + fixed(p.factor, 2));
    } else {
        factor.marker = plot::Marker::Square;
        factor.color = kGreen;
        factor.marker_edge = kDarkGreen;
        factor.marker_size = 7;
        factor.label = q("Predicted Dose Factor = " + fixed(p.factor, 2) + ", n = " +
                         std::to_string(p.concentrations.size()) + ")");
    }
    f.series.push_back(factor);

    // Room on the low-dose side (the right) for the label of the lowest
    // concentration.
    double lo = 0, hi = 0;
    for (const auto& s : f.series)
        for (double x : s.x)
            if (x > 0) {
                lo = lo > 0 ? std::min(lo, x) : x;
                hi = std::max(hi, x);
            }
    if (lo > 0 && hi > 0) {
        f.x.lower = lo / 2.5;
        f.x.upper = hi * 1.3;
    }
    // Each proposed concentration beside its square, in the proposal's
    // decimals. The dose axis runs from high to low: right of its square a
    // label lies towards the lower doses, where the curve is lower. Where the
    // next square or an observed point stands too close on the right (a flat
    // stretch of the curve), the label goes above its square (below it near
    // the top).
    const double plot_width_pt = 0.78 * f.width_in * 72.0;
    const auto x_pt = [&](double dose) {
        if (!(lo > 0) || !f.x.lower || !f.x.upper)
            return 0.0;
        return (std::log10(*f.x.upper) - std::log10(dose)) / (std::log10(*f.x.upper) - std::log10(*f.x.lower)) *
               plot_width_pt;
    };
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const DosePoint& d = marks[i];
        plot::TextItem t;
        t.x = d.dose;
        t.y = d.response;
        t.text = q(concentration_text(d.dose, std::max(p.decimals, 3)));
        t.size = 7;
        t.bold = !acute;
        const double label_pt = 5 + 5.2 * static_cast<double>(t.text.size()) + 5;
        // The next squares and the observed points on the right are in the way.
        bool crowded = false;
        const auto in_the_way = [&](const DosePoint& other) {
            return other.dose > 0 && other.dose < d.dose && x_pt(other.dose) - x_pt(d.dose) < label_pt &&
                   std::abs(other.response - d.response) < 0.12;
        };
        for (const DosePoint& other : marks)
            crowded = crowded || in_the_way(other);
        for (const DosePoint& other : c.points)
            crowded = crowded || in_the_way(other);
        if (!crowded) {
            t.align = plot::TextAlign::Left;
            t.anchor = plot::TextAnchor::Center;
            t.offset_x_pt = 5;
        } else {
            t.align = plot::TextAlign::Center;
            const bool near_top = d.response > 0.85;
            t.anchor = near_top ? plot::TextAnchor::Top : plot::TextAnchor::Bottom;
            t.offset_y_pt = near_top ? -5 : 5;
        }
        f.texts.push_back(t);
    }
    // Labels stand beside the squares wherever the curve runs: the legend
    // goes under the plot.
    f.legend = plot::LegendPlace::Below;
    response_range(f);
    return f;
}

}  // namespace ostrivan::range
