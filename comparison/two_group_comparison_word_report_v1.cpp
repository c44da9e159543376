// The Word twin of the two-group comparison report
// (Two_Group_Comparison_Word_Report, the same class) and its entry
// two_group_comparison_create_word.
#include "comparison/two_group_comparison_report.h"

namespace ostrivan::comparison {

bool two_group_comparison_create_word(const std::string& csv_file_path, const std::string& header_name,
                                      const std::string& output_filename, const std::optional<std::string>& data_type,
                                      bool open_when_saved)
{
    return create_statistical_report(two_group_comparison_entry_spec(), ReportFormat::Word, csv_file_path, header_name,
                                     output_filename, data_type, open_when_saved);
}

}  // namespace ostrivan::comparison
