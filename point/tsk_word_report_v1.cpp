// The Word report of the Trimmed Spearman-Karber method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_tsk_word_report()
{
    register_point_report_body("Trimmed Spearman-Karber", WordBody([](PointWordReport& report) {
        WordSkWriter writer(report);
        write_tsk_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
