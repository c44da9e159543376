// The frame of the point reports: study block, footer, analyst line, the
// entries' failures, and the run handing its table to the entries.
#include "point/point_report.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"
#include "tests/point/report_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

using point_fixture::sections;
using point_fixture::SectionsReport;

// Binary mode keeps PDF and Word bytes unchanged on platforms that translate line ends. A file
// that cannot be opened gives an empty string, not an error, so tests that need the file check for
// it or for the entry's success first.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The method name is used twice, to look up the method and to build its factory, so the two cannot
// disagree. Tests pass {} as the sections when the frame alone matters.
bool create_pdf(const std::string& method, SectionsReport::Sections s, const std::string& csv,
                const std::string& header, const std::string& out)
{
    return create_point_pdf(point_method(method), sections(method, std::move(s)), csv, header, out);
}

struct Fixture : point_fixture::ReportFolder {
    // The fields are positional, so their order must match the record's. A test that skips this
    // call has no study record, which EntryFailures relies on for its first case.
    void record(const std::string& species = "Zebrafish (Danio rerio)", const std::string& guideline = "OECD 203",
                const std::string& analyst = "J. Doe")
    {
        write_point_record({"S-7", "Copper", "mg/L", species, "Not Applicable", "LC", "Elendt M4", analyst,
                            "Acute Toxicity", guideline, "PDF", kQuantalData},
                           point_record_path());
    }
    // The file name matters: EntryFailures passes no table path and expects the moving-average
    // table to be found in this folder under its default name.
    fs::path hand_off(const std::string& name = "probit_initial_data.csv")
    {
        const fs::path p = root / "hesk/app_support" / name;
        fs::create_directories(p.parent_path());
        // All cells are written as text. "1e1" must come back as 10, where a parser stopping at
        // the first non-digit would give 1, and "x" must come back as missing.
        const Table t = Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                         {{Cell("Control"), Cell("20"), Cell("0")},
                                          {Cell("1"), Cell("20"), Cell("1e1")},
                                          {Cell("2"), Cell("20"), Cell("x")}});
        csv::write_file(t, p);
        return p;
    }
};

// Outer index is the page, inner index the piece of text on it. Positions are those pdf_inspect
// reports.
std::vector<std::vector<pdf_inspect::Text>> pdf_pages(const fs::path& p)
{
    const auto pages = pdf_inspect::page_contents(slurp(p));
    std::vector<std::vector<pdf_inspect::Text>> out;
    for (const auto& c : pages)
        out.push_back(pdf_inspect::texts(c));
    return out;
}

// Matches the whole text, leading blanks included, and returns the first hit or null. The pointer
// refers into `t`, so the vector must outlive it; a temporary page list would leave it dangling.
const pdf_inspect::Text* find(const std::vector<pdf_inspect::Text>& t, const std::string& s)
{
    auto it = std::find_if(t.begin(), t.end(), [&](const auto& x) { return x.text == s; });
    return it == t.end() ? nullptr : &*it;
}

// Searches for a part of a text on all pages, which suits checks that something is absent. A
// phrase split over two texts is not found.
bool contains_text(const std::vector<std::vector<pdf_inspect::Text>>& pages, const std::string& needle)
{
    for (const auto& p : pages)
        for (const auto& t : p)
            if (t.text.find(needle) != std::string::npos)
                return true;
    return false;
}

}  // namespace

TEST(PointReportFrame, StudyBlockFooterAndAnalystLine)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off();
    Table seen;
    const auto body = [&](SectionsReport& r, ReportWriter& w) {
        // Copied out because the report is not reachable once create_pdf returns. If the body
        // never ran, `seen` would stay empty and the row count below would fail.
        seen = r.data();
        EXPECT_EQ(w.next_table_number(), 1);
        EXPECT_EQ(w.next_table_number(), 2);
        EXPECT_DOUBLE_EQ(w.stats().table._get_aw(*w.pdf()), 170.0);
    };
    const fs::path out = f.root / "out" / "r.pdf";
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(create_pdf("Probit", body, data.string(), "Mortality", out.string()));
    // A successful report must not show the user anything.
    EXPECT_TRUE(si.messages().empty());

    // Cells read as numbers by full parsing; text that is no number is missing.
    ASSERT_EQ(seen.row_count(), 3u);
    EXPECT_EQ(seen.at(1, "No. Responding").to_number(), 10.0);
    EXPECT_TRUE(seen.at(2, "No. Responding").is_missing());
    // The control's label must survive the numeric reading of the table.
    EXPECT_EQ(seen.at(0, "Dose").display_text(), "Control");

    const auto pages = pdf_pages(out);
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    EXPECT_NE(find(p, "Ostrivan Point Estimation Report"), nullptr);
    EXPECT_NE(find(p, "Study Title: "), nullptr);
    EXPECT_NE(find(p, "Zebrafish (Danio rerio) Acute Toxicity Test"), nullptr);
    EXPECT_NE(find(p, "Probit: Maximum Likelihood Estimation (Mortality)"), nullptr);
    EXPECT_NE(find(p, "S-7"), nullptr);
    EXPECT_NE(find(p, "Copper"), nullptr);
    EXPECT_NE(find(p, "Elendt M4"), nullptr);
    EXPECT_NE(find(p, "Page 1/1"), nullptr);
    // Label and name are separate texts, so both are looked up and their baselines compared to
    // prove they share one line.
    const auto* analyst = find(p, "Analyst:");
    const auto* name = find(p, "J. Doe");
    ASSERT_NE(analyst, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_NEAR(analyst->baseline_mm, name->baseline_mm, 0.01);
    EXPECT_GT(analyst->baseline_mm, 267.0);
    EXPECT_LT(analyst->baseline_mm, 274.0);
    EXPECT_LT(name->x_mm + 50, 190.0);  // inside the right margin
}

