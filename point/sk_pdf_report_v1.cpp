// The PDF report of the Spearman-Karber method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_sk_pdf_report()
{
    register_point_report_body("Spearman-Karber", PdfBody([](PointPdfReport& report) {
        PdfSkWriter writer(report);
        write_sk_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
