#pragma once
// The algae study-information record algae_enter_df.csv, the biomass
// hand-off file algae_initial_data.csv and the report's file name: what the
// algae dialog saves and what an algae run reads back, free of any window.

#include "platform/feedback/feedback.h"
#include "platform/table/table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

inline constexpr const char* kDirectInput = "'Direct input'";
inline constexpr const char* kStudyPlaceholder = "ex) Test-1234";
inline constexpr const char* kLimitTest = "Limit Test";
inline constexpr const char* kDefinitiveTest = "Definitive Test";

// A message for the user, shown by whoever runs the step.
struct AlgaeNotice {
    MessageKind kind = MessageKind::Error;
    std::string title;
    std::string text;
    friend bool operator==(const AlgaeNotice&, const AlgaeNotice&) = default;
};

struct AlgaeStudyRecord {
    std::string study, material, guideline, conc, species, exposure, media, analyst, test_type;
    std::string report_format = "PDF";
    friend bool operator==(const AlgaeStudyRecord&, const AlgaeStudyRecord&) = default;
};

// study, material, guideline, conc, species, exposure, media, analyst,
// test_type, report_format.
const std::vector<std::string>& algae_record_columns();

std::filesystem::path algae_support_folder();  // hesk/app_support
std::filesystem::path algae_record_path();     // hesk/app_support/algae_enter_df.csv
std::filesystem::path algae_hand_off_path();   // hesk/app_support/algae_initial_data.csv

table::Table algae_record_table(const AlgaeStudyRecord& record);
// Writes the record (its folder created when missing; the file replaced as
// a whole or not at all); throws std::runtime_error with the reason.
void write_algae_record(const AlgaeStudyRecord& record, const std::filesystem::path& path);
// The first row of a record file, every cell as text; a column the file
// lacks stays empty (the report format "PDF"). Throws std::runtime_error
// when the file is missing, unreadable or has no data row.
AlgaeStudyRecord read_algae_record(const std::filesystem::path& path);

// The checks of "Enter Data": nothing when the record may be saved, else
// "Input Data Error!" (a text field of digits only) or "Missing
// Information" (an empty text field or no test type).
std::optional<AlgaeNotice> check_record_entries(const AlgaeStudyRecord& record);

// The sheet as the hand-off file holds it (all columns, all rows, cells as
// they stand); throws std::runtime_error naming the file and the reason.
void write_biomass_hand_off(const table::Table& sheet, const std::filesystem::path& path);
// The hand-off file with every cell as text, as it was written.
table::Table read_biomass_hand_off(const std::filesystem::path& path);

// "{study}_Algae_Report.pdf" (".docx" for "Word"): the study number trimmed,
// "Algae_Report" when empty or the placeholder, every character other than
// a letter, digit, blank, "-" or "_" replaced by "_".
std::string algae_report_file_name(const std::string& study_no, const std::string& report_format);

// The 96-hour check of the run: data hold 96-hour values when a column name
// contains "96"; the form asks for 96 hours when its exposure contains
// "96 hours".
struct ExposureCheck {
    bool data_have_96_hours = false;
    bool form_asks_96_hours = false;
    // Data with 96-hour columns and another exposure time: ask the user.
    std::optional<AlgaeNotice> question;
    // An exposure of 96 hours without such data: the run ends.
    std::optional<AlgaeNotice> refusal;
};
ExposureCheck check_exposure_against_data(const table::Table& sheet, const std::string& exposure);

}  // namespace ostrivan::algae