TEST(PointReportFrame, AnalystLineNeverPrintsOverContent)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // 150 leaves room for the analyst line on the first page. 268 fills the page down into the
    // band where that line stands (267 to 274 in the test above), so it has to move to a second
    // page.
    for (double fill_to : {150.0, 268.0}) {
        SCOPED_TRACE(fill_to);
        const auto body = [fill_to](SectionsReport&, ReportWriter& w) {
            pdf::PdfDocument& r = *w.pdf();
            r.set_font("Helvetica", "", 9);
            // Each cell moves the cursor down 5 mm, so the loop stops at the first position at or
            // past fill_to. A value the cursor can never reach on a page would keep it running.
            while (r.get_y() < fill_to)
                r.cell(0, 5, "content line", "", 1);
        };
        // Both passes write the same file, so the second must replace the first for its page count
        // to hold.
        const fs::path out = f.root / "a.pdf";
        ASSERT_TRUE(create_pdf("Logit", body, f.hand_off("logit_initial_data.csv").string(), "M", out.string()));
        const auto pages = pdf_pages(out);
        const auto& last = pages.back();
        ASSERT_NE(find(last, "Analyst:"), nullptr);
        const double line = find(last, "Analyst:")->baseline_mm;
        for (const auto& t : last)
            if (t.text == "content line")
                EXPECT_LT(t.baseline_mm, line - 7) << "content at " << t.baseline_mm;
        EXPECT_EQ(pages.size(), fill_to < 200 ? 1u : 2u);
        // The total has to include a page added for the analyst line: "Page 2/2" in the second
        // pass.
        EXPECT_NE(find(last, "Page " + std::to_string(pages.size()) + "/" + std::to_string(pages.size())), nullptr);
    }
}

TEST(PointReportFrame, DirectInputHintIsNeverPrinted)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record("'Direct input'", "'Direct input'", "");
    const fs::path out = f.root / "sk.pdf";
    ASSERT_TRUE(create_pdf("Spearman-Karber", {}, f.hand_off("sk_initial_data.csv").string(), "", out.string()));
    const auto pages = pdf_pages(out);
    // Searched without the quotes, so the hint is caught with or without them.
    EXPECT_FALSE(contains_text(pages, "Direct input"));
    // The species drops out but the blank that follows it stays, hence the leading space in this
    // exact match.
    EXPECT_NE(find(pages[0], " Acute Toxicity Test"), nullptr);
    EXPECT_NE(find(pages[0], "Spearman-Karber Method"), nullptr);  // no header name: the label alone
    EXPECT_FALSE(contains_text(pages, "TG No."));
}

TEST(PointReportFrame, EntryFailures)
{
    Fixture f;
    ScriptedUserInteraction si;
    // No study record: the load message.
    EXPECT_FALSE(create_pdf("Moving-Average Angle", {}, f.hand_off("moving_initial_data.csv").string(), "M",
                            (f.root / "m.pdf").string()));
    ASSERT_EQ(si.messages().size(), 1u);
    EXPECT_EQ(si.messages()[0].title, "Error");
    // The prefix alone is compared, as the rest carries the load error's own text.
    EXPECT_TRUE(si.messages()[0].text.startsWith("Error loading data in Moving Report: "));

    // A section that fails: "Report Error", no file.
    si.clear();
    // With the record in place loading succeeds, so the failure below can come from the section.
    f.record();
    const auto boom = [](SectionsReport&, ReportWriter&) { throw std::runtime_error("boom"); };
    EXPECT_FALSE(create_pdf("No-Effect", boom, f.hand_off("no_effect_initial_data.csv").string(), "Dead",
                            (f.root / "n.pdf").string()));
    ASSERT_EQ(si.messages().size(), 1u);
    EXPECT_EQ(si.messages()[0].title, "Report Error");
    EXPECT_EQ(si.messages()[0].text, "An error occurred during report generation for Dead:\nboom");
    EXPECT_FALSE(fs::exists(f.root / "n.pdf"));

    // A bare output name lands in the support folder; the default table too.
    si.clear();
    f.hand_off("moving_initial_data.csv");
    // The study record from the previous case is still needed here. The empty path and header make
    // the entry fall back on its defaults.
    EXPECT_TRUE(create_point_pdf(point_method("Moving-Average Angle"), sections("Moving-Average Angle", {}), {}, {},
                                 "report.pdf"));
    // file_size throws when the file is missing, so this checks existence as well.
    EXPECT_GT(fs::file_size(f.root / "hesk/app_support/report.pdf"), 0u);
}

