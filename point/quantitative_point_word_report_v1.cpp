// The Word twin of the ICp report (Quantitative_Point_Word_Report, the same
// class as ICP_Report) and its entry.
#include "point/icp_report.h"

namespace ostrivan::point {

bool quantitative_point_create_word(const std::string& csv_file_path, const std::string& header_name,
                                    const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("ICp"), make_icp_report, csv_file_path, header_name, output_filename,
                             open_when_saved);
}

}  // namespace ostrivan::point
