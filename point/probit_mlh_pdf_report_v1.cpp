// The PDF report of the Probit method, registered with the point report
// frame. Its sections and their order are those of quantal_report_sections.
#include "point/quantal_report_sections.h"

namespace ostrivan::point {

void register_probit_pdf_report()
{
    register_point_report_body("Probit", PdfBody([](PointPdfReport& report) {
        PdfQuantalWriter writer(report, false);
        write_probit_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
