/*
 * Takes the chosen columns of a data sheet one by one through a group comparison and writes a
 * report for each. calculate() checks the selection, asks its hooks for the study data and the
 * report folder and starts the loop; execute_analysis_loop() cuts a small table out of the sheet
 * for a column, checks it, writes it to a CSV file, checks that file and calls the report entry. A
 * column that fails is noted in the RunOutcome and the next one still runs. The columns share one
 * CSV path, so they must run in turn, not side by side.
 */
#include "comparison/analysis_driver.h"

#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"
#include "shell/report_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace ostrivan::comparison {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// the bytes of non-ASCII text can be where char is signed.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Puts the separator before each item but the first: {"a", "b"} with ", " gives "a, b", and an
// empty list gives an empty text.
std::string join(const std::vector<std::string>& items, const std::string& sep)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? sep : "") + items[i];
    return out;
}

// A null feedback drops the message, so prepare_single_column_data can also be called silently.
void tell(Feedback* feedback, const Message& m)
{
    if (feedback)
        feedback->notice(m.kind, m.title, m.text);
}

// The text by which a cell is matched to a dose group. The checks and the row selection all use
// it, so their labels compare equal.
std::string label_of(const Cell& cell) { return dose::cell_label(cell); }

// The distinct labels in dose order (first number within a label).
std::vector<std::string> in_dose_order(const std::vector<std::string>& labels)
{
    return dose::ordered_unique(labels, dose::NumberRule::FirstNumber);
}

// True for 2.5 and false for 3 and -3, as fmod keeps the sign but -0.0 equals 0.0. NaN and
// infinity also count as having a fraction, because fmod gives NaN for them.
bool has_fraction(double v) { return std::fmod(v, 1.0) != 0.0; }

// Cells without a number are left out, so a position in the result is not a row number. Code that
// pairs two columns row by row must read the cells themselves.
std::vector<double> numbers_in(const Table& t, const std::string& column)
{
    std::vector<double> out;
    for (const Cell& c : t.column(column).cells)
        if (auto v = c.to_number())
            out.push_back(*v);
    return out;
}

// Too-few and no-data findings of one group count.
struct Findings {
    // A group goes into no_data when it holds no number at all and into too_few when it holds one
    // or two, never into both for the same column.
    std::vector<std::string> too_few, no_data;
    bool any() const { return !too_few.empty() || !no_data.empty(); }
};

const std::string kRemoveAdvice =
    "All values in these group(s) are empty, '-', or non-numeric.\n"
    "Please 'Remove' these group(s) from the [Selected Dose Groups] list and try again.";

}  // namespace

bool is_data_type(const std::string& text)
{
    return text == kCountData || text == kQuantalData || text == kContinuousData;
}

// The list is built at the first call and lives to the end of the program, so callers may keep the
// reference.
const std::vector<std::string>& excluded_columns()
{
    static const std::vector<std::string> c = {"Dose", "Replicate No."};
    return c;
}

// Skipped columns are not reports that were due: of four columns with one skipped, three count.
// summarize_counts compares the produced reports with this number.
int RunOutcome::counted() const
{
    return static_cast<int>(columns.size()) - count_status(columns, ColumnStatus::Skipped);
}

// Columns that never ran are listed with the failed ones, so the closing message names each
// counted column that has no report.
std::vector<std::string> RunOutcome::failed() const
{
    std::vector<std::string> out;
    for (const auto& c : columns)
        if (c.status == ColumnStatus::Failed || c.status == ColumnStatus::NotRun)
            out.push_back(c.column);
    return out;
}

fs::path hand_off_path(const std::string& csv_file_name)
{
    return resource_path(fs::path("hesk/app_support") / csv_file_name);
}

// ---- starting a run -------------------------------------------------------------

