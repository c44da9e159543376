// The Word report of the Logit method, registered with the point report
// frame. Its sections and their order are those of quantal_report_sections.
#include "point/quantal_report_sections.h"

namespace ostrivan::point {

void register_logit_word_report()
{
    register_point_report_body("Logit", WordBody([](PointWordReport& report) {
        WordQuantalWriter writer(report, true);
        write_logit_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
