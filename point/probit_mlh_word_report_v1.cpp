// The Word twin of the probit report (Probit_Word_Report, the same class as
// Probit_Report) and its entry probit_create_word.
#include "point/quantal_report_sections.h"

namespace ostrivan::point {

bool probit_create_word(const std::string& csv_file_path, const std::string& header_name,
                        const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("Probit"), make_probit_report, csv_file_path, header_name, output_filename,
                             open_when_saved);
}

}  // namespace ostrivan::point
