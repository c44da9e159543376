/*
 * Turns the study record and the chosen sheet columns into two CSV files and reads them back, with
 * no window involved. A record is meant to pass the required-field and numeric checks, be
 * normalised and then be written as one row; the two question functions only supply text for the
 * caller to ask. The checks return the first problem found and change nothing. Write failures come
 * back as values, while read failures leave as exceptions.
 */
#include "range/range_record.h"

#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"
#include "platform/text/number_text.h"
#include "range/range_computations.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace ostrivan::range {

namespace {

using table::Cell;
using table::Table;

// A value that parses but is infinite or NaN counts as no number. NaN would otherwise pass the
// range checks below, since every comparison such as NaN <= 1.0 is false.
std::optional<double> number_of(const std::string& text)
{
    const auto v = text::parse_number(text);
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

// Blanks around the text are ignored, so " Not Applicable " counts as a placeholder too.
bool is_placeholder(const std::string& value)
{
    const std::string t = dose::trimmed(value);
    return t.empty() || t == kNotApplicable || t == kDirectInput;
}

}  // namespace

const std::vector<std::string>& range_record_columns()
{
    // This order is tied to the cells in range_record_table, which are matched to the names by
    // position. A field added or moved here must be added or moved there as well, or values land
    // under the wrong heading.
    static const std::vector<std::string> c = {
        "study",   "material",   "conc",       "species",  "exposure",        "media",
        "analyst", "endpoint",   "test_title", "max_factor", "add_exposure_duration", "add_endpoint",
        "add_endpoint_data", "noel", "manual_high_conc", "is_limit_test"};
    return c;
}

fs::path range_support_folder() { return resource_path("hesk/app_support"); }

fs::path range_record_path(const std::string& file_name) { return range_support_folder() / file_name; }

fs::path range_table_path() { return range_support_folder() / "range_initial_data.csv"; }

Table range_record_table(const RangeStudyRecord& r)
{
    std::vector<table::Label> labels;
    for (const auto& c : range_record_columns())
        labels.emplace_back(c);
    // Cells follow range_record_columns one for one. The flag is reduced to "0" or "1", so any
    // nonzero value is stored as "1".
    return Table::from_rows(labels, {{Cell(r.study), Cell(r.material), Cell(r.conc), Cell(r.species), Cell(r.exposure),
                                      Cell(r.media), Cell(r.analyst), Cell(r.endpoint), Cell(r.test_title),
                                      Cell(r.max_factor), Cell(r.add_exposure_duration), Cell(r.add_endpoint),
                                      Cell(r.add_endpoint_data), Cell(r.noel), Cell(r.manual_high_conc),
                                      Cell(std::to_string(r.is_limit_test ? 1 : 0))}});
}

std::optional<RangeNotice> check_required_fields(const RangeStudyRecord& r)
{
    // A field holding only blanks counts as empty. The maximum factor is not in this list, so an
    // empty one passes here and also passes check_numeric_fields as a placeholder.
    for (const std::string* v : {&r.study, &r.material, &r.conc, &r.species, &r.exposure, &r.media, &r.analyst,
                                 &r.endpoint, &r.test_title})
        if (dose::trimmed(*v).empty())
            return RangeNotice{MessageKind::Warning, "Missing Information", "Please fill in all required fields."};
    // Only the two test types have a calculation; any other text would be
    // taken for one of them without the user knowing which.
    if (!test_type_of(r.test_title))
        return RangeNotice{MessageKind::Error, "Input Error",
                           "The test type '" + r.test_title +
                               "' is not offered.\nPlease choose 'Acute Toxicity' or 'Chronic Toxicity'."};
    return std::nullopt;
}

// Gives no question when the factor is not a number or the test type is unknown; those cases
// belong to the two check functions. The limits themselves pass: 2.2 raises no question for an
// acute test, while 2.5 does for an acute test but not for a chronic one.
std::optional<std::string> factor_question(const RangeStudyRecord& r)
{
    const auto f = number_of(r.max_factor);
    const auto type = test_type_of(r.test_title);
    if (!f || !type)
        return std::nullopt;
    const std::string value = text::shortest_real(*f);
    if (*type == TestType::Acute && *f > 2.2)
        return "Factor " + value + " seems high for Acute Toxicity (Rec. <= 2.2).\nContinue?";
    if (*type == TestType::Chronic && *f > 3.2)
        return "Factor " + value + " seems high for Chronic Toxicity (Rec. <= 3.2).\nContinue?";
    return std::nullopt;
}

std::string test_type_question(const RangeStudyRecord& r)
{
    // Everything that is not acute gets the chronic wording, an unknown type included, so
    // check_required_fields has to pass before this question is shown.
    if (test_type_of(r.test_title) == TestType::Acute)
        return "You selected: Acute Toxicity\nProceed to save?";
    return "You selected: Chronic Toxicity\nThis uses completely different calculation logic.\n\nAre you sure?";
}

std::optional<RangeNotice> check_numeric_fields(const RangeStudyRecord& r)
{
    const std::pair<const char*, const std::string*> fields[] = {{"max_factor", &r.max_factor},
                                                                 {"add_endpoint_data", &r.add_endpoint_data},
                                                                 {"noel", &r.noel},
                                                                 {"manual_high_conc", &r.manual_high_conc}};
    // Fields are checked in array order and the first failure ends the loop, so the user sees one
    // message at a time. The array holds pointers into the record, which avoids copying the texts.
    for (const auto& [name, value] : fields) {
        if (is_placeholder(*value))
            continue;
        const auto v = number_of(*value);
        if (!v)
            return RangeNotice{MessageKind::Error, "Input Error",
                               std::string(name) + " must be numeric or 'Not Applicable'."};
        const std::string field = name;
        // The bounds differ at their edges: a factor of exactly 1 is refused, a highest dose of 0
        // is refused, but a NOEL of 0 is accepted.
        if (field == "max_factor" && *v <= 1.0)
            return RangeNotice{MessageKind::Error, "Input Error",
                               "max_factor must be greater than 1 (concentrations one factor apart would not differ)."};
        if ((field == "manual_high_conc" || field == "add_endpoint_data") && *v <= 0)
            return RangeNotice{MessageKind::Error, "Input Error", field + " must be greater than 0."};
        if (field == "noel" && *v < 0)
            return RangeNotice{MessageKind::Error, "Input Error", "noel must not be below 0."};
    }
    return std::nullopt;
}

RangeStudyRecord normalised_record(RangeStudyRecord r)
{
    // Works on the by-value copy, so the caller's record keeps what the form held. Only empty and
    // direct-input texts are replaced; a number keeps its blanks, so " 5 " is written as typed.
    for (std::string* v : {&r.add_endpoint_data, &r.noel, &r.manual_high_conc}) {
        const std::string t = dose::trimmed(*v);
        if (t.empty() || t == kDirectInput)
            *v = kNotApplicable;
    }
    return r;
}

std::optional<RangeNotice> write_range_record(const RangeStudyRecord& record, const fs::path& path)
{
    const std::string name = path.filename().string();
    try {
        // With an error code, create_directories reports failure instead of throwing, and an
        // existing folder is no error. The throw below leads into this function's own catch, so a
        // folder failure is logged and shown like any other save error.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            throw std::runtime_error("Cannot create the folder " + path.parent_path().string() + ": " + ec.message());
        // A record held open by another program cannot be opened for writing.
        if (fs::exists(path, ec) && fs::is_regular_file(path, ec)) {
            // Append mode tests write access without emptying the file, so a refused save leaves
            // the old record intact. Only an existing file is probed, because opening for append
            // would create a missing one. The stream closes at the end of this block, before the
            // real write opens the same path.
            std::ofstream probe(path, std::ios::app);
            if (!probe)
                return RangeNotice{MessageKind::Error, "Permission Error",
                                   "Cannot write to file '" + name +
                                       "'.\nPlease close the file if it is open in another program and try again."};
        }
        csv::write_file(range_record_table(record), path);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to save {}: {}", path.string(), e.what());
        return RangeNotice{MessageKind::Error, "Save Error", std::string("Failed to save: ") + e.what()};
    }
    return std::nullopt;
}

RangeStudyRecord record_from_table(const Table& t)
{
    // The default applies only when the table has no rows or lacks the column. A column that is
    // present but empty does not get the default.
    const auto get = [&t](const std::string& column, const std::string& missing) -> std::string {
        if (t.row_count() == 0 || !t.has_column(column))
            return missing;
        return t.at(0, column).display_text();
    };
    RangeStudyRecord r;
    r.study = get("study", "");
    r.material = get("material", "");
    r.conc = get("conc", "mg/L");
    r.species = get("species", "Zebrafish (Danio rerio)");
    r.exposure = get("exposure", "24-hours");
    r.media = get("media", "Elendt M4");
    r.analyst = get("analyst", "");
    r.endpoint = get("endpoint", "LC");
    r.test_title = get("test_title", kAcuteToxicity);
    r.max_factor = get("max_factor", "2.0");
    r.add_exposure_duration = get("add_exposure_duration", kNotApplicable);
    r.add_endpoint = get("add_endpoint", kNotApplicable);
    r.add_endpoint_data = get("add_endpoint_data", kNotApplicable);
    r.noel = get("noel", kNotApplicable);
    // The default here is an empty text, unlike the struct's own "Not Applicable";
    // normalised_record maps both to the same stored value.
    r.manual_high_conc = get("manual_high_conc", "");
    // Only the integer 1 switches the limit test on; text that is no integer, or another number
    // such as 2, reads as 0.
    const auto flag = text::parse_integer(get("is_limit_test", "0"));
    r.is_limit_test = flag && *flag == 1 ? 1 : 0;
    return r;
}

Table range_analysis_table(const Table& sheet, const std::vector<std::string>& selected)
{
    // Positions set the column order of the result, whatever the order in the sheet. With "Dose"
    // at 3, "No. Exposed" at 1, no "Replicate No." and one selected column at 5, the list is 3, 1,
    // 5. Names the sheet lacks are skipped without a message. Repeats are not removed, so
    // `selected` should not contain a standard column.
    std::vector<std::size_t> positions;
    for (const auto& c : kStandardColumns)
        if (const auto p = sheet.find_column(c))
            positions.push_back(*p);
    for (const auto& c : selected)
        if (const auto p = sheet.find_column(c))
            positions.push_back(*p);
    Table out = sheet.select_columns(positions);
    out.renumber_rows();
    return out;
}

// Folder and write failures both come back as plain text, without the log entry that
// write_range_record makes, so reporting them is up to the caller.
std::optional<std::string> write_range_table(const Table& t, const fs::path& path)
{
    try {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            return "Cannot create the folder " + path.parent_path().string() + ": " + ec.message();
        csv::write_file(t, path);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

RangeInputs read_range_inputs(const fs::path& record_path, const fs::path& table_path)
{
    RangeInputs in;
    // The record is read first, so when neither file can be read the error names the record.
    // Nothing is caught here, and the caller gets either both tables or an exception.
    in.study_info = csv::read_file(record_path);
    in.data = csv::read_file(table_path);
    return in;
}

}  // namespace ostrivan::range
