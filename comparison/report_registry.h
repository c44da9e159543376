#pragma once
// The report entries of the statistical analyses, found by analysis and
// format. C++ has no modules to look a function up in by name, so every
// analysis report makes its entries known here once (normally when the
// sheet opens the analysis); the analysis driver asks for the entry of the
// analysis and format of a run and, when none is registered, tells the
// user that the report module is missing and writes nothing.
//
// An entry gets the request of one column: the path of the analysis table
// (written to hesk/app_support/ before the call), the analysed column's
// name as header name, the report path and the data type; in a run the
// same analysis table also travels in memory, so an entry need not read
// the file back. It builds the report to the side and replaces an earlier
// report only when the new one is complete (save_pdf_report and
// save_word_report of shell/report_output do that), handles every failure
// itself with a message, and returns true only when the report is in
// place. It does not open the report: the driver does. The statistical
// reports register through comparison/statistical_report_entry.h, which
// does all of this once for every one of them.

#include "platform/feedback/feedback.h"
#include "platform/table/table.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ostrivan::comparison {

enum class ReportFormat { Pdf, Word };

// "Word" is the Word format; every other text is PDF.
ReportFormat report_format_of(std::string_view format);
// "PDF" or "Word".
std::string format_name(ReportFormat format);
// ".pdf" or ".docx".
std::string format_extension(ReportFormat format);

struct ReportRequest {
    std::filesystem::path table_path;   // the analysis table as written (absolute)
    std::string header_name;            // the analysed column
    std::filesystem::path report_path;  // where the report goes (absolute)
    std::string data_type;              // "Count Data", "Quantal Data", ...
    // The analysis table in memory, cell for cell what the file holds
    // (Dose as text, other cells as in the sheet); null when the entry is
    // called without a run. It lives for the call only: an entry that keeps
    // it copies it.
    const table::Table* table = nullptr;
    // Where the entry's messages go; null: the user interaction in force.
    Feedback* feedback = nullptr;
};

using ReportEntry = std::function<bool(const ReportRequest&)>;

// The analyses of the registry: "hypothesis", "two_group_comparison",
// "multi_group_comparison", "trend_analysis", "frequency_analysis".
// Registering again replaces the entry.
void register_report_entry(std::string_view analysis, ReportFormat format, ReportEntry entry);
// The registered entry, or an empty function.
ReportEntry find_report_entry(std::string_view analysis, ReportFormat format);
bool report_entry_available(std::string_view analysis, ReportFormat format);
// Forgets both entries of `analysis` (tests).
void unregister_report_entries(std::string_view analysis);

}  // namespace ostrivan::comparison
