// The Word twin of the trend analysis report (Trend_Analysis_Word_Report,
// the same class) and its entry trend_analysis_create_word.
#include "trend/trend_analysis_report.h"
#include "trend/trend_reports.h"

namespace ostrivan::trend {

bool trend_analysis_create_word(const std::string& csv_file_path, const std::string& header_name,
                                const std::string& output_filename, const std::optional<std::string>& data_type,
                                bool open_when_saved)
{
    return comparison::create_statistical_report(
        trend_analysis_entry_spec(), comparison::ReportFormat::Word,
        entry_call(csv_file_path, header_name, output_filename, data_type, open_when_saved));
}

}  // namespace ostrivan::trend
