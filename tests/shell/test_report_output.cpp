/*
 * Exercises saving, opening, naming and paging of reports on real files in a throw-away folder,
 * with dialogs answered and recorded by a ScriptedUserInteraction. The fixture points the
 * process-wide resource root and home folder at that folder, and clears the home override and the
 * report opener afterwards. Fake PDF and Word reports write good, broken or no output on demand,
 * so the tests can check that an earlier report survives a failed save and that no partial file
 * stays beside it. File names and page breaks need no folder and are tested without the fixture.
 */
#include "shell/report_output.h"

#include "platform/docx/docx_document.h"
#include "platform/pdf/pdf_document.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that line ends and signature bytes compare exactly. A file that cannot
// be opened gives an empty string, so a comparison with expected content fails instead of
// throwing.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& content)
{
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the caller goes on. An existing file is truncated first.
    std::ofstream(p, std::ios::binary) << content;
}

// Everything in `folder` except the named files: left-over partial files.
std::vector<std::string> other_files(const fs::path& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        // Sub-folders are listed by name like files, but not entered. The order is whatever the
        // file system gives, which is enough for callers that test for an empty result.
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            out.push_back(name);
    }
    return out;
}

// Gives each test its own folder tree: home() plays the user's home, out() is where reports are
// saved, and the application's support files land below root().
struct ReportOutput : ::testing::Test {
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path home() const { return root() / "home"; }
    fs::path out() const { return root() / "out"; }
    void SetUp() override
    {
        fs::create_directories(home());
        fs::create_directories(out());
        // From here on paths such as last_report_folder_file() resolve inside the temporary tree,
        // so a remembered folder cannot pass from one test to the next.
        set_resource_root(root());
        set_user_home_override(home());
    }
    void TearDown() override
    {
        // These settings are process-wide and would outlive the test. The opener matters most:
        // OpenReportFile installs a lambda holding references to its own local variables, which
        // must not be called once that test has returned.
        set_user_home_override(std::nullopt);
        set_report_opener({});
    }
};

// A document that writes what it is told to, or fails.
struct FakeDoc {
    // Write, WriteEmpty and WriteNothing all report success, so the code that saves has to inspect
    // the file itself; Fail and Throw are the two ways in which a writer admits a problem.
    enum class Mode { Write, Fail, WriteEmpty, WriteNothing, Throw };
    Mode mode = Mode::Write;
    std::string content;
    int saves = 0;
    bool save_to(const fs::path& path, std::string& error)
    {
        // Counted before the mode is looked at, so even a save that throws is counted, and zero
        // proves that the writer was not called at all.
        ++saves;
        switch (mode) {
        case Mode::Write:
            write_file(path, content);
            return true;
        case Mode::Fail:
            write_file(path, content.substr(0, 3));  // a half-written file
            error = "disk full";
            return false;
        case Mode::WriteEmpty:
            write_file(path, "");
            return true;
        case Mode::WriteNothing:
            return true;
        case Mode::Throw:
            throw std::runtime_error("writer crashed");
        }
        // Reached only if mode holds a value outside the enumeration, since each case above
        // returns or throws.
        return false;
    }
};

// Joins the report interface with the shared fake writer: save() forwards to save_to(), while a
// test sets mode, content and y directly. The default content starts with "%PDF-", as a valid file
// must.
struct FakePdf : PdfReport, FakeDoc {
    std::optional<double> y;
    int pages = 0;
    FakePdf() { content = "%PDF-1.4\nnew report\n%%EOF\n"; }
    bool save(const fs::path& path, std::string& error) override { return save_to(path, error); }
    std::optional<double> vertical_position_mm() const override { return y; }
    void add_page() override { ++pages; }
};

struct FakeWord : WordReport, FakeDoc {
    std::size_t paragraphs = 0;
    // A .docx file is a ZIP package, so the default content opens with the ZIP signature "PK" 03
    // 04; tests replace it to get a file of the wrong kind.
    FakeWord() { content = std::string("PK\x03\x04", 4) + "new word report"; }
    bool save(const fs::path& path, std::string& error) override { return save_to(path, error); }
    std::size_t body_paragraph_count() const override { return paragraphs; }
    // A page break counts as one more body paragraph, as it does in the real document:
    // OwnWritersThroughTheAdapters sees the count go from 2 to 3.
    void add_page_break() override { ++paragraphs; }
};

}  // namespace

// ---- file names -------------------------------------------------------------

