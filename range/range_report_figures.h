#pragma once
// The two images of the range-finding report's figure, as plot
// descriptions made from the typed result (range_computations.h): the
// dose-response curves of every observation with their LC50 or EC50, and
// the proposed concentrations on the curve of the observation the proposal
// rests on. Curves, estimates and concentrations are the result's own; the
// description only places them. render_png (platform/plot) draws them.
//
// Both images have a logarithmic dose axis running from high doses on the
// left to low doses on the right, with plain numbers as tick labels.
// Doses of 0 cannot lie on such an axis and are not drawn (the report's
// figure notes say so).

#include "platform/plot/figure.h"
#include "range/range_computations.h"

#include <string>

namespace ostrivan::range {

// The size every image is drawn at: 85 x 62 mm on the page.
inline constexpr double kFigureWidthIn = 4.4;
inline constexpr double kFigureHeightIn = 4.4 * 62.0 / 85.0;
inline constexpr int kFigureDpi = 220;

// "Dose ({unit})", "Dose" without a unit.
std::string dose_axis_label(const std::string& unit);

// Every observation that is drawn: its pairs as circles in the column's
// colour, labelled "{response_col} Data"; a fitted curve (solid) or, for a
// failed acute fit, the assumed curve (dashed, "{display} Assumed Curve"),
// each with a red circle at its estimate ("{display} {EP}50 = {value}").
// Without any drawn observation, "No significant response (>50%) observed."
// in the middle of the plot.
plot::Figure dose_response_figure(const RangeFindingResult& r, const std::string& unit);

// Acute: the observed points of the proposal's observation, its curve, the
// LC50 on it and each proposed concentration as a green square with its
// value, and the factor in the legend. Chronic: the same for the last
// observation, with the factor and the number of concentrations.
plot::Figure prediction_figure(const RangeFindingResult& r, const std::string& unit);

// The colour of the k-th response column: black, blue, green, purple,
// orange, cyan, magenta, yellow, then again from black.
QColor column_colour(int k);

}  // namespace ostrivan::range
