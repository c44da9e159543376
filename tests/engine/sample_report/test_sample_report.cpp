// The sample report, made with the report toolkit alone and written as PDF
// and as Word: what a reader of the PDF sees (pdftotext), the fonts
// (pdffonts) and the Word package's XML; and the report skeleton's rules:
// one section list for both formats, numbers from 1 in every rendering,
// titles kept with their tables, the analyst line clear of the content,
// an earlier report kept when a new one fails.
#include "tests/engine/sample_report/sample_report_fixture.h"

#include "platform/pdf/image_deflate.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"
#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::engine;
using namespace ostrivan::engine::report;
using namespace sample_report;
namespace fs = std::filesystem;

namespace {

class SampleReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir logs;
        set_log_folder_override(fs::path(logs.path().toStdString()));
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        set_report_opener([](const QString&, std::string&) { return true; });
    }
    fs::path path(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }

    QTemporaryDir dir;
    ScriptedUserInteraction ui;
};

// Saving as an analysis entry does: built to the side, an earlier report
// replaced only by a complete new one, failures told.
bool create_pdf(Analysis_Report& report, const fs::path& path)
{
    UiFeedback feedback;
    return save_pdf_report([&]() { return report.build_pdf(feedback); }, path, [&](const std::string& error) {
        show_error("Report Error", QString("An error occurred during report generation for %1:\n%2\n\n"
                                           "Any previously generated report has NOT been replaced.")
                                       .arg(QString::fromStdString(report.header_name()), QString::fromUtf8(error.c_str())));
    });
}

bool create_word(Analysis_Report& report, const fs::path& path)
{
    UiFeedback feedback;
    return save_word_report(
        [&]() { return report.build_word(feedback); }, path,
        [&](const std::string& error) {
            show_error("Report Error", QString("An error occurred: %1\n\n"
                                               "Any previously generated report has NOT been replaced.")
                                           .arg(QString::fromUtf8(error.c_str())));
        },
        [&]() {
            show_error("Report Error", QString("The Word report could not be saved to %1.\n\n"
                                               "Any previously generated report has NOT been replaced.")
                                           .arg(QString::fromStdString(path.string())));
        });
}

// Runs a tool with fixed arguments; nothing when it is not installed.
std::optional<std::string> run_tool(const QString& tool, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::string("<" + tool.toStdString() + " failed: " + p.readAllStandardError().toStdString() + ">");
    return p.readAllStandardOutput().toStdString();
}

std::optional<std::vector<std::string>> pdf_pages(const fs::path& pdf)
{
    auto text = run_tool("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    if (!text)
        return std::nullopt;
    std::vector<std::string> pages;
    std::string page;
    std::istringstream in(*text);
    while (std::getline(in, page, '\f'))
        pages.push_back(page);
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos)
        pages.pop_back();
    return pages;
}

std::string joined(const std::vector<std::string>& pages)
{
    std::string all;
    for (const auto& p : pages)
        all += p + "\f";
    return all;
}

// The index of the page holding `text`, -1 without one.
int page_of(const std::vector<std::string>& pages, const std::string& text)
{
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

// Every `expected` text appears in `text`, each after the one before.
void expect_in_order(const std::string& text, const std::vector<std::string>& expected)
{
    std::size_t at = 0;
    for (const auto& e : expected) {
        const auto found = text.find(e, at);
        ASSERT_NE(found, std::string::npos) << "\"" << e << "\" missing, or not after the texts before it";
        at = found + e.size();
    }
}

// "Table n. ..." and "Figure n. ..." captions, in order.
std::vector<std::string> captions_in(const std::string& text)
{
    std::vector<std::string> out;
    static const std::regex caption(R"(((Table|Figure) \d+\. [A-Za-z][A-Za-z ]*[a-z]))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), caption); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::vector<unsigned char> read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps a copy of the written report when SAMPLE_REPORT_KEEP names a folder
// (for looking at the pages by hand).
void keep_copy(const fs::path& file)
{
    const QByteArray keep = qgetenv("SAMPLE_REPORT_KEEP");
    if (keep.isEmpty())
        return;
    std::error_code ec;
    fs::copy_file(file, fs::path(keep.toStdString()) / file.filename(), fs::copy_options::overwrite_existing, ec);
}

// ---------------------------------------------------------------- PDF

TEST_F(SampleReportTest, PdfShowsTheSectionsInOrderWithPageFooters)
{
    SampleReport report;
    const fs::path file = path("sample report.pdf");
    ASSERT_TRUE(create_pdf(report, file));
    keep_copy(file);
    EXPECT_TRUE(ui.messages().empty());
    auto pages = pdf_pages(file);
    if (!pages)
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_GE(pages->size(), 3u) << "the raw data listing runs over several pages";
    const std::string all = joined(*pages);

    expect_in_order(all, {"Ostrivan Sample Report", "Report Date:", "Study Title:",
                          "Daphnia magna Acute Immobilisation Test", "Analysis Method:", "Sample Method (Response)",
                          "Study No.:", "ST-2026-014", "Test Material:", "Compound X", "Test Species:",
                          "Daphnia magna", "Test Medium:", "Elendt M7", "Step 1. Data Summary",
                          "Table 1. Dose Group Summary", "(Unit: mg/L)", "Dose", "N", "Mean", "SD", "Control",
                          "20.17500", "0.71822", "10", "14.28500", "NaN", "32", "9.61000", "n/a",
                          "Table 2. Model Parameters", "Slope", "1.25", "Assumption Tests", "Shapiro-Wilk",
                          "0.962", "Equal variances", "Abbreviations:", "- ", "SD: standard deviation",
                          "Means and SD are computed", "A missing SD prints as NaN.", "Figure 1. Mean Response by Dose",
                          "Step 2. Raw Data Listing", "Table 3. Raw Data", "Observation", "R1", "10.14286", "R150",
                          "31.42857", "Check", "Normality", "Passed", "Analyst:", "J. Smith"});

    // Every raw row exactly once, in order, across the page breaks.
    std::size_t at = all.find("Table 3. Raw Data");
    for (int i = 1; i <= 150; ++i) {
        const std::regex row("\\bR" + std::to_string(i) + "\\b");
        std::smatch m;
        const std::string rest = all.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, row)) << "raw row " << i;
        at += m.position(0) + m.length(0);
        EXPECT_FALSE(std::regex_search(all.substr(at), row)) << "raw row " << i << " twice";
    }

    const std::size_t n = pages->size();
    const std::regex guideline_part(R"(TG No\.: OECD 202\s{2,}Ostrivan Version 1\.1\.0)");
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string& p = (*pages)[i];
        EXPECT_NE(p.find("Ostrivan Sample Report"), std::string::npos);
        EXPECT_NE(p.find("Page " + std::to_string(i + 1) + "/" + std::to_string(n)), std::string::npos);
        EXPECT_NE(p.find("Study No.: ST-2026-014"), std::string::npos);
        EXPECT_TRUE(std::regex_search(p, guideline_part));
    }
    // The analyst line closes the last page.
    EXPECT_EQ(page_of(*pages, "Analyst:"), static_cast<int>(n) - 1);
}

