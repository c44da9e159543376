#include "point/point_reports.h"

#include "point/icp_report.h"
#include "point/quantal_report_sections.h"
#include "point/sk_report_sections.h"

#include <map>
#include <stdexcept>

namespace ostrivan::point {

PointReportFactory find_point_report_factory(const std::string& method)
{
    static const std::map<std::string, PointReportFactory> factories = {
        {"Probit", make_probit_report},
        {"Logit", make_logit_report},
        {"Spearman-Karber", make_sk_report},
        {"Trimmed Spearman-Karber", make_tsk_report},
        {"Moving-Average Angle", make_moving_report},
        {"Graphical Method", make_graphical_report},
        {"ICp", make_icp_report},
        {"No-Effect", make_no_effect_report},
    };
    const auto it = factories.find(method);
    return it == factories.end() ? PointReportFactory() : it->second;
}

PointReportFactory point_report_factory(const std::string& method)
{
    PointReportFactory f = find_point_report_factory(method);
    if (!f)
        throw std::invalid_argument("No report for the point method '" + method + "'.");
    return f;
}

}  // namespace ostrivan::point
