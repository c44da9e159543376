#pragma once
// The Word form of the hypothesis-test report: the same report class as the
// PDF form (one section order for both), and the Word entry.

#include "comparison/hypothesis_pdf_report_v2.h"

namespace ostrivan::comparison {

using Hypothesis_Word_Report = Hypothesis_Report;

// The Word entry: true when the report is in place at `output_filename` (a
// bare name lands in hesk/app_support/). A save that fails is told in a
// "Report Error" box. It never opens the report: the run does.
bool hypothesis_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                            const std::string& output_filename = "report.docx",
                            const std::optional<std::string>& data_type = std::nullopt);

}  // namespace ostrivan::comparison