TEST(SanitizeFilename, KeepsLettersDigitsBlanksDashUnderscore)
{
    // Signs are replaced one for one, neither merged nor trimmed: "../../etc/passwd" has six dots
    // and slashes before "etc" and gets six underscores, and outer blanks stay. Letters of any
    // script are kept. Only a wholly empty name becomes "unnamed".
    const std::pair<QString, QString> cases[] = {
        {"", "unnamed"},
        {"1.5 mg/L", "1_5 mg_L"},
        {"?!*", "___"},
        {" Growth rate ", " Growth rate "},
        {"EC-50_a", "EC-50_a"},
        {QString::fromUtf8("생존율 (%)"), QString::fromUtf8("생존율 ___")},
        {QString::fromUtf8("Überlebensrate µ"), QString::fromUtf8("Überlebensrate µ")},
        {"../../etc/passwd", "______etc_passwd"},
        {"C:\\Reports\\x", "C__Reports_x"},
        {QString::fromUtf8("a\U0001F600b"), "a_b"},  // one sign outside the BMP: one "_"
        {"tab\there", "tab_here"},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(sanitize_filename(in), expected) << in.toStdString();
    // Zero counts as no name, whether whole or floating. Other numbers are turned into text first
    // and then cleaned, so 5.0 keeps its decimal as "5_0" while the whole number 12 stays "12".
    EXPECT_EQ(sanitize_filename(0LL), "unnamed");
    EXPECT_EQ(sanitize_filename(0.0), "unnamed");
    EXPECT_EQ(sanitize_filename(12LL), "12");
    EXPECT_EQ(sanitize_filename(1.5), "1_5");
    EXPECT_EQ(sanitize_filename(5.0), "5_0");
}

// ---- report folder ----------------------------------------------------------

TEST_F(ReportOutput, CancelledChoiceUsesTempReportsAndRemembersNothing)
{
    // No path is scripted, so both folder questions come back unanswered, which is the same as
    // pressing Cancel.
    ScriptedUserInteraction script;
    fs::path first = select_report_save_directory(nullptr, 3);
    fs::path second = select_report_save_directory(nullptr, 1);
    EXPECT_EQ(first, root() / "hesk" / "app_support" / "temp_reports");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_FALSE(fs::exists(last_report_folder_file()));

    // messages() holds the boxes alone; the folder questions are found in records(), which keeps
    // both kinds in the order they came.
    auto boxes = script.messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Temporary Save Location");
    EXPECT_EQ(boxes[0].text, QString("No folder selected.\n\n3 report(s) will be saved temporarily to:\n%1\n\n"
                                     "Reports will open automatically after generation.")
                                 .arg(QString::fromStdString(first.string())));
    EXPECT_TRUE(boxes[1].text.contains("1 report(s)"));
    // No Desktop folder: the chooser starts in the home folder.
    EXPECT_EQ(script.records()[0].kind, ScriptedUserInteraction::Kind::Folder);
    EXPECT_EQ(script.records()[0].title, "Select Folder to Save Report(s)");
    EXPECT_EQ(script.records()[0].text, QString::fromStdString(home().string()));
}

TEST_F(ReportOutput, ChosenFolderIsRememberedAndOfferedNextTime)
{
    fs::create_directories(home() / "Desktop");
    ScriptedUserInteraction script;
    script.answer_path(QString::fromStdString(out().string()));
    EXPECT_EQ(select_report_save_directory(nullptr, 2), out());
    // The file holds the bare path, so its whole content can be compared; a later call reads it
    // back as the starting folder.
    EXPECT_EQ(read_file(last_report_folder_file()), out().string());  // no line end
    EXPECT_TRUE(script.messages().empty());

    script.answer_path(std::nullopt);
    select_report_save_directory();
    EXPECT_EQ(script.records()[0].text, QString::fromStdString((home() / "Desktop").string()));
    // Index 1 is the second folder question, because the successful first choice showed no box in
    // between.
    EXPECT_EQ(script.records()[1].text, QString::fromStdString(out().string()));
    // The cancelled choice kept the remembered folder.
    EXPECT_EQ(read_file(last_report_folder_file()), out().string());

    // A remembered folder that has since gone: back to the Desktop.
    fs::remove_all(out());
    script.answer_path(std::nullopt);
    select_report_save_directory();
    EXPECT_EQ(script.records().back().kind, ScriptedUserInteraction::Kind::Message);
    // A cancelled choice records the question and then the box about the temporary location. With
    // that box last, the question stands at size() - 2.
    EXPECT_EQ(script.records()[script.records().size() - 2].text, QString::fromStdString((home() / "Desktop").string()));
}

TEST_F(ReportOutput, RememberedFolderWithBlanksAroundIsRead)
{
    // Nothing has been remembered yet in this fresh tree, so the folder of the settings file may
    // not exist, and writing the file would fail silently without it.
    fs::create_directories(last_report_folder_file().parent_path());
    write_file(last_report_folder_file(), "  " + out().string() + "\n");
    ScriptedUserInteraction script;
    select_report_save_directory();
    EXPECT_EQ(script.records()[0].text, QString::fromStdString(out().string()));
}

// ---- clearing earlier reports -----------------------------------------------

TEST_F(ReportOutput, DeleteExistingReport)
{
    ScriptedUserInteraction script;
    // A report that does not exist needs no removal and counts as success, so callers may ask
    // before a first save.
    EXPECT_TRUE(delete_existing_report(out() / "none.pdf"));
    write_file(out() / "old.pdf", "%PDF-old");
    EXPECT_TRUE(delete_existing_report(out() / "old.pdf"));
    EXPECT_FALSE(fs::exists(out() / "old.pdf"));
    EXPECT_TRUE(script.messages().empty());

    // Something that cannot be removed stands at the path.
    fs::create_directories(out() / "held.pdf" / "inside");
    // A folder with content serves as the obstacle because plain removal fails on it on each
    // platform, with no need for another process to hold a file open.
    EXPECT_FALSE(delete_existing_report(out() / "held.pdf"));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "File in Use");
    EXPECT_EQ(script.messages()[0].text,
              QString("The report file '%1' is already open.\nPlease close the PDF file and try again.")
                  .arg(QString::fromStdString((out() / "held.pdf").string())));
    // The content is still there, so removal must not be recursive: a folder that happens to carry
    // the report's name is left alone.
    EXPECT_TRUE(fs::exists(out() / "held.pdf" / "inside"));
}

