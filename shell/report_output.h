#pragma once
// Putting finished reports on disk: the report folder (remembered between
// runs), clean file names, clearing an earlier report, saving a PDF or Word
// document so that an earlier report is replaced only by a complete new
// one, opening the result, and the page-break rules applied before tables.
//
// The functions work on two small document interfaces, so any PDF writer
// or Word document can be handed to them; adapters for the program's own
// writers (platform/pdf, platform/docx) are below.

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QWidget;

namespace ostrivan {

namespace pdf {
class PdfDocument;
}
namespace docx {
class Document;
}

// A finished document that can write itself to a file.
class ReportDocument {
public:
    virtual ~ReportDocument() = default;
    // Writes the document to `path`; false with `error` filled on failure.
    virtual bool save(const std::filesystem::path& path, std::string& error) = 0;
    // The first bytes every valid file of this kind starts with ("%PDF-",
    // the ZIP signature of a .docx); empty: not checked.
    virtual std::string file_signature() const { return {}; }
};

// A PDF report being built: its vertical position in millimetres from the
// top edge of the page (nothing when it keeps none) and a new page.
class PdfReport : public ReportDocument {
public:
    virtual std::optional<double> vertical_position_mm() const = 0;
    virtual void add_page() = 0;
    std::string file_signature() const override { return "%PDF-"; }
};

// A Word report being built: the number of its body paragraphs (those
// inside tables not counted) and a page break appended as a paragraph.
class WordReport : public ReportDocument {
public:
    virtual std::size_t body_paragraph_count() const = 0;
    virtual void add_page_break() = 0;
    std::string file_signature() const override { return std::string("PK\x03\x04", 4); }
};

// Adapters for the program's own writers.
class PdfDocumentReport final : public PdfReport {
public:
    explicit PdfDocumentReport(pdf::PdfDocument& document) : document_(document) {}
    bool save(const std::filesystem::path& path, std::string& error) override;
    std::optional<double> vertical_position_mm() const override;
    void add_page() override;

private:
    pdf::PdfDocument& document_;
};

class DocxDocumentReport final : public WordReport {
public:
    explicit DocxDocumentReport(docx::Document& document) : document_(document) {}
    bool save(const std::filesystem::path& path, std::string& error) override;
    std::size_t body_paragraph_count() const override;
    void add_page_break() override;

private:
    docx::Document& document_;
};

// The support folder hesk/app_support/ and the files kept in it.
std::filesystem::path last_report_folder_file();
std::filesystem::path temp_reports_folder();

// Asks for the report folder, starting at the folder chosen last (else
// ~/Desktop, else the home folder). A cancelled choice gives the
// temp_reports folder (and says so, naming `report_count`); a chosen folder
// is remembered. Never empty; a failure to create temp_reports raises.
std::filesystem::path select_report_save_directory(QWidget* parent = nullptr, int report_count = 1);

// Text for use inside a file name: every character other than a letter or
// digit of any script, a blank, "-" or "_" becomes "_" (dots and slashes
// too, so typed text can never reach another folder); the length in
// characters is kept. Empty text, and the number 0, give "unnamed".
QString sanitize_filename(const QString& name);
QString sanitize_filename(long long number);
QString sanitize_filename(double number);

// The report path in `folder`; a stem already used in this run (compared
// without case, as file systems may) gets "_2", "_3", ... so that two
// columns never write the same file. Records the name in `used`.
std::filesystem::path unique_report_path(const std::filesystem::path& folder, const QString& stem,
                                         const QString& extension, std::set<QString>& used);

// Removes an earlier PDF report. True when no file is left at the path;
// false after the "File in Use" box when it cannot be removed.
bool delete_existing_report(const std::filesystem::path& report_path);
// The same for a Word report, which also removes its "~$" lock file.
bool delete_existing_word_report(const std::filesystem::path& report_path);

// Saves the report. The document is written to a temporary file in the
// target folder, checked (present, not empty, of the right kind) and only
// then moved over `report_path`, so a failed save never touches an earlier
// report. True when the new file is in place.
// output_pdf tells the user about a failure ("PDF Generation Error");
// output_word leaves that to its caller. Both refuse with "File in Use"
// when the earlier report is held open.
bool output_pdf(PdfReport& pdf, const std::filesystem::path& report_path, bool show_success_message = false);
bool output_word(WordReport& doc, const std::filesystem::path& report_path);

// Builds a report to the side and saves it, for the entry functions of the
// analyses: `build` gives the finished document or throws with the reason.
// A build that throws calls `on_build_failure` with the reason (the entry
// logs it and tells the user in its own words) and leaves any earlier
// report at the path untouched; a built report is saved with output_pdf /
// output_word. True when the new report is in place. `build` runs on a
// worker thread while the window keeps handling events
// (shell/report_build_thread.h): it touches no widget and tells the user
// only through a Feedback (UiFeedback hands its boxes to the GUI thread);
// `on_build_failure` and the saving run on the calling thread.
using BuildFailure = std::function<void(const std::string& reason)>;
bool save_pdf_report(const std::function<std::unique_ptr<pdf::PdfDocument>()>& build,
                     const std::filesystem::path& report_path, const BuildFailure& on_build_failure);
// `on_save_failure` is called when output_word failed without telling the
// user itself (it tells only about a report held open).
bool save_word_report(const std::function<std::unique_ptr<docx::Document>()>& build,
                      const std::filesystem::path& report_path, const BuildFailure& on_build_failure,
                      const std::function<void()>& on_save_failure = {});
// The saving step of save_word_report for a document already built.
bool save_word_document(WordReport& doc, const std::filesystem::path& report_path,
                        const std::function<void()>& on_save_failure = {});

// Hands the finished report to the system's default application without
// waiting for it. False (after a message) when the file is missing or
// empty or cannot be handed over.
bool open_report_file(const std::filesystem::path& report_path, QWidget* parent = nullptr, bool show_message = true);

// How reports are opened; tests install one that records the path. The
// default asks the desktop to open the file.
using ReportOpener = std::function<bool(const QString& path, std::string& error)>;
void set_report_opener(ReportOpener opener);

// A new page when the position lies more than 220 mm below the top edge
// (position + 50 mm > 270 mm). Nothing for a writer without a position.
void add_new_page_if_needed(PdfReport* pdf);
// A page break when the number of body paragraphs is above 0 and a whole
// multiple of `element_threshold`; true when one was added.
bool add_new_page_if_needed_word(WordReport& doc, int element_threshold = 20);

}  // namespace ostrivan
