// The Word twin of the No-Effect report (No_Effect_Word_Report, the same class as
// No_Effect_Report) and its entry no_effect_create_word.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

bool no_effect_create_word(const std::string& csv_file_path, const std::string& header_name,
                           const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("No-Effect"), make_no_effect_report, csv_file_path, header_name,
                             output_filename, open_when_saved);
}

}  // namespace ostrivan::point