TEST_F(SampleReportTest, PdfUsesHelveticaWithoutEmbedding)
{
    SampleReport report;
    const fs::path file = path("fonts.pdf");
    ASSERT_TRUE(create_pdf(report, file));
    auto fonts = run_tool("pdffonts", {QString::fromStdString(file.string())});
    if (!fonts)
        GTEST_SKIP() << "pdffonts is not installed";
    std::istringstream in(*fonts);
    std::string line;
    int helvetica = 0, others = 0;
    std::getline(in, line);  // column titles
    std::getline(in, line);  // rule
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, type, encoding, emb;
        fields >> name >> type;
        if (type == "Type") {
            std::string one;
            fields >> one;  // "Type 1"
        }
        fields >> encoding >> emb;
        if (name.rfind("Helvetica", 0) == 0) {
            ++helvetica;
            EXPECT_EQ(emb, "no") << line;
        } else {
            ++others;
        }
    }
    EXPECT_GE(helvetica, 3) << *fonts;  // regular, bold, italic
    EXPECT_EQ(others, 0) << *fonts;
}

// ---------------------------------------------------------------- Word

struct WordParts {
    docx_inspect::Package pkg;
    std::unique_ptr<pugi::xml_document> body_doc;
    pugi::xml_node body;
    std::string footer;
};

WordParts open_word(const fs::path& file)
{
    WordParts w{docx_inspect::open(read_file(file)), nullptr, {}, {}};
    w.body_doc = w.pkg.xml("word/document.xml");
    w.body = w.body_doc->child("w:document").child("w:body");
    const auto ref = w.body.child("w:sectPr").child("w:footerReference");
    const std::string target = docx_inspect::rel_target(w.pkg, "word/_rels/document.xml.rels", ref.attribute("r:id").value());
    if (!target.empty())
        w.footer = w.pkg.at("word/" + target);
    return w;
}

