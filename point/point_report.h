#pragma once
// The point-estimate reports on the report frame (engine/report): the
// family's frame data (title "Ostrivan Point Estimation Report", the method
// label of the study block, the study title's weight, where the PDF analyst
// line starts), the notes on what the run did to the data, and the
// entry functions that read the study record and the hand-off table, build
// the report and save it.
//
// Each method is one report class serving both formats, named after its
// PDF twin (Probit_Report ...), the Word name an alias (Probit_Word_Report);
// each class sits in its PDF module file, its Word entry in the Word module
// file. A class computes once (compute) and writes its section order once
// (write_method_sections) against engine::report::ReportWriter.

#include "engine/report/analysis_report.h"
#include "platform/feedback/feedback.h"
#include "platform/table/table.h"
#include "point/point_run.h"

#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrivan::point {

using engine::report::Format;
using engine::report::ReportWriter;

// The hand-off table with Dose as text and every other column as numbers
// (cells that do not read completely as a number become missing).
Table numeric_analysis_table(const Table& raw);

// A printed quantal data summary (every cell text, a `Dose` column and
// `No. Exposed`, `No. Responding`, `Proportion`) as the analysis saw it,
// shown with the observed data when Abbott's correction was applied:
// `No. Responding` and `Proportion` become the observed values (printed as
// the cells beside them), and `Corrected Prop.` (added after `Proportion`
// when the table has none) holds the proportion analysed. Any other table,
// or without the correction, is returned unchanged.
Table with_observed_counts(const Table& printed, const DataTreatment& treatment);

// What a point report is built from.
struct PointReportInputs {
    Table study;                              // the study record (point_enter_df.csv)
    Table data;                               // the analysis table, numbers read
    std::string header_name;                  // the analysed column
    DataTreatment treatment;                  // what the run did to the data
};

class PointReport : public engine::report::Analysis_Report {
public:
    PointReport(const PointMethod& method, PointReportInputs inputs);

    const PointMethod& method() const { return method_; }
    const Table& data() const { return *data_table(); }
    // The record's value of `column` (empty when missing or the form's hint).
    std::string value(const std::string& column) const { return study_info().value(column); }
    // The dose unit of the data summary tables: the record's `conc`.
    std::string unit() const { return value("conc"); }
    // The endpoint prefix of the whole report, as in its file name:
    // the record's `endpoint`, the method's default when empty
    // (report_endpoint.h).
    std::string endpoint_prefix() const;
    const DataTreatment& treatment() const { return treatment_; }

    // The module log of the form being written (the PDF twins log more than
    // the Word ones).
    std::shared_ptr<spdlog::logger> log(Format format) const;

protected:
    // The notes on what was done to the data (groups and replicates left
    // out, Abbott's correction), then the method's sections.
    void write_sections(ReportWriter& out) final;
    virtual void write_method_sections(ReportWriter& out) = 0;

private:
    const PointMethod& method_;
    DataTreatment treatment_;
};

using PointReportFactory = std::function<std::unique_ptr<PointReport>(PointReportInputs)>;
// The method of the run's method table named `name`; throws
// std::invalid_argument for an unknown name.
const PointMethod& point_method(const std::string& name);
// The report class of a method ("Probit", ...); throws std::invalid_argument
// for a method without one.
PointReportFactory point_report_factory(const std::string& method);
// True for the eight methods in both formats.
bool point_report_available(const std::string& method, const std::string& report_format);

// Reads the record and the analysis table (the method's default hand-off
// file when `csv_file_path` is empty) and the data treatment that the run
// wrote beside the table. Throws with the reason.
PointReportInputs load_point_inputs(const PointMethod& method, const std::string& csv_file_path,
                                    const std::string& header_name);

// The entries: build the report and save it; false (after a message) on
// every failure. A bare output name is placed in hesk/app_support/. The
// Word entry opens the saved document when `open_when_saved` is set (the
// run opens reports itself and passes false). `feedback` receives what the
// report tells while it is built (a UiFeedback over no window when none).
bool create_point_pdf(const PointMethod& method, const PointReportFactory& factory, const std::string& csv_file_path,
                      const std::string& header_name, const std::string& output_filename);
bool create_point_word(const PointMethod& method, const PointReportFactory& factory, const std::string& csv_file_path,
                       const std::string& header_name, const std::string& output_filename, bool open_when_saved);
// The same from inputs already in memory (the run hands over the table it
// has just written to the hand-off file).
bool create_point_pdf(const PointMethod& method, const PointReportFactory& factory, PointReportInputs inputs,
                      const std::string& output_filename, Feedback* feedback = nullptr);
bool create_point_word(const PointMethod& method, const PointReportFactory& factory, PointReportInputs inputs,
                       const std::string& output_filename, bool open_when_saved, Feedback* feedback = nullptr);

// The entries of the run's method table, "PDF" or "Word"; they take the
// table in memory from the run.
ReportEntry point_report_entry(const PointMethod& method, const std::string& report_format);
// The same with another report class for the method (tests).
ReportEntry point_report_entry(const PointMethod& method, const std::string& report_format,
                               PointReportFactory factory);

bool probit_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                       const std::string& output_filename = "report.pdf");
bool logit_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                      const std::string& output_filename = "report.pdf");
bool sk_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                   const std::string& output_filename = "report.pdf");
bool tsk_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                    const std::string& output_filename = "report.pdf");
bool moving_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                       const std::string& output_filename = "report.pdf");
bool graphical_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                          const std::string& output_filename = "report.pdf");
bool icp_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                    const std::string& output_filename = "report.pdf");
bool no_effect_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = "Exposure Time",
                          const std::string& output_filename = "report.pdf");

bool probit_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                        const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool logit_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                       const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool sk_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                    const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool tsk_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                     const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool moving_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                        const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool graphical_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                           const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool quantitative_point_create_word(const std::string& csv_file_path = {}, const std::string& header_name = {},
                                    const std::string& output_filename = "report.docx", bool open_when_saved = true);
bool no_effect_create_word(const std::string& csv_file_path = {}, const std::string& header_name = "Exposure Time",
                           const std::string& output_filename = "report.docx", bool open_when_saved = true);

}  // namespace ostrivan::point
