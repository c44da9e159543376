/*
 * Passes the Word entry's arguments to the shared report builder along with the entry spec both
 * formats use, so only the format value is specific to Word.
 */
#include "comparison/hypothesis_word_report_v1.h"

namespace ostrivan::comparison {

bool hypothesis_create_word(const std::string& csv_file_path, const std::string& header_name,
                            const std::string& output_filename, const std::optional<std::string>& data_type)
{
    return create_statistical_report(hypothesis_entry_spec(), ReportFormat::Word, csv_file_path, header_name,
                                     output_filename, data_type);
}

}  // namespace ostrivan::comparison
