#include "point/point_reports.h"

#include "point/icp_report_sections.h"
#include "point/quantal_report_sections.h"
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_point_reports()
{
    register_quantal_point_reports();  // probit and logit, PDF and Word
    register_sk_point_reports();       // no-effect, Spearman-Karber, trimmed, moving-average angle, graphical
    register_icp_point_reports();      // ICp for count and continuous data
}

}  // namespace ostrivan::point
