// The Word twin of the Moving-Average Angle report (Moving_Word_Report, the same class as
// Moving_Report) and its entry moving_create_word.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

bool moving_create_word(const std::string& csv_file_path, const std::string& header_name,
                        const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("Moving-Average Angle"), make_moving_report, csv_file_path, header_name,
                             output_filename, open_when_saved);
}

}  // namespace ostrivan::point
