#pragma once
// Analysis_Report: the one frame every report of the program is built on.
//
// A report computes once from its inputs (compute), then writes its section
// order once (write_sections) against a ReportWriter; build_pdf and
// build_word run that one section order into a PDF and a Word document. The
// frame adds what every report has: page header and footer through the
// facade (Statis), the table and figure counters (from 1 in every build),
// the study block at the top and the analyst line at the end. A family's
// differences (title, method label, study-title weight, where the PDF
// analyst line starts, the study block's fields) are data (ReportFrame,
// study_block()), never code of its own.
//
// Nothing here saves a file or shows a box: the build functions return the
// finished document, a failure is thrown (ReportError carries the user's
// message) and whatever the report tells or asks on the way goes through
// Feedback. Saving and telling the user belong to the entry functions of
// the analyses (shell/report_output.h: save_pdf_report, save_word_report).
// Those build on a worker thread, so compute() and write_sections touch no
// widget and no object of the GUI thread: they work on the study record
// and the table handed in by value, talk through Feedback, and draw
// figures with platform/plot (which draws on the GUI thread for them).
//
// Writing a new report:
//
//   class Trend_Analysis_Report : public Analysis_Report {
//   public:
//       Trend_Analysis_Report(StudyRecord study, table::Table data, std::string header)
//           : Analysis_Report(std::move(study), std::move(data), std::move(header),
//                             {.report_title = "Ostrivan Trend Analysis Report"}) {}
//   protected:
//       void compute(Feedback& feedback) override {
//           result_ = run_trend_test(*data_table());          // numbers only, once
//           if (result_.few_groups)
//               feedback.notice(MessageKind::Warning, "Trend Test", "Only two dose groups ...");
//       }
//       StudyBlock study_block() const override { ... the family's fields ... }
//       void write_sections(ReportWriter& out) override {     // once, for both formats
//           out.heading("Step 1. Outlier Detection");
//           tables::outliers(out, result_.outliers, data_type_);   // a shared engine table
//           TableBlock t{result_.table, "Trend Test Result"};
//           t.notes.push_back({.text = "P<0.05 indicates a significant trend."});
//           out.table(t);
//           out.figure(result_.graph, "Group Means with the OLS Trend Line");
//           if (out.is_word())                                  // a difference by design
//               out.gap(gap(0.0, 12.0));
//       }
//   private:
//       TrendResult result_;
//   };
//   using Trend_Analysis_Word_Report = Trend_Analysis_Report;
//
//   RecordingFeedback feedback;                 // or UiFeedback over the dialog
//   Trend_Analysis_Report report(study, data, "Weight");
//   std::unique_ptr<ReportPdfDocument> pdf = report.build_pdf(feedback);
//   std::unique_ptr<docx::Document> word = report.build_word(feedback);  // compute() ran once

#include "engine/report/report_writer.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ostrivan::engine::report {

// The one-row study-information table of a report (columns such as
// `study`, `material`, `conc`, `species`, `sex`, `endpoint`, `media`,
// `analyst`, `test_title`, `guideline`).
class StudyRecord {
public:
    StudyRecord() = default;
    explicit StudyRecord(std::optional<table::Table> record) : record_(std::move(record)) {}

    // The text of `column` in the first row; empty when the record, the
    // column or the value is missing, and when the value is the study
    // form's "'Direct input'" hint (any case, blanks around it ignored):
    // the hint is no value the user entered and is never printed.
    std::string value(const std::string& column) const;
    bool has_column(const std::string& column) const;
    // The table for the page footer; null without a record.
    const table::Table* table() const { return record_ ? &*record_ : nullptr; }

private:
    std::optional<table::Table> record_;
};

// The texts of the usual study block: "<species> <test_title> Test", the
// method line "<method label> (<header name>)" (the label alone without a
// header name), study number and material, species and medium.
StudyBlock standard_study_block(const StudyRecord& study, const std::string& method_label,
                                const std::string& header_name, bool pdf_title_bold = true);

// What the frame draws around a family's sections.
struct ReportFrame {
    std::string report_title = "Ostrivan Analysis Report";
    std::string word_report_title;  // the Word form's title where it differs (empty: report_title)
    std::string method_label;      // the standard study block's method line; no study block when empty
    bool study_title_bold = true;  // PDF study title weight (Word: always regular)
    double analyst_x_mm = 110;     // left end of the PDF analyst line
    bool analyst_line = true;
    PdfHeaderLayout pdf_header = PdfHeaderLayout::TitleAboveDate;
};

// A failure that ends a report, with the text the user is shown.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Analysis_Report : public ReportNumbering {
public:
    using Options = ReportFrame;

    Analysis_Report(StudyRecord study, std::optional<table::Table> data, std::string header_name, ReportFrame frame);
    ~Analysis_Report() override;
    Analysis_Report(const Analysis_Report&) = delete;
    Analysis_Report& operator=(const Analysis_Report&) = delete;

    // Counters of the build under way; the first call of each gives 1.
    int get_next_table_num() override { return ++tables_; }
    int get_next_figure_num() override { return ++figures_; }

    const StudyRecord& study_info() const { return study_; }
    const std::optional<table::Table>& data_table() const { return data_; }
    const std::string& header_name() const { return header_name_; }
    const ReportFrame& frame() const { return frame_; }
    Statis& stats() { return stats_; }

    // The whole report in one format: page furniture, study block, the
    // sections, analyst line. compute() runs before the first build only.
    // Exceptions of the computations and sections propagate.
    std::unique_ptr<ReportPdfDocument> build_pdf(Feedback& feedback);
    std::unique_ptr<docx::Document> build_word(Feedback& feedback);

protected:
    // The report's computations; run once, before the first build.
    virtual void compute(Feedback& /*feedback*/) {}
    // The study block; the standard one from the frame's method label
    // (none without a label).
    virtual std::optional<StudyBlock> study_block() const;
    // The section order, written once for both formats.
    virtual void write_sections(ReportWriter& out) = 0;

private:
    void ensure_computed(Feedback& feedback);
    void write_frame(ReportWriter& out);
    template <class Writer>
    auto build(Feedback& feedback);

    StudyRecord study_;
    std::optional<table::Table> data_;
    std::string header_name_;
    ReportFrame frame_;
    Statis stats_;
    int tables_ = 0;
    int figures_ = 0;
    bool computed_ = false;
};

}  // namespace ostrivan::engine::report
