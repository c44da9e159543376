#pragma once
// The computations behind the point-estimation dialog, free of any window:
// the study-information record, the per-column analysis tables, the
// dose-group filter, the choice of the point-estimate method, Abbott's
// correction, the validity check of a hand-off table, the report names and
// the per-column run that ties them together.
//
// Dose labels are compared with the control labels after removing
// surrounding blanks and ignoring case, everywhere, so that "Control " is the
// control in the table, the method choice, the correction and the check.
// Cells are read as numbers by full numeric parsing: "1e-3" is a number,
// text that is not a number is a missing value (never 0).

#include "platform/table/table.h"
#include "shell/analysis_outcome.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QWidget;

namespace ostrivan::point {

using table::Cell;
using table::Table;

inline const std::string kQuantalData = "Quantal Data";
inline const std::string kCountData = "Count Data";
inline const std::string kContinuousData = "Quantitative/Continuous Data";

// The dose labels' control vocabulary (dose::control_vocabulary).
const std::vector<std::string>& control_keywords();
// dose::is_control_label: the trimmed label, in any case, is a control label.
bool is_control_label(std::string_view label);
// The text of a Dose cell as the sheet shows it ("" for a missing cell).
std::string dose_text(const Cell& cell);
// The number a dose label reads as (dose::label_number: blanks around it
// allowed, exponent notation included); nothing for any other text.
std::optional<double> dose_number(std::string_view label);
std::string trimmed(std::string_view text);

// ---- methods and their report files -------------------------------------

struct PointMethod {
    std::string name;          // "Probit", "Logit", ...
    std::string short_name;    // "probit", "logit", ... (run operation)
    std::string hand_off_file; // "probit_initial_data.csv"
    std::string pdf_module, pdf_entry;
    std::string word_module, word_entry;
    std::string label;         // the "Analysis Method:" text of the report
    std::string pdf_log, word_log, word_start_label, pdf_load_message;
};
// The eight methods in the order of the run's method table.
const std::vector<PointMethod>& point_methods();
const PointMethod* find_point_method(std::string_view name);

// ---- the study-information record point_enter_df.csv -----------------------

struct PointStudyRecord {
    std::string study, material, conc, species, sex, endpoint, media, analyst, test_title, guideline,
        report_format, data_type;
};
// The column names in file order.
const std::vector<std::string>& point_record_columns();
std::filesystem::path point_record_path();    // hesk/app_support/point_enter_df.csv
std::filesystem::path point_support_folder(); // hesk/app_support
Table point_record_table(const PointStudyRecord& record);
// Writes the record (folder created when missing, the file replaced as a
// whole); throws std::runtime_error with the reason on failure.
void write_point_record(const PointStudyRecord& record, const std::filesystem::path& path);
// True when every one of the twelve values is non-empty after trimming.
bool point_record_complete(const PointStudyRecord& record);

// ---- messages ------------------------------------------------------------

struct Notice {
    MessageKind kind = MessageKind::Error;
    QString title;
    QString text;
};
void show_notice(const Notice& notice, QWidget* parent);

// ---- per-column analysis tables --------------------------------------------

// Control rows first (in their present order), then rows whose label reads
// as a number, by that number, then the remaining rows in their order.
Table order_doses(const Table& table);

// ---- what the run did to a column's data, for its report to state --------

// Abbott's correction as the run handled it for a control that responded.
// `observed` holds every group's counts before the correction, so that a
// report shows what was observed beside what was analysed.
struct ObservedGroup {
    std::string dose;
    double exposed = 0;
    double responding = 0;
};
struct AbbottRecord {
    enum class Choice { Applied, Declined, AboveLimit };
    Choice choice = Choice::Applied;
    double responding = 0;  // the first control group's counts
    double exposed = 0;
    std::vector<ObservedGroup> observed;  // with Applied: the counts before the correction
    double response() const { return exposed > 0 ? responding / exposed : 0.0; }
    // The observed counts of a dose group (label as in the analysis table).
    const ObservedGroup* observed_group(const std::string& dose) const;
};

// Which rule of the method choice gave the method, with the figures it
// looked at (treatment groups only, in dose order).
enum class MethodRule {
    TopBelowHalf,          // the highest dose's response ratio is below 0.5
    NoPartialTwoAboveHalf, // no partial response, two or more ratios above 0.5
    NoPartialOneAboveHalf, // no partial response, fewer than two ratios above 0.5
    OnePartial,            // exactly one partial response
    FewPartialRising,      // two or three partial responses, never decreasing
    FewPartialFalling,     // two or three partial responses, decreasing somewhere
    ManyPartialRising,     // four or more partial responses, never decreasing
    ManyPartialFalling,    // four or more partial responses, decreasing somewhere
    ContinuousResponse,    // count or continuous data (a Response column)
};
struct MethodReason {
    MethodRule rule = MethodRule::ContinuousResponse;
    int treatment_groups = 0;
    int partial = 0;     // ratios strictly between 0 and 1
    int above_half = 0;  // ratios above 0.5
    double top_ratio = 0;  // the response ratio at the highest dose
};
// The one sentence a report prints for the method and the rule that chose it.
std::string method_reason_text(const std::string& method, const MethodReason& reason);

struct DataTreatment {
    std::vector<std::string> no_data_groups;     // no number in the analysed column
    std::vector<std::string> no_exposed_groups;  // treatment groups in which nobody was exposed
    std::optional<AbbottRecord> abbott;          // set when the control responded
    std::optional<MethodReason> reason;          // why the run chose the method
    bool empty() const
    {
        return no_data_groups.empty() && no_exposed_groups.empty() && !abbott && !reason;
    }
};
// The notes a report prints about the data treatment, one sentence each, in
// the order: groups left out, Abbott's correction (the method's reason is
// printed apart, see method_reason_text).
std::vector<std::string> data_treatment_notes(const DataTreatment& treatment);
// The file the run writes beside a hand-off table ("<table>_treatment.csv"),
// and its two directions: one row per item (Item, Dose, Replicate,
// Responding, Exposed, Value): a group left out, the Abbott choice with the
// control's counts, each group's observed counts, and the method rule (its
// key in Dose; groups, partial responses, groups above half and the top
// ratio in the four columns after it).
std::filesystem::path data_treatment_file(const std::filesystem::path& hand_off);
Table data_treatment_table(const DataTreatment& treatment);
DataTreatment data_treatment_from(const Table& table);

struct PreparedColumn {
    std::optional<Table> table;  // nothing after `notice`
    Notice notice;
};
// The analysis table of one column from the selected base rows.
// Quantal: Dose, No. Exposed, No. Responding, summed per dose label (groups in
// ascending text order before ordering; cells that are not numbers left
// out). Count and continuous: Dose, Replicate No., Response, cells as they
// stand.
PreparedColumn prepare_single_column_data(const Table& base, const std::string& column,
                                          const std::string& data_type,
                                          const std::string& initial_count_column);

struct FilterResult {
    std::optional<Table> table;           // nothing: skip the column
    std::vector<std::string> removed;     // groups without data, in text order
    std::vector<std::string> no_exposed;  // treatment groups left out: nobody exposed
    std::optional<Notice> notice;         // the "Analysis Skipped" box
};
// Removes dose groups that hold no number in the data column (Response, else
// No. Responding, else the last column), and in the quantal form treatment
// groups in which no organism was exposed (and none responded). Fewer than
// two groups left: the column is skipped.
FilterResult filter_invalid_doses_for_column(const Table& table, const std::string& column_name);

// ---- method choice -----------------------------------------------------------

bool is_monotonic_increasing(const std::vector<double>& values);

struct MethodChoice {
    std::optional<std::string> method;
    MethodReason reason;           // with a method: the rule that chose it
    std::optional<Notice> notice;  // why no method was chosen
};
// The method for the analysis table and its agreement with the data type.
MethodChoice choose_point_method(const Table& table, const std::string& data_type);
// Reads a hand-off CSV file (every cell as text; numbers parsed by the
// callers) and gives the table; throws csv::CsvError.
Table read_hand_off(const std::filesystem::path& path);
// choose_point_method on the table of a file ("Error reading CSV file: ..."
// when it cannot be read).
MethodChoice check_data_characteristics(const std::filesystem::path& csv_filename, const std::string& data_type);

// ---- Abbott's correction ---------------------------------------------------

// The response proportion of the first control row, or nothing when there
// is no control row, its exposed count is 0 or not a number.
std::optional<double> control_response(const Table& table, const std::string& responding_col = "No. Responding",
                                       const std::string& exposed_col = "No. Exposed");
// Control rows and rows whose ratio is at most the control's get 0; the
// others round((p - pc) / (1 - pc) * exposed), halves to even. The table
// itself when there is nothing to correct.
Table apply_abbotts_correction(const Table& table, const std::string& responding_col = "No. Responding",
                               const std::string& exposed_col = "No. Exposed");
// Asks the user when the control response lies above 0 and at most 10 %,
// warns above 10 %; gives the corrected or the unchanged table. `record`,
// when given, receives what was done for a control that responded.
Table handle_abbott_interaction(const Table& table, const std::string& column, const std::string& data_type,
                                QWidget* parent, std::optional<AbbottRecord>* record = nullptr);

// ---- validity of a hand-off table ----------------------------------------

bool check_data_validity_table(const Table& table, const std::string& data_type);
bool check_data_validity(const std::filesystem::path& csv_filename, const std::string& data_type);

// ---- the dose labels a run accepts -----------------------------------------

// The first selected label that is neither a number nor a control label.
std::optional<std::string> first_invalid_dose_label(const std::vector<std::string>& labels);

// ---- report names ------------------------------------------------------------

// "<study>_<endpoint>_<column>": study trimmed ("Report" when empty), the
// report's endpoint prefix for `method` (report_endpoint.h: the endpoint
// trimmed, the method's default when empty), each part cleaned for a file
// name.
QString point_report_stem(const QString& study_no, const QString& endpoint, const std::string& method,
                          const QString& column);
using ostrivan::unique_report_path;

// ---- the run ---------------------------------------------------------------

// What the run hands a report entry: the hand-off file it wrote, the
// column (the report's header name), the report path and, in memory, the
// table it wrote to the file with what was done to its data.
struct HandOff {
    std::string csv_path;
    std::string header_name;
    std::string report_path;
    const Table* table = nullptr;
    DataTreatment treatment;
    QWidget* parent = nullptr;  // the window the report's notices and questions are shown over
};

// A report entry: (hand-off file, header name, report path) -> saved; an
// entry made with in_memory() takes the table from the run instead of
// reading the file back.
class ReportEntry {
public:
    using FileEntry = std::function<bool(const std::string&, const std::string&, const std::string&)>;
    using MemoryEntry = std::function<bool(const HandOff&)>;

