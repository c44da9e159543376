// The Word twin of the frequency analysis report
// (Frequency_Analysis_Word_Report, the same class) and its entry
// frequency_analysis_create_word.
#include "trend/frequency_analysis_report.h"

namespace ostrivan::trend {

bool frequency_analysis_create_word(const std::string& csv_file_path, const std::string& header_name,
                                    const std::string& output_filename, const std::optional<std::string>& data_type,
                                    bool open_when_saved)
{
    comparison::EntryCall call;
    call.csv_file_path = csv_file_path;
    call.header_name = header_name;
    call.output_filename = output_filename;
    call.data_type = data_type;
    call.open_when_saved = open_when_saved;
    return comparison::create_statistical_report(frequency_analysis_entry_spec(), comparison::ReportFormat::Word,
                                                 call);
}

}  // namespace ostrivan::trend