std::optional<Message> check_selection(const Selection& s, int min_doses)
{
    // The checks run from the most basic on and the first one that fails gives the message; an
    // empty result means the selection can be used.
    if (!is_data_type(s.data_type))
        return Message{MessageKind::Error, "Selection Error", "Please explicitly select a 'Data Type' first."};
    if (s.columns.empty())
        return Message{MessageKind::Error, "Error", "No columns selected for analysis."};
    // Only quantal data needs the exposure counts, so they are refused for the other types, where
    // they would be analysed as if they were a measurement.
    if (s.data_type != kQuantalData) {
        std::vector<std::string> invalid;
        for (const auto& c : s.columns) {
            // The words are looked for anywhere in the name and without regard to case: "No. of
            // Exposed" becomes "no. of exposed" and matches "exposed".
            const std::string l = lower(c);
            for (const char* word : {"exposed", "initial", "no. of", "number of"})
                if (l.find(word) != std::string::npos) {
                    invalid.push_back(c);
                    // A name can hold several of the words; stopping at the first lists the column
                    // once.
                    break;
                }
        }
        if (!invalid.empty())
            return Message{MessageKind::Warning, "Variable Selection Error",
                           "Invalid Variable(s) detected: [ " + join(invalid, ", ") +
                               " ]\n\nFor 'Count' or 'Continuous' data, please 'Remove' exposure count columns (e.g., "
                               "No. of Exposed) from the 'Selected Variables' list.\nThese columns are only intended "
                               "for 'Quantal Data' analysis."};
    }
    // The control counts as one of the groups, so a minimum of three means a control and two
    // doses.
    if (static_cast<int>(s.doses.size()) < min_doses) {
        const std::string n = min_doses == 3 ? "three" : std::to_string(min_doses);
        return Message{MessageKind::Error, "Selection Error",
                       "At least " + n + " groups (including a control) must be selected."};
    }
    if (std::none_of(s.doses.begin(), s.doses.end(), [](const std::string& d) { return dose::is_control_label(d); }))
        return Message{MessageKind::Error, "Selection Error", "A control group must be included for comparison."};
    return std::nullopt;
}

// Returns nothing when the run was refused, cancelled or broken off by an exception, and otherwise
// the outcome of the loop, even if columns failed in it. The questions to the user come before the
// progress display is opened, so cancelling one leaves no display behind.
std::optional<RunOutcome> calculate(const Selection& s, int min_doses, Feedback& feedback, const RunHooks& hooks)
{
    if (auto m = check_selection(s, min_doses)) {
        tell(&feedback, *m);
        return std::nullopt;
    }
    // This hook is required: without it the run stops. The next one is optional, and leaving it
    // out counts as consent.
    if (!hooks.check_consolidated || !hooks.check_consolidated(s.columns, s.doses))
        return std::nullopt;
    if (hooks.confirm_rows_without_dose && !hooks.confirm_rows_without_dose(s))
        return std::nullopt;
    // Declared outside the try block so that the handler can still stop the display.
    std::unique_ptr<RunProgress> progress;
    try {
        // Incomplete study information only gives a warning; the run goes on.
        if (!hooks.enter_data || !hooks.enter_data())
            feedback.notice(MessageKind::Warning, "Warning", "Study Information is incomplete.");
        const fs::path folder = hooks.select_report_folder
                                    ? hooks.select_report_folder(static_cast<int>(s.columns.size()))
                                    : fs::path();
        // An empty path stands both for a missing hook and for no folder chosen, and ends the run
        // without a message.
        if (folder.empty())
            return std::nullopt;
        if (hooks.open_progress)
            progress = hooks.open_progress();
        const MethodSettings settings{s.data_type, s.doses, s.initial_count_column};
        RunOutcome out = hooks.execute_loop(s.columns, settings, progress.get(), folder);
        if (progress)
            progress->stop();
        return out;
    } catch (const std::exception& e) {
        // Stopped before the message is shown, so the display is not still running while the user
        // reads the error.
        if (progress)
            progress->stop();
        OST_LOG_ERROR(general_logger(), "Analysis run failed: {}", e.what());
        feedback.notice(MessageKind::Error, "Error", std::string("An error occurred: ") + e.what());
        return std::nullopt;
    }
}

