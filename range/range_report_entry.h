#pragma once
// Where the definitive-concentration dialog finds the range-finding report:
// the entry that builds and saves the PDF from the analysis table and the
// study-information record. While this build has no such report the entry
// is empty and the dialog says "Module Missing".

#include <functional>
#include <string>

namespace ostrivan::range {

// (analysis table path, report path) -> true once the report is saved; the
// entry shows its own messages when it fails.
using RangeReportEntry = std::function<bool(const std::string& csv_file_path, const std::string& output_filename)>;

// The range-finding report entry of this build; empty when there is none.
RangeReportEntry range_report_entry();

// Replaces the entry (tests); an empty entry brings back the build's own.
void set_range_report_entry_override(RangeReportEntry entry);

}  // namespace ostrivan::range