TEST_F(SampleReportTest, WordPackageHoldsTablesPictureAndFooterFields)
{
    SampleReport report;
    const fs::path file = path("sample report.docx");
    ASSERT_TRUE(create_word(report, file));
    keep_copy(file);
    EXPECT_TRUE(ui.messages().empty());
    WordParts w = open_word(file);

    std::vector<pugi::xml_node> tables;
    std::string body_text;
    for (auto n : w.body.children()) {
        if (std::string(n.name()) == "w:tbl")
            tables.push_back(n);
        body_text += docx_inspect::text_of(n) + "\n";
    }
    // Three study-block tables, five report tables, the signature line.
    ASSERT_EQ(tables.size(), 9u);
    EXPECT_EQ(docx_inspect::text_of(tables[0]), "Study Title: Daphnia magna Acute Immobilisation Test");
    EXPECT_EQ(docx_inspect::text_of(tables[1]), "Analysis Method:Sample Method (Response)");
    EXPECT_EQ(docx_inspect::text_of(tables[2]),
              "Study No.:ST-2026-014Test Material:Compound XTest Species:Daphnia magnaTest Medium:Elendt M7");
    for (std::size_t i = 0; i + 1 < tables.size(); ++i)
        EXPECT_STREQ(tables[i].child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");

    // The raw data table: header and 150 rows, none of which may split.
    const auto raw = tables[6];
    const auto rows = raw.select_nodes("w:tr");
    ASSERT_EQ(rows.size(), 151u);
    for (const auto& r : rows)
        EXPECT_TRUE(r.node().child("w:trPr").child("w:cantSplit")) << docx_inspect::text_of(r.node());
    EXPECT_EQ(docx_inspect::text_of(rows[150].node()), "R15010031.42857");

    expect_in_order(body_text, {"Ostrivan Sample Report", "Report Date:", "Step 1. Data Summary",
                                "Table 1. Dose Group Summary", "(Unit: mg/L)", "20.17500", "NaN", "n/a",
                                "Table 2. Model Parameters", "Assumption Tests", "Shapiro-Wilk",
                                "Abbreviations:", "SD: standard deviation", "Means and SD are computed",
                                "A missing SD prints as NaN.", "Figure 1. Mean Response by Dose",
                                "Step 2. Raw Data Listing", "Table 3. Raw Data", "R150", "Normality",
                                "Analyst:", "J. Smith"});

    // One picture, stored in the package.
    EXPECT_FALSE(tables.back().child("w:tblPr").child("w:tblStyle")) << "the signature line has no rules";
    EXPECT_EQ(w.body.select_nodes(".//w:drawing").size(), 1u);
    bool has_png = false;
    for (const auto& name : w.pkg.names)
        has_png = has_png || (name.rfind("word/media/", 0) == 0 && name.size() > 4 &&
                              name.substr(name.size() - 4) == ".png");
    EXPECT_TRUE(has_png);

    // The footer: study number, page fields, version.
    ASSERT_FALSE(w.footer.empty());
    pugi::xml_document footer;
    ASSERT_TRUE(footer.load_string(w.footer.c_str()));
    std::vector<std::string> fields;
    for (auto f : footer.select_nodes("//w:instrText"))
        fields.push_back(std::regex_replace(std::string(f.node().text().get()), std::regex("^\\s+|\\s+$"), ""));
    EXPECT_EQ(fields, (std::vector<std::string>{"PAGE", "NUMPAGES"}));
    const std::string footer_text = docx_inspect::text_of(footer);
    expect_in_order(footer_text, {"Study No.: ST-2026-014", "Page ", " / ", "TG No.: OECD 202     Ostrivan Version 1.1.0"});
}

// A table that fits a page is held together with its caption; a longer one
// cannot be, so only its first rows stay with the caption (else the word
// processor moves the whole table on and leaves the caption on a page of
// its own), and its header row repeats on every page.
TEST_F(SampleReportTest, WordTablesKeepTogetherOnlyWhatFitsAPage)
{
    struct Case {
        int rows;           // data rows; the table has one header row more
        std::size_t kept;   // rows marked keep-with-next
    };
    for (const Case c : {Case{5, 5}, Case{34, 34}, Case{35, 2}, Case{150, 2}}) {
        SCOPED_TRACE(c.rows);
        docx::Document doc;
        Word_Table_Generator gen(doc, nullptr);
        gen._add_table_caption("Table 1. Raw Data");
        ASSERT_NE(gen.word_draw_table(raw_table(c.rows)), nullptr);
        auto pkg = docx_inspect::open(doc.save_to_bytes());
        auto xml = pkg.xml("word/document.xml");
        const auto tbl = xml->child("w:document").child("w:body").child("w:tbl");
        const auto rows = tbl.select_nodes("w:tr");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows + 1));
        std::size_t kept = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto tr = rows[r].node();
            EXPECT_TRUE(tr.child("w:trPr").child("w:cantSplit"));
            EXPECT_EQ(static_cast<bool>(tr.child("w:trPr").child("w:tblHeader")), r == 0);
            bool all = true;
            for (auto p : tr.select_nodes(".//w:p"))
                all = all && p.node().child("w:pPr").child("w:keepNext");
            if (all) {
                EXPECT_EQ(r, kept) << "kept rows are the first ones";
                ++kept;
            }
        }
        EXPECT_EQ(kept, c.kept);
        const auto caption = xml->child("w:document").child("w:body").child("w:p");
        EXPECT_TRUE(caption.child("w:pPr").child("w:keepNext"));
    }
}

// ---------------------------------------------------------------- the skeleton

// One section list: the PDF and the Word report carry the same captions in
// the same order, numbered from 1 in each.
TEST_F(SampleReportTest, PdfAndWordTwinsShareCaptionsAndNumbering)
{
    SampleReport report;
    const fs::path pdf = path("twin.pdf"), word = path("twin.docx");
    ASSERT_TRUE(create_pdf(report, pdf));
    ASSERT_TRUE(create_word(report, word));
    ASSERT_TRUE(create_pdf(report, path("twin again.pdf")));
    EXPECT_EQ(report.compute_calls, 1) << "the computations run once for both formats";

    WordParts w = open_word(word);
    std::string body_text;
    for (auto n : w.body.children())
        body_text += docx_inspect::text_of(n) + "\n";
    const auto word_captions = captions_in(body_text);
    auto pages = pdf_pages(pdf);
    auto again = pdf_pages(path("twin again.pdf"));
    if (!pages || !again)
        GTEST_SKIP() << "pdftotext is not installed";
    const auto pdf_captions = captions_in(joined(*pages));
    EXPECT_EQ(pdf_captions, (std::vector<std::string>{"Table 1. Dose Group Summary", "Table 2. Model Parameters",
                                                      "Figure 1. Mean Response by Dose", "Table 3. Raw Data"}));
    EXPECT_EQ(word_captions, pdf_captions);
    EXPECT_EQ(captions_in(joined(*again)), pdf_captions) << "a second rendering numbers from 1 again";
}