TEST_F(ReportOutput, DeleteExistingWordReportAlsoRemovesTheLockFile)
{
    ScriptedUserInteraction script;
    write_file(out() / "r.docx", "PK old");
    // Word keeps an owner file named "~$" plus the document name beside an open document. One left
    // behind must go together with the report.
    write_file(out() / "~$r.docx", "lock");
    EXPECT_TRUE(delete_existing_word_report(out() / "r.docx"));
    EXPECT_FALSE(fs::exists(out() / "r.docx"));
    EXPECT_FALSE(fs::exists(out() / "~$r.docx"));

    fs::create_directories(out() / "held.docx" / "inside");
    EXPECT_FALSE(delete_existing_word_report(out() / "held.docx"));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "File in Use");
    // The Word box shows just the file name, unlike the PDF box, which shows the full path.
    EXPECT_EQ(script.messages()[0].text,
              "The Word report file is already open:\n'held.docx'\n\nPlease close MS Word and try again.");
}

// ---- saving -----------------------------------------------------------------

TEST_F(ReportOutput, OutputPdfReplacesOnlyWithACompleteValidFile)
{
    const fs::path report = out() / "Report_LC_Mortality.pdf";
    struct Case {
        const char* name;
        FakeDoc::Mode mode;
        std::string content;
        const char* reason;  // part of the box text; nullptr: success
    };
    const Case cases[] = {
        {"written", FakeDoc::Mode::Write, "%PDF-1.4 new", nullptr},
        {"writer fails", FakeDoc::Mode::Fail, "%PDF-1.4 new", "disk full"},
        {"writer throws", FakeDoc::Mode::Throw, "", "writer crashed"},
        {"empty file", FakeDoc::Mode::WriteEmpty, "", "PDF file was created but is empty (0 bytes)."},
        {"no file", FakeDoc::Mode::WriteNothing, "", "PDF file was not created after output() call."},
        {"not a PDF", FakeDoc::Mode::Write, "<html>", "not a valid PDF file"},
    };
    // Six cases run with and without an earlier report, twelve saves in all. The second round
    // shows that a failure leaves the old bytes in place instead of a gap.
    for (bool earlier : {false, true}) {
        for (const auto& c : cases) {
            // Clears the result of the case before, as a report left by a successful save would
            // hide a "not created" failure.
            fs::remove(report);
            if (earlier)
                write_file(report, "%PDF-earlier");
            ScriptedUserInteraction script;
            FakePdf pdf;
            pdf.mode = c.mode;
            if (!c.content.empty())
                pdf.content = c.content;
            bool ok = output_pdf(pdf, report);
            EXPECT_EQ(ok, c.reason == nullptr) << c.name;
            // Checked on success as well as failure, since a partial file must neither remain
            // after an error nor survive the final replacement.
            EXPECT_TRUE(other_files(out(), {report.filename().string()}).empty()) << c.name;  // no leftovers
            if (!c.reason) {
                EXPECT_EQ(read_file(report), c.content) << c.name;
                EXPECT_TRUE(script.messages().empty());
                continue;
            }
            if (earlier)
                EXPECT_EQ(read_file(report), "%PDF-earlier") << c.name;
            else
                EXPECT_FALSE(fs::exists(report)) << c.name;
            ASSERT_EQ(script.messages().size(), 1u) << c.name;
            EXPECT_EQ(script.messages()[0].title, "PDF Generation Error");
            EXPECT_TRUE(script.messages()[0].text.startsWith("Failed to save PDF:\n")) << c.name;
            EXPECT_TRUE(script.messages()[0].text.contains(c.reason)) << c.name;
            EXPECT_TRUE(script.messages()[0].text.endsWith("\n\nAny previously generated report has NOT been replaced."));
        }
    }
}

