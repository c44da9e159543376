// The no-effect, Spearman-Karber and trimmed Spearman-Karber reports built
// through their entry functions from a study record and hand-off table
// written as the point-estimation run writes them; every table is read back
// from the PDF and from the Word document.
#include "point/report_endpoint.h"
#include "point/sk_report_sections.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include "tests/point/report_fixture.h"
#include "tests/point/report_readback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

using namespace point_readback;


struct Fixture : point_fixture::ReportFolder {
    void record(const std::string& conc = "mg/L", const std::string& endpoint = "LC")
    {
        write_record(conc, endpoint, "Acute Toxicity", "OECD 203", kQuantalData);
    }
    // The hand-off table as the run writes it: Dose as text, the summed counts.
    fs::path hand_off(const std::string& name, const Rows& rows)
    {
        const fs::path p = root / "hesk/app_support" / name;
        fs::create_directories(p.parent_path());
        std::vector<std::vector<Cell>> cells;
        for (const Row& r : rows)
            cells.push_back({Cell(r[0]), Cell(r[1]), Cell(r[2])});
        csv::write_file(Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, cells), p);
        return p;
    }
    fs::path out(const std::string& name) const
    {
        fs::create_directories(root / "out");
        return root / "out" / name;
    }
};


const Rows kSkData = {{"Control", "10", "0"}, {"1", "10", "0"}, {"2", "10", "0"}, {"4", "10", "5"}, {"8", "10", "10"}};

const Rows kSkSummary = {{"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion"},
                         {"Control", "Control", "10", "0", "0.0000"},
                         {"1", "0.0000", "10", "0", "0.0000"},
                         {"2", "0.3010", "10", "0", "0.0000"},
                         {"4", "0.6021", "10", "5", "0.5000"},
                         {"8", "0.9031", "10", "10", "1.0000"}};

const char* kLegend = "(Smoothed RP: Smoothed Response Proportion, Smoothed ARP: Smoothed Adjusted Response Portion)";

}  // namespace

TEST(SpearmanKarberReports, PdfAndWordShowTheSameTablesAndTheFigure)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("sk_initial_data.csv", kSkData);

    const Rows smoothing = {{"Dose", "Proportion", "Smoothed RP", "Smoothed ARP"},
                            {"Control", "0.0000", "0.0000", "0.0000"},
                            {"1.0", "0.0000", "0.0000", "0.0000"},
                            {"2.0", "0.0000", "0.0000", "0.0000"},
                            {"4.0", "0.5000", "0.5000", "0.5000"},
                            {"8.0", "1.0000", "1.0000", "1.0000"}};
    // Estimate 10^0.60206 = 4 and limits 10^(m -/+ 2 sqrt(0.0025)).
    const Rows estimate = {{"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
                           {"LC50", "4.00000", "3.17480", "5.03968"}};

    const fs::path pdf = f.out("sk.pdf");
    ASSERT_TRUE(sk_create_pdf(data.string(), "Mortality", pdf.string()));
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    const std::size_t t1 = find_rows(lines, kSkSummary);
    const std::size_t t2 = find_rows(lines, smoothing);
    const std::size_t t3 = find_rows(lines, estimate);
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    ASSERT_NE(t2, std::string::npos);
    ASSERT_NE(t3, std::string::npos);
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, t3);
    for (const char* s : {"Table 1. Data Summary for Spearman-Karber Method", "(Unit: mg/L)",
                          "Table 2. Spearman-Karber Calculations on the test data", kLegend, "Table 3. Point Estimates",
                          "Confidence Limits calculated by Spearman-Karber method.",
                          "Figure 1. Dose-response curve: the observed and the smoothed adjusted response (%)",
                          "Spearman-Karber Method (Mortality)"})
        EXPECT_TRUE(has_line(lines, s)) << s;
    EXPECT_FALSE(has_line(lines, "(nan: not-a-number)"));
    EXPECT_EQ(pdf_inspect::page_contents(slurp(pdf)).size(), 2u);  // tables, then the figure page

    const fs::path docx = f.out("sk.docx");
    ASSERT_TRUE(sk_create_word(data.string(), "Mortality", docx.string(), false));
    const WordDoc w = read_word(docx);
    // The study block and the analyst line are tables of their own; the
    // method's three stand between them, in order.
    const std::size_t w1 = table_index(w, kSkSummary.front());
    ASSERT_NE(w1, std::string::npos);
    ASSERT_LT(w1 + 2, w.tables.size());
    EXPECT_EQ(w.tables[w1], kSkSummary);
    EXPECT_EQ(w.tables[w1 + 1], smoothing);
    EXPECT_EQ(w.tables[w1 + 2], estimate);
    const std::size_t p1 = paragraph_index(w, "Table 1. Data Summary for Spearman-Karber Method");
    const std::size_t p2 = paragraph_index(w, "Table 2. Spearman-Karber Calculations on the test data");
    const std::size_t p3 = paragraph_index(w, "Table 3. Point Estimates");
    ASSERT_NE(p1, std::string::npos);
    ASSERT_NE(p2, std::string::npos);
    ASSERT_NE(p3, std::string::npos);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    EXPECT_NE(paragraph_index(w, kLegend), std::string::npos);
    EXPECT_NE(paragraph_index(w, "Confidence Limits calculated by Spearman-Karber method."), std::string::npos);
    // The caption says what the axes show and that the control stands apart.
    EXPECT_NE(paragraph_index(w, "Figure 1. Dose-response curve: the observed and the smoothed adjusted response (%) "
                                 "for Mortality against the dose on a log scale; the control, which has no dose, is "
                                 "shown apart left of the lowest dose."),
              std::string::npos);
    EXPECT_EQ(w.pictures, 1);
}