TEST(StudyBlockValues, ComposeTitleAndMethodLine)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string header;
        std::string title;
        std::string method;
    };
    const Case cases[] = {
        {{{"species", "Daphnia magna"}, {"test_title", "Acute"}}, "Mortality", "Daphnia magna Acute Test",
         "Probit (Mortality)"},
        {{}, "", "  Test", "Probit"},
        // The study form's hint is no value the user entered: never printed.
        {{{"species", "'Direct input'"}}, "", "  Test", "Probit"},
    };
    for (const auto& c : cases) {
        std::vector<table::Label> names;
        std::vector<table::Cell> cells;
        for (const auto& [k, v] : c.fields) {
            names.emplace_back(k);
            cells.emplace_back(v);
        }
        names.emplace_back("study");
        cells.push_back(table::Cell::missing());
        StudyRecord study(table::Table::from_rows(names, {cells}));
        const auto v = standard_study_block(study, "Probit", c.header);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.method, c.method);
        EXPECT_EQ(v.rows.at(0).first.value, "");
    }
    EXPECT_EQ(StudyRecord().value("study"), "");
}

// A report with configurable sections for the layout rules.
class LayoutReport : public Analysis_Report {
public:
    using Sections = std::function<void(ReportWriter&)>;
    explicit LayoutReport(Sections s)
        : Analysis_Report(sample_study(), std::nullopt, "", {.report_title = "Layout"}), sections_(std::move(s))
    {
    }

protected:
    void write_sections(ReportWriter& out) override { sections_(out); }

private:
    Sections sections_;
};

// A titled table whose title would land at the foot of a page starts on the
// next page together with its title; one that fits stays.
TEST_F(SampleReportTest, TableTitleStaysWithItsTable)
{
    struct Case {
        double y;
        bool new_page;
    };
    for (const Case c : {Case{216.0, true}, Case{212.0, false}}) {
        SCOPED_TRACE(c.y);
        // Through the renderer, and through the facade's titled table.
        LayoutReport report([&](ReportWriter& out) {
            out.pdf()->set_y(c.y);
            out.table({Table::from_rows({"ColA", "ColB"}, {{Cell("a1"), Cell("b1")}}), "Kept Table"});
            out.page_break(engine::report::pdf_new_page());
            out.pdf()->set_y(c.y);
            out.stats().pdf_table(*out.pdf(), Table::from_rows({"ColC"}, {{Cell("c1")}}), "Facade Table");
        });
        const fs::path file = path("kept.pdf");
        ASSERT_TRUE(create_pdf(report, file));
        auto pages = pdf_pages(file);
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed";
        const int title = page_of(*pages, "Table 1. Kept Table");
        EXPECT_EQ(title, c.new_page ? 1 : 0);
        EXPECT_EQ(page_of(*pages, "ColA"), title);
        EXPECT_EQ(page_of(*pages, "a1"), title);
        const int facade = page_of(*pages, "Facade Table");
        EXPECT_EQ(facade, c.new_page ? 3 : 1);
        EXPECT_EQ(page_of(*pages, "ColC"), facade);
        EXPECT_EQ(page_of(*pages, "c1"), facade);
    }
}

// The analyst line sits 30 mm above the bottom edge of the last page; when
// the content already reaches below that, it moves to a new page instead of
// printing over the content.
TEST_F(SampleReportTest, AnalystLineNeverOverprintsContent)
{
    struct Case {
        int rows;
        std::size_t pages;
        bool own_page;
    };
    // The body starts at 34 mm, 5 mm a row after the header row: 44 rows end
    // at 260 mm, above the line; 46 rows end at 270 mm, across it.
    for (const Case c : {Case{44, 1, false}, Case{46, 2, true}}) {
        SCOPED_TRACE(c.rows);
        LayoutReport report([&](ReportWriter& out) { out.table({raw_table(c.rows), {}, {}, {}, {}}); });
        const fs::path file = path("analyst.pdf");
        ASSERT_TRUE(create_pdf(report, file));
        auto pages = pdf_pages(file);
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed";
        ASSERT_EQ(pages->size(), c.pages);
        const int analyst = page_of(*pages, "Analyst:");
        EXPECT_EQ(analyst, static_cast<int>(c.pages) - 1);
        EXPECT_EQ(page_of(*pages, "R" + std::to_string(c.rows) + " ") == analyst, !c.own_page);
    }
}

