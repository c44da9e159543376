#pragma once
// The entry functions of the statistical reports (two-group, multi-group,
// trend, frequency and hypothesis tests), written once: each report gives
// its texts and its report class in a StatisticalEntrySpec, and the PDF and
// the Word entry run the same steps for all of them:
//
//   1. the start line in the report module's log;
//   2. the study record (hesk/app_support/<record file>) and the analysis
//      table (the table handed over in memory, else the path given, else the
//      analysis's own file in the support folder); a file that cannot be
//      read ends the entry with "Data Load Error";
//   3. the data type: the one given (trimmed, empty counts as not given),
//      else the record's, else the report's fallback; a data type the
//      report refuses opens its notice and the "Analysis Method
//      Recommendation" warning, a text that is no data type a "Data Type
//      Error", each before any file is touched;
//   4. the report built to the side and saved over the report path only
//      when complete (shell/report_output): an earlier report stays as it
//      was after every failure, so no ".bak" copy is kept and a Word entry
//      never deletes the earlier report first;
//   5. a build that fails is logged with its reason and told as "Report
//      Generation Failed" in the report's words; a Word save that fails is
//      told in a "Report Error" box; a PDF save that fails is told by the
//      toolkit ("PDF Generation Error", "File in Use").
//
// Boxes go to the Feedback of the call (the run's), else to the user
// interaction in force. The entry returns true only when the new report is
// in place; it never opens the report unless asked to (the driver opens
// what it produced).
//
// Example (a report's module):
//
//   const StatisticalEntrySpec& trend_entry_spec() {
//       static const StatisticalEntrySpec spec = [] {
//           StatisticalEntrySpec s;
//           s.analysis = "trend_analysis";
//           s.start_label = "TREND ANALYSIS";
//           s.modules = {"trend_analysis_pdf_report_v1", "trend_analysis_word_report_v1"};
//           s.default_table = "trend_analysis_initial_data.csv";
//           s.make_report = [](StatisticalReportInputs in) {
//               return std::make_unique<Trend_Analysis_Report>(std::move(in));
//           };
//           return s;
//       }();
//       return spec;
//   }
//   bool trend_analysis_create_pdf(const std::string& csv, const std::string& header,
//                                  const std::string& out, const std::optional<std::string>& type) {
//       return create_statistical_report(trend_entry_spec(), ReportFormat::Pdf, csv, header, out, type);
//   }
//   void register_trend_reports() { register_statistical_entries(trend_entry_spec()); }

#include "comparison/analysis_driver_ui.h"
#include "comparison/report_registry.h"
#include "engine/report/analysis_report.h"
#include "platform/feedback/feedback.h"
#include "platform/table/table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::comparison {

// What a statistical report object is built from.
struct StatisticalReportInputs {
    engine::report::StudyRecord study;  // the record as written (every value text)
    table::Table data;                  // the analysis table (analysis_table_of)
    std::string header_name;            // the analysed column's name
    std::string data_type;              // settled: "Count Data", "Quantal Data", "Quantitative/Continuous Data"
};

using StatisticalReportFactory =
    std::function<std::unique_ptr<engine::report::Analysis_Report>(StatisticalReportInputs inputs)>;

// A data type the report does not take: the notice window it opens, then
// the "Analysis Method Recommendation" warning.
struct DataTypeRefusal {
    std::vector<std::string> data_types;
    DataTypeNotice notice = DataTypeNotice::Quantal;
    engine::report::PerFormat<std::string> recommendation;
    // The log line; "{data_type}" stands for the refused type.
    std::string log_line = "{data_type} detected.";
};

// A report's texts and report class. "{e}" in a text stands for the reason.
struct StatisticalEntrySpec {
    std::string analysis;     // the registry's key: "two_group_comparison", ...
    std::string start_label;  // "TWO GROUP COMPARISON": "=== START TWO GROUP COMPARISON [WORD ]REPORT GENERATION ==="
    // The report modules, which name the loggers and their log files (".log" added).
    engine::report::PerFormat<std::string> modules;
    std::string record_file = "statistical_analysis_enter_df.csv";
    std::string default_table;  // the analysis table in hesk/app_support/ when no path is given
    std::string fallback_data_type = "Quantitative/Continuous Data";
    std::vector<DataTypeRefusal> refusals;
    engine::report::PerFormat<std::string> load_error_title{"Data Load Error"};
    engine::report::PerFormat<std::string> load_error_text{"Failed to load required data files:\n{e}",
                                                           "Failed to load data:\n{e}"};
    engine::report::PerFormat<std::string> failure_title{"Report Generation Failed"};
    engine::report::PerFormat<std::string> failure_text{
        "An error occurred while generating the report:\n\n{e}\n\nThe previous report (if any) has been restored.",
        "An error occurred:\n\n{e}"};
    engine::report::PerFormat<std::string> failure_log{"REPORT FAILURE"};
    StatisticalReportFactory make_report;
};

// One call of an entry.
struct EntryCall {
    std::string csv_file_path;                // empty: the report's default table
    std::string header_name;
    std::string output_filename;              // empty: "report.pdf" / "report.docx"; a bare name lands in the support folder
    std::optional<std::string> data_type;     // none or empty: the record's, else the fallback
    const table::Table* table = nullptr;      // the analysis table in memory (a run); wins over the file
    Feedback* feedback = nullptr;             // boxes; null: the user interaction in force
    bool open_when_saved = false;             // open the saved report (a call outside a run)
};

// Runs the entry of `format`; true when the new report is in place.
bool create_statistical_report(const StatisticalEntrySpec& spec, ReportFormat format, const EntryCall& call);
// The same with the arguments of a report's named entry functions.
bool create_statistical_report(const StatisticalEntrySpec& spec, ReportFormat format, const std::string& csv_file_path,
                               const std::string& header_name, const std::string& output_filename,
                               const std::optional<std::string>& data_type, bool open_when_saved = false);

// Registers the PDF and the Word entry of `spec` with the analysis driver
// (the run hands over its table and its Feedback; the driver opens the
// report).
void register_statistical_entries(const StatisticalEntrySpec& spec);

// ---- the steps, for reports and tests ---------------------------------------------

// The data type of a report: `given` trimmed when not empty, else the
// record's `data_type` trimmed when neither missing, nor empty, nor "nan"
// (any case), else `fallback`.
std::string settle_data_type(const std::optional<std::string>& given, const engine::report::StudyRecord& record,
                             const std::string& fallback);

// The analysis table as a report reads it, whether it came from the file
// or from the run: `Dose` as text (as written, so "10" stays "10" and
// "0.0" stays "0.0"); in every other column a text that reads as a number
// becomes that number, an empty cell is missing, any other text stays
// text (the pre-treatment turns it into a missing value).
table::Table analysis_table_of(const table::Table& cells);

// The report path of `output_filename`: an absolute path unchanged, a bare
// name in the support folder; empty: "report.pdf" / "report.docx".
std::filesystem::path statistical_output_path(const std::string& output_filename, ReportFormat format);

// The "Report Error" box of a Word report that could not be saved.
void tell_word_save_failure(Feedback& feedback, const std::filesystem::path& report_path);

// How the data-type notices are opened. The default shows the modal notice
// window; tests install a hook that records the notice instead (an empty
// hook brings the window back).
void set_data_type_notice_hook(std::function<void(DataTypeNotice)> hook);

}  // namespace ostrivan::comparison
