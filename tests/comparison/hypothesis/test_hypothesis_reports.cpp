// The hypothesis-test report in both twins, built through its entries and
// read back (the PDF's text lines, the Word document's XML): every table of
// the published worked examples for the three data types, the statistics,
// P-values and NOEC/LOEC they print, and the faults the report must not
// have (a step number printed twice, a note past the margin, a report that
// names a test it did not run, an untestable assumption shown as passed, a
// repeated replicate turned into a report, the Word report opened by the
// entry, a failed Word save kept quiet).
//
// Expected statistics are those of the computations' published-example
// tests (test_hypothesis_published.cpp, oracles in oracle/), printed as the
// report rounds them.
#include "tests/comparison/hypothesis/hypothesis_report_fixture.h"

#include "comparison/report_registry.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/win_ansi.h"
#include "tests/platform/pdf/poppler_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

using namespace hypothesis_fixture;
using namespace ostrivan::testing;
using ostrivan::comparison::ReportRequest;
using ::testing::HasSubstr;

namespace {

constexpr const char* kContinuous = "Quantitative/Continuous Data";
constexpr const char* kCount = "Count Data";
constexpr const char* kQuantal = "Quantal Data";

// Dunnett (1955), Table 1: blood counts of a control and two drugs.
Table dunnett_1955()
{
    return continuous_table({{"Control", {7.40, 8.50, 7.20, 8.24, 9.84, 8.32}},
                             {"1", {9.76, 8.80, 7.68, 9.36}},
                             {"2", {12.80, 9.68, 12.16, 9.20, 10.55}}},
                            "Blood count");
}

// EPA-821-R-02-013, Ceriodaphnia dubia reproduction (young per female).
Table epa_ceriodaphnia()
{
    return continuous_table({{"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}},
                             {"1.56", {32, 35, 32, 26, 18, 29, 27, 16, 35, 13}},
                             {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
                             {"6.25", {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
                             {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}},
                            "Young");
}

// Both twins of one report, read back.
struct Twins {
    Rows pdf;
    WordDoc word;
    std::vector<std::string> word_body;  // in order (word_sequence)
};

struct HypothesisReportTest : ::testing::Test, HypothesisReports {
    void SetUp() override { write_record(); }

    Twins both(const Table& t, const std::string& header, const std::string& type)
    {
        Twins out;
        EXPECT_TRUE(build(ReportFormat::Pdf, t, header, type, "report.pdf")) << dump_notices();
        EXPECT_TRUE(build(ReportFormat::Word, t, header, type, "report.docx")) << dump_notices();
        EXPECT_TRUE(feedback.notices().empty()) << dump_notices();
        EXPECT_TRUE(ui.records().empty());
        EXPECT_TRUE(folder.opened.empty()) << "an entry never opens its report";
        out.pdf = pdf_lines(folder.report("report.pdf"));
        out.word = read_word(folder.report("report.docx"));
        out.word_body = word_sequence(folder.report("report.docx"));
        expect_notes_inside_the_margins(folder.report("report.pdf"));
        expect_no_caption_alone_at_a_page_foot(out.pdf);
        return out;
    }

    // The last line of a page above its footer is never a step heading or
    // a table caption (its table on the next page).
    static void expect_no_caption_alone_at_a_page_foot(const Rows& lines)
    {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].empty() || lines[i][0].rfind("Study No.: ", 0) != 0)
                continue;  // not a footer
            const std::string last = lines[i - 1].empty() ? std::string() : lines[i - 1][0];
            EXPECT_NE(last.rfind("Step ", 0), 0u) << last;
            EXPECT_FALSE(last.rfind("Table ", 0) == 0 && last.size() > 6 && std::isdigit(static_cast<unsigned char>(last[6])))
                << last;
        }
    }

    std::string dump_notices() const
    {
        std::string s;
        for (const auto& n : feedback.notices())
            s += n.title + ": " + n.text + "\n";
        return s;
    }

    // The 8 pt texts (notes, the lines under the tables) end inside the
    // right margin (210 - 20 mm); justified lines with their word spacing.
    static void expect_notes_inside_the_margins(const fs::path& p)
    {
        ostrivan::pdf::PdfDocument probe;
        probe.add_page();
        probe.set_font("Helvetica", "", 8);
        std::size_t measured = 0;
        for (const std::string& content : pdf_inspect::page_contents(slurp(p)))
            for (const auto& t : pdf_inspect::texts(content)) {
                if (t.size != 8)
                    continue;
                ++measured;
                std::string utf8;  // the WinAnsi bytes as UTF-8 (Latin-1 texts here)
                for (unsigned char c : t.text) {
                    if (c < 0x80) {
                        utf8 += static_cast<char>(c);
                    } else {
                        utf8 += static_cast<char>(0xC0 | (c >> 6));
                        utf8 += static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
                const double blanks = static_cast<double>(std::count(t.text.begin(), t.text.end(), ' '));
                const double width = probe.get_string_width(utf8) + blanks * t.word_space * 25.4 / 72.0;
                EXPECT_GE(t.x_mm, 20.0 - 0.01) << utf8;
                EXPECT_LE(t.x_mm + width, 190.0 + 0.05) << utf8;
            }
        EXPECT_GT(measured, 10u);
    }
};

// The table whose header row is `rows[0]` holds exactly `rows`, in both
// twins (PDF: as consecutive lines; Word: as a table).
void expect_table(const Twins& t, const Rows& rows)
{
    EXPECT_NE(find_rows(t.pdf, rows), std::string::npos) << "PDF lacks\n" << dump(rows) << "in\n" << dump(t.pdf);
    EXPECT_NE(std::find(t.word.tables.begin(), t.word.tables.end(), rows), t.word.tables.end())
        << "Word lacks the table\n" << dump(rows);
}

// A Word paragraph or table cell holds `text`.
bool word_has(const WordDoc& w, const std::string& text)
{
    if (has_paragraph(w.paragraphs, text))
        return true;
    for (const Rows& t : w.tables)
        for (const Row& r : t)
            if (has_paragraph(r, text))
                return true;
    return false;
}

// `text` is printed in both twins (a PDF line holds it; a Word paragraph
// or cell holds it).
void expect_text(const Twins& t, const std::string& pdf_text, const std::string& word_text)
{
    EXPECT_TRUE(has_line(t.pdf, pdf_text)) << "PDF lacks: " << pdf_text;
    EXPECT_TRUE(word_has(t.word, word_text)) << "Word lacks: " << word_text;
}
void expect_text(const Twins& t, const std::string& text) { expect_text(t, text, text); }

// Every step heading once, in order, in both twins.
void expect_steps(const Twins& t, const std::vector<std::string>& steps)
{
    for (const std::string prefix : {"Step 1.", "Step 2.", "Step 3.", "Step 4.", "Step 5."}) {
        const bool wanted = std::any_of(steps.begin(), steps.end(), [&](const std::string& s) {
            return s.rfind(prefix, 0) == 0;
        });
        EXPECT_EQ(lines_starting(t.pdf, prefix), wanted ? 1u : 0u) << prefix;
        EXPECT_EQ(lines_starting(t.word.paragraphs, prefix), wanted ? 1u : 0u) << prefix;
    }
    std::size_t at = 0;
    for (const std::string& s : steps) {
        const auto it = std::find(t.word_body.begin() + static_cast<long>(at), t.word_body.end(), s);
        ASSERT_NE(it, t.word_body.end()) << s;
        at = static_cast<std::size_t>(it - t.word_body.begin());
    }
}

// The study block: title, the method line naming the test run, the fields.
void expect_study_block(const Twins& t, const std::string& method)
{
    EXPECT_NE(find_rows(t.pdf, {{"Study Title: ", "Daphnia magna Reproduction Test"},
                                {"Analysis Method:", method},
                                {"Study No.:", "HT-2024-017", "Test Material:", "Zinc chloride"},
                                {"Exposure Time:", "21 days", "Test Medium:", "Elendt M7"}}),
              std::string::npos)
        << dump(t.pdf);
    ASSERT_GE(t.word.tables.size(), 3u);
    EXPECT_EQ(t.word.tables[0], (Rows{{"Study Title: ", "Daphnia magna Reproduction Test"}}));
    EXPECT_EQ(t.word.tables[1], (Rows{{"Analysis Method: ", method}}));
    EXPECT_EQ(t.word.tables[2], (Rows{{"Study No.:", "HT-2024-017", "Test Material:", "Zinc chloride"},
                                      {"Exposure Time:", "21 days", "Test Medium:", "Elendt M7"}}));
}

void expect_noec(const Twins& t, const std::string& noec, const std::string& loec)
{
    expect_table(t, {{"NOEC (NOAEL)", noec}, {"LOEC (LOAEL)", loec}});
}

void expect_figure_and_analyst(const Twins& t, const std::string& header)
{
    const std::string caption = "Figure 1. Dose-response trend for " + header + ".";
    expect_text(t, caption);
    EXPECT_EQ(t.word.pictures, 1);
    EXPECT_TRUE(has_line(t.pdf, "Analyst:Dr. R. Novak"));
    EXPECT_EQ(t.word.tables.back(), (Rows{{"", "Analyst:", "  Dr. R. Novak"}}));
    // PDF: the figure and the analyst line share the last page.
    std::size_t figure = 0, analyst = 0, page = 0;
    for (std::size_t i = 0; i < t.pdf.size(); ++i) {
        if (!t.pdf[i].empty() && t.pdf[i][0] == "Ostrivan Hypothesis Test Report")
            ++page;
        if (has_line({t.pdf[i]}, caption))
            figure = page;
        if (has_line({t.pdf[i]}, "Analyst:"))
            analyst = page;
    }
    EXPECT_EQ(figure, analyst);
    EXPECT_GT(figure, 0u);
}

}  // namespace

// ---- count and continuous data ------------------------------------------------------------

// Dunnett (1955): normal and homogeneous but unequal groups, so the
// Bonferroni t-tests run (scipy ttest_ind P 0.30886 and 0.00710, times 2)
// after a significant ANOVA (F 7.1369, P 0.0091): drug B differs, as
// published; NOEC 1, LOEC 2.
TEST_F(HypothesisReportTest, ContinuousDataDunnett1955)
{
    const Twins t = both(dunnett_1955(), "Blood count", kContinuous);
    expect_study_block(t, "T-Test with Bonferroni Adjustment for Blood count");
    expect_steps(t, {"Step 1. Outlier Detection (Data QA/QC) Analysis", "Step 2. Descriptive Statistics"});

    expect_text(t, "Table 1. Raw Data Summary for Blood count");
    expect_table(t, {{"Dose", "1", "2", "3", "4", "5", "6"},
                     {"Control", "7.4000", "8.5000", "7.2000", "8.2400", "9.8400", "8.3200"},
                     {"1", "9.7600", "8.8000", "7.6800", "9.3600", "nan", "nan"},
                     {"2", "12.8000", "9.6800", "12.1600", "9.2000", "10.5500", "nan"}});
    expect_text(t, "(nan: not-a-number)");
    // Tukey's fences flag the control's 9.84 (Q3 8.4525 + 1.5 IQR).
    expect_text(t, "Table 2. Identified Statistical Outliers");
    expect_table(t, {{"Dose", "Replicate No.", "Observed Value", "Normal Range (1.5 IQR)"},
                     {"Control", "5", "9.8400", "[6.3425, 9.7225]"}});
    expect_text(t, "Table 3. Descriptive Statistics for Blood count");
    expect_table(t, {{"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                     {"Control", "6", "8.25000", "0.94028", "0.38387", "11.39729", "8.28000"},
                     {"1", "4", "8.90000", "0.90362", "0.45181", "10.15306", "9.08000"},
                     {"2", "5", "10.87800", "1.55693", "0.69628", "14.31262", "10.55000"}});
    // scipy shapiro P 0.48345, 0.69418, 0.54828; levene(center='median') P 0.35004.
    expect_text(t, "Table 4. Shapiro-Wilk's test for normality on the Blood count.");
    expect_table(t, {{"Dose", "Statistic", "P-value", "Result"},
                     {"Control", "0.91692", "0.48345", "Normal Distribution"},
                     {"1", "0.94648", "0.69418", "Normal Distribution"},
                     {"2", "0.92282", "0.54828", "Normal Distribution"}});
    expect_text(t, "Final decision: The Blood count data follows a normal distribution.");
    expect_text(t, "Table 5. Levene's test for homogeneity on the Blood count.");
    expect_table(t, {{"Statistic", "P-value", "Result"}, {"1.14712", "0.35004", "Equal Variances"}});
    expect_text(t, "Final decision: The Blood count data shows equal variances.");
    EXPECT_FALSE(has_line(t.pdf, "Transformed Data Summary"));
    expect_text(t, "Statistical Analysis Procedure & Decision Tree");
    expect_text(t, "Table 6. One-Way ANOVA on the Blood count data.");
    expect_table(t, {{"F-statistic", "P-value", "Result"}, {"7.1369", "0.0091", "Significant differences among doses"}});
    // The twins word the post-hoc caption each in its own way.
    expect_text(t, "Table 7. Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Blood count.",
                "Table 7. Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Blood count data.");
    expect_table(t, {{"Control", "Dose", "T-statistic", "P-value", "Adjusted P-value", "Result"},
                     {"Control", "1", "-1.0866", "0.3089", "0.6177", "No significant difference from Control"},
                     {"Control", "2", "-3.4653", "0.0071", "0.0142", "Significant difference from Control"}});
    expect_text(t, "Table 8. NOEC (NOAEL) and LOEC (LOAEL) Estimates (Blood count).");
    expect_noec(t, "1", "2");
    expect_text(t, "(Unit: mg/L)");
    expect_text(t, "Mean significantly", "Mean significantly above the control: 2.");
    expect_figure_and_analyst(t, "Blood count");
}

// EPA Ceriodaphnia reproduction: normality and homogeneity fail, the log
// transformation does not mend homogeneity, so Steel's many-one rank test
// runs on the data as entered (rank-sum z with the variance allowing for
// ties; adjusted P 0.5916, 0.0027, 0.0076, 0.0012, the rank sums'
// correlation allowing for ties: steel_p in oracle/dunnett_integral.R).
// Two-sided, the stimulation at 3.12 % sets the LOEC: NOEC 1.56, LOEC 3.12
// (the manual's one-sided decrease test gives 6.25 and 12.5; the report
// names the direction of every significant difference).
TEST_F(HypothesisReportTest, CountDataEpaCeriodaphnia)
{
    const Twins t = both(epa_ceriodaphnia(), "Young", kCount);
    expect_study_block(t, "Steel's Many-One Rank Test for Young");
    expect_steps(t, {"Step 1. Outlier Detection (Data QA/QC) Analysis", "Step 2. Descriptive Statistics"});

    // Ten replicates: the raw data in two parts of the dose and eight columns;
    // the counts print as whole numbers.
    expect_table(t, {{"Dose", "1", "2", "3", "4", "5", "6", "7", "8"},
                     {"Control", "27", "30", "29", "31", "16", "15", "18", "17"},
                     {"1.56", "32", "35", "32", "26", "18", "29", "27", "16"},
                     {"3.12", "39", "30", "33", "33", "36", "33", "33", "27"},
                     {"6.25", "27", "34", "36", "34", "31", "27", "33", "31"},
                     {"12.5", "10", "13", "7", "7", "7", "10", "10", "16"}});
    expect_text(t, "(Table continued - Part 2)");
    expect_text(t, "No statistical outliers were detected");
    // scipy shapiro of the control P 0.04463; levene(center='median') P 0.00776.
    expect_table(t, {{"Dose", "Statistic", "P-value", "Result"},
                     {"Control", "0.84042", "0.04463", "Reject Normal Distribution"},
                     {"1.56", "0.89365", "0.18636", "Normal Distribution"},
                     {"3.12", "0.95217", "0.69416", "Normal Distribution"},
                     {"6.25", "0.91101", "0.28799", "Normal Distribution"},
                     {"12.5", "0.96048", "0.79134", "Normal Distribution"}});
    expect_table(t, {{"Statistic", "P-value", "Result"}, {"3.95889", "0.00776", "Unequal Variances"}});
    // The transformed data: log(x + 1) of every value (log(28) = 3.3322 ...).
    expect_text(t, "Table 5. Transformed Data Summary for Young (Log transformation)");
    expect_table(t, {{"Dose", "1", "2", "3", "4", "5", "6", "7", "8"},
                     {"Control", "3.3322", "3.4340", "3.4012", "3.4657", "2.8332", "2.7726", "2.9444", "2.8904"},
                     {"1.56", "3.4965", "3.5835", "3.4965", "3.2958", "2.9444", "3.4012", "3.3322", "2.8332"},
                     {"3.12", "3.6889", "3.4340", "3.5264", "3.5264", "3.6109", "3.5264", "3.5264", "3.3322"},
                     {"6.25", "3.3322", "3.5553", "3.6109", "3.5553", "3.4657", "3.3322", "3.5264", "3.4657"},
                     {"12.5", "2.3979", "2.6391", "2.0794", "2.0794", "2.0794", "2.3979", "2.3979", "2.8332"}});
    // Word notes the method under the table, the PDF the SD.
    EXPECT_TRUE(word_has(t.word, "Note: Data were transformed using the log method prior to statistical analysis."));
    EXPECT_TRUE(has_line(t.pdf, "SD: Standard Deviation"));
    expect_text(t, "Table 6. Shapiro-Wilk's test for normality on the transformed Young.");
    expect_text(t, "Table 7. Levene's test for homogeneity on the transformed Young.");
    expect_text(t, "Final decision: The data shows unequal variances.");
    expect_text(t, "Table 8. Kruskal-Wallis Test on the Young data.");
    expect_text(t, "Table 9. Post Hoc Analytical Method: Steel's Many-One Rank Test on the Young.",
                "Table 9. Post Hoc Analytical Method: Steel's Many-One Rank Test on the Young data.");
    expect_table(t, {{"Control", "Dose", "Statistic", "P-value", "Result"},
                     {"Control", "1.56", "-1.1757", "0.5916", "No significant difference from Control"},
                     {"Control", "3.12", "-3.3830", "0.0027", "Significant difference from Control"},
                     {"Control", "6.25", "-3.0872", "0.0076", "Significant difference from Control"},
                     {"Control", "12.5", "3.6042", "0.0012", "Significant difference from Control"}});
    expect_noec(t, "1.56", "3.12");
    EXPECT_TRUE(has_paragraph(t.word.paragraphs, "Mean significantly above the control: 3.12, 6.25. Mean "
                                                 "significantly below the control: 12.5."));
    EXPECT_TRUE(has_line(t.pdf, "The tests are two-sided"));
    expect_figure_and_analyst(t, "Young");
}

// An assumption test that could not run (a dose with two values) is no
// passed assumption: its row says why, the decision text and the narrative
// say it was treated as not met, and a rank-based test runs.
TEST_F(HypothesisReportTest, AnUntestableAssumptionIsShownAsNotMet)
{
    const Table data = continuous_table({{"Control", {10.2, 11.5, 9.8, 10.9}},
                                         {"1", {10.0, 11.9, 10.7, 11.2}},
                                         {"10", {10.6, 11.1}},
                                         {"100", {8.1, 9.0, 8.5, 7.6}}},
                                        "Weight");
    const Twins t = both(data, "Weight", kContinuous);
    expect_study_block(t, "Wilcoxon Rank Sum Test for Weight");
    expect_text(t, "Not enough valid values (N<3)");
    expect_text(t, "could not be verified");
    expect_text(t, "Note: normality could not be tested", "Note: normality could not be tested");
    EXPECT_FALSE(has_line(t.pdf, "follows a normal distribution"));
    expect_text(t, "Table 8. Kruskal-Wallis Test on the Weight data.");
}

// The user's texts print whole: a long column name with non-ASCII letters
// wraps in the study block's method line (never set below 7.5 pt) and in
// the captions, and a study field keeps every character (Word as typed,
// the PDF in the core fonts' encoding).
TEST_F(HypothesisReportTest, TheUsersTextsPrintWhole)
{
    const std::string header = "Körpergewicht – Trockenmasse der überlebenden Weibchen nach 21 Tagen Exposition (µg/Tier)";
    const std::string material = "Substance «Ä-17» (batch 3/β)";
    write_record({{"material", material}});
    const Twins t = both(continuous_table({{"Control", {10.2, 11.5, 9.8, 10.9, 10.4}},
                                           {"1", {10.0, 11.9, 10.7, 11.2, 9.9}},
                                           {"10", {10.6, 11.1, 9.7, 10.3, 11.4}},
                                           {"100", {8.1, 9.0, 8.5, 7.6, 8.3}}},
                                          header),
                         header, kContinuous);
    const std::string method = "Dunnett's Multiple Comparison Test for " + header;
    EXPECT_EQ(t.word.tables.at(1), (Rows{{"Analysis Method: ", method}}));
    EXPECT_EQ(t.word.tables.at(2).at(0).at(3), material);
    EXPECT_TRUE(word_has(t.word, "Table 1. Raw Data Summary for " + header));

    // The PDF's texts in the order drawn, joined: every text of the method
    // line at 7.5 pt or more.
    std::string drawn;
    bool in_method = false;
    for (const std::string& content : pdf_inspect::page_contents(slurp(folder.report("report.pdf"))))
        for (const auto& x : pdf_inspect::texts(content)) {
            if (x.text == "Analysis Method:") {
                in_method = true;
            } else if (x.text == "Study No.:") {
                in_method = false;
            } else if (in_method) {
                EXPECT_GE(x.size, 7.5) << x.text;
            }
            drawn += x.text + " ";
        }
    using ostrivan::pdf::utf8_to_win_ansi;
    EXPECT_NE(drawn.find(utf8_to_win_ansi(method)), std::string::npos);
    EXPECT_NE(drawn.find(utf8_to_win_ansi(material)), std::string::npos);
    EXPECT_NE(drawn.find(utf8_to_win_ansi("Table 1. Raw Data Summary for " + header)), std::string::npos);
    EXPECT_NE(drawn.find(utf8_to_win_ansi("NOEC (NOAEL) and LOEC (LOAEL) Estimates (" + header + ").")),
              std::string::npos);
}

// What a reader's PDF program gets out of the statistical report
// (pdftotext): every character of the study record and of the analysed
// column's name (Greek, superscripts, Polish, Japanese, "≤", "µ") as in the
// Word twin; the report's own texts stay in the core Helvetica.
TEST_F(HypothesisReportTest, EveryCharacterOfTheStudyRecordReachesThePdfText)
{
    const std::string study = "\xC5\x81\xC3\xB3" "d\xC5\xBA-07";                              // Łódź-07
    const std::string material = "\xCE\xB2-cypermethrin, Cu\xC2\xB2\xE2\x81\xBA \xE2\x89\xA4 5 \xC2\xB5g/L";  // β-cypermethrin, Cu²⁺ ≤ 5 µg/L
    const std::string species = "\xE3\x83\xA1\xE3\x83\x80\xE3\x82\xAB (Oryzias latipes)";  // メダカ (Oryzias latipes)
    const std::string unit = "\xC2\xB5g/L";                                                      // µg/L
    const std::string header = "L\xC3\xA4nge \xE2\x89\xA4 21 d";                              // Länge ≤ 21 d
    write_record({{"study", study}, {"material", material}, {"species", species}, {"conc", unit},
                  {"analyst", "\xC5\x81ucja Wr\xC3\xB3" "bel"}});
    const Twins t = both(continuous_table({{"Control", {10.2, 11.5, 9.8, 10.9, 10.4}},
                                           {"1", {10.0, 11.9, 10.7, 11.2, 9.9}},
                                           {"10", {10.6, 11.1, 9.7, 10.3, 11.4}},
                                           {"100", {8.1, 9.0, 8.5, 7.6, 8.3}}},
                                          header),
                         header, kContinuous);
    if (const char* keep = std::getenv("HYPOTHESIS_REPORT_KEEP"))
        for (const char* name : {"report.pdf", "report.docx"})
            fs::copy_file(folder.report(name), fs::path(keep) / (std::string("unicode_") + name),
                          fs::copy_options::overwrite_existing);
    const std::string bytes = slurp(folder.report("report.pdf"));
    const std::vector<unsigned char> pdf(bytes.begin(), bytes.end());
    const auto text = poppler::text(pdf);
    if (!text)
        GTEST_SKIP() << "pdftotext is not installed";
    for (const std::string& s : {study, material, species, std::string("\xC5\x81ucja Wr\xC3\xB3" "bel"), header,
                                 "(Unit: " + unit + ")"}) {
        EXPECT_NE(text->out.find(s), std::string::npos) << s << "\n" << text->out;
        EXPECT_TRUE(word_has(t.word, s) || has_paragraph(t.word_body, s)) << s;
    }
    EXPECT_EQ(text->out.find('?'), std::string::npos) << "a character was replaced";
    const auto fonts = poppler::fonts(pdf);
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(std::any_of(fonts->begin(), fonts->end(), [](const poppler::Font& f) {
        return f.name.find("Helvetica") != std::string::npos && !f.embedded;
    }));
}

// ---- quantal data ------------------------------------------------------------------------------

// Two published 2x2 tables, each as a control and one dose: Agresti's
// aspirin table (Pearson X2 25.0139, a decrease: NOEC "< 1", LOEC 1) and
// Fisher's tea tasting (two-sided P 34/70 = 0.4857, odds ratio 1/9 in the
// report's orientation: NOEC 10, LOEC not observed).
TEST_F(HypothesisReportTest, QuantalDataPublishedTables)
{
    struct Case {
        const char* name;
        Table data;
        std::string header, dose, method, control_affected, control_unaffected, affected, unaffected, statistic, p_line_pdf, p_line_word, summary_p,
            result, conclusion, noec, loec;
    };
    const Case cases[] = {
        {"aspirin", quantal_totals({{"Control", 11034, 189}, {"1", 11037, 104}}, "MI"), "MI", "1", "Chi-square Test",
         "189", "10845", "104", "10933", "Chi-square: 25.0139",
         "Two-sided P-value: < 0.0001 (The result is considered Statistically Significant at alpha=0.05).",
         "Two-sided P-value: < 0.0001 (Result is Statistically Significant at alpha=0.05).", "< 0.0001",
         "Significant difference from Control", "Significant decrease in 'MI' incidence observed in: 1 (p < 0.05).",
         "< 1", "1"},
        {"tea", quantal_totals({{"Control", 4, 1}, {"10", 4, 3}}, "Dead"), "Dead", "10", "Fisher's Exact Test", "1",
         "3", "3", "1", "Odds Ratio: 0.1111",
         "Two-sided P-value: 0.4857 (The result is considered Not Statistically Significant at alpha=0.05).",
         "Two-sided P-value: 0.4857 (Result is Not Statistically Significant at alpha=0.05).", "0.4857",
         "No significant difference from Control", "No significant increase or decrease in 'Dead' incidence was observed.",
         "10", "Not Observed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Twins t = both(c.data, c.header, kQuantal);
        expect_study_block(t, c.method + " for " + c.header);
        expect_steps(t, {"Step 1. Outlier Detection (Data QA/QC) Analysis", "Step 2. Descriptive Statistics",
                         "Step 3. Contingency Tables and Statistical Analysis", "Step 4. Final Summary and Conclusion"});
        expect_text(t, "Table 1. Raw Data and Calculated Proportion for " + c.header);
        expect_text(t, "Outlier detection is not applicable for Quantal (Proportional) Data.");
        expect_text(t, "Table 3. Pairwise Comparison: Control vs. " + c.dose);
        // The 2x2 table: the label column is "Index" in the PDF, "index" in Word.
        const Row control{"Control", c.control_affected, c.control_unaffected};
        const Row dose{c.dose, c.affected, c.unaffected};
        EXPECT_NE(find_rows(t.pdf, {{"Index", "Affected", "Unaffected"}, control, dose}), std::string::npos);
        const std::size_t w = table_index(t.word, {"index", "Affected", "Unaffected"});
        ASSERT_NE(w, std::string::npos);
        EXPECT_EQ(t.word.tables[w], (Rows{{"index", "Affected", "Unaffected"}, control, dose}));
        expect_text(t, "Selected Method: " + c.method);
        expect_text(t, c.statistic);
        expect_text(t, c.p_line_pdf, c.p_line_word);
        expect_text(t, "Table 4. Summary of Pairwise Comparisons");
        expect_table(t, {{"Control", "Dose", "Analysis Method", "P-value", "Result"},
                         {"Control", c.dose, c.method, c.summary_p, c.result}});
        // The sentence on unadjusted comparisons stands right under the summary.
        const std::string unadjusted = "Each dose was compared with the control in its own two-sided test at alpha = "
                                       "0.05, without adjustment for multiple comparisons.";
        const auto summary = std::find(t.word_body.begin(), t.word_body.end(),
                                       "[table] Control|Dose|Analysis Method|P-value|Result|");
        ASSERT_NE(summary, t.word_body.end());
        ASSERT_NE(summary + 1, t.word_body.end());
        EXPECT_EQ(*(summary + 1), unadjusted);
        const std::size_t pdf_summary =
            find_rows(t.pdf, {{"Control", "Dose", "Analysis Method", "P-value", "Result"}});
        ASSERT_NE(pdf_summary, std::string::npos);
        EXPECT_THAT(dump({t.pdf.at(pdf_summary + 2)}), HasSubstr("Each dose was compared with the control"));
        expect_text(t, "Conclusion:");
        expect_text(t, c.conclusion);
        expect_text(t, "Table 5. NOEC (NOAEL) and LOEC (LOAEL) Estimates (" + c.header + ").");
        expect_noec(t, c.noec, c.loec);
        expect_figure_and_analyst(t, c.header);
    }
}

// A Daphnia immobilisation test of four vessels of five animals per
// concentration: each dose against the pooled control replicates, Fisher's
// exact test where an expected count is below 5 (R fisher.test: P 1, 1,
// 0.1818 at 0.32, 0.56, 1.0), else the chi-square test without correction
// (R chisq.test(correct = FALSE): X2 13.7892, P 0.0002 at 1.8; 32.4 at 3.2):
// NOEC 1.0, LOEC 1.8. Five blocks: Step 4 must not be left at a page foot.
TEST_F(HypothesisReportTest, QuantalDataDaphniaImmobilisation)
{
    std::vector<QuantalRow> rows;
    const std::vector<std::pair<std::string, std::vector<int>>> vessels = {
        {"Control", {0, 0, 1, 0}}, {"0.32", {0, 1, 0, 0}}, {"0.56", {1, 0, 1, 0}},
        {"1.0", {1, 2, 1, 1}},     {"1.8", {3, 2, 4, 3}},  {"3.2", {5, 5, 4, 5}}};
    for (const auto& [dose, immobile] : vessels)
        for (int x : immobile)
            rows.push_back({Cell(dose), Cell(5), Cell(x)});
    const Twins t = both(quantal_table(rows, "Immobile (48 h)"), "Immobile (48 h)", kQuantal);
    expect_study_block(t, "Chi-square Test / Fisher's Exact Test for Immobile (48 h)");
    expect_table(t, {{"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"},
                     {"Control", "20", "1", "5.00000", "10.00000", "5.00000"},
                     {"0.32", "20", "1", "5.00000", "10.00000", "5.00000"},
                     {"0.56", "20", "2", "10.00000", "11.54701", "5.77350"},
                     {"1.0", "20", "5", "25.00000", "10.00000", "5.00000"},
                     {"1.8", "20", "12", "60.00000", "16.32993", "8.16497"},
                     {"3.2", "20", "19", "95.00000", "10.00000", "5.00000"}});
    expect_text(t, "Chi-square: 13.7892");
    expect_table(t, {{"Control", "Dose", "Analysis Method", "P-value", "Result"},
                     {"Control", "0.32", "Fisher's Exact Test", "1.0000", "No significant difference from Control"},
                     {"Control", "0.56", "Fisher's Exact Test", "1.0000", "No significant difference from Control"},
                     {"Control", "1.0", "Fisher's Exact Test", "0.1818", "No significant difference from Control"},
                     {"Control", "1.8", "Chi-square Test", "0.0002", "Significant difference from Control"},
                     {"Control", "3.2", "Chi-square Test", "< 0.0001", "Significant difference from Control"}});
    expect_text(t, "Significant increase in 'Immobile (48 h)' incidence observed in: 1.8, 3.2 (p < 0.05).");
    expect_noec(t, "1.0", "1.8");
    expect_figure_and_analyst(t, "Immobile (48 h)");
}

// ---- data errors and saving ----------------------------------------------------------------

// A repeated (dose, replicate) pair is a data error in both twins alike:
// the message names the pair and its rows, no report is written and an
// earlier report stays as it was.
TEST_F(HypothesisReportTest, ARepeatedReplicateIsADataErrorInBothTwins)
{
    Table t = continuous_table({{"Control", {1, 2, 3}}, {"10", {4, 5, 6}}, {"20", {7, 8, 9}}});
    t.set(5, 1, Cell(2));  // dose 10, replicate 3 becomes a second replicate 2
    for (const auto& [format, name, title] :
         {std::tuple{ReportFormat::Pdf, "old.pdf", "Report Generation Failed"},
          std::tuple{ReportFormat::Word, "old.docx", "Error"}}) {
        std::ofstream(folder.report(name)) << "earlier report";
        feedback = {};
        EXPECT_FALSE(build(format, t, "Weight", kContinuous, name));
        ASSERT_EQ(titles(), std::vector<std::string>{title});
        EXPECT_THAT(feedback.notices()[0].text,
                    HasSubstr("a replicate appears more than once in a dose group:\n"
                              "- Dose '10', Replicate No. 2 (rows 5 and 6 of the analysis table)"));
        EXPECT_EQ(slurp(folder.report(name)), "earlier report");
    }
    EXPECT_TRUE(folder.opened.empty());
}

// A Word report that cannot be saved is told in a "Report Error" box; the
// entry returns false.
TEST_F(HypothesisReportTest, AFailedWordSaveIsReported)
{
    std::ofstream(folder.report("not_a_folder")) << "a file";  // the report's folder is a file
    EXPECT_FALSE(build(ReportFormat::Word, dunnett_1955(), "Blood count", kContinuous, "not_a_folder/report.docx"));
    ASSERT_EQ(titles(), std::vector<std::string>{"Report Error"});
    EXPECT_THAT(feedback.notices()[0].text, HasSubstr("report.docx"));
    EXPECT_TRUE(ui.records().empty());
}

// The registered entries take the run's table and Feedback and never open
// the report (the driver opens it, once); the public entries read the
// record's data type and the hand-off file.
TEST_F(HypothesisReportTest, RegisteredAndFileEntries)
{
    ostrivan::comparison::register_hypothesis_reports();
    const Table data = epa_ceriodaphnia();
    for (const ReportFormat format : {ReportFormat::Pdf, ReportFormat::Word}) {
        const auto entry = ostrivan::comparison::find_report_entry("hypothesis", format);
        ASSERT_TRUE(entry);
        ReportRequest r;
        r.table_path = folder.write_table("hypothesis_initial_data.csv", data);
        r.header_name = "Young";
        r.report_path = folder.report(format == ReportFormat::Pdf ? "run.pdf" : "run.docx");
        r.data_type = kCount;
        r.table = &data;
        r.feedback = &feedback;
        EXPECT_TRUE(entry(r));
        EXPECT_GT(fs::file_size(r.report_path), 0u);
    }
    EXPECT_TRUE(folder.opened.empty());
    EXPECT_TRUE(feedback.notices().empty()) << dump_notices();
    ostrivan::comparison::unregister_report_entries("hypothesis");

    // From the files: the default hand-off table and the record's data type.
    write_record({{"data_type", kCount}});
    EXPECT_TRUE(ostrivan::comparison::hypothesis_create_pdf({}, "Young", folder.report("file.pdf").string()));
    EXPECT_TRUE(ostrivan::comparison::hypothesis_create_word({}, "Young", folder.report("file.docx").string()));
    EXPECT_TRUE(ui.records().empty());
    EXPECT_TRUE(folder.opened.empty());
    EXPECT_TRUE(has_line(pdf_lines(folder.report("file.pdf")), "Steel's Many-One Rank Test for Young"));
    EXPECT_EQ(read_word(folder.report("file.docx")).tables.at(1),
              (Rows{{"Analysis Method: ", "Steel's Many-One Rank Test for Young"}}));
}