// Text wider than its table column is set smaller so that it stays inside
// the column; columns added for missing widths never push a table past the
// right margin; a long study entry stays inside the study block.
TEST_F(SampleReportTest, PdfTextStaysInsideItsColumnsAndMargins)
{
    const std::string long_text = "Equal variances assumed (Levene, p = 0.34)";
    const std::string long_material = "Compound X, technical grade, batch 2026-117-B";
    Table study_table = Table::from_rows({"material", "analyst"}, {{Cell(long_material), Cell("A")}});
    class Report : public Analysis_Report {
    public:
        Report(StudyRecord s, std::function<void(ReportWriter&)> f)
            : Analysis_Report(std::move(s), std::nullopt, "", {.method_label = "M"}), f_(std::move(f)) {}
    protected:
        void write_sections(ReportWriter& out) override { f_(out); }
    private:
        std::function<void(ReportWriter&)> f_;
    };
    Report report(StudyRecord(study_table), [&](ReportWriter& out) {
        out.table({Table::from_rows({"Test", "Decision", "Wide"}, {{Cell("Levene"), Cell(long_text), Cell("end")}}),
                   {}, {30, 45, 95}, {"L", "L", "R"}});
        // Widths for two of three columns: the third is added, then all shrink to 170 mm.
        out.table({Table::from_rows({"A", "B", "C"}, {{Cell("a"), Cell("b"), Cell("right end")}}), {}, {100, 100},
                   {"L", "L", "R"}});
    });
    auto doc = render_pdf(report);
    auto bytes = doc->output_to_bytes();
    auto pages = pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(pages.size(), 1u);
    const auto texts = pdf_inspect::texts(pages[0]);
    pdf::PdfDocument measure;
    auto right_end = [&](const pdf_inspect::Text& t) {
        measure.set_font("Helvetica", "", t.size);
        return t.x_mm + measure.get_string_width(t.text);
    };
    auto find = [&](const std::string& s) -> const pdf_inspect::Text* {
        for (const auto& t : texts)
            if (t.text == s)
                return &t;
        return nullptr;
    };
    const auto* decision = find(long_text);
    ASSERT_NE(decision, nullptr);
    EXPECT_LT(decision->size, 9.0);
    EXPECT_GE(decision->size, 6.0);
    EXPECT_GE(decision->x_mm, 20 + 30 + 0.9);
    EXPECT_LE(right_end(*decision), 20 + 30 + 45 - 0.9);
    EXPECT_DOUBLE_EQ(find("end")->size, 9.0) << "the next cell is back at 9 pt";

    const auto* last = find("right end");
    ASSERT_NE(last, nullptr);
    EXPECT_LE(right_end(*last), 190.0);
    EXPECT_GT(right_end(*last), 185.0);

    const auto* material = find(long_material);
    ASSERT_NE(material, nullptr);
    EXPECT_LT(material->size, 9.0);
    EXPECT_LE(right_end(*material), 20 + 25 + 60 + 25 + 60 - 0.9);
}

// A study entry too long for its cell even in small type is set on lines
// of its own inside the cell; the row grows and the next row follows it.
TEST_F(SampleReportTest, StudyEntryTooLongForOneLineWraps)
{
    const std::string material =
        "Kupfer(II)-sulfat Pentahydrat, technische Qualitat, Charge 2026-117-B, Lieferant Muster GmbH";
    class Report : public Analysis_Report {
    public:
        explicit Report(StudyRecord s) : Analysis_Report(std::move(s), std::nullopt, "", {.method_label = "M"}) {}
    protected:
        void write_sections(ReportWriter&) override {}
    };
    Report report(StudyRecord(Table::from_rows({"material", "species"}, {{Cell(material), Cell("Daphnia magna")}})));
    auto doc = render_pdf(report);
    auto bytes = doc->output_to_bytes();
    const auto texts = pdf_inspect::texts(pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()))[0]);
    pdf::PdfDocument measure;
    std::string shown;
    std::vector<double> baselines;
    double species_baseline = 0;
    for (const auto& t : texts) {
        if (t.text == "Test Species:")
            species_baseline = t.baseline_mm;
        if (t.x_mm > 130 && t.x_mm < 132 && t.text != "Test Medium:") {
            if (species_baseline > 0 && t.baseline_mm >= species_baseline - 1)
                continue;
            shown += (shown.empty() ? "" : " ") + t.text;
            baselines.push_back(t.baseline_mm);
            measure.set_font("Helvetica", "", t.size);
            EXPECT_LE(t.x_mm + measure.get_string_width(t.text), 190 - 0.9) << t.text;
            EXPECT_DOUBLE_EQ(t.size, 8.0);
        }
    }
    EXPECT_EQ(shown, material);
    ASSERT_GE(baselines.size(), 2u);
    ASSERT_GT(species_baseline, 0);
    EXPECT_GT(species_baseline, baselines.back() + 2) << "the next row stands below the wrapped entry";
}

// Every page of one report carries one report date: the time the report
// was begun, however long its pages take.
TEST_F(SampleReportTest, OneReportDateOnEveryPage)
{
    SampleReport report;
    int ticks = 0;
    report.stats().table.set_clock([&] { return "2026-12-27 05:00:0" + std::to_string(ticks++ % 10); });
    auto doc = render_pdf(report);
    const auto bytes = doc->output_to_bytes();
    const auto pages = pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
    ASSERT_GE(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto texts = pdf_inspect::text_strings(pages[i]);
        EXPECT_NE(std::find(texts.begin(), texts.end(), " 2026-12-27 05:00:00"), texts.end()) << "page " << i + 1;
    }
    EXPECT_EQ(ticks, 1) << "the clock is read once per report";
}

