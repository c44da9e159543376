#pragma once
// The study-information records of the statistical analyses: the shared
// record statistical_analysis_enter_df.csv (two-group, multi-group, trend
// and frequency analysis) and the hypothesis record hypothesis_enter_df.csv,
// both one header row and one data row in hesk/app_support/.
//
// A record holds what the user typed; the placeholders of the form
// ("ex) Test-1234", "'Direct input'") are stored as empty values, never as
// data. Every value is text: a study number 007 is written and read back
// as 007.

#include "comparison/analysis_driver.h"
#include "platform/table/table.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::comparison {

inline const std::string kSharedRecordFile = "statistical_analysis_enter_df.csv";
inline const std::string kHypothesisRecordFile = "hypothesis_enter_df.csv";

// study, material, conc, exposure, sex, media, analyst, test_title,
// guideline, report_format, data_type.
const std::vector<std::string>& shared_record_columns();
// The same with species after conc.
const std::vector<std::string>& hypothesis_record_columns();

std::filesystem::path study_record_path(const std::string& file_name);

// The values of one record in column order.
struct StudyRecord {
    std::vector<std::pair<std::string, std::string>> values;
    std::string get(const std::string& column) const;
    // True when every value, trimmed, is non-empty.
    bool complete() const;
    table::Table to_table() const;
};

// Writes the record whole (folder created when missing); throws
// std::runtime_error with the reason.
void write_study_record(const StudyRecord& record, const std::filesystem::path& path);

// Reads the record's first data row, every cell as the text written. The
// error to show ("No saved data found.", "No data found in file.", "Error
// loading data: ...", all titled "Error") when the file is missing, has no
// data row, or lacks one of `required`; the values otherwise.
struct LoadedRecord {
    std::optional<Message> error;
    std::map<std::string, std::string> values;
    bool has(const std::string& column) const { return values.count(column) > 0; }
};
LoadedRecord load_study_record(const std::filesystem::path& path, const std::vector<std::string>& required);

// For report entries: the value of `column` in the first row of a record
// read from file, as the report prints it: empty when the column or the
// value is missing (never "nan") and when it is one of the placeholders.
std::string study_record_value(const table::Table& record, const std::string& column);

}  // namespace ostrivan::comparison