TEST_F(ReportOutput, OutputPdfRefusesAReportHeldOpenBeforeWriting)
{
    const fs::path held = out() / "held.pdf";
    fs::create_directories(held / "inside");  // cannot be opened for appending
    ScriptedUserInteraction script;
    FakePdf pdf;
    EXPECT_FALSE(output_pdf(pdf, held));
    // The held path is found before the writer is called, so no time is spent on a report that
    // could not be put in place.
    EXPECT_EQ(pdf.saves, 0);
    ASSERT_EQ(script.message_titles(), std::vector<QString>{"File in Use"});
    EXPECT_TRUE(fs::is_directory(held / "inside"));
}

TEST_F(ReportOutput, OutputPdfIntoAMissingFolderFails)
{
    ScriptedUserInteraction script;
    FakePdf pdf;
    EXPECT_FALSE(output_pdf(pdf, out() / "gone" / "r.pdf"));
    // A missing folder is told as a generation error, without the "File in Use" box that an
    // obstructed path brings.
    EXPECT_EQ(script.message_titles(), std::vector<QString>{"PDF Generation Error"});
}

TEST_F(ReportOutput, OutputWordReplacesOnlyWhenComplete)
{
    const fs::path report = out() / "Report_Growth.docx";
    write_file(report, "PK-earlier");
    // The lock file lies there through the failed saves below and must be gone after the
    // successful one.
    write_file(out() / "~$Report_Growth.docx", "lock");
    {
        ScriptedUserInteraction script;
        FakeWord doc;
        doc.mode = FakeDoc::Mode::Fail;
        EXPECT_FALSE(output_word(doc, report));
        EXPECT_EQ(read_file(report), "PK-earlier");
        EXPECT_TRUE(script.messages().empty());  // the caller tells the user
        FakeWord empty;
        empty.mode = FakeDoc::Mode::WriteEmpty;
        EXPECT_FALSE(output_word(empty, report));
        FakeWord wrong;
        wrong.content = "%PDF- not a docx";
        // The writer reports success here and the file is not empty, so the leading bytes are what
        // gives the wrong kind away.
        EXPECT_FALSE(output_word(wrong, report));
        EXPECT_EQ(read_file(report), "PK-earlier");
    }
    ScriptedUserInteraction script;
    FakeWord doc;
    EXPECT_TRUE(output_word(doc, report));
    EXPECT_EQ(read_file(report), doc.content);
    EXPECT_FALSE(fs::exists(out() / "~$Report_Growth.docx"));
    // The finished report must stay writable for its owner, so that it can be edited in Word and
    // replaced by the next save.
    EXPECT_TRUE((fs::status(report).permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_TRUE(other_files(out(), {"Report_Growth.docx"}).empty());

    fs::create_directories(out() / "held.docx" / "inside");
    FakeWord blocked;
    EXPECT_FALSE(output_word(blocked, out() / "held.docx"));
    EXPECT_EQ(blocked.saves, 0);
    EXPECT_EQ(script.message_titles(), std::vector<QString>{"File in Use"});
}

TEST_F(ReportOutput, OwnWritersThroughTheAdapters)
{
    ScriptedUserInteraction script;
    pdf::PdfDocument document;
    // The page comes first because the adapter's vertical position is expected to have a value
    // below, and a position belongs to a page.
    document.add_page();
    PdfDocumentReport pdf(document);
    ASSERT_TRUE(pdf.vertical_position_mm().has_value());
    EXPECT_TRUE(output_pdf(pdf, out() / "real.pdf"));
    EXPECT_EQ(read_file(out() / "real.pdf").substr(0, 5), "%PDF-");

    docx::Document word;
    word.add_paragraph("one");
    word.add_paragraph("two");
    DocxDocumentReport doc(word);
    EXPECT_EQ(doc.body_paragraph_count(), 2u);
    // Two paragraphs with a step of 2 are a whole multiple, so a break is added and the count
    // becomes 3.
    EXPECT_TRUE(add_new_page_if_needed_word(doc, 2));
    EXPECT_EQ(doc.body_paragraph_count(), 3u);
    EXPECT_TRUE(output_word(doc, out() / "real.docx"));
    EXPECT_EQ(read_file(out() / "real.docx").substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_TRUE(script.messages().empty());
}

// ---- opening ----------------------------------------------------------------

TEST_F(ReportOutput, OpenReportFile)
{
    std::vector<QString> opened;
    bool opener_result = true;
    // Records the path instead of starting a viewer. It reads opener_result through a reference,
    // so changing that variable later switches the same opener to failure.
    set_report_opener([&](const QString& path, std::string& error) {
        opened.push_back(path);
        if (!opener_result)
            error = "no viewer";
        return opener_result;
    });
    const fs::path report = out() / "r.pdf";
    const QString qreport = QString::fromStdString(report.string());
    {
        ScriptedUserInteraction script;
        EXPECT_FALSE(open_report_file(report, nullptr, false));
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"File Not Found"});
        EXPECT_EQ(script.messages()[0].text, "Report file could not be found:\n" + qreport
                                                  + "\n\nThe report may not have been generated successfully.");
    }
    write_file(report, "");
    {
        ScriptedUserInteraction script;
        EXPECT_FALSE(open_report_file(report, nullptr, false));
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"Invalid File"});
        // An empty file is turned away before the opener is asked, so the user never sees a viewer
        // fail on it.
        EXPECT_TRUE(opened.empty());
    }
    write_file(report, "%PDF-1.4");
    {
        ScriptedUserInteraction script;
        EXPECT_TRUE(open_report_file(report, nullptr, false));
        EXPECT_TRUE(script.messages().empty());
        EXPECT_EQ(opened, std::vector<QString>{qreport});
        // The last argument asks for a box after success; with false, as above, a report that
        // opens is not announced.
        EXPECT_TRUE(open_report_file(report, nullptr, true));
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"Report Generated"});
    }
    opener_result = false;
    {
        ScriptedUserInteraction script;
        EXPECT_FALSE(open_report_file(report, nullptr, false));
        // The report itself is fine, so the title speaks of a saved report. The full text is
        // compared, which shows that the opener's "no viewer" is not passed on to the user.
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"Report Saved"});
        EXPECT_EQ(script.messages()[0].text, "Report was saved but could not be opened automatically.\n\n"
                                             "Please open it manually:\n" + qreport);
    }
}