TEST(PointReportFrame, WordReportHasTheFrameAndIsOpenedOnceByTheRun)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const PointReportFactory logit = sections("Logit", [](SectionsReport&, ReportWriter& w) {
        EXPECT_EQ(w.next_table_number(), 1);
        w.stats().word_add_paragraph("method section");
    });
    // Captures `logit` by reference, so the factory must outlive the run.
    const EntryLookup entries = [&](const PointMethod& m, const std::string& format) {
        return point_report_entry(m, format, logit);
    };
    // The sheet: two columns, both choosing the logit method.
    std::vector<std::vector<Cell>> rows;
    // Of 20 organisms, doses 1, 2 and 4 respond at 5, 25 and 65 %, and dose 8 at 100 %. Three
    // partial responses that never fall select Logit; a fourth would select another method. Deaths
    // in the control could raise the question about Abbott's correction, for which no answer is
    // scripted here.
    const std::vector<std::pair<std::string, int>> groups = {{"Control", 0}, {"1", 1}, {"2", 5}, {"4", 13}, {"8", 20}};
    for (const auto& [dose, dead] : groups)
        rows.push_back({Cell(dose), Cell("1"), Cell("20"), Cell(std::to_string(dead)), Cell(std::to_string(dead))});
    const Table sheet = Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead", "Immobile"}, rows);
    PointRunSettings s;
    s.data_type = kQuantalData;
    s.initial_count_column = "Initial";
    s.dose_groups = {"Control", "1", "2", "4", "8"};
    s.columns = {"Dead", "Immobile"};
    // The run's setting decides the format, although the study record says "PDF".
    s.report_format = "Word";
    s.report_folder = f.root / "reports";
    const RunOutcome out = execute_analysis_loop(sheet, s, entries);
    ASSERT_EQ(out.produced(), 2) << out.summary().toStdString();
    EXPECT_EQ(f.opened.size(), 2u);  // once per report
    // The name combines the record's endpoint, LC, with the analysed column.
    const fs::path docx = f.root / "reports" / "Report_LC_Dead.docx";
    ASSERT_TRUE(fs::exists(docx));
    const std::string bytes = slurp(docx);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const auto xml = pkg.xml("word/document.xml");
    const std::string body = docx_inspect::text_of(xml->document_element());
    for (const char* s : {"Ostrivan Point Estimation Report", "Study Title: ", "Zebrafish (Danio rerio) Acute Toxicity Test",
                          "Logit Method (Dead)", "S-7", "Copper", "method section", "Analyst:", "J. Doe"})
        EXPECT_NE(body.find(s), std::string::npos) << s;
    // Order is compared by position in the flattened text. The loop above has already shown that
    // the texts are present, since a missing one would give npos, the largest value.
    EXPECT_LT(body.find("Study Title: "), body.find("method section"));
    EXPECT_LT(body.find("method section"), body.find("Analyst:"));
}

TEST(PointReportFrame, GroupsWithoutExposedOrganismsAreNamedInTheReport)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    Table handed;
    const PointReportFactory logit = sections("Logit", [&](SectionsReport& r, ReportWriter&) { handed = r.data(); });
    const EntryLookup entries = [&](const PointMethod& m, const std::string& format) {
        return point_report_entry(m, format, logit);
    };
    std::vector<std::vector<Cell>> rows;
    // Dose 3 has 0 of 0 organisms. Read as 0 %, it would make the response fall from 25 % at dose
    // 2 before rising to 65 % at dose 4. Left out, the rest shows three partial responses that
    // never fall, which is Logit's case.
    const std::vector<std::tuple<std::string, int, int>> groups = {
        {"Control", 20, 0}, {"1", 20, 1}, {"2", 20, 5}, {"3", 0, 0}, {"4", 20, 13}, {"8", 20, 20}};
    for (const auto& [dose, n, dead] : groups)
        rows.push_back({Cell(dose), Cell("1"), Cell(std::to_string(n)), Cell(std::to_string(dead))});
    PointRunSettings s;
    s.data_type = kQuantalData;
    s.initial_count_column = "Initial";
    s.dose_groups = {"Control", "1", "2", "3", "4", "8"};
    s.columns = {"Dead"};
    s.report_folder = f.root;
    const RunOutcome out =
        execute_analysis_loop(Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead"}, rows), s, entries);
    // Stops the test before columns[0] is read if the run produced no report.
    ASSERT_EQ(out.produced(), 1) << out.summary().toStdString();
    EXPECT_EQ(out.columns[0].method, "Logit");  // not "No-Effect"
    // Six groups went in; the one without organisms must not reach the report's table.
    EXPECT_EQ(handed.row_count(), 5u);
    const auto pages = pdf_pages(out.columns[0].report);
    EXPECT_TRUE(contains_text(pages, "Note: dose group(s) 3 were left out of the analysis because no organisms"));
}