// ---- checks of the data ---------------------------------------------------------

bool check_data_validity_consolidated(const Table& sheet, const std::vector<std::string>& columns,
                                      const std::vector<std::string>& doses, const std::string& initial_count_column,
                                      Feedback& feedback, const std::shared_ptr<spdlog::logger>& log)
{
    // Looks at all columns and groups before the run and gathers the findings into one message, so
    // the user can mend the selection in one go. An exception counts as a failed check and does
    // not reach the caller.
    try {
        if (!sheet.has_column("Dose")) {
            OST_LOG_ERROR(log, "Consolidated validation error: the sheet has no 'Dose' column");
            feedback.notice(MessageKind::Error, "Data Error", "The data sheet has no 'Dose' column.");
            return false;
        }
        // One label per sheet row, in row order, so the index r below fits both the labels and the
        // column's cells.
        std::vector<std::string> labels;
        for (const Cell& c : sheet.column("Dose").cells)
            labels.push_back(label_of(c));
        // The groups come from the selection and not from the sheet, so a selected group without a
        // single row is still found, with n=0.
        const std::vector<std::string> groups = in_dose_order(doses);
        Findings f;
        for (const auto& col : columns) {
            // The initial counts are not analysed as a variable of their own, so they are not
            // counted here.
            if (!initial_count_column.empty() && col == initial_count_column)
                continue;
            // A column missing from the sheet is no separate error: the null pointer gives n=0 for
            // each group, and all of them are reported as having no data.
            const table::Column* data = sheet.has_column(col) ? &sheet.column(col) : nullptr;
            for (const auto& g : groups) {
                int n = 0;
                for (std::size_t r = 0; r < labels.size(); ++r)
                    if (labels[r] == g && data && data->cells[r].to_number())
                        ++n;
                // With numbers in two of its three cells, group 10 of column Weight is listed as
                // "10 (in Weight, n=2)"; three numbers are enough.
                if (n == 0)
                    f.no_data.push_back(g + " (in " + col + ")");
                else if (n < 3)
                    f.too_few.push_back(g + " (in " + col + ", n=" + std::to_string(n) + ")");
            }
        }
        if (!f.any())
            return true;
        std::vector<std::string> lines;
        if (!f.too_few.empty())
            lines.push_back("Less than 3 replicates: [ " + join(f.too_few, ", ") + " ]");
        if (!f.no_data.empty())
            lines.push_back("No data (n=0): [ " + join(f.no_data, ", ") + " ]");
        feedback.notice(MessageKind::Warning, "Data Warning",
                        "Invalid data detected:\n- " + join(lines, "\n- ") + "\n\n" + kRemoveAdvice);
        return false;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Consolidated validation error: {}", e.what());
        feedback.notice(MessageKind::Error, "Data Error", std::string("The selected data could not be checked: ") + e.what());
        return false;
    }
}

// Gives the first label, in the order passed in, that ranks as Other, or nothing. It judges by the
// WholeLabel rule while sorting uses FirstNumber, so a label that sorts by a number inside it can
// still be refused here.
std::optional<std::string> first_non_numeric_dose(const std::vector<std::string>& doses)
{
    for (const auto& d : doses) {
        const dose::DoseLabel label(d, dose::NumberRule::WholeLabel);
        if (label.rank() == dose::DoseRank::Other)
            return label.text();
    }
    return std::nullopt;
}

Message invalid_dose_group_message(const std::string& label)
{
    return {MessageKind::Error, "Invalid Dose Group",
            "A non-numeric dose group ('" + label +
                "') has been detected.\n\nThis type of group (e.g., a positive control) can cause errors in "
                "Hypothesis Test analysis (NOEC/LOEC).\n\nPlease remove this group from the 'Selected Dose Groups' "
                "to proceed."};
}

