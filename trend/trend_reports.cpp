#include "trend/trend_reports.h"

#include "trend/frequency_analysis_report.h"
#include "trend/trend_analysis_report.h"

namespace ostrivan::trend {

void register_trend_reports()
{
    comparison::register_statistical_entries(trend_analysis_entry_spec());
    comparison::register_statistical_entries(frequency_analysis_entry_spec());
}

comparison::EntryCall entry_call(const std::string& csv_file_path, const std::string& header_name,
                                 const std::string& output_filename, const std::optional<std::string>& data_type,
                                 bool open_when_saved)
{
    comparison::EntryCall call;
    call.csv_file_path = csv_file_path;
    call.header_name = header_name;
    call.output_filename = output_filename;
    call.data_type = data_type;
    call.open_when_saved = open_when_saved;
    return call;
}

std::string analysed_header(const std::string& header_name, const std::optional<table::Table>& data)
{
    if (!header_name.empty() || !data || data->column_count() == 0) return header_name;
    return data->column_label(data->column_count() - 1).text();
}

}  // namespace ostrivan::trend
