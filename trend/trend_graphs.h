#pragma once
// The figures of the trend and frequency reports, as plain figure
// descriptions (platform/plot) made from the computed records, so that a
// figure shows exactly the numbers of the report's tables.
//
// The trend figure: the bars of the dose-group means with standard-deviation
// error bars at the positions 0 .. k-1 (the positions the tests score, not
// the dose values) and the OLS line of the means on those positions.
// The frequency figure: the bars of the mean row percentages affected per
// dose label with standard-deviation error bars.

#include "platform/plot/figure.h"
#include "trend/analysis_groups.h"
#include "trend/trend_computations.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::trend {

// The dose unit of a graph's x axis: "Dose ({unit})", "Dose" without one.
std::string dose_axis_label(const std::string& unit);

// The trend figure of `line`. `y_label`: the column name, with " (%)" for
// quantal data. The PDF form has the x-axis label and the dashed grid; the
// Word form has neither. In both the legend stands above the bars in the
// upper corner where the trend line is low.
plot::Figure trend_figure(const TrendLine& line, const std::string& y_label, const std::string& unit, ReportForm form);

// The frequency figure: per dose of `groups` (dose order) the mean and the
// sample SD of the row percentages (100 x affected / initial of the rows
// with both counts and organisms exposed).
plot::Figure frequency_figure(const DoseGroups& groups, const std::string& header, const std::string& unit);

// The PNG of a figure; nothing when it cannot be drawn (the report then has
// no figure and no figure number).
std::optional<QByteArray> figure_png(const plot::Figure& figure);
// The same as a picture for the reports (the PDF embeds its pixels).
std::optional<plot::Picture> figure_picture(const plot::Figure& figure);

}  // namespace ostrivan::trend
