// The Word report of the Moving-Average Angle method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_moving_word_report()
{
    register_point_report_body("Moving-Average Angle", WordBody([](PointWordReport& report) {
        WordSkWriter writer(report);
        write_moving_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
