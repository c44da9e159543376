/*
 * Builds the plot series of the control points and the caption of a dose-response figure, which
 * mentions the control only on request.
 */
#include "point/figure_control.h"

namespace ostrivan::point {

plot::Series control_points(std::vector<double> x, std::vector<double> y)
{
    plot::Series s;
    s.kind = plot::Series::Kind::Scatter;
    s.x = std::move(x);
    s.y = std::move(y);
    s.marker = plot::Marker::Square;
    s.marker_size = 7;
    s.color = QColor(Qt::white);
    s.marker_edge = QColor(Qt::black);
    s.marker_edge_width = 1.2;
    s.label = kControlLegend;
    return s;
}

std::string dose_response_caption(const std::string& what, bool with_control, const std::string& extra)
{
    // `extra` joins on without a space, so it must bring its own, and the full stop is added at
    // the end.
    std::string s = "Dose-response curve: " + what + " against the dose on a log scale" + extra;
    if (with_control)
        s += "; the control, which has no dose, is shown apart left of the lowest dose";
    return s + ".";
}

}  // namespace ostrivan::point