    ReportEntry() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ReportEntry> &&
                                                std::is_invocable_r_v<bool, F&, const std::string&,
                                                                      const std::string&, const std::string&>>>
    ReportEntry(F f) : file_(std::move(f))  // NOLINT: any callable of the file form
    {
    }
    static ReportEntry in_memory(MemoryEntry entry)
    {
        ReportEntry e;
        e.memory_ = std::move(entry);
        return e;
    }

    explicit operator bool() const { return static_cast<bool>(file_) || static_cast<bool>(memory_); }
    bool operator()(const std::string& csv, const std::string& header, const std::string& out) const
    {
        return run(HandOff{csv, header, out, nullptr, {}});
    }
    bool run(const HandOff& h) const { return memory_ ? memory_(h) : file_(h.csv_path, h.header_name, h.report_path); }

private:
    FileEntry file_;
    MemoryEntry memory_;
};
// The entry of the method's report in "PDF" or "Word"; empty when that
// report module is not available.
using EntryLookup = std::function<ReportEntry(const PointMethod&, const std::string& report_format)>;

struct PointRunSettings {
    std::string data_type;
    std::string initial_count_column;
    std::vector<std::string> dose_groups;  // selected, list order
    std::vector<std::string> columns;      // selected, list order
    QString study_no;
    QString endpoint;
    std::string report_format = "PDF";
    std::filesystem::path report_folder;
    QWidget* parent = nullptr;  // message boxes are shown over it
};

using ostrivan::ColumnOutcome;
using ostrivan::ColumnStatus;

struct RunOutcome {
    bool reached_end = false;  // false: the run ended early
    std::vector<ColumnOutcome> columns;  // one per selected column, in order
    int produced() const;
    // "All reports successfully generated!" when every column gave a report,
    // else the count and each column that gave none, with the reason.
    QString summary() const;
};

// The message at the end of a run: the summary and the folder the reports
// are in ("Point Estimation Finished"; a warning when a column gave no
// report).
Notice run_end_notice(const RunOutcome& outcome, const std::filesystem::path& report_folder);

using ProgressSink = std::function<void(double percent, const QString& text)>;

// One column's report: the analysis data file `hand_off.csv_path` (a
// relative path below the support folder) must exist, else the "File
// Error" box "Analysis data file not found:\n<path>" and the column fails;
// the entry builds and saves the report; a report of more than 0 bytes is
// opened with `opener` (open_report_file without a message by default); a
// failure of the entry or a missing report gives the "Report Error" box.
// Sets the column's status and reason; never throws.
void run_report(const ReportEntry& entry, const HandOff& hand_off, const std::string& report_format,
                ColumnOutcome& outcome, QWidget* parent = nullptr,
                const std::function<void(const std::filesystem::path&)>& opener = {});

// Runs every selected column of `snapshot`. Opens each produced report with
// `opener` (open_report_file without a message by default).
RunOutcome execute_analysis_loop(const Table& snapshot, const PointRunSettings& settings, const EntryLookup& entries,
                                 const ProgressSink& progress = {},
                                 const std::function<void(const std::filesystem::path&)>& opener = {});

}  // namespace ostrivan::point
