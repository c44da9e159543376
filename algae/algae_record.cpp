/*
 * Saves and reloads the study information of an algae run and the biomass sheet that goes with it,
 * both as CSV files under hesk/app_support. A record travels as a table of one row whose column
 * order is fixed in one list, and both the writer and the reader pair its members with that list
 * by position. CSV failures leave here as std::runtime_error. The remaining functions are checks
 * and naming rules that touch no file: they return a notice or a string and leave it to the caller
 * to show or act on it.
 */
#include "algae/algae_record.h"

#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"
#include "shell/report_output.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::algae {

using table::Cell;
using table::Table;

// The list is built on the first call and shared afterwards. Its order is a contract with fields()
// and with the pointer list in read_algae_record: a column added or moved here has to change in
// both, or values land under the wrong header.
const std::vector<std::string>& algae_record_columns()
{
    static const std::vector<std::string> c = {"study",   "material", "guideline", "conc",      "species",
                                               "exposure", "media",   "analyst",   "test_type", "report_format"};
    return c;
}

fs::path algae_support_folder() { return resource_path("hesk/app_support"); }
fs::path algae_record_path() { return resource_path("hesk/app_support/algae_enter_df.csv"); }
fs::path algae_hand_off_path() { return resource_path("hesk/app_support/algae_initial_data.csv"); }

namespace {

// The pointers refer into r, so they are valid only while that record lives.
std::vector<const std::string*> fields(const AlgaeStudyRecord& r)
{
    return {&r.study,    &r.material, &r.guideline, &r.conc,      &r.species,
            &r.exposure, &r.media,    &r.analyst,   &r.test_type, &r.report_format};
}

void make_parent(const fs::path& path)
{
    std::error_code ec;
    // A bare file name has an empty parent path and needs no folder. For a folder that already
    // exists create_directories returns false without setting ec, so failure is judged by ec and
    // not by the return value.
    if (!path.parent_path().empty())
        fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw std::runtime_error("could not create the folder " + path.parent_path().string() + ": " + ec.message());
}

// False for an empty string, which leaves empty fields to the separate missing-entry check. "2024"
// is digits only; "12.5" and "T-1" are not. The unsigned char parameter matters because isdigit is
// undefined for negative values.
bool digits_only(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

Table algae_record_table(const AlgaeStudyRecord& r)
{
    std::vector<table::Label> labels(algae_record_columns().begin(), algae_record_columns().end());
    std::vector<Cell> row;
    for (const std::string* f : fields(r))
        row.emplace_back(*f);
    return Table::from_rows(labels, {row});
}

void write_algae_record(const AlgaeStudyRecord& record, const fs::path& path)
{
    make_parent(path);
    try {
        csv::write_file(algae_record_table(record), path);
    } catch (const csv::CsvError& e) {
        throw std::runtime_error(e.what());
    }
}

AlgaeStudyRecord read_algae_record(const fs::path& path)
{
    // Tested before reading so that the user is told which step to do first instead of getting a
    // CSV error.
    if (!fs::exists(path))
        throw std::runtime_error("The study information has not been saved yet (" + path.string() +
                                 " does not exist). Press 'Enter Data' first.");
    Table t;
    try {
        t = csv::read_file(path);
    } catch (const csv::CsvError& e) {
        throw std::runtime_error(e.what());
    }
    if (t.row_count() == 0)
        throw std::runtime_error("The study information file " + path.string() + " holds no data row.");
    AlgaeStudyRecord r;
    const auto cols = algae_record_columns();
    std::vector<std::string*> out = {&r.study,    &r.material, &r.guideline, &r.conc,      &r.species,
                                     &r.exposure, &r.media,    &r.analyst,   &r.test_type, &r.report_format};
    // Only row 0 is read. A column absent from the file is skipped, so its member keeps the
    // default of AlgaeStudyRecord.
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (t.has_column(cols[i]))
            *out[i] = t.at(0, cols[i]).display_text();
    return r;
}

std::optional<AlgaeNotice> check_record_entries(const AlgaeStudyRecord& r)
{
    const std::vector<const std::string*> text = {&r.study,    &r.material, &r.guideline, &r.conc,
                                                  &r.species,  &r.exposure, &r.media,     &r.analyst};
    // The digits check runs over all eight fields before any emptiness check, so a record with
    // study "1234" and an empty analyst gets the input data error. The test type is tested for
    // emptiness only.
    for (const std::string* v : text)
        if (digits_only(*v))
            return AlgaeNotice{MessageKind::Error, "Input Data Error!",
                               "All input values must be 'Character' or 'alphanumeric'. One or more fields contain "
                               "numeric-only data."};
    for (const std::string* v : text)
        if (v->empty())
            return AlgaeNotice{MessageKind::Warning, "Missing Information", "Please fill in all fields."};
    if (r.test_type.empty())
        return AlgaeNotice{MessageKind::Warning, "Missing Information", "Please fill in all fields."};
    return std::nullopt;
}

void write_biomass_hand_off(const Table& sheet, const fs::path& path)
{
    make_parent(path);
    try {
        csv::write_file(sheet, path);
    } catch (const csv::CsvError& e) {
        throw std::runtime_error(e.what());
    }
}

Table read_biomass_hand_off(const fs::path& path)
{
    try {
        return csv::read_file(path);
    } catch (const csv::CsvError& e) {
        throw std::runtime_error(e.what());
    }
}

std::string algae_report_file_name(const std::string& study_no, const std::string& report_format)
{
    // Trimming comes first so that a study number of blanks counts as empty and a padded
    // placeholder is still recognised. " Test-1234 " with format "PDF" gives
    // "Test-1234_Algae_Report.pdf"; any format other than exactly "Word" ends in .pdf.
    std::string stem = dose::trimmed(study_no);
    if (stem.empty() || stem == kStudyPlaceholder)
        stem = "Algae_Report";
    stem = sanitize_filename(QString::fromStdString(stem)).toStdString();
    return stem + "_Algae_Report" + (report_format == "Word" ? ".docx" : ".pdf");
}

ExposureCheck check_exposure_against_data(const Table& sheet, const std::string& exposure)
{
    ExposureCheck out;
    for (const auto& label : sheet.column_labels())
        if (label.text().find("96") != std::string::npos)
            out.data_have_96_hours = true;
    out.form_asks_96_hours = exposure.find("96 hours") != std::string::npos;
    // The two conditions exclude each other, so at most one notice is set; when data and form
    // agree, both stay empty.
    if (out.data_have_96_hours && !out.form_asks_96_hours)
        out.question = AlgaeNotice{MessageKind::Warning, "Time Mismatch",
                                   "Data contains 96-hours columns but Exposure Time is not '96 hours'.\nDo you want "
                                   "to proceed with the current selection?"};
    if (out.form_asks_96_hours && !out.data_have_96_hours)
        out.refusal = AlgaeNotice{MessageKind::Warning, "Data Error",
                                  "You selected '96 hours' but the data does not contain 96-hour measurements."};
    return out;
}

}  // namespace ostrivan::algae
