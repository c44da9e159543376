// The PDF report of the ICp method, registered with the point report frame.
// Its sections and their order are those of icp_report_sections.
#include "point/icp_report_sections.h"

namespace ostrivan::point {

void register_icp_pdf_report()
{
    register_point_report_body("ICp", PdfBody([](PointPdfReport& report) {
        PdfIcpWriter writer(report);
        write_icp_sections(report, report.stats, writer);
    }));
}

}  // namespace ostrivan::point
