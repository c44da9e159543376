// The PDF report of the No-Effect method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_no_effect_pdf_report()
{
    register_point_report_body("No-Effect", PdfBody([](PointPdfReport& report) {
        PdfSkWriter writer(report);
        write_no_effect_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