// ---- one column -------------------------------------------------------------------

std::optional<Table> prepare_single_column_data(const Table& sheet, const std::string& column,
                                                const std::string& data_type, const std::vector<std::string>& doses,
                                                const std::string& initial_count_column, Feedback* feedback)
{
    // Builds the table for one column from the rows of the selected groups. A missing column gives
    // no table and a message; if no row matches, the result is a table without rows, which the
    // caller must check for.
    if (!sheet.has_column("Dose")) {
        tell(feedback, {MessageKind::Error, "Data Error", "The data sheet has no 'Dose' column."});
        return std::nullopt;
    }
    // Quantal data may come without replicate numbers; for the other types the column is required.
    const bool quantal = data_type == kQuantalData;
    const bool has_replicate = sheet.has_column("Replicate No.");
    if (!has_replicate && !quantal) {
        tell(feedback, {MessageKind::Error, "Data Error", "Quantitative/Count data must contain 'Replicate No.' column."});
        return std::nullopt;
    }
    if (!sheet.has_column(column)) {
        tell(feedback, {MessageKind::Error, "Data Error", "The column '" + column + "' was not found in the data sheet."});
        return std::nullopt;
    }
    std::vector<std::string> names = {"Dose"};
    if (has_replicate)
        names.push_back("Replicate No.");
    // If the initial count column is missing, it is left out here without a message;
    // validate_data_type_match then reports it.
    if (quantal && !initial_count_column.empty() && sheet.has_column(initial_count_column))
        names.push_back(initial_count_column);
    // The analysed column must stay last, because check_data_validity takes the last column of the
    // file as the values.
    names.push_back(column);

    const std::set<std::string> selected(doses.begin(), doses.end());
    std::vector<table::Label> labels(names.begin(), names.end());
    std::vector<std::vector<Cell>> rows;
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        // Rows whose label is not among the selected ones are dropped. The comparison is of exact
        // text, so the selection must hold labels as label_of writes them.
        const std::string d = label_of(sheet.at(r, "Dose"));
        if (!selected.count(d))
            continue;
        // The dose is stored as its label and not as the original cell. It is already in the row,
        // so the loop over the names starts at 1.
        std::vector<Cell> row = {Cell(d)};
        for (std::size_t k = 1; k < names.size(); ++k)
            row.push_back(sheet.at(r, names[k]));
        rows.push_back(std::move(row));
    }
    Table out = dose::sorted_by_dose(Table::from_rows(labels, rows), "Dose", dose::NumberRule::FirstNumber);
    // Done after sorting, so that the row numbers follow the new order and not that of the sheet.
    out.renumber_rows();
    return out;
}

