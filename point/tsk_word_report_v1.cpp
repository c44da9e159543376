// The Word twin of the Trimmed Spearman-Karber report (TSK_Word_Report, the same class as
// TSK_Report) and its entry tsk_create_word.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

bool tsk_create_word(const std::string& csv_file_path, const std::string& header_name,
                     const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("Trimmed Spearman-Karber"), make_tsk_report, csv_file_path, header_name,
                             output_filename, open_when_saved);
}

}  // namespace ostrivan::point
