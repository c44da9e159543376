// The PDF report of the Graphical Method method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_graphical_pdf_report()
{
    register_point_report_body("Graphical Method", PdfBody([](PointPdfReport& report) {
        PdfSkWriter writer(report);
        write_graphical_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