// Tests the numbers against the rules of the data type and reports the first breach. Continuous
// data pass without a test, since negative values and decimals are allowed there.
bool validate_data_type_match(const Table& t, const std::string& column, const std::string& data_type,
                              const std::string& initial_count_column, Feedback& feedback)
{
    // 0 and 12 pass, -1 and 2.5 do not. An empty list passes as well, which is why the quantal
    // branch tests for empty lists first.
    const auto bad = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return x < 0 || has_fraction(x); });
    };
    if (data_type == kQuantalData) {
        if (initial_count_column.empty() || !t.has_column(initial_count_column)) {
            feedback.notice(MessageKind::Error, "Configuration Error", "Initial Count Column is missing for Quantal Data.");
            return false;
        }
        const auto initial = numbers_in(t, initial_count_column);
        const auto affected = numbers_in(t, column);
        if (initial.empty() || affected.empty()) {
            // If both columns are without numbers, the initial count column is the one named.
            const std::string& empty_col = initial.empty() ? initial_count_column : column;
            const std::string which = initial.empty() ? "initial count" : "affected";
            feedback.notice(MessageKind::Error, "Data Type Error",
                            "Data Structure Mismatch for '" + column + "':\n\nThe " + which + " column '" + empty_col +
                                "' holds no numbers in the selected dose groups.\nQuantal Data requires non-negative "
                                "integers for BOTH the 'Initial Count' (e.g., exposed animals) and the 'Affected' "
                                "(e.g., dead animals) columns.\n\nPlease verify your raw data.");
            return false;
        }
        if (bad(initial) || bad(affected)) {
            feedback.notice(MessageKind::Error, "Data Type Error",
                            "Data Structure Mismatch:\n\nQuantal Data requires non-negative integers for BOTH the "
                            "'Initial Count' (e.g., exposed animals) and the 'Affected' (e.g., dead animals) "
                            "columns.\n\nPlease verify your raw data.");
            return false;
        }
        // Read from the cells and not from the lists above, because those leave out cells without
        // a number and their positions no longer match between the columns.
        const auto& ic = t.column(initial_count_column).cells;
        const auto& ac = t.column(column).cells;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const auto i = ic[r].to_number();
            const auto a = ac[r].to_number();
            // 12 affected of 10 exposed is an error, 10 of 10 is not. A row where either number is
            // missing is passed over.
            if (i && a && *a > *i) {
                feedback.notice(MessageKind::Error, "Data Error",
                                "Logical Error in Data:\n\nThe number of 'Affected' subjects cannot exceed the 'Initial "
                                "Count'.\nPlease verify your selected variables.");
                return false;
            }
        }
        return true;
    }
    if (data_type == kCountData) {
        // A count column without any number passes here; check_data_validity then finds its groups
        // to have n=0.
        if (t.has_column(column) && bad(numbers_in(t, column))) {
            feedback.notice(MessageKind::Error, "Data Type Error",
                            "Data Structure Mismatch for '" + column +
                                "':\n\nCount Data (e.g., Ames revertants, MN counts) requires strictly non-negative "
                                "integers.\nHowever, this column contains decimals or negative numbers.\n\nPlease "
                                "change the Data Type to 'Quantitative/Continuous Data'.");
            return false;
        }
    }
    return true;
}

// Turns an exception into false and a log entry; telling the user is left to the caller. An error
// in making the folder is not reported by itself, as the write that follows decides the result.
bool write_csv(const Table& t, const fs::path& path)
{
    try {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        csv::write_file(t, path);
        return true;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to write '{}': {}", path.string(), e.what());
        return false;
    }
}

// Reads the written table back and counts the numbers in each dose group, so what is judged is the
// file the report request points to. The user is told about groups with too few numbers; an
// unusable layout or a failed read only returns false.
bool check_data_validity(const fs::path& path, Feedback& feedback, const std::shared_ptr<spdlog::logger>& log)
{
    try {
        csv::ReadOptions o;
        o.cells = csv::CellReading::InferTypes;
        const Table t = csv::read_file(path, o);
        // Two columns are the least, because the last one is taken as the values: with one column
        // the doses would be counted as their own data.
        if (!t.has_column("Dose") || t.row_count() == 0 || t.column_count() < 2)
            return false;
        std::vector<std::string> labels;
        for (const Cell& c : t.column("Dose").cells)
            labels.push_back(label_of(c));
        const auto& values = t.column(t.column_count() - 1).cells;
        Findings f;
        // The groups are those found in the file. A selected dose without rows does not show up
        // here; check_data_validity_consolidated finds it.
        for (const auto& g : in_dose_order(labels)) {
            int n = 0;
            for (std::size_t r = 0; r < labels.size(); ++r)
                if (labels[r] == g && values[r].to_number())
                    ++n;
            // The limit is the same three numbers as in the check before the run, and it holds for
            // quantal data too.
            if (n == 0)
                f.no_data.push_back(g);
            else if (n < 3)
                f.too_few.push_back(g);
        }
        if (!f.any())
            return true;
        std::vector<std::string> parts;
        if (!f.too_few.empty())
            parts.push_back("Dose " + join(f.too_few, ", ") + " has less than 3 replicates");
        if (!f.no_data.empty())
            parts.push_back("Dose " + join(f.no_data, ", ") + " has no data (n=0)");
        feedback.notice(MessageKind::Warning, "Data Warning",
                        "Invalid data detected: " + join(parts, ", ") + ".\n\n" + kRemoveAdvice);
        return false;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "check_data_validity error: {}", e.what());
        return false;
    }
}

