#pragma once
// Analysis_Report: the skeleton shared by every report of the program.
//
// Each analysis has a PDF report and a Word report that must show the same
// numbers in the same order. A report class derives from Analysis_Report,
// does its computations once in compute() and writes its section order once
// in write_sections(), against a ReportRenderer. The base renders that one
// section list twice: once into a PDF document (PdfReportRenderer) and once
// into a Word document (WordReportRenderer). The twins therefore differ
// only where a renderer draws an element differently, or where a section
// asks out.format() and does something of its own for one format.
//
// What the base does for every report:
// - table and figure numbers from 1 in every rendering (ReportNumbering;
//   the shared table generators number their own captions from the same
//   counter),
// - the study-information record (StudyRecord) and its value getter,
// - the page header and footer through Statis ("Page i/N" in the PDF,
//   PAGE / NUMPAGES fields in Word),
// - the study block at the top of the first page and the analyst line at
//   the end (study_block_values, ReportRenderer::study_block/analyst_line),
// - saving through output_pdf / output_word, so an earlier report is
//   replaced only by a complete new one.
//
// Example:
//
//   class Probit_Report_Body : public Analysis_Report {
//   public:
//       using Analysis_Report::Analysis_Report;
//   protected:
//       void compute() override { estimates_ = fit_probit(*data_table()); }
//       void write_sections(ReportRenderer& out) override {
//           out.section_heading("Step 1. Data Summary");
//           out.table({summary_table(), "Data Summary", {40, 40, 40}});
//           out.figure(stats().graph.plot_nonlinear_model(...), "Dose-Response Curve");
//           if (out.format() == ReportFormat::Word)
//               out.spacer(3);                      // a Word-only gap
//       }
//   private:
//       Table estimates_;
//   };
//
//   Probit_Report_Body r(study, data, "Mortality",
//                        {.report_title = "Ostrivan Point Estimation Report",
//                         .method_label = "Probit: Maximum Likelihood Estimation"});
//   r.create_pdf(folder / "probit.pdf");
//   r.create_word(folder / "probit.docx");

#include "engine/app_pdf_table_v1.h"
#include "engine/app_stats_v3.h"
#include "engine/app_word_table_v1.h"
#include "platform/docx/docx_document.h"
#include "platform/table/table.h"

#include <QByteArray>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrivan::engine {

enum class ReportFormat { Pdf, Word };

// The one-row study-information table of a report (columns such as
// `study`, `material`, `conc`, `species`, `sex`, `endpoint`, `media`,
// `analyst`, `test_title`, `guideline`).
class StudyRecord {
public:
    StudyRecord() = default;
    explicit StudyRecord(std::optional<table::Table> record) : record_(std::move(record)) {}

    // The text of `column` in the first row; empty when the record, the
    // column or the value is missing. Values are shown as they stand
    // (a placeholder such as "'Direct input'" included).
    std::string value(const std::string& column) const;
    // The table for the page footer; null without a record.
    const table::Table* table() const { return record_ ? &*record_ : nullptr; }

private:
    std::optional<table::Table> record_;
};

// The texts of the study block.
struct StudyBlockValues {
    std::string title;     // "<species> <test_title> Test"
    std::string method;    // "<method label> (<header name>)", the label alone without a header name
    std::string study;
    std::string material;
    std::string species;
    std::string media;
    bool title_bold = true;  // the PDF study title in bold (Word: always regular)
};
StudyBlockValues study_block_values(const StudyRecord& study, const std::string& method_label,
                                    const std::string& header_name, bool title_bold = true);

// One table of a report. `widths` are millimetres of the 170 mm usable
// width; the PDF scales them down when wider, Word takes them as ratios of
// its own usable width, so one list serves both. Without a title the table
// has no caption; with one it is captioned "Table {n}. {title}".
struct ReportTable {
    table::Table data;
    std::string title;
    std::vector<double> widths;
    std::vector<std::string> aligns;     // "L", "C", "R" per column ("C" where missing)
    std::vector<std::string> decimals;   // columns whose numbers print with five decimals
    std::string unit_line;               // e.g. "(Unit: mg/L)", right-aligned under the title
};

class Analysis_Report;

// Where a report's sections go. Every element a section needs has one
// operation here; PdfReportRenderer and WordReportRenderer draw it in their
// format. A section needing something only one format has reaches it
// through pdf() or word() after checking format().
class ReportRenderer {
public:
    explicit ReportRenderer(Analysis_Report& report) : report_(report) {}
    virtual ~ReportRenderer() = default;
    ReportRenderer(const ReportRenderer&) = delete;
    ReportRenderer& operator=(const ReportRenderer&) = delete;

    virtual ReportFormat format() const = 0;
    // The report's document as the facade sees it (for Statis::dispatch).
    virtual ReportTarget& target() = 0;
    virtual pdf::PdfDocument* pdf() { return nullptr; }
    virtual docx::Document* word() { return nullptr; }

