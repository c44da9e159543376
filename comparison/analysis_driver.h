#pragma once
// comparison/ holds the hypothesis tests and the two-group and multi-group
// comparisons: their dialogs, the analysis driver that all five
// statistical analyses run through, the report registry and the study
// records.
//
// The analysis driver: the one run behind the five statistical analyses
// (hypothesis tests, two-group, multi-group, trend and frequency analysis).
//
// A run checks the selection (calculate, in a fixed order, the first
// failing check ending the run before anything is written), has the dialog
// save its study record, asks for the report folder, opens the progress bar
// and then, one selected column after the other, builds the column's
// analysis table from the sheet, checks it against the data type, writes it
// as the hand-off CSV file, checks the file and hands it to the report
// entry of the analysis and format (comparison/report_registry.h); it ends
// with one summary that names every column without a report.
//
// Everything here computes without a widget: messages go to the Feedback
// handed in, the folder chooser, the progress bar and the study record
// are the dialog's hooks, and the pauses and the opening of a report are
// services a test replaces. The driver never changes the sheet table and
// keeps nothing from one run to the next.
//
// Dose labels are read by platform/dose: trimmed, the seven control labels
// in any case, and the analysis tables ordered by the first number within a
// label (controls first, labels without a number last, sheet order within
// a rank).

#include "comparison/report_registry.h"
#include "platform/feedback/feedback.h"
#include "platform/table/table.h"
#include "shell/analysis_outcome.h"

#include <spdlog/spdlog.h>

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::comparison {

using table::Cell;
using table::Table;

inline const std::string kCountData = "Count Data";
inline const std::string kQuantalData = "Quantal Data";
inline const std::string kContinuousData = "Quantitative/Continuous Data";
bool is_data_type(const std::string& text);

// The columns every analysis table carries and the user never picks.
const std::vector<std::string>& excluded_columns();  // Dose, Replicate No.

// What sets one analysis apart in a run.
struct AnalysisSpec {
    std::string analysis;       // registry key: "hypothesis", "trend_analysis", ...
    std::string title;          // "Hypothesis Tests"
    int min_doses = 3;          // least number of selected dose groups
    std::string csv_file_name;  // "hypothesis_initial_data.csv" in hesk/app_support/
    std::string report_suffix;  // "hypothesis_report"
    std::string pdf_module, pdf_entry;    // names shown when the entry is missing
    std::string word_module, word_entry;
};

// The choices of the dialog that a run reads.
struct Selection {
    std::string data_type;  // any text; only the three data types pass
    std::vector<std::string> columns;  // selected, list order
    std::vector<std::string> doses;    // selected, list order
    std::string initial_count_column;  // "" when none is chosen
};

// The run settings handed unchanged from calculate to the column loop.
struct MethodSettings {
    std::string data_type;
    std::vector<std::string> selected_doses;
    std::string initial_count_column;
};

// The progress bar of a run.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void update(double percent, const std::string& text) = 0;
    virtual void stop() = 0;
};

struct RunOutcome {
    bool reached_end = false;            // false: the run ended before its summary
    std::vector<ColumnOutcome> columns;  // one per selected column, in order
    int produced() const { return count_status(columns, ColumnStatus::Produced); }
    // The columns analysed: every selected column but the skipped
    // initial-count column of quantal data.
    int counted() const;
    std::vector<std::string> failed() const;  // Failed and NotRun, in order
};

struct Message {
    MessageKind kind = MessageKind::Error;
    std::string title;
    std::string text;
};

// ---- starting a run -------------------------------------------------------------

// Checks 1 to 5 of a run in their order: a data type is chosen, a column is
// selected, no exposure-count column is analysed as count or continuous
// data, at least `min_doses` dose groups are selected and a control group
// is among them. The message of the first that fails, or nothing.
std::optional<Message> check_selection(const Selection& selection, int min_doses);

// The dialog's part of a run.
struct RunHooks {
    // The consolidated data check (it shows its own message).
    std::function<bool(const std::vector<std::string>& columns, const std::vector<std::string>& doses)>
        check_consolidated;
    // Tells of rows left out for their empty Dose cell and asks whether to go
    // on (confirm_rows_without_dose); false stops the run. Null: no check.
    std::function<bool(const Selection& selection)> confirm_rows_without_dose;
    // Saves the study record without messages; true when complete and saved.
    std::function<bool()> enter_data;
    // The report folder for `report_count` reports; empty ends the run.
    std::function<std::filesystem::path(int report_count)> select_report_folder;
    // Opens the progress bar; null: the run goes on without one.
    std::function<std::unique_ptr<RunProgress>()> open_progress;
    // The column loop.
    std::function<RunOutcome(const std::vector<std::string>& columns, const MethodSettings& settings,
                             RunProgress* progress, const std::filesystem::path& report_folder)>
        execute_loop;
};

