/*
 * Takes a report from its build to a file on disk and on to the viewer. A save function runs the
 * build on a worker thread, wraps the document in an adapter and passes it to the output step,
 * which writes a partial file beside the target, checks it and renames it over the earlier report.
 * The folder and file name are settled beforehand by separate helpers. State kept between calls is
 * the remembered-folder file, the counter for partial names and the installed opener. Save
 * failures come back as false, with the reason logged, shown or passed to a callback.
 */
#include "shell/report_output.h"

#include "shell/report_build_thread.h"

#include "platform/docx/docx_document.h"
#include "platform/pdf/pdf_document.h"
#include "platform/text/number_text.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QDesktopServices>
#include <QUrl>

#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace ostrivan {

namespace fs = std::filesystem;

// ---- adapters ---------------------------------------------------------------

bool PdfDocumentReport::save(const fs::path& path, std::string& error)
{
    // The writer reports trouble by exception, while the interface promises false with a reason,
    // so the exception is turned into text here. Exceptions not derived from std::exception still
    // pass through.
    try {
        document_.output(path.string());
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::optional<double> PdfDocumentReport::vertical_position_mm() const
{
    // The optional is filled on every call, so the page-break rule applies to documents of this
    // adapter.
    return document_.get_y();
}

void PdfDocumentReport::add_page()
{
    document_.add_page();
}

bool DocxDocumentReport::save(const fs::path& path, std::string& error)
{
    try {
        document_.save(path.string());
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::size_t DocxDocumentReport::body_paragraph_count() const
{
    return document_.paragraphs().size();
}

void DocxDocumentReport::add_page_break()
{
    document_.add_page_break();
}

// ---- folders ----------------------------------------------------------------

fs::path last_report_folder_file()
{
    return resource_path("hesk/app_support/last_report_folder.txt");
}

fs::path temp_reports_folder()
{
    return resource_path("hesk/app_support/temp_reports");
}

namespace {
QString qpath(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

std::string trimmed(const std::string& s)
{
    // Line ends count as blanks, so a folder file edited by hand with a trailing newline still
    // gives a usable path.
    const char* blanks = " \t\r\n\f\v";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    // A non-blank character was found above, so this search cannot fail. For " /a b\n", b is 1 and
    // e is 4, giving the 4 characters "/a b"; the inner blank stays.
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

fs::path starting_folder()
{
    // The error_code overloads do not throw, so a folder that cannot be examined counts as absent
    // and the next choice is taken.
    std::error_code ec;
    fs::path start = user_home() / "Desktop";
    if (!fs::is_directory(start, ec))
        start = user_home();
    fs::path remembered = last_report_folder_file();
    if (!fs::exists(remembered, ec))
        return start;
    std::ifstream in(remembered, std::ios::binary);
    if (!in) {
        OST_LOG_DEBUG(general_logger(), "Failed to load last report folder: cannot read {}", remembered.string());
        return start;
    }
    std::stringstream content;
    content << in.rdbuf();
    std::string folder = trimmed(content.str());
    // The remembered folder may have been deleted or unmounted since the last run, so it is used
    // just when it still is a directory.
    if (!folder.empty() && fs::is_directory(fs::path(folder), ec))
        return fs::path(folder);
    return start;
}

void remember_folder(const fs::path& folder)
{
    fs::path file = last_report_folder_file();
    // Remembering is a convenience: a failure is logged and goes no further, and the folder just
    // chosen stays valid for the current report.
    try {
        fs::create_directories(file.parent_path());
        // Written under a second name and renamed afterwards, so an interrupted write leaves the
        // previously remembered folder readable.
        fs::path partial = file;
        partial += ".part";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << folder.string();
            // Closed before the test because buffered text may reach the disk only now; a full
            // disk would otherwise go unnoticed and the rename would install a cut-off file.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + partial.string());
        }
        fs::rename(partial, file);
        OST_LOG_INFO(general_logger(), "Report save directory updated: {}", folder.string());
    } catch (const std::exception& e) {
        OST_LOG_WARNING(general_logger(), "Failed to save last report folder path: {}", e.what());
    }
}
}  // namespace

fs::path select_report_save_directory(QWidget* parent, int report_count)
{
    fs::path start = starting_folder();
    std::optional<QString> chosen = ui().choose_folder("Select Folder to Save Report(s)", qpath(start), parent);
    // A cancelled dialog and an empty answer are handled alike. The fallback is not passed to
    // remember_folder, so the next dialog still starts at the last folder really chosen.
    if (!chosen || chosen->isEmpty()) {
        fs::path fallback = temp_reports_folder();
        fs::create_directories(fallback);  // a failure reaches the caller
        show_info("Temporary Save Location",
                  QString("No folder selected.\n\n%1 report(s) will be saved temporarily to:\n%2\n\n"
                          "Reports will open automatically after generation.")
                      .arg(report_count)
                      .arg(qpath(fallback)),
                  parent);
        return fallback;
    }
    fs::path folder(chosen->toStdString());
    remember_folder(folder);
    return folder;
}

// ---- file names -------------------------------------------------------------

std::filesystem::path unique_report_path(const std::filesystem::path& folder, const QString& stem,
                                         const QString& extension, std::set<QString>& used)
{
    // With "ph" in `used`, the stem "pH" becomes "pH_2". Each numbered candidate is looked up as
    // well, so if "ph_2" is also taken the result is "pH_3".
    QString name = stem;
    for (int n = 2; used.count(name.toLower()); ++n)
        name = stem + "_" + QString::number(n);
    // Stored in lower case, the form the loop looks up, and without the extension: a PDF and a
    // Word report sharing one set and one stem get different names. Files already on disk are not
    // consulted.
    used.insert(name.toLower());
    return folder / (name + extension).toStdString();
}

QString sanitize_filename(const QString& name)
{
    if (name.isEmpty())
        return "unnamed";
    QString out;
    // Walks whole code points, not UTF-16 units, so a letter outside the basic plane is kept
    // intact and a symbol there becomes one "_" instead of two. "pH/T.1" gives "pH_T_1".
    for (char32_t c : name.toUcs4()) {
        QChar::Category cat = QChar::category(c);
        // Both range tests rely on the letter categories, and the number categories, being
        // consecutive in Qt's enum. Combining marks fall in neither range and become "_".
        bool letter = cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other;
        bool digit = cat >= QChar::Number_DecimalDigit && cat <= QChar::Number_Other;
        if (letter || digit || c == U' ' || c == U'-' || c == U'_')
            out += QString::fromUcs4(&c, 1);
        else
            out += QLatin1Char('_');
    }
    return out;
}

QString sanitize_filename(long long number)
{
    if (number == 0)
        return "unnamed";
    return sanitize_filename(QString::number(number));
}

QString sanitize_filename(double number)
{
    // Negative zero compares equal to 0.0 and is also "unnamed". For other values the decimal
    // point becomes "_" in the call below.
    if (number == 0.0)
        return "unnamed";
    return sanitize_filename(QString::fromStdString(text::shortest_real(number)));
}

// ---- clearing an earlier report ---------------------------------------------

namespace {
// A file that another program holds open (where the system shows it): it
// cannot be opened for appending. Nothing is written to it.
bool held_open(const fs::path& path)
{
    // Append mode keeps the existing content, where a plain output stream would truncate it. It
    // would also create a missing file, so callers test for existence first.
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    return !probe.is_open();
}

void file_in_use_pdf(const fs::path& path)
{
    show_error("File in Use", QString("The report file '%1' is already open.\nPlease close the PDF file and try again.")
                                  .arg(qpath(path)));
}

void file_in_use_word(const fs::path& path)
{
    show_error("File in Use", QString("The Word report file is already open:\n'%1'\n\nPlease close MS Word and try again.")
                                  .arg(qpath(path.filename())));
}

fs::path word_lock_file(const fs::path& report)
{
    return report.parent_path() / ("~$" + report.filename().string());
}

void remove_word_lock_file(const fs::path& report)
{
    fs::path lock = word_lock_file(report);
    // Nothing here affects the caller's result: a lock file that stays behind is merely logged.
    std::error_code ec;
    if (!fs::exists(lock, ec))
        return;
    if (fs::remove(lock, ec))
        OST_LOG_INFO(general_logger(), "Word lock file removed: {}", lock.string());
    else
        OST_LOG_DEBUG(general_logger(), "Could not remove Word lock file (non-critical): {}", ec.message());
}
}  // namespace

bool delete_existing_report(const fs::path& report_path)
{
    std::error_code ec;
    if (!fs::exists(report_path, ec))
        return true;
    if (fs::remove(report_path, ec)) {
        std::cout << "Deleted existing " << report_path.string() << std::endl;
        return true;
    }
    file_in_use_pdf(report_path);
    return false;
}

bool delete_existing_word_report(const fs::path& report_path)
{
    std::error_code ec;
    // A missing report is no failure and still reaches the lock file step, so a lock file left
    // without its report is cleared too. If the report cannot be removed, its lock file is left
    // alone.
    if (fs::exists(report_path, ec) && !fs::remove(report_path, ec)) {
        file_in_use_word(report_path);
        return false;
    }
    remove_word_lock_file(report_path);
    OST_LOG_INFO(general_logger(), "Existing Word report cleaned up: {}", report_path.string());
    return true;
}

// ---- saving -----------------------------------------------------------------

namespace {
// A name for the new report beside the old one, so that the final move is
// a rename within one folder.
fs::path partial_path(const fs::path& report)
{
    // The process id separates running programs and the atomic counter separates saves within one,
    // also from several threads. Process 4711 saving "a.pdf" first tries ".a.pdf.4711-0.part".
    static std::atomic<unsigned> counter{0};
    fs::path folder = report.parent_path();
    std::error_code ec;
    for (;;) {
        fs::path p = folder / ("." + report.filename().string() + "." + std::to_string(::getpid()) + "-"
                               + std::to_string(counter++) + ".part");
        // A file left by an ended process that had the same id is skipped by trying the next
        // count.
        if (!fs::exists(p, ec))
            return p;
    }
}

// Writes `doc` into a partial file, checks it and moves it over `report`.
// On failure the partial file is gone, `report` is as it was, and the
// reason is in `error`.
bool write_and_replace(ReportDocument& doc, const fs::path& report, std::string& error, const char* kind)
{
    std::error_code ec;
    fs::path folder = report.parent_path();
    // An empty parent means a bare file name in the current directory, so there is no folder to
    // test.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        error = "The folder " + folder.string() + " does not exist.";
        return false;
    }
    fs::path partial = partial_path(report);
    auto discard = [&] {
        std::error_code rm;
        fs::remove(partial, rm);
    };
    // Filled on the worker and read here. This is sound because the build call returns after the
    // worker has been joined.
    std::string save_error;
    bool saved = false;
    try {
        // Writing (and compressing) a large document takes a while: on a
        // worker, so the window keeps handling events.
        saved = run_report_build_for([&] { return doc.save(partial, save_error); });
    } catch (const std::exception& e) {
        save_error = e.what();
    }
    // A failed or throwing save may have left a half-written file, hence the discard before
    // reporting.
    if (!saved) {
        discard();
        error = save_error.empty() ? std::string(kind) + " document could not be written." : save_error;
        return false;
    }
    // The writer claimed success, yet there is nothing on disk; no discard is needed.
    if (!fs::exists(partial, ec)) {
        error = std::string(kind) + " file was not created after output() call.";
        return false;
    }
    // The size is meaningful only when `ec` is clear, so both are tested.
    auto size = fs::file_size(partial, ec);
    if (ec || size == 0) {
        discard();
        error = std::string(kind) + " file was created but is empty (0 bytes).";
        return false;
    }
    const std::string signature = doc.file_signature();
    if (!signature.empty()) {
        std::ifstream in(partial, std::ios::binary);
        // Sized to the signature, so a file shorter than it makes the read fail and is refused: 3
        // bytes cannot satisfy the 5 of "%PDF-". The stream closes at the end of this block,
        // before the rename.
        std::string head(signature.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        if (!in || head != signature) {
            discard();
            error = std::string(kind) + " file was created but is not a valid " + kind + " file.";
            return false;
        }
    }
    // The earlier report is replaced in this one step, after all checks; each return above leaves
    // it as it was.
    fs::rename(partial, report, ec);
    if (ec) {
        discard();
        error = "The new report could not replace " + report.string() + ": " + ec.message();
        return false;
    }
    return true;
}
}  // namespace

bool output_pdf(PdfReport& pdf, const fs::path& report_path, bool)
{
    // Tested before anything is written, so a report in use costs the user no wait for a save that
    // would be refused.
    std::error_code ec;
    if (fs::exists(report_path, ec) && held_open(report_path)) {
        file_in_use_pdf(report_path);
        return false;
    }
    std::string reason;
    if (write_and_replace(pdf, report_path, reason, "PDF")) {
        OST_LOG_INFO(general_logger(), "PDF saved successfully: {}", report_path.string());
        return true;
    }
    OST_LOG_ERROR(general_logger(), "PDF output failed: {} | {}", report_path.string(), reason);
    show_error("PDF Generation Error",
               QString("Failed to save PDF:\n%1\n\nAny previously generated report has NOT been replaced.")
                   .arg(QString::fromStdString(reason)));
    return false;
}

bool output_word(WordReport& doc, const fs::path& report_path)
{
    std::error_code ec;
    if (fs::exists(report_path, ec) && held_open(report_path)) {
        file_in_use_word(report_path);
        return false;
    }
    std::string reason;
    if (!write_and_replace(doc, report_path, reason, "Word")) {
        // No message box here, unlike the PDF case: the caller decides how to tell the user.
        OST_LOG_ERROR(general_logger(), "Word output failed: {}", reason);
        return false;
    }
    remove_word_lock_file(report_path);
    // Adds the owner's write bit and keeps the other permissions. The report is already in place,
    // so a failure here does not change the result.
    fs::permissions(report_path, fs::perms::owner_write, fs::perm_options::add, ec);
    OST_LOG_INFO(general_logger(), "Word file saved successfully: {}", report_path.string());
    return true;
}

namespace {

// The document `build` gives, or null after `on_build_failure` with the reason.
template <class Doc>
std::unique_ptr<Doc> build_to_the_side(const std::function<std::unique_ptr<Doc>()>& build,
                                       const BuildFailure& on_build_failure)
{
    // An exception of `build` is rethrown on the calling thread, so this handler and the callback
    // run there and may show a message.
    try {
        // Computed and written on a worker thread; the window keeps
        // handling events meanwhile.
        std::unique_ptr<Doc> doc = run_report_build_for(build);
        // A null document is thrown into the handler below, so it reaches `on_build_failure` by
        // the same way as a build that threw.
        if (!doc)
            throw std::runtime_error("the report produced no document");
        return doc;
    } catch (const std::exception& e) {
        if (on_build_failure)
            on_build_failure(e.what());
        return nullptr;
    }
}

}  // namespace

bool save_pdf_report(const std::function<std::unique_ptr<pdf::PdfDocument>()>& build, const fs::path& report_path,
                     const BuildFailure& on_build_failure)
{
    std::unique_ptr<pdf::PdfDocument> doc = build_to_the_side(build, on_build_failure);
    if (!doc)
        return false;
    // The adapter holds a reference, so `doc` must stay alive until output_pdf has returned.
    PdfDocumentReport report(*doc);
    return output_pdf(report, report_path);
}

bool save_word_report(const std::function<std::unique_ptr<docx::Document>()>& build, const fs::path& report_path,
                      const BuildFailure& on_build_failure, const std::function<void()>& on_save_failure)
{
    std::unique_ptr<docx::Document> doc = build_to_the_side(build, on_build_failure);
    if (!doc)
        return false;
    DocxDocumentReport report(*doc);
    return save_word_document(report, report_path, on_save_failure);
}

bool save_word_document(WordReport& doc, const fs::path& report_path, const std::function<void()>& on_save_failure)
{
    // A report held open elsewhere is refused by output_word with its own
    // "File in Use" box; one box is enough.
    std::error_code ec;
    // Asked before saving because output_word returns the same false for a held report and for a
    // failed write. Without it the user could get the "File in Use" box and then a second one from
    // the callback.
    const bool was_held_open = fs::exists(report_path, ec) && held_open(report_path);
    if (output_word(doc, report_path))
        return true;
    if (!was_held_open && on_save_failure)
        on_save_failure();
    return false;
}

// ---- opening ----------------------------------------------------------------

namespace {
ReportOpener& opener()
{
    // Created on first use, so an opener can be installed at any time; until then it is empty,
    // which selects the desktop.
    static ReportOpener current;
    return current;
}

bool desktop_open(const QString& path, std::string& error)
{
    // Hands the file over and returns at once: the viewer never blocks the
    // program.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    error = "the desktop could not open the file";
    return false;
}
}  // namespace

void set_report_opener(ReportOpener o)
{
    opener() = std::move(o);
}

bool open_report_file(const fs::path& report_path, QWidget* parent, bool show_message)
{
    std::error_code ec;
    // A directory at this path, or one that cannot be examined, is reported as not found too.
    if (!fs::is_regular_file(report_path, ec)) {
        show_error("File Not Found",
                   QString("Report file could not be found:\n%1\n\nThe report may not have been generated successfully.")
                       .arg(qpath(report_path)),
                   parent);
        return false;
    }
    // On an error file_size gives a huge value, not 0, so `ec` is tested after the call has set
    // it.
    if (fs::file_size(report_path, ec) == 0 || ec) {
        show_error("Invalid File", QString("Report file exists but appears to be empty:\n%1").arg(qpath(report_path)),
                   parent);
        return false;
    }
    if (show_message)
        show_info("Report Generated", QString("Report saved successfully:\n%1").arg(qpath(report_path)), parent);

    std::string error;
    // An installed opener replaces the desktop entirely; if it fails, the desktop is not tried as
    // a second choice.
    bool opened = opener() ? opener()(qpath(report_path), error) : desktop_open(qpath(report_path), error);
    if (opened) {
        OST_LOG_INFO(general_logger(), "Report opened: {}", report_path.string());
        return true;
    }
    OST_LOG_WARNING(general_logger(), "Could not open report file: {}", error);
    // Shown as information, not as an error, since the report itself is on disk; false means just
    // that it was not opened.
    show_info("Report Saved",
              QString("Report was saved but could not be opened automatically.\n\nPlease open it manually:\n%1")
                  .arg(qpath(report_path)),
              parent);
    return false;
}

// ---- page breaks ------------------------------------------------------------

void add_new_page_if_needed(PdfReport* pdf)
{
    if (!pdf)
        return;
    // At 215 mm the sum is 265 and the page goes on; at 225 mm it is 275 and a new page starts. An
    // exception on the way skips the break, so layout trouble does not stop the report.
    try {
        std::optional<double> y = pdf->vertical_position_mm();
        if (!y)
            return;
        // Room for about five 10 mm rows before the 270 mm line.
        if (*y + 5 * 10 > 270)
            pdf->add_page();
    } catch (const std::exception& e) {
        OST_LOG_DEBUG(general_logger(), "Page break calculation skipped: {}", e.what());
    }
}

bool add_new_page_if_needed_word(WordReport& doc, int element_threshold)
{
    try {
        // A step of 0 would divide by zero below, and a negative one would turn into a huge
        // unsigned number. The throw lands in the handler of this function, so the caller sees
        // false and a log entry.
        if (element_threshold <= 0)
            throw std::invalid_argument("the paragraph step must be above 0");
        std::size_t n = doc.body_paragraph_count();
        // With a step of 20, 40 paragraphs bring a break and 41 do not. The break is itself a
        // paragraph, so a second call straight afterwards adds no further one.
        if (n > 0 && n % static_cast<std::size_t>(element_threshold) == 0) {
            doc.add_page_break();
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error in add_new_page_if_needed_word: {}", e.what());
        return false;
    }
}

}  // namespace ostrivan