// Study "A1", column "Weight" and suffix "Test" give "A1_Weight_Test". An empty study number
// becomes "Multi_Group", and an empty column leaves two underscores in a row. The suffix is used
// as it is, without sanitize_filename.
QString statistical_report_stem(const std::string& study_no, const std::string& column, const std::string& suffix)
{
    const QString study = study_no.empty() ? QString("Multi_Group") : sanitize_filename(QString::fromStdString(study_no));
    const QString col = column.empty() ? QString() : sanitize_filename(QString::fromStdString(column));
    return study + "_" + col + "_" + QString::fromStdString(suffix);
}

// Calls the report entry and believes its success only when a report file that is not empty
// exists. Failures of the entry come back as false, so the loop can go on with the next column.
bool run_report(const ReportEntry& entry, const ReportRequest& request, ReportFormat format,
                const std::function<void(const fs::path&)>& open_report, Feedback& feedback,
                const std::shared_ptr<spdlog::logger>& log)
{
    const std::string fmt = format_name(format);
    std::error_code ec;
    if (!fs::exists(request.table_path, ec)) {
        feedback.notice(MessageKind::Error, "File Error", "Data file not found:\n" + request.table_path.string());
        return false;
    }
    // The error code keeps a failure here from throwing; without the folder the test for the
    // report file below fails.
    fs::create_directories(request.report_path.parent_path(), ec);
    bool ok = false;
    try {
        ok = entry(request);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Module execution error ({}): {}", fmt, e.what());
        feedback.notice(MessageKind::Error, "Report Error",
                        "Failed to generate the " + fmt + " report for '" + request.header_name + "':\n" + e.what() +
                            "\n\nThe previous report (if any) has been restored.");
        return false;
    } catch (...) {
        // Catches what is not derived from std::exception, which would otherwise leave the loop
        // and end the run for the remaining columns.
        OST_LOG_ERROR(log, "Module execution error ({}): unknown failure", fmt);
        feedback.notice(MessageKind::Error, "Report Error",
                        "Failed to generate the " + fmt + " report for '" + request.header_name +
                            "'.\n\nThe previous report (if any) has been restored.");
        return false;
    }
    // No message is given here; the entry has a Feedback in its request with which it can tell the
    // reason itself.
    if (!ok)
        return false;
    // On an error file_size returns the largest value and not 0, so the error code has to be
    // tested as well, and after the call.
    if (!fs::exists(request.report_path, ec) || fs::file_size(request.report_path, ec) == 0 || ec) {
        OST_LOG_ERROR(log, "The entry reported success but wrote no report: {}", request.report_path.string());
        feedback.notice(MessageKind::Error, "Report Error",
                        "The " + fmt + " report for '" + request.header_name + "' was not written:\n" +
                            request.report_path.string());
        return false;
    }
    // Reached only with a report that is there and holds data. An empty function means that
    // reports are not opened.
    if (open_report)
        open_report(request.report_path);
    return true;
}

// ---- the column loop --------------------------------------------------------------

namespace {
// Declared ahead because summarize uses it. The unnamed namespace further down is the same one, so
// this is the function defined there.
Summary summarize_counts(const RunOutcome& out);
}  // namespace

// The folder is added to the text of the message box only; the progress bar keeps its short line.
Summary summarize(const RunOutcome& out, const fs::path& report_folder)
{
    Summary s = summarize_counts(out);
    if (!report_folder.empty())
        s.message.text += "\n\nReport folder:\n" + fs::absolute(report_folder).lexically_normal().string();
    return s;
}

