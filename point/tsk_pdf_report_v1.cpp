// The PDF report of the Trimmed Spearman-Karber method, registered with the point report
// frame. Its sections and their order are those of sk_report_sections.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

void register_tsk_pdf_report()
{
    register_point_report_body("Trimmed Spearman-Karber", PdfBody([](PointPdfReport& report) {
        PdfSkWriter writer(report);
        write_tsk_sections(report, writer);
    }));
}

}  // namespace ostrivan::point
