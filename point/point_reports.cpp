#include "point/point_reports.h"

#include "point/icp_report.h"
#include "point/quantal_report_sections.h"
#include "point/sk_report_sections.h"

namespace ostrivan::point {

PointReportFactory find_point_report_factory(const std::string& method)
{
    if (method == "ICp")
        return make_icp_report;
    if (method == "Probit")
        return make_probit_report;
    if (method == "Logit")
        return make_logit_report;
    return {};
}

void register_point_reports()
{
    register_sk_point_reports();       // no-effect, Spearman-Karber, trimmed, moving-average angle, graphical
}

PointReportFactory point_report_factory(const std::string& method)
{
    PointReportFactory f = find_point_report_factory(method);
    if (!f)
        throw std::invalid_argument("No report for the point method '" + method + "'.");
    return f;
}

}  // namespace ostrivan::point