namespace {

// The counts of the run in the words of the bar and the box.
Summary summarize_counts(const RunOutcome& out)
{
    const int total = out.counted();
    const int ok = out.produced();
    const auto failed = out.failed();
    // The test for total > 0 matters when each chosen column was skipped: 0 equals 0 then, and a
    // run without a report would be announced as a success.
    if (ok == total && total > 0)
        return {"All reports successfully generated!",
                {MessageKind::Information, "Analysis Complete",
                 "All " + std::to_string(total) + " report(s) have been successfully generated."}};
    // With three reports out of four the bar reads "3/4 reports generated." and the box lists the
    // fourth column by name.
    if (ok > 0)
        return {std::to_string(ok) + "/" + std::to_string(total) + " reports generated.",
                {MessageKind::Warning, "Analysis Partially Complete",
                 std::to_string(ok) + " of " + std::to_string(total) +
                     " report(s) were successfully generated.\n\nThe following " + std::to_string(failed.size()) +
                     " column(s) failed:\n  - " + join(failed, "\n  - ") + "\n\nPlease check the log for details."}};
    return {"Report generation failed.",
            {MessageKind::Error, "Analysis Failed",
             "All " + std::to_string(total) + " report(s) failed to generate.\n\nPlease check the data and try again."}};
}

}  // namespace

