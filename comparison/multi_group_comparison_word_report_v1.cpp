// The Word twin of the multi-group comparison report
// (Multi_Group_Comparison_Word_Report, the same class) and its entry
// multi_group_comparison_create_word.
#include "comparison/multi_group_comparison_report.h"

namespace ostrivan::comparison {

bool multi_group_comparison_create_word(const std::string& csv_file_path, const std::string& header_name,
                                        const std::string& output_filename,
                                        const std::optional<std::string>& data_type, bool open_when_saved)
{
    EntryCall call;
    call.csv_file_path = csv_file_path;
    call.header_name = header_name;
    call.output_filename = output_filename;
    call.data_type = data_type;
    call.open_when_saved = open_when_saved;
    return create_statistical_report(multi_group_comparison_entry_spec(), ReportFormat::Word, call);
}

}  // namespace ostrivan::comparison