// A table's notes never stand alone at the top of the next page: a short
// table that would part from its notes moves to a new page with them; a
// table longer than a page takes its last row over to its notes. The
// Word twin keeps the last row and the notes with each other.
TEST_F(SampleReportTest, NotesStayWithTheirTable)
{
    const auto noted = [](int rows) {
        TableBlock t{raw_table(rows), "Noted Table"};
        t.notes.push_back({.text = std::string("First note under the table.")});
        t.notes.push_back({.text = std::string("Second note under the table."), .pdf_wrap = true});
        return t;
    };
    struct Case {
        double y;
        int rows;
    };
    // Rows end 5 mm apart: at y 180 a table of 16 rows ends at 272 mm, its
    // notes would fall below the 277 mm break; from the top of the first
    // page 94 rows end at 274 mm of the second.
    for (const Case c : {Case{180, 16}, Case{180, 10}, Case{34, 94}}) {
        SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.rows));
        LayoutReport report([&](ReportWriter& out) {
            if (out.pdf())
                out.pdf()->set_y(c.y);
            out.table(noted(c.rows));
        });
        const fs::path file = path("notes.pdf");
        ASSERT_TRUE(create_pdf(report, file));
        auto pages = pdf_pages(file);
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed";
        const int first = page_of(*pages, "First note");
        const int second = page_of(*pages, "Second note");
        const int last_row = page_of(*pages, "R" + std::to_string(c.rows) + " ");
        EXPECT_EQ(first, last_row);
        EXPECT_EQ(second, last_row);
        if (c.rows <= 20)
            EXPECT_EQ(page_of(*pages, "Table 1. Noted Table"), last_row) << "a short table moves whole";
        else
            EXPECT_EQ(page_of(*pages, "R" + std::to_string(c.rows - 1) + " "), last_row - 1)
                << "a long table moves only its last row";
    }

    // The engine's own tables keep their notes too (an assumption table's
    // decision, the descriptive statistics' abbreviations).
    const Table normality = Table::from_rows({"Dose", "Statistic", "P-value", "Result"},
                                             {{Cell("Control"), Cell("0.9"), Cell("0.5"), Cell("Normal")},
                                              {Cell("1"), Cell("0.8"), Cell("0.4"), Cell("Normal")}});
    for (const double y : {236.0, 248.0, 256.0}) {
        SCOPED_TRACE(y);
        LayoutReport report([&](ReportWriter& out) {
            out.pdf()->set_y(y);
            out.stats().table.pdf_draw_normality_table(*out.pdf(), normality,
                                                       "P>0.05 indicates Normal Distribution.\nFinal decision: normal.",
                                                       "Table 1. Shapiro-Wilk");
        });
        const fs::path file = path("engine_notes.pdf");
        ASSERT_TRUE(create_pdf(report, file));
        auto pages = pdf_pages(file);
        ASSERT_TRUE(pages);
        const int title = page_of(*pages, "Table 1. Shapiro-Wilk");
        EXPECT_EQ(page_of(*pages, "Final decision: normal."), title);
        EXPECT_EQ(page_of(*pages, "P>0.05 indicates"), title);
    }

    LayoutReport word([&](ReportWriter& out) { out.table(noted(3)); });
    const auto docx = render_word(word);
    const auto pkg = docx_inspect::open(docx->save_to_bytes());
    const auto xml = pkg.xml("word/document.xml");
    const auto last_row = xml->select_node("//w:tbl[w:tr/w:tc//w:t='R3']/w:tr[last()]");
    ASSERT_TRUE(last_row);
    EXPECT_TRUE(last_row.node().select_node(".//w:keepNext[@w:val='1']")) << "the last row keeps with its notes";
}

// A study block value too long for its cell never runs into the next
// label or past the page: it wraps inside its cell (both the PDF and the
// Word form), and Word never wraps a label.
TEST_F(SampleReportTest, StudyBlockValuesWrapInsideTheirCells)
{
    const std::string species =
        "Oncorhynchus mykiss (rainbow trout), juvenile, hatchery stock Troutlodge 2026/11, mean length 5.1 cm";
    class Report : public Analysis_Report {
    public:
        explicit Report(StudyRecord s) : Analysis_Report(std::move(s), std::nullopt, "", {.method_label = "M"}) {}
    protected:
        std::optional<engine::report::StudyBlock> study_block() const override
        {
            auto b = engine::report::standard_study_block(study_info(), "M", "");
            b.rows.push_back({{"Exposure Time:", "96 hours"}, {"Test Material:", study_info().value("material")}});
            return b;
        }
        void write_sections(ReportWriter&) override {}
    };
    Report report(StudyRecord(Table::from_rows({"species", "material", "media"},
                                               {{Cell(species), Cell("Copper"), Cell("ISO water")}})));
    auto doc = render_pdf(report);
    auto bytes = doc->output_to_bytes();
    const auto texts = pdf_inspect::texts(pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()))[0]);
    pdf::PdfDocument measure;
    const auto right_end = [&](const pdf_inspect::Text& t, const char* style) {
        measure.set_font("Helvetica", style, t.size);
        return t.x_mm + measure.get_string_width(t.text);
    };
    // The left half of the block ends at 105 mm, where the label "Test
    // Medium:" begins; the species value starts after its label cell.
    std::string shown;
    for (const auto& t : texts) {
        if (t.x_mm > 45 && t.x_mm < 50 && t.baseline_mm > 40 && t.baseline_mm < 90) {
            if (t.text == "Copper" || t.text == "96 hours" || t.text == "Test Material:")
                continue;
            shown += (shown.empty() ? "" : " ") + t.text;
            EXPECT_LE(right_end(t, ""), 20 + 85 - 0.9) << t.text;
            EXPECT_GE(t.size, 7.5) << t.text;
        }
    }
    EXPECT_EQ(shown, species);
    // Every label ends clear of the value beside it.
    for (const auto& label : texts) {
        if (label.text != "Exposure Time:" && label.text != "Test Species:" && label.text != "Test Medium:")
            continue;
        const pdf_inspect::Text* value = nullptr;
        for (const auto& t : texts)
            if (t.x_mm > label.x_mm && std::fabs(t.baseline_mm - label.baseline_mm) < 3 &&
                (!value || t.x_mm < value->x_mm))
                value = &t;
        ASSERT_NE(value, nullptr) << label.text;
        EXPECT_LE(right_end(label, "B") + 1.5, value->x_mm) << label.text << " runs into its value";
    }

    const auto docx = render_word(report);
    const auto pkg = docx_inspect::open(docx->save_to_bytes());
    const auto xml = pkg.xml("word/document.xml");
    pdf::PdfDocument pt("P", "pt");
    pt.set_font("Helvetica", "B", 9);
    int labels = 0;
    for (const auto& n : xml->select_nodes("//w:tc")) {
        const std::string text = docx_inspect::text_of(n.node());
        if (text != "Exposure Time:" && text != "Test Species:" && text != "Test Material:")
            continue;
        ++labels;
        EXPECT_TRUE(n.node().select_node("w:tcPr/w:noWrap")) << text;
        const double width_pt = n.node().select_node("w:tcPr/w:tcW").node().attribute("w:w").as_double() / 20.0;
        EXPECT_GE(width_pt, pt.get_string_width(text) + 2 * 5.76) << text << " fits its cell on one line";
    }
    EXPECT_GE(labels, 3);
}