// Runs the columns in the order given and returns one outcome for each, at the same index.
// services.feedback must be set, as it is used without a test; the log, the progress display and
// the pause may be left out.
RunOutcome execute_analysis_loop(const Table& sheet, const std::vector<std::string>& columns,
                                 const MethodSettings& settings, const AnalysisSpec& spec, const LoopSettings& loop,
                                 const LoopServices& services)
{
    const auto log = services.log ? services.log : general_logger();
    Feedback& feedback = *services.feedback;
    const auto pause = [&](int ms) {
        if (services.pause)
            services.pause(ms);
    };
    // All columns are entered before anything can fail, so an early return still reports on each
    // of them.
    RunOutcome out;
    for (const auto& c : columns)
        out.columns.push_back({c});

    const ReportFormat format = report_format_of(loop.report_format);
    const ReportEntry entry = find_report_entry(spec.analysis, format);
    // The entry depends on the analysis and the format and not on the column, so it is looked up
    // once. If there is none, the run ends before any file is written and before reached_end is
    // set.
    if (!entry) {
        const bool word = format == ReportFormat::Word;
        const std::string module = word ? spec.word_module : spec.pdf_module;
        const std::string name = word ? spec.word_entry : spec.pdf_entry;
        OST_LOG_ERROR(log, "Report module missing: {} ({}) for {}", module, name, format_name(format));
        feedback.notice(MessageKind::Error, "Module Missing",
                        "The " + format_name(format) + " report of the '" + spec.title +
                            "' analysis is not available in this version (" + module + ": " + name +
                            ").\n\nNo report was generated.");
        for (auto& c : out.columns)
            c.reason = "the report module is missing";
        return out;
    }

    // Each column overwrites this file, so it holds the table of the column being worked on.
    // Absolute paths do not depend on later changes of the working directory.
    const fs::path csv_path = fs::absolute(hand_off_path(spec.csv_file_name)).lexically_normal();
    const QString ext = QString::fromStdString(format_extension(format));
    const fs::path folder = fs::absolute(loop.report_folder).lexically_normal();
    const bool quantal = settings.data_type == kQuantalData;
    const std::size_t n = columns.size();
    // Lives for the whole run, so that unique_report_path knows the names already given out when
    // two columns lead to the same file name.
    std::set<QString> used_names;

    for (std::size_t i = 0; i < n; ++i) {
        ColumnOutcome& oc = out.columns[i];
        const std::string& col = columns[i];
        // Tested before the status is set to Failed, so that this column is left out of both the
        // total and the list of failures.
        if (quantal && !settings.initial_count_column.empty() && col == settings.initial_count_column) {
            OST_LOG_INFO(log, "Column '{}': Skipped (Initial Count Column for Quantal Data)", col);
            oc.status = ColumnStatus::Skipped;
            oc.reason = "the initial count column of quantal data";
            continue;
        }
        // The share includes the column now starting: the first of four shows 25 % and the last
        // one 100 % while it is still being worked on.
        if (services.progress)
            services.progress->update(static_cast<double>(i + 1) / static_cast<double>(n) * 100.0,
                                      "Processing '" + col + "' (" + std::to_string(i + 1) + "/" + std::to_string(n) +
                                          ")...");
        // Failed is assumed from here on, so each `continue` below leaves the right status and
        // only a finished report changes it.
        oc.status = ColumnStatus::Failed;
        const auto table = prepare_single_column_data(sheet, col, settings.data_type, settings.selected_doses,
                                                      settings.initial_count_column, &feedback);
        // A missing table was already explained to the user by the call above; a table without
        // rows is noted only in the log and in the outcome.
        if (!table || table->row_count() == 0) {
            OST_LOG_WARNING(log, "Column '{}': no analysis table could be built.", col);
            oc.reason = "no analysis table could be built";
            continue;
        }
        if (!validate_data_type_match(*table, col, settings.data_type, settings.initial_count_column, feedback)) {
            OST_LOG_WARNING(log, "Validation failed for '{}': Data Type Mismatch for column '{}'", col, col);
            oc.reason = "the data do not fit the data type";
            continue;
        }
        if (!write_csv(*table, csv_path)) {
            OST_LOG_ERROR(log, "Failed to write CSV for {}", col);
            feedback.notice(MessageKind::Error, "File Error",
                            "The analysis table for '" + col + "' could not be written:\n" + csv_path.string());
            oc.reason = "the analysis table could not be written";
            continue;
        }
        // Has to follow the writing, because it reads the file back; before it the file would
        // still hold the table of an earlier column.
        if (!check_data_validity(csv_path, feedback, log)) {
            OST_LOG_WARNING(log, "Variable '{}': Data validity check failed. Skipping.", col);
            oc.reason = "too few numbers in a dose group";
            continue;
        }
        // The name is chosen only after the checks, so a column that fails them uses none up. The
        // path stays in the outcome even if the report then fails.
        oc.report = unique_report_path(folder, statistical_report_stem(loop.study_no, col, spec.report_suffix), ext,
                                       used_names);
        // The request points to the table of this pass, which is gone when the pass ends, so an
        // entry must not keep the pointer.
        ReportRequest request{csv_path, col, oc.report, settings.data_type, &*table, &feedback};
        if (run_report(entry, request, format, services.open_report, feedback, log)) {
            oc.status = ColumnStatus::Produced;
            oc.reason.clear();
            OST_LOG_INFO(log, "Report generated successfully: '{}' \u2192 {}", col, oc.report.string());
        } else {
            oc.reason = "no report was produced";
            OST_LOG_ERROR(log, "Report generation FAILED for column: '{}'", col);
        }
        // Follows each attempt at a report, failed ones included, but not the columns that left
        // the pass early with `continue`.
        pause(services.column_pause_ms);
    }
    // Says that the loop went through all columns, not that they succeeded: it is also set when
    // each of them failed.
    out.reached_end = true;
    const Summary summary = summarize(out, folder);
    // The bar gets its closing text first and holds it for the end pause; only then does the
    // message appear.
    if (services.progress) {
        services.progress->update(100.0, summary.bar_text);
        pause(services.end_pause_ms);
    }
    feedback.notice(summary.message.kind, summary.message.title, summary.message.text);
    return out;
}

}  // namespace ostrivan::comparison
