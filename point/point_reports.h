#pragma once
// The report class of every point-estimate method.

#include "point/point_report.h"

namespace ostrivan::point {

// The factory of `method`'s report; empty for a method without one.
PointReportFactory find_point_report_factory(const std::string& method);

// Makes the method reports still on registered bodies known (the sheet's
// launcher calls it); calling it again is harmless.
void register_point_reports();

}  // namespace ostrivan::point
