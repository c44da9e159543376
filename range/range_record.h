#pragma once
// The files of the range-finding analysis and their rules, free of any
// window: the study-information record range_enter_df.csv (its sixteen
// fields, the checks and questions of "Enter Data", reading it back with
// its defaults), the analysis table range_initial_data.csv cut from the
// sheet, and the report's file name.

#include "platform/feedback/feedback.h"
#include "platform/table/table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::range {

inline const std::string kNotApplicable = "Not Applicable";
inline const std::string kDirectInput = "'Direct input'";

// The study-information record, as the form holds it (all text).
struct RangeStudyRecord {
    std::string study;
    std::string material;
    std::string conc;
    std::string species;
    std::string exposure;
    std::string media;
    std::string analyst;
    std::string endpoint;
    std::string test_title;
    std::string max_factor;
    std::string add_exposure_duration = kNotApplicable;
    std::string add_endpoint = kNotApplicable;
    std::string add_endpoint_data = kNotApplicable;
    std::string noel = kNotApplicable;
    std::string manual_high_conc = kNotApplicable;
    int is_limit_test = 0;

    friend bool operator==(const RangeStudyRecord&, const RangeStudyRecord&) = default;
};

// The sixteen column names in file order.
const std::vector<std::string>& range_record_columns();

// hesk/app_support and the two files in it.
std::filesystem::path range_support_folder();
std::filesystem::path range_record_path(const std::string& file_name = "range_enter_df.csv");
std::filesystem::path range_table_path();

// The record as a one-row table (every value as text, the flag as 0 or 1).
table::Table range_record_table(const RangeStudyRecord& record);

// A message for the user: its kind, title and text.
struct RangeNotice {
    MessageKind kind = MessageKind::Error;
    std::string title;
    std::string text;
};

// The checks of "Enter Data" that need no answer from the user, in order:
// the required fields; a test type other than the two. Nothing when the
// record passes.
std::optional<RangeNotice> check_required_fields(const RangeStudyRecord& record);
// The question about a maximum factor above the recommendation (acute 2.2,
// chronic 3.2), when the factor reads as a number above it.
std::optional<std::string> factor_question(const RangeStudyRecord& record);
// The confirmation of the test type.
std::string test_type_question(const RangeStudyRecord& record);
// The numeric fields: each non-empty value other than "Not Applicable" and
// "'Direct input'" must read as a number; the maximum factor must be above
// 1, the proposed highest dose and the additional endpoint value above 0,
// the NOEL not below 0. Nothing when they pass.
std::optional<RangeNotice> check_numeric_fields(const RangeStudyRecord& record);
// The record as it is written: an empty or "'Direct input'" additional
// endpoint value, NOEL or proposed highest dose becomes "Not Applicable";
// the maximum factor stays as typed.
RangeStudyRecord normalised_record(RangeStudyRecord record);

// Writes the record as a whole (the folder is created when missing). A
// record file held open elsewhere gives "Permission Error", any other
// failure "Save Error"; nothing when it was written.
std::optional<RangeNotice> write_range_record(const RangeStudyRecord& record, const std::filesystem::path& path);

// The record of the first data row of a record file read as text, with
// the defaults of "Load Last Input" for every column it lacks.
RangeStudyRecord record_from_table(const table::Table& table);

// The analysis table: the standard columns the sheet has ("Dose",
// "Replicate No.", "No. Exposed", in this order), then the selected
// columns in their order, cells as they stand.
table::Table range_analysis_table(const table::Table& sheet, const std::vector<std::string>& selected);
// Writes the analysis table; the reason on failure, nothing on success.
std::optional<std::string> write_range_table(const table::Table& table, const std::filesystem::path& path);

// Reads the record and the analysis table as the report reads them (every
// cell as text; the computations read the numbers). Throws
// std::runtime_error with the reason when a file cannot be read.
struct RangeInputs {
    table::Table study_info;
    table::Table data;
};
RangeInputs read_range_inputs(const std::filesystem::path& record_path, const std::filesystem::path& table_path);

}  // namespace ostrivan::range