// ---- page breaks ------------------------------------------------------------

TEST(PageBreaks, PdfAddsAPageBelow220mm)
{
    // The limit itself still fits: 220.0 adds nothing and 220.01 adds a page. Without a known
    // position no page is added.
    const std::pair<std::optional<double>, int> cases[] = {
        {std::nullopt, 0}, {10.0, 0}, {219.9, 0}, {220.0, 0}, {220.01, 1}, {280.0, 1},
    };
    for (const auto& [y, pages] : cases) {
        FakePdf pdf;
        pdf.y = y;
        add_new_page_if_needed(&pdf);
        EXPECT_EQ(pdf.pages, pages) << (y ? *y : -1);
    }
    add_new_page_if_needed(nullptr);  // accepted and ignored
}

TEST(PageBreaks, WordBreaksAtWholeMultiplesOfTheStep)
{
    struct Case {
        std::size_t paragraphs;
        int threshold;
        bool added;
    };
    // A break needs a positive count, a positive step and no remainder: 40 with step 20 breaks, 41
    // leaves 1 and does not. Zero paragraphs would divide evenly but must not open the document
    // with a blank page, and a step of 0 must not reach the division.
    const Case cases[] = {
        {0, 20, false}, {20, 20, true}, {40, 20, true}, {41, 20, false}, {19, 20, false},
        {30, 15, true}, {20, 15, false}, {5, 0, false}, {5, -1, false},
    };
    for (const auto& c : cases) {
        FakeWord doc;
        doc.paragraphs = c.paragraphs;
        EXPECT_EQ(add_new_page_if_needed_word(doc, c.threshold), c.added) << c.paragraphs << "/" << c.threshold;
        EXPECT_EQ(doc.paragraphs, c.paragraphs + (c.added ? 1 : 0));
    }
}