// A section that fails leaves the earlier report as it was and says so.
TEST_F(SampleReportTest, FailedBuildKeepsTheEarlierReport)
{
    const fs::path pdf = path("kept.pdf"), word = path("kept.docx");
    SampleReport good(10);
    ASSERT_TRUE(create_pdf(good, pdf));
    ASSERT_TRUE(create_word(good, word));
    const auto pdf_before = read_file(pdf), word_before = read_file(word);

    LayoutReport bad([](ReportWriter& out) {
        out.heading("Step 1.");
        throw std::runtime_error("no data for the summary");
    });
    EXPECT_FALSE(create_pdf(bad, pdf));
    EXPECT_FALSE(create_word(bad, word));
    EXPECT_EQ(read_file(pdf), pdf_before);
    EXPECT_EQ(read_file(word), word_before);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.title, "Report Error");
        EXPECT_TRUE(m.text.contains("no data for the summary")) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains("Any previously generated report has NOT been replaced."));
    }
    // Nothing but the two reports in the folder: no partial files left.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path().toStdString()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
}

// A save that fails is said, in both formats, once.
TEST_F(SampleReportTest, FailedSaveIsReported)
{
    std::ofstream(path("plain file")) << "x";
    SampleReport report(10);
    EXPECT_FALSE(create_pdf(report, path("plain file") / "r.pdf"));
    EXPECT_FALSE(create_word(report, path("plain file") / "r.docx"));
    const auto titles = ui.message_titles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "PDF Generation Error");
    EXPECT_EQ(titles[1], "Report Error");
    EXPECT_TRUE(ui.messages()[1].text.contains("has NOT been replaced"));
}

// A figure that is no image is refused, not drawn as garbage; no figure at
// all is left out without using a number.
TEST_F(SampleReportTest, FiguresNeedAPngImage)
{
    LayoutReport missing([](ReportWriter& out) {
        EXPECT_EQ(out.figure(std::nullopt, "Nothing"), 0);
        EXPECT_EQ(out.figure(QByteArray(), "Nothing"), 0);
        EXPECT_EQ(out.table({Table::from_rows({"A"}, {{Cell(1)}}), "After"}), 1);
    });
    EXPECT_NO_THROW(render_pdf(missing));
    EXPECT_NO_THROW(render_word(missing));
    LayoutReport broken([](ReportWriter& out) { out.figure(QByteArray("not a picture"), "Broken"); });
    EXPECT_THROW(render_pdf(broken), std::invalid_argument);
    EXPECT_THROW(render_word(broken), std::invalid_argument);
}