// The "Estimation" run: checks, rows without a dose, study record, folder,
// progress bar, loop.
// The loop's outcome, or nothing when the run stopped before the loop (or
// the loop failed: "An error occurred: ..."). The bar is removed in every
// case.
std::optional<RunOutcome> calculate(const Selection& selection, int min_doses, Feedback& feedback,
                                    const RunHooks& hooks);

// ---- checks of the data ---------------------------------------------------------

// The consolidated pre-check: in the rows of the selected doses, every
// selected column but the initial-count column must hold at least three
// numbers in every selected dose group. One "Data Warning" names every
// group that does not; a sheet without a Dose column gets a "Data Error".
bool check_data_validity_consolidated(const Table& sheet, const std::vector<std::string>& columns,
                                      const std::vector<std::string>& doses, const std::string& initial_count_column,
                                      Feedback& feedback, const std::shared_ptr<spdlog::logger>& log);

// The first selected dose label that is neither a control label nor wholly
// a number (trimmed as everywhere; "nan", "inf" and the empty label are no
// numbers), or nothing. The hypothesis and trend dialogs refuse it.
std::optional<std::string> first_non_numeric_dose(const std::vector<std::string>& doses);
// The "Invalid Dose Group" message naming `label`.
Message invalid_dose_group_message(const std::string& label);

// ---- one column -------------------------------------------------------------------

// The analysis table of `column`: Dose (the trimmed label as text),
// Replicate No. when the sheet has it, then for quantal data with an
// initial-count column that column and `column`, otherwise `column` alone;
// the rows of the selected doses in dose order. Nothing (after a "Data
// Error" for count and continuous data without Replicate No.) when it
// cannot be built.
std::optional<Table> prepare_single_column_data(const Table& sheet, const std::string& column,
                                                const std::string& data_type, const std::vector<std::string>& doses,
                                                const std::string& initial_count_column, Feedback* feedback);

// Whether the numbers of the table fit the data type (quantal: whole,
// non-negative, affected never above the initial count, and numbers in both
// columns; count: whole and non-negative; continuous: anything). A
// mismatch is told in a box.
bool validate_data_type_match(const Table& table, const std::string& column, const std::string& data_type,
                              const std::string& initial_count_column, Feedback& feedback);

// Writes the hand-off table (folder created, header row, no index column,
// UTF-8, missing cells empty); false on any failure.
bool write_csv(const Table& table, const std::filesystem::path& path);

// Reads the written table back: every dose group of its last column must
// hold at least three numbers ("Data Warning" otherwise); a file without
// Dose or rows is refused without a box.
bool check_data_validity(const std::filesystem::path& path, Feedback& feedback,
                         const std::shared_ptr<spdlog::logger>& log);

// "<study>_<column>_<suffix>": the study number, or "Multi_Group" when it is
// empty, and the column name, each with every character other than a
// letter, a digit, a blank, "-" or "_" replaced by "_".
QString statistical_report_stem(const std::string& study_no, const std::string& column, const std::string& suffix);

// Hands one column to its report entry, once, with the request's
// arguments; opens the report when the entry gave true and the file is
// there. A missing table ("File Error"), an entry that fails without
// handling it ("Report Error") and a true result without a report file
// count as false.
bool run_report(const ReportEntry& entry, const ReportRequest& request, ReportFormat format,
                const std::function<void(const std::filesystem::path&)>& open_report, Feedback& feedback,
                const std::shared_ptr<spdlog::logger>& log);

// ---- the column loop --------------------------------------------------------------

struct LoopSettings {
    std::string study_no;             // the form's value ("" for the example)
    std::string report_format = "PDF";  // "PDF" or "Word"
    std::filesystem::path report_folder;
};

struct LoopServices {
    Feedback* feedback = nullptr;  // required
    RunProgress* progress = nullptr;
    std::shared_ptr<spdlog::logger> log;  // the dialog's log; the general log when null
    // Waits between columns and before the summary; the event loop keeps
    // running (pause_event_loop) unless a test replaces it.
    std::function<void(int ms)> pause;
    // Opens a finished report (open_report_file without a message unless
    // replaced).
    std::function<void(const std::filesystem::path&)> open_report;
    int column_pause_ms = 500;
    int end_pause_ms = 800;
};

// Runs every selected column of `sheet` into the report entry registered
// for the analysis and format; without one, "Module Missing" and nothing is
// written. One outcome per selected column; the summary box at the end.
RunOutcome execute_analysis_loop(const Table& sheet, const std::vector<std::string>& columns,
                                 const MethodSettings& settings, const AnalysisSpec& spec,
                                 const LoopSettings& loop, const LoopServices& services);

// The summary of a finished loop: the bar's text and the box.
struct Summary {
    std::string bar_text;
    Message message;
};
// The message names `report_folder` when one is given.
Summary summarize(const RunOutcome& outcome, const std::filesystem::path& report_folder = {});

// The path of the hand-off file of an analysis (hesk/app_support/<name>).
std::filesystem::path hand_off_path(const std::string& csv_file_name);

}  // namespace ostrivan::comparison
