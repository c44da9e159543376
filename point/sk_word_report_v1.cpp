// The Word twin of the Spearman-Karber report (SK_Word_Report, the same class as
// SK_Report) and its entry sk_create_word.
#include "point/sk_report_sections.h"

namespace ostrivan::point {

bool sk_create_word(const std::string& csv_file_path, const std::string& header_name,
                    const std::string& output_filename, bool open_when_saved)
{
    return create_point_word(point_method("Spearman-Karber"), make_sk_report, csv_file_path, header_name,
                             output_filename, open_when_saved);
}

}  // namespace ostrivan::point