TEST(SpearmanKarberReports, NegativeVarianceLeavesTheLimitsNotCalculable)
{
    // A control that responds more than the lowest dose puts an adjusted
    // proportion below 0, and its variance term below 0: the limits must not
    // collapse onto the estimate.
    Fixture f;
    ScriptedUserInteraction si;
    f.record("", "");
    const fs::path data = f.hand_off("sk_initial_data.csv", {{"Control", "10", "2"},
                                                             {"1", "10", "0"},
                                                             {"2", "10", "0"},
                                                             {"4", "10", "0"},
                                                             {"8", "10", "10"}});
    const auto groups = read_quantal_groups(numeric_analysis_table(csv::read_file(data)));
    const SpearmanKarberResult r = spearman_karber(groups);
    ASSERT_TRUE(r.endpoint);
    const FiftyPercentTable t = spearman_karber_table(r, "");
    ASSERT_TRUE(t.row);
    ASSERT_EQ(t.row->lcl, "NC");
    const fs::path pdf = f.out("neg.pdf");
    ASSERT_TRUE(sk_create_pdf(data.string(), "Dead", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_NE(find_rows(lines, {{"LC50", t.row->estimate, "NC", "NC"}}), std::string::npos);
    EXPECT_TRUE(has_line(lines, "(Unit: )"));
    const fs::path docx = f.out("neg.docx");
    ASSERT_TRUE(sk_create_word(data.string(), "Dead", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t wt = table_index(w, {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"});
    ASSERT_NE(wt, std::string::npos);
    EXPECT_EQ(w.tables[wt].back(), (Row{"LC50", t.row->estimate, "NC", "NC"}));
    // The reason stands under the table in both documents, line by line.
    std::istringstream note(t.note);
    std::string line;
    int lines_seen = 0;
    while (std::getline(note, line)) {
        if (line.empty())
            continue;
        ++lines_seen;
        EXPECT_NE(paragraph_index(w, line), std::string::npos) << line;
        EXPECT_TRUE(has_line(lines, line.substr(0, 40))) << line;
    }
    EXPECT_GE(lines_seen, 2);  // the method's note and the reason
}

TEST(SpearmanKarberReports, PublishedReferenceDataGiveThePublishedEstimate)
{
    // Hamilton, Russo and Thurston (1977), Table I, with an unresponsive
    // control: LC50 43.89; limits 42.33 to 45.51 with the binomial variance
    // over n - 1 and 2 standard errors.
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("sk_initial_data.csv", {{"Control", "20", "0"},
                                                             {"15.54", "20", "0"},
                                                             {"20.47", "20", "0"},
                                                             {"27.92", "20", "0"},
                                                             {"35.98", "19", "1"},
                                                             {"55.52", "20", "20"}});
    const fs::path docx = f.out("table1.docx");
    ASSERT_TRUE(sk_create_word(data.string(), "Mortality", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t t = table_index(w, {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"});
    ASSERT_NE(t, std::string::npos);
    const Row& row = w.tables[t].back();
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "LC50");
    EXPECT_NEAR(std::stod(row[1]), 43.89, 0.005);
    EXPECT_NEAR(std::stod(row[2]), 42.33, 0.005);
    EXPECT_NEAR(std::stod(row[3]), 45.51, 0.005);
    const fs::path pdf = f.out("table1.pdf");
    ASSERT_TRUE(sk_create_pdf(data.string(), "Mortality", pdf.string()));
    EXPECT_NE(find_rows(pdf_lines(pdf), {row}), std::string::npos);
}

TEST(TrimmedSpearmanKarberReports, TrimLineTablesAndLimits)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("tsk_initial_data.csv", {{"Control", "10", "0"},
                                                              {"1", "10", "1"},
                                                              {"2", "10", "2"},
                                                              {"4", "10", "5"},
                                                              {"8", "10", "9"}});
    const Rows summary = {{"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion"},
                          {"Control", "Control", "10", "0", "0.0000"},
                          {"1", "0.0000", "10", "1", "0.1000"},
                          {"2", "0.3010", "10", "2", "0.2000"},
                          {"4", "0.6021", "10", "5", "0.5000"},
                          {"8", "0.9031", "10", "9", "0.9000"}};
    // Doses as read from the table ("4", not "4.0").
    const Rows smoothing = {{"Dose", "Proportion", "Smoothed RP", "Smoothed ARP"},
                            {"Control", "0.0000", "0.0000", "0.0000"},
                            {"1", "0.1000", "0.1000", "0.1000"},
                            {"2", "0.2000", "0.2000", "0.2000"},
                            {"4", "0.5000", "0.5000", "0.5000"},
                            {"8", "0.9000", "0.9000", "0.9000"}};
    // Limits: delta-method variance of the trimmed mean over n - 1, 2
    // standard errors (tests/point/sk/oracle/tsk_oracle.py, scipy 1.10).
    const Rows estimate = {{"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
                           {"LC50", "3.66802", "2.48438", "5.41557"}};

    const fs::path pdf = f.out("tsk.pdf");
    ASSERT_TRUE(tsk_create_pdf(data.string(), "Mortality", pdf.string()));
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    const std::size_t t1 = find_rows(lines, summary);
    const std::size_t t2 = find_rows(lines, smoothing);
    const std::size_t trim = find_rows(lines, {{"Auto Trimmed Level: 10.000%"}});
    const std::size_t t3 = find_rows(lines, estimate);
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    ASSERT_NE(t2, std::string::npos);
    ASSERT_NE(trim, std::string::npos);
    ASSERT_NE(t3, std::string::npos);
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, trim);
    EXPECT_LT(trim, t3);
    for (const char* s : {"Table 1. Data Summary for Trimmed Spearman-Karber Method",
                          "Table 2. Spearman-Karber Calculations on the test data", kLegend, "Table 3. Point Estimates",
                          "Confidence Limits calculated by Trimmed Spearman-Karber method.",
                          "Figure 1. Dose-response curve: the observed and the smoothed adjusted response (%)",
                          "Trimmed Spearman-Karber Method (Mortality)"})
        EXPECT_TRUE(has_line(lines, s)) << s;

    const fs::path docx = f.out("tsk.docx");
    ASSERT_TRUE(tsk_create_word(data.string(), "Mortality", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t w1 = table_index(w, summary.front());
    ASSERT_NE(w1, std::string::npos);
    ASSERT_LT(w1 + 2, w.tables.size());
    EXPECT_EQ(w.tables[w1], summary);
    EXPECT_EQ(w.tables[w1 + 1], smoothing);
    EXPECT_EQ(w.tables[w1 + 2], estimate);
    const std::size_t trim_p = paragraph_index(w, "Auto Trimmed Level: 10.000%");
    const std::size_t t3_p = paragraph_index(w, "Table 3. Point Estimates");
    ASSERT_NE(trim_p, std::string::npos);
    EXPECT_LT(trim_p, t3_p);
    EXPECT_EQ(w.pictures, 1);
}

TEST(TrimmedSpearmanKarberReports, TrimOfHalfWarnsAndReportsNoEstimate)
{
    Fixture f;
    f.record();
    const fs::path data = f.hand_off("tsk_initial_data.csv", {{"Control", "10", "0"},
                                                              {"1", "10", "0"},
                                                              {"2", "10", "1"},
                                                              {"4", "10", "4"},
                                                              {"8", "10", "5"}});
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "Word" : "PDF");
        ScriptedUserInteraction si;
        const fs::path out = f.out(word ? "half.docx" : "half.pdf");
        ASSERT_TRUE(word ? tsk_create_word(data.string(), "Dead", out.string(), false)
                         : tsk_create_pdf(data.string(), "Dead", out.string()));
        ASSERT_EQ(si.messages().size(), 1u);
        const std::string title = si.messages()[0].title.toStdString();
        const std::string text = si.messages()[0].text.toStdString();
        EXPECT_EQ(title, word ? "Data Reliability Warning" : "Data Reliability Warning (Re-test Recommended)");
        EXPECT_NE(text.find(word ? "50.00% (>= 50%)." : "50.00% (\u2265 50%)."), std::string::npos) << text;
        EXPECT_NE(text.find("RE-TEST"), std::string::npos);
        if (word) {
            const WordDoc w = read_word(out);
            EXPECT_NE(paragraph_index(w, "Auto Trimmed Level: 50.000%"), std::string::npos);
            EXPECT_NE(paragraph_index(w, "(CLNR: 95% Confidence Limits are not reliable as Trim Level >= 50%)"),
                      std::string::npos);
            // No estimate row, and Table 2 is there.
            EXPECT_EQ(table_index(w, {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"}),
                      std::string::npos);
            EXPECT_NE(table_index(w, {"Dose", "Proportion", "Smoothed RP", "Smoothed ARP"}), std::string::npos);
        } else {
            const Rows lines = pdf_lines(out);
            EXPECT_TRUE(has_line(lines, "Auto Trimmed Level: 50.000%"));
            EXPECT_TRUE(has_line(lines, "(CLNR: 95% Confidence Limits are not reliable as Trim Level >= 50%)"));
            EXPECT_FALSE(has_line(lines, "95% Lower Confidence Limit"));
        }
    }
}

TEST(NoEffectReports, HighestDoseAndStatementInBothFormats)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record("ug/L", "EC");
    const fs::path data = f.hand_off("no_effect_initial_data.csv",
                                     {{"0", "10", "0"}, {"1", "10", "0"}, {"2", "0", "0"}, {"12.5", "10", "2"}});
    const Rows summary = {{"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion"},
                          {"0", "-inf", "10", "0", "0.0000"},
                          {"1", "0.0000", "10", "0", "0.0000"},
                          {"2", "0.3010", "0", "0", "nan"},
                          {"12.5", "1.0969", "10", "2", "0.2000"}};
    const Rows statement = {{"Level", "ug/L", "Interpretation"},
                            {"EC50", "> 12.5", "Highest dose: 20.0 % responded (2 of 10), below 50 %; no test made."}};

    const fs::path pdf = f.out("ne.pdf");
    ASSERT_TRUE(no_effect_create_pdf(data.string(), "Exposure Time", pdf.string()));
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    const std::size_t t1 = find_rows(lines, summary);
    const std::size_t t2 = find_rows(lines, statement);
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    ASSERT_NE(t2, std::string::npos) << dump(lines);
    EXPECT_LT(t1, t2);
    for (const char* s : {"Table 1.  Data Summary for Point Estimation", "(Unit: ug/L)", "(nan: not-a-number)",
                          "Table 2. Point Estimates", "Note: Since response at the highest tested concentration"})
        EXPECT_TRUE(has_line(lines, s)) << s;
    EXPECT_EQ(pdf_inspect::page_contents(slurp(pdf)).size(), 1u);  // no figure

    const fs::path docx = f.out("ne.docx");
    ASSERT_TRUE(no_effect_create_word(data.string(), "Exposure Time", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t w1 = table_index(w, summary.front());
    ASSERT_NE(w1, std::string::npos);
    ASSERT_LT(w1 + 1, w.tables.size());
    EXPECT_EQ(w.tables[w1], summary);
    EXPECT_EQ(w.tables[w1 + 1], statement);
    EXPECT_NE(paragraph_index(w, "Table 1. Data Summary for Point Estimation"), std::string::npos);
    EXPECT_NE(paragraph_index(w, "(nan: not-a-number)"), std::string::npos);
    // The note's two sentences stand on two lines.
    EXPECT_NE(paragraph_index(w, "Note: Since response at the highest tested concentration was less than 50%, the "
                                 "EC50 could not be calculated."),
              std::string::npos);
    EXPECT_NE(paragraph_index(w, "Therefore, EC50 is reported as greater than the highest tested concentration."),
              std::string::npos);
    EXPECT_EQ(w.pictures, 0);
}

TEST(NoEffectReports, TableWithoutCountsIsAReportError)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path p = f.root / "hesk/app_support/no_effect_initial_data.csv";
    fs::create_directories(p.parent_path());
    csv::write_file(Table::from_rows({"Dose"}, {{Cell("Control")}, {Cell("1")}}), p);
    const fs::path pdf = f.out("bad.pdf");
    EXPECT_FALSE(no_effect_create_pdf(p.string(), "Exposure Time", pdf.string()));
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_FALSE(si.messages().empty());
}

namespace {

const Row kEstimateHeader = {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"};

}  // namespace

TEST(MovingAverageAngleReports, TablesGLineAndFigureInBothFormats)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("moving_initial_data.csv", {{"Control", "10", "0"},
                                                                 {"1", "10", "0"},
                                                                 {"2", "10", "0"},
                                                                 {"4", "10", "0"},
                                                                 {"8", "10", "10"},
                                                                 {"16", "10", "10"}});
    // Angles: arcsin(sqrt(1/40)) = 9.0974 degrees for 0 %, 90 less that for
    // 100 %; averages of three neighbouring treatment groups at the middle.
    const Rows summary = {
        {"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion", "Angle", "Average Angle"},
        {"Control", "Control", "10", "0", "0.0000", "9.0974", "nan"},
        {"1", "0.0000", "10", "0", "0.0000", "9.0974", "nan"},
        {"2", "0.3010", "10", "0", "0.0000", "9.0974", "9.0974"},
        {"4", "0.6021", "10", "0", "0.0000", "9.0974", "33.0325"},
        {"8", "0.9031", "10", "10", "1.0000", "80.9026", "56.9675"},
        {"16", "1.2041", "10", "10", "1.0000", "80.9026", "nan"}};
    const Rows estimate = {kEstimateHeader, {"LC50", "5.65685", "4.23588", "7.55451"}};

    const fs::path pdf = f.out("ma.pdf");
    ASSERT_TRUE(moving_create_pdf(data.string(), "Mortality", pdf.string()));
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    // Seven columns over 170 mm: the PDF's header cells are drawn centred in
    // their height, so the header row is checked cell by cell.
    for (const std::string& head : summary.front())
        EXPECT_TRUE(has_line(lines, head)) << head;
    const std::size_t t1 = find_rows(lines, Rows(summary.begin() + 1, summary.end()));
    const std::size_t t2 = find_rows(lines, estimate);
    const std::size_t g = find_rows(lines, {{"G = 0.12230*"}});
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    ASSERT_NE(t2, std::string::npos);
    ASSERT_NE(g, std::string::npos);
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, g);
    for (const char* s : {"Table 1. Data Summary for Moving Average-Angle Method", "(nan: not-a-number)",
                          "Table 2. Point Estimates", kMaPdfLimitsNote, "*If G is greater than 0.2",
                          "Figure 1. Dose-response curve: the observed response (%) for Mortality",
                          "Moving Average-Angle Method (Mortality)"})
        EXPECT_TRUE(has_line(lines, s)) << s;
    EXPECT_EQ(pdf_inspect::page_contents(slurp(pdf)).size(), 2u);

    const fs::path docx = f.out("ma.docx");
    ASSERT_TRUE(moving_create_word(data.string(), "Mortality", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t w1 = table_index(w, summary.front());
    ASSERT_NE(w1, std::string::npos);
    ASSERT_LT(w1 + 1, w.tables.size());
    EXPECT_EQ(w.tables[w1], summary);
    EXPECT_EQ(w.tables[w1 + 1], estimate);
    EXPECT_NE(paragraph_index(w, kMaWordLimitsNote), std::string::npos);
    EXPECT_LT(paragraph_index(w, "Table 2. Point Estimates"), paragraph_index(w, "G = 0.12230*"));
    EXPECT_NE(paragraph_index(w, kMaGNote), std::string::npos);
    EXPECT_EQ(w.pictures, 1);
}

TEST(MovingAverageAngleReports, UnsuitableDataGiveAReportThatSaysWhy)
{
    // Only one angle above 45 degrees: no averages, no estimate; the report
    // is still written, with the reason under the estimate table.
    Fixture f;
    f.record();
    const fs::path data = f.hand_off("moving_initial_data.csv",
                                     {{"Control", "10", "0"}, {"1", "10", "0"}, {"2", "10", "0"}, {"4", "10", "10"}});
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "Word" : "PDF");
        ScriptedUserInteraction si;
        const fs::path out = f.out(word ? "ma_bad.docx" : "ma_bad.pdf");
        ASSERT_TRUE(word ? moving_create_word(data.string(), "Dead", out.string(), false)
                         : moving_create_pdf(data.string(), "Dead", out.string()));
        ASSERT_EQ(si.messages().size(), 1u);
        EXPECT_NE(si.messages()[0].text.toStdString().find(kMaNotSuitable), std::string::npos);
        if (word) {
            const WordDoc w = read_word(out);
            EXPECT_EQ(table_index(w, kEstimateHeader), std::string::npos);
            EXPECT_NE(paragraph_index(w, kMaNotSuitable), std::string::npos);
            EXPECT_NE(paragraph_index(w, kMaRetest), std::string::npos);
            EXPECT_EQ(paragraph_index(w, "G = NC*"), std::string::npos);
        } else {
            const Rows lines = pdf_lines(out);
            EXPECT_TRUE(has_line(lines, kMaNotSuitable));
            EXPECT_TRUE(has_line(lines, kMaRetest));
            EXPECT_FALSE(has_line(lines, "95% Lower Confidence Limit"));
            EXPECT_TRUE(has_line(lines, "Table 1. Data Summary for Moving Average-Angle Method"));
        }
    }
}

TEST(GraphicalReports, TablesAndEstimateInBothFormats)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("graphical_initial_data.csv",
                                     {{"Control", "10", "0"}, {"1", "10", "0"}, {"2", "10", "0"}, {"4", "10", "0"},
                                      {"8", "10", "10"}});
    const Rows summary = {{"Dose", "log10 Dose", "No. Exposed", "No. Responding", "Proportion"},
                          {"Control", "Control", "10", "0", "0.0000"},
                          {"1", "0.0000", "10", "0", "0.0000"},
                          {"2", "0.3010", "10", "0", "0.0000"},
                          {"4", "0.6021", "10", "0", "0.0000"},
                          {"8", "0.9031", "10", "10", "1.0000"}};
    const Rows smoothing = {{"Dose", "Proportion", "Smoothed RP", "Smoothed ARP"},
                            {"Control", "0.0000", "0.0000", "0.0000"},
                            {"1.0", "0.0000", "0.0000", "0.0000"},
                            {"2.0", "0.0000", "0.0000", "0.0000"},
                            {"4.0", "0.0000", "0.0000", "0.0000"},
                            {"8.0", "1.0000", "1.0000", "1.0000"}};
    // sqrt(4 x 8), no limits.
    const Rows estimate = {kEstimateHeader, {"LC50", "5.65685", "NC", "NC"}};

    const fs::path pdf = f.out("gr.pdf");
    ASSERT_TRUE(graphical_create_pdf(data.string(), "Mortality", pdf.string()));
    EXPECT_TRUE(si.messages().empty());
    const Rows lines = pdf_lines(pdf);
    const std::size_t t1 = find_rows(lines, summary);
    const std::size_t t2 = find_rows(lines, smoothing);
    const std::size_t t3 = find_rows(lines, estimate);
    ASSERT_NE(t1, std::string::npos) << dump(lines);
    ASSERT_NE(t2, std::string::npos);
    ASSERT_NE(t3, std::string::npos);
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, t3);
    for (const char* s : {"Table 1. Data Summary for Graphical Method",
                          "Table 2. Graphical Method Calculations on the test data", kLegend,
                          "Table 3. Point Estimates", "NC: Not Calculable",
                          "Figure 1. Dose-response curve: the observed response (%) for Mortality"})
        EXPECT_TRUE(has_line(lines, s)) << s;

    const fs::path docx = f.out("gr.docx");
    ASSERT_TRUE(graphical_create_word(data.string(), "Mortality", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t w1 = table_index(w, summary.front());
    ASSERT_NE(w1, std::string::npos);
    ASSERT_LT(w1 + 2, w.tables.size());
    EXPECT_EQ(w.tables[w1], summary);
    EXPECT_EQ(w.tables[w1 + 1], smoothing);
    EXPECT_EQ(w.tables[w1 + 2], estimate);
    EXPECT_NE(paragraph_index(w, "NC: Not Calculable"), std::string::npos);
    EXPECT_EQ(w.pictures, 1);
}

TEST(GraphicalReports, ControlResponseIsNotCorrectedWhenTheUserDeclined)
{
    // The user declined Abbott's correction, so the hand-off table holds the
    // raw counts: 10 % at dose 4 is a partial mortality and there is no
    // estimate. Correcting for the 10 % control would have turned it into
    // 0 % and given sqrt(32).
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    const fs::path data = f.hand_off("graphical_initial_data.csv",
                                     {{"Control", "10", "1"}, {"1", "10", "0"}, {"2", "10", "0"}, {"4", "10", "1"},
                                      {"8", "10", "10"}});
    const fs::path pdf = f.out("gr_declined.pdf");
    ASSERT_TRUE(graphical_create_pdf(data.string(), "Dead", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_TRUE(has_line(lines, "Partial mortality observed (0% < P < 100%)."));
    EXPECT_FALSE(has_line(lines, "5.65685"));
    EXPECT_FALSE(has_line(lines, "95% Lower Confidence Limit"));
    const fs::path docx = f.out("gr_declined.docx");
    ASSERT_TRUE(graphical_create_word(data.string(), "Dead", docx.string(), false));
    const WordDoc w = read_word(docx);
    EXPECT_EQ(table_index(w, kEstimateHeader), std::string::npos);
    EXPECT_NE(paragraph_index(w, "Partial mortality observed (0% < P < 100%)."), std::string::npos);
    EXPECT_NE(paragraph_index(w, "Please use Probit, Logit, or Spearman-Karber method."), std::string::npos);
}

TEST(SkPointReports, EveryMethodIsAvailableInBothFormats)
{
    Fixture f;
    for (const char* m : {"No-Effect", "Spearman-Karber", "Trimmed Spearman-Karber", "Moving-Average Angle",
                          "Graphical Method"})
        for (const char* format : {"PDF", "Word"}) {
            EXPECT_TRUE(point_report_available(m, format)) << m << " " << format;
            const PointMethod* method = find_point_method(m);
            ASSERT_NE(method, nullptr) << m;
            EXPECT_TRUE(static_cast<bool>(point_report_entry(*method, format))) << m << " " << format;
        }
    EXPECT_TRUE(point_report_available("Spearman-Karber", "PDF"));
}

namespace {

// The baselines (mm from the top) of the PDF texts equal to `text`, pages in
// order.
std::vector<double> baselines(const fs::path& pdf, const std::string& text)
{
    std::vector<double> out;
    for (const std::string& content : pdf_inspect::page_contents(slurp(pdf)))
        for (const auto& t : pdf_inspect::texts(content))
            if (t.text == text)
                out.push_back(t.baseline_mm);
    return out;
}

}  // namespace

// The "Point Estimates" table of the 50 % reports is the engine's shared
// one: without an estimate its note runs in 6 mm lines under the unit line,
// 6 mm below the title's line feed of 7 mm.
TEST(PointEstimatesTable, EveryFiftyPercentReportDrawsTheSharedTable)
{
    Fixture f;
    ScriptedUserInteraction si;
    f.record();
    // Graphical method with a partial mortality: the three-line note alone.
    const fs::path data = f.hand_off("graphical_initial_data.csv",
                                     {{"Control", "10", "0"}, {"1", "10", "0"}, {"2", "10", "5"}, {"4", "10", "10"}});
    const fs::path pdf = f.out("gr_partial.pdf");
    ASSERT_TRUE(graphical_create_pdf(data.string(), "Dead", pdf.string()));
    const auto title = baselines(pdf, "Table 3. Point Estimates");
    const auto first = baselines(pdf, "Partial mortality observed (0% < P < 100%).");
    const auto second = baselines(pdf, "Graphical Method (Geometric Mean) is not applicable.");
    const auto third = baselines(pdf, "Please use Probit, Logit, or Spearman-Karber method.");
    ASSERT_EQ(title.size(), 1u);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NEAR(second[0] - first[0], 6.0, 0.01);
    EXPECT_NEAR(third[0] - second[0], 6.0, 0.01);
    // Title line feed 7 mm, unit line feed 6 mm.
    EXPECT_NEAR(first[0] - title[0], 13.0, 0.5);
    // In Word the note is one italic paragraph, its lines as line breaks.
    const fs::path docx = f.out("gr_partial.docx");
    ASSERT_TRUE(graphical_create_word(data.string(), "Dead", docx.string(), false));
    const WordDoc w = read_word(docx);
    const std::size_t note = paragraph_index(w, "Partial mortality observed (0% < P < 100%).");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(w.paragraph_lines[note],
              (std::vector<std::string>{"Partial mortality observed (0% < P < 100%).",
                                        "Graphical Method (Geometric Mean) is not applicable.",
                                        "Please use Probit, Logit, or Spearman-Karber method."}));
    EXPECT_LT(paragraph_index(w, "Table 3. Point Estimates"), note);

    // Trimmed Spearman-Karber at a trim level of 50 % or more: its two note
    // lines and no row, the same way.
    const fs::path tsk = f.hand_off("tsk_initial_data.csv",
                                    {{"Control", "10", "0"}, {"1", "10", "6"}, {"2", "10", "7"}, {"4", "10", "8"}});
    const fs::path tsk_pdf = f.out("tsk_clnr.pdf");
    ASSERT_TRUE(tsk_create_pdf(tsk.string(), "Dead", tsk_pdf.string()));
    const Rows lines = pdf_lines(tsk_pdf);
    EXPECT_FALSE(has_line(lines, "95% Lower Confidence Limit")) << dump(lines);
    const auto clnr = baselines(tsk_pdf, kTskClnrNote);
    ASSERT_EQ(clnr.size(), 1u) << dump(lines);
    const auto method_note = baselines(tsk_pdf, kTskLimitsNote);
    ASSERT_FALSE(method_note.empty());
    EXPECT_NEAR(clnr[0] - method_note.back(), 6.0, 0.01);
}

// A failure inside the graphical calculation is caught into the note of the
// estimate table: the report is still produced, in both formats.
TEST(GraphicalReports, CalculationErrorIsTheNoteOfTheEstimateTable)
{
    Fixture f;
    f.record();
    const fs::path data = f.hand_off("graphical_initial_data.csv",
                                     {{"Control", "10", "0"}, {"1", "10", "0"}, {"2", "10", "12"}, {"4", "10", "10"}});
    const std::string note =
        "Calculation error: the dose '2' has more responding (12) than exposed (10) organisms.";
    ScriptedUserInteraction si;
    const fs::path pdf = f.out("gr_error.pdf");
    ASSERT_TRUE(graphical_create_pdf(data.string(), "Dead", pdf.string()));
    const Rows lines = pdf_lines(pdf);
    EXPECT_TRUE(has_line(lines, "Table 3. Point Estimates")) << dump(lines);
    EXPECT_TRUE(has_line(lines, note)) << dump(lines);
    EXPECT_FALSE(has_line(lines, "95% Lower Confidence Limit"));
    const fs::path docx = f.out("gr_error.docx");
    ASSERT_TRUE(graphical_create_word(data.string(), "Dead", docx.string(), false));
    const WordDoc w = read_word(docx);
    EXPECT_NE(paragraph_index(w, note), std::string::npos);
    EXPECT_EQ(table_index(w, kEstimateHeader), std::string::npos);
    EXPECT_TRUE(si.messages().empty());
}

// The estimate row carries the report's one endpoint prefix, the one the
// run's file name carries: the record's endpoint without the blanks around
// it, "LC" when it is empty.
TEST(SkPointReports, TheEstimateRowNamesTheEndpointAsTheFileNameDoes)
{
    struct Case {
        const char* endpoint;
        const char* level;
    };
    for (const Case c : {Case{" EC ", "EC50"}, Case{"", "LC50"}, Case{"LD", "LD50"}}) {
        Fixture f;
        ScriptedUserInteraction si;
        f.record("mg/L", c.endpoint);
        const fs::path data = f.hand_off("sk_initial_data.csv", kSkData);
        const fs::path docx = f.out("sk.docx");
        ASSERT_TRUE(sk_create_word(data.string(), "Mortality", docx.string(), false)) << c.endpoint;
        const WordDoc w = read_word(docx);
        const std::size_t t = table_index(w, {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"});
        ASSERT_NE(t, std::string::npos) << c.endpoint;
        EXPECT_EQ(w.tables[t].back(), (Row{c.level, "4.00000", "3.17480", "5.03968"})) << c.endpoint;
        EXPECT_EQ(report_endpoint_prefix(c.endpoint, "Spearman-Karber") + "50", c.level);
    }
}
