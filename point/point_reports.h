#pragma once
// The report class of every point-estimate method, by the method's name.

#include "point/point_report.h"

namespace ostrivan::point {

// The factory of `method`'s report; empty for a method without one.
PointReportFactory find_point_report_factory(const std::string& method);

}  // namespace ostrivan::point
