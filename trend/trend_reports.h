#pragma once
// The report entries of trend/ (trend and frequency analysis, PDF and
// Word): their registration with the analysis driver's registry, which the
// sheet calls when it opens one of the two dialogs, and what the four
// entries and the two report classes share.

#include "comparison/statistical_report_entry.h"
#include "platform/table/table.h"

#include <optional>
#include <string>

namespace ostrivan::trend {

void register_trend_reports();

// One call of an entry function, as the four entries take it.
comparison::EntryCall entry_call(const std::string& csv_file_path, const std::string& header_name,
                                 const std::string& output_filename, const std::optional<std::string>& data_type,
                                 bool open_when_saved = false);

// The name titles and texts use: the header name, else the analysed (last)
// column of the analysis table.
std::string analysed_header(const std::string& header_name, const std::optional<table::Table>& data);

}  // namespace ostrivan::trend
