/*
 * Saves and reloads the one-row table of study details and reads single values out of it for
 * reports. Writing turns the ordered column and value pairs into a table and then a CSV file, and
 * throws on failure. Loading goes the other way into a map keyed by column name, and hands back a
 * displayable error where writing would throw. Placeholders are blanked only by the single-value
 * lookup; the loader passes them through as stored.
 */
#include "comparison/statistical_study_record.h"

#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"

#include <cmath>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::comparison {

const std::vector<std::string>& shared_record_columns()
{
    static const std::vector<std::string> c = {"study",   "material",   "conc",      "exposure",      "sex",      "media",
                                               "analyst", "test_title", "guideline", "report_format", "data_type"};
    return c;
}

const std::vector<std::string>& hypothesis_record_columns()
{
    static const std::vector<std::string> c = {"study",      "material",  "conc",          "species",
                                               "exposure",   "sex",       "media",         "analyst",
                                               "test_title", "guideline", "report_format", "data_type"};
    return c;
}

fs::path study_record_path(const std::string& file_name) { return resource_path(fs::path("hesk/app_support") / file_name); }

// The first match in column order wins. An unknown column gives the same empty string as an empty
// value, so callers cannot tell the two apart.
std::string StudyRecord::get(const std::string& column) const
{
    for (const auto& [c, v] : values)
        if (c == column)
            return v;
    return {};
}

// A value of only blanks counts as empty. A record with no columns at all is complete, because the
// loop finds nothing to reject.
bool StudyRecord::complete() const
{
    for (const auto& [c, v] : values)
        if (dose::trimmed(v).empty())
            return false;
    return true;
}

table::Table StudyRecord::to_table() const
{
    std::vector<table::Label> labels;
    std::vector<table::Cell> row;
    for (const auto& [c, v] : values) {
        labels.emplace_back(c);
        row.emplace_back(v);
    }
    return table::Table::from_rows(labels, {row});
}

void write_study_record(const StudyRecord& record, const fs::path& path)
{
    std::error_code ec;
    // A folder that already exists sets no error, so only a real failure reaches the throw below.
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw std::runtime_error("could not create the folder " + path.parent_path().string() + ": " + ec.message());
    csv::write_file(record.to_table(), path);
}

LoadedRecord load_study_record(const fs::path& path, const std::vector<std::string>& required)
{
    LoadedRecord r;
    std::error_code ec;
    // With the error code form, a path that cannot be queried also reads as missing and gives the
    // same message.
    if (!fs::exists(path, ec)) {
        r.error = Message{MessageKind::Error, "Error", "No saved data found."};
        return r;
    }
    try {
        csv::ReadOptions o;
        o.cells = csv::CellReading::AllText;
        const table::Table t = csv::read_file(path, o);
        if (t.row_count() == 0) {
            r.error = Message{MessageKind::Error, "Error", "No data found in file."};
            return r;
        }
        // Checked before anything is copied, so a record lacking a column returns its error with
        // no values.
        for (const auto& c : required)
            if (!t.has_column(c)) {
                r.error = Message{MessageKind::Error, "Error", "Error loading data: the record has no '" + c + "' column."};
                return r;
            }
        // Columns beyond the required ones are kept too. If a label occurs twice, the later column
        // overwrites the earlier.
        for (std::size_t k = 0; k < t.column_count(); ++k)
            r.values[t.column_label(k).text()] = t.at(0, k).display_text();
    } catch (const std::exception& e) {
        r.error = Message{MessageKind::Error, "Error", std::string("Error loading data: ") + e.what()};
        // An exception may strike halfway through the copy; clearing keeps a partial record from
        // travelling with the error.
        r.values.clear();
    }
    return r;
}

std::string study_record_value(const table::Table& record, const std::string& column)
{
    if (record.row_count() == 0 || !record.has_column(column))
        return {};
    const table::Cell& c = record.at(0, column);
    if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
        return {};
    const std::string v = c.display_text();
    // Trimming serves the comparison only: " nan " gives an empty result, while " 12 " is returned
    // with its spaces.
    const std::string t = dose::trimmed(v);
    if (t == "ex) Test-1234" || t == "'Direct input'" || t == "nan" || t == "NaN")
        return {};
    return v;
}

}  // namespace ostrivan::comparison
