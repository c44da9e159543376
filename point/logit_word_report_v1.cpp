// The Word twin of the logit report (Logit_Word_Report, the same class as
// Logit_Report) and its entry logit_create_word.
#include "point/quantal_report_sections.h"

namespace ostrivan::point {

bool logit_create_word(const std::string& csv_file_path, const std::string& header_name,
                        const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("Logit"), make_logit_report, csv_file_path, header_name, output_filename,
                             open_when_saved);
}

}  // namespace ostrivan::point