// A figure whose rows could not be compressed while it was drawn fails the
// PDF build (the earlier report stays, the failure is told); no PDF goes
// out with its figure missing. The Word twin, which takes the PNG, is
// built as ever.
TEST_F(SampleReportTest, AFigureWhoseCompressionFailedFailsThePdf)
{
    QImage pixels(400, 300, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    auto rows = std::make_shared<pdf::RowDeflater>(pixels);
    for (const std::size_t band : rows->rows_drawn(0, pixels.height()))
        rows->compress(band);
    rows->abandon("the figure could not be drawn");
    const plot::Picture figure(pixels, rows);
    LayoutReport report([&figure](ReportWriter& out) {
        out.table({Table::from_rows({"A"}, {{Cell(1)}}), "Before"});
        out.figure(figure, "Dose and response");
    });
    EXPECT_THROW(render_pdf(report), std::runtime_error);
    EXPECT_NO_THROW(render_word(report));

    const fs::path pdf = path("kept.pdf");
    SampleReport good(10);
    ASSERT_TRUE(create_pdf(good, pdf));
    const auto before = read_file(pdf);
    EXPECT_FALSE(create_pdf(report, pdf));
    EXPECT_EQ(read_file(pdf), before);
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Report Error");
    EXPECT_TRUE(messages[0].text.contains("could not be compressed")) << messages[0].text.toStdString();
}

namespace {

QByteArray small_png(QColor colour)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

struct Placement {
    double x_mm, top_mm, w_mm, h_mm;
};

// Where the page's images are drawn ("w 0 0 h x y cm /Im Do").
std::vector<Placement> image_placements(const std::string& content)
{
    constexpr double kPt = 25.4 / 72.0;
    std::vector<Placement> out;
    const std::regex re(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*/\S+ Do)");
    for (std::sregex_iterator it(content.begin(), content.end(), re), end; it != end; ++it) {
        const double w = std::stod((*it)[1]) * kPt, h = std::stod((*it)[2]) * kPt;
        const double x = std::stod((*it)[3]) * kPt, y = std::stod((*it)[4]) * kPt;
        out.push_back({x, 297.0 - y - h, w, h});
    }
    return out;
}

// A report with its own study block (no method line), the one-line page
// header and a row of two figures under one caption.
class OwnHeaderReport : public Analysis_Report {
public:
    explicit OwnHeaderReport(double figure_y)
        : Analysis_Report(sample_study(), std::nullopt, "",
                          {.report_title = "Ostrivan Definitive Test Concentration Setting Report",
                           .pdf_header = PdfHeaderLayout::OneLine}),
          figure_y_(figure_y)
    {
    }
    int figure_number = 0;

protected:
    std::optional<StudyBlock> study_block() const override
    {
        StudyBlock b;
        b.title = "Definitive Test Concentrations Setting for Daphnia magna Acute Toxicity Test";
        b.rows = {{{"Study No.:", "ST-2026-014"}, {"Test Material:", "Compound X"}},
                  {{"Test Species:", "Daphnia magna"}, {"Exposure Time:", "48-hours"}}};
        return b;
    }
    void write_sections(ReportWriter& out) override
    {
        if (out.is_pdf())
            out.pdf()->set_y(figure_y_);
        FigureRowBlock row;
        row.images = {small_png(Qt::red), QByteArray(), small_png(Qt::blue)};
        row.caption = "Dose-response curves and predicted acute test concentrations.";
        row.label = "Fig.";
        figure_number = out.figure_row(row);
        out.text({.text = std::string("After the figures")});
    }

private:
    double figure_y_;
};

}  // namespace

// The frame's elements for a report with its own page furniture: title and
// date on one line, a study block without a method line, two figures side
// by side under one caption that move to a new page together.
TEST_F(SampleReportTest, OneLineHeaderOwnStudyBlockAndAFigureRow)
{
    for (const double figure_y : {60.0, 215.0}) {
        SCOPED_TRACE(figure_y);
        OwnHeaderReport report(figure_y);
        auto doc = render_pdf(report);
        EXPECT_EQ(report.figure_number, 1);
        auto bytes = doc->output_to_bytes();
        const auto pages = pdf_inspect::page_contents(std::string(bytes.begin(), bytes.end()));
        const bool moved = figure_y > 277 - 7 - 62;
        ASSERT_EQ(pages.size(), moved ? 2u : 1u);

        // Title and date share the first line of every page, the title clear of the date.
        for (const auto& page : pages) {
            const auto texts = pdf_inspect::texts(page);
            const auto at = [&](const std::string& s) -> const pdf_inspect::Text* {
                for (const auto& t : texts)
                    if (t.text == s)
                        return &t;
                return nullptr;
            };
            const auto* title = at("Ostrivan Definitive Test Concentration Setting Report");
            const auto* label = at("Report Date:");
            ASSERT_TRUE(title && label);
            EXPECT_NEAR(title->baseline_mm, label->baseline_mm, 1.0);
            pdf::PdfDocument measure;
            measure.set_font("Helvetica", "B", title->size);
            EXPECT_LT(title->x_mm + measure.get_string_width(title->text), label->x_mm - 2);
            measure.set_font("Helvetica", "B", 9);
            EXPECT_NEAR(label->x_mm + measure.get_string_width(label->text), 20 + 140 - 1, 0.05);
        }
        const auto first = pdf_inspect::text_strings(pages[0]);
        EXPECT_EQ(std::count(first.begin(), first.end(), "Analysis Method:"), 0);
        EXPECT_NE(std::find(first.begin(), first.end(), "Exposure Time:"), first.end());

        // Caption above the images, both images 85 x 62 mm with their tops level, 90 mm apart.
        const std::string& page = pages.back();
        const auto images = image_placements(page);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_NEAR(images[0].x_mm, 20, 0.01);
        EXPECT_NEAR(images[1].x_mm, 110, 0.01);
        EXPECT_NEAR(images[0].w_mm, 85, 0.01);
        EXPECT_NEAR(images[0].h_mm, 62, 0.01);
        EXPECT_NEAR(images[0].top_mm, images[1].top_mm, 0.01);
        const auto texts = pdf_inspect::texts(page);
        const auto caption = std::find_if(texts.begin(), texts.end(), [](const auto& t) {
            return t.text == "Fig. 1. Dose-response curves and predicted acute test concentrations.";
        });
        ASSERT_NE(caption, texts.end());
        EXPECT_LT(caption->baseline_mm, images[0].top_mm);
        EXPECT_GT(caption->baseline_mm, images[0].top_mm - 7);
        const auto after = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "After the figures"; });
        ASSERT_NE(after, texts.end());
        EXPECT_GT(after->baseline_mm, images[0].top_mm + 62);
    }
    OwnHeaderReport word(60);
    EXPECT_NO_THROW(render_word(word));
    EXPECT_EQ(word.figure_number, 1);
}
}  // namespace