    // Page header and footer on every page (PDF) or the title block and
    // the section footer (Word), then the first page.
    virtual void begin(const std::string& report_title, const table::Table* study_info) = 0;
    virtual void study_block(const StudyBlockValues& values) = 0;
    virtual void section_heading(const std::string& text) = 0;
    // Returns the table number used (0 for an untitled table or a table
    // that was not drawn).
    virtual int table(const ReportTable& table) = 0;
    virtual void bullet_list(const std::string& title, const std::vector<std::string>& items) = 0;
    // Italic 8 pt text; line breaks start new lines.
    virtual void note(const std::string& text) = 0;
    // A figure with the caption "Figure {n}. {caption}" below it; nothing
    // (and no number used) without an image. Returns the number used.
    virtual int figure(const std::optional<QByteArray>& png, const std::string& caption) = 0;
    virtual void spacer(double mm) = 0;
    virtual void new_page() = 0;
    virtual void analyst_line(const std::string& analyst_name) = 0;

    Analysis_Report& report() { return report_; }
    Statis& stats();

protected:
    Analysis_Report& report_;
};

class Analysis_Report : public ReportNumbering {
public:
    struct Options {
        std::string report_title = "Ostrivan Analysis Report";
        std::string method_label;      // the study block's method line; no study block when empty
        bool study_title_bold = true;  // PDF study title weight
        double analyst_x_mm = 110;     // left edge of the PDF analyst line
        bool analyst_line = true;      // the analyst line at the end
    };

    Analysis_Report(StudyRecord study, std::optional<table::Table> data, std::string header_name,
                    Options options);
    ~Analysis_Report() override;

    // Counters of the rendering under way; the first call of each gives 1.
    int get_next_table_num() override { return ++tables_; }
    int get_next_figure_num() override { return ++figures_; }

    const StudyRecord& study_info() const { return study_; }
    const std::optional<table::Table>& data_table() const { return data_; }
    const std::string& header_name() const { return header_name_; }
    const Options& options() const { return options_; }
    Statis& stats() { return stats_; }

    // The whole report in one format: furniture, study block, the
    // sections, analyst line. Exceptions of the sections propagate.
    std::unique_ptr<ReportPdfDocument> render_pdf();
    std::unique_ptr<docx::Document> render_word();

    // Renders and saves through output_pdf / output_word. A failure while
    // building is logged and shown ("Report Error") and leaves any earlier
    // report at `path` in place. True when the new report is in place.
    bool create_pdf(const std::filesystem::path& path);
    bool create_word(const std::filesystem::path& path);

protected:
    // The report's computations; run once, before the first rendering.
    virtual void compute() {}
    // The section order, written once for both formats.
    virtual void write_sections(ReportRenderer& out) = 0;

private:
    void render(ReportRenderer& out);
    void ensure_computed();

    StudyRecord study_;
    std::optional<table::Table> data_;
    std::string header_name_;
    Options options_;
    Statis stats_;
    int tables_ = 0;
    int figures_ = 0;
    bool computed_ = false;
};

// The PDF twin: draws into a ReportPdfDocument whose table counter is the
// report's. A titled table starts on a new page when its title would
// otherwise stand alone at the foot of a page; a heading likewise. A figure
// that does not fit below the content starts a new page. The analyst line
// stands 30 mm above the bottom edge of the last page, on a page of its own
// when the content already reaches below that height.
class PdfReportRenderer final : public ReportRenderer {
public:
    explicit PdfReportRenderer(Analysis_Report& report);
    ~PdfReportRenderer() override;

    ReportFormat format() const override { return ReportFormat::Pdf; }
    ReportTarget& target() override;
    pdf::PdfDocument* pdf() override;
    ReportPdfDocument& document();
    std::unique_ptr<ReportPdfDocument> take_document();

    void begin(const std::string& report_title, const table::Table* study_info) override;
    void study_block(const StudyBlockValues& values) override;
    void section_heading(const std::string& text) override;
    int table(const ReportTable& table) override;
    void bullet_list(const std::string& title, const std::vector<std::string>& items) override;
    void note(const std::string& text) override;
    int figure(const std::optional<QByteArray>& png, const std::string& caption) override;
    void spacer(double mm) override;
    void new_page() override;
    void analyst_line(const std::string& analyst_name) override;

    // Figure width on the page (mm); the height follows the image.
    static constexpr double figure_width_mm = 150;

private:
    class Document;
    std::unique_ptr<Document> doc_;
};

// The Word twin: a new document with 2 cm margins, bound to the report's
// facade (and unbound when the document is taken). Captions, unit lines and
// headings are kept with what follows them.
class WordReportRenderer final : public ReportRenderer {
public:
    explicit WordReportRenderer(Analysis_Report& report);
    ~WordReportRenderer() override;

    ReportFormat format() const override { return ReportFormat::Word; }
    ReportTarget& target() override;
    docx::Document* word() override;
    std::unique_ptr<docx::Document> take_document();

    void begin(const std::string& report_title, const table::Table* study_info) override;
    void study_block(const StudyBlockValues& values) override;
    void section_heading(const std::string& text) override;
    int table(const ReportTable& table) override;
    void bullet_list(const std::string& title, const std::vector<std::string>& items) override;
    void note(const std::string& text) override;
    int figure(const std::optional<QByteArray>& png, const std::string& caption) override;
    void spacer(double mm) override;
    void new_page() override;
    void analyst_line(const std::string& analyst_name) override;

    // Every Word figure is this wide (inches).
    static constexpr double figure_width_in = 5.0;

private:
    struct Target;
    std::unique_ptr<docx::Document> doc_;
    std::unique_ptr<Target> target_;
};

// Width and height in pixels from a PNG header; nothing when the bytes are
// no PNG.
std::optional<std::pair<int, int>> png_size(std::span<const unsigned char> png);

}  // namespace ostrivan::engine
