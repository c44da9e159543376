// The two-group and the multi-group comparison reports through their entry
// functions, both twins read back (the PDF's text lines and the Word
// document's tables and paragraphs): published worked examples, every path
// of the test choice (parametric and rank tests, balanced and unbalanced,
// with and without a transformation, count and continuous data), the texts
// of every table, and the faults the reports must not have.
//
// The publications could not be opened here (no network). The data are as
// published to the best of our knowledge; where a publication prints a
// statistic it is named below, and every other expected value was computed
// here by the oracles in tests/comparison/oracle/ (comparison_oracle.py:
// scipy 1.10.1 of Debian 12; comparison_oracle.R: base R 4.2, many-to-one
// p-values by direct numerical integration, independent of the engine).
#include "tests/comparison/statistical_report_fixture.h"

#include "comparison/multi_group_comparison_report.h"
#include "comparison/two_group_comparison_report.h"
#include "engine/app_decision_text_v1.h"
#include "shell/user_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace ostrivan;
using namespace ostrivan::comparison;
using namespace statistical_fixture;

namespace {

const std::string kContinuous = "Quantitative/Continuous Data";
const std::string kCount = "Count Data";

struct Twins {
    Rows pdf;
    WordDoc word;
    std::string pdf_text;
};

struct ComparisonReportsTest : ::testing::Test {
    ReportFolder folder;
    ScriptedUserInteraction ui;
    RecordingFeedback feedback;

    void SetUp() override { folder.write_record(); }

    // Both entries of an analysis on `t`, saved beside the test's files.
    Twins run(bool multi, const Table& t, const std::string& header, const std::string& type,
              const std::string& name)
    {
        const fs::path table = folder.write_table(name + ".csv", t);
        const fs::path pdf = folder.report(name + ".pdf");
        const fs::path word = folder.report(name + ".docx");
        EntryCall call;
        call.csv_file_path = table.string();
        call.header_name = header;
        call.data_type = type;
        call.feedback = &feedback;
        const StatisticalEntrySpec& spec =
            multi ? multi_group_comparison_entry_spec() : two_group_comparison_entry_spec();
        call.output_filename = pdf.string();
        EXPECT_TRUE(create_statistical_report(spec, ReportFormat::Pdf, call)) << name;
        call.output_filename = word.string();
        EXPECT_TRUE(create_statistical_report(spec, ReportFormat::Word, call)) << name;
        Twins out;
        if (fs::exists(pdf))
            out.pdf = pdf_lines(pdf);
        if (fs::exists(word))
            out.word = read_word(word);
        out.pdf_text = dump(out.pdf);
        EXPECT_TRUE(feedback.notices().empty()) << name;
        EXPECT_TRUE(ui.messages().empty()) << name;
        return out;
    }
};

bool has_paragraph(const WordDoc& d, const std::string& part)
{
    return std::any_of(d.paragraphs.begin(), d.paragraphs.end(),
                       [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

// Every row of every Word table after the study block is printed, cell for
// cell, on one line of the PDF: the twins show the same values.
void expect_twins_agree(const Twins& b)
{
    ASSERT_GE(b.word.tables.size(), 3u);
    for (std::size_t i = 3; i < b.word.tables.size(); ++i) {
        for (const Row& row : b.word.tables[i]) {
            Row cells;
            for (const auto& c : row)
                if (!c.empty())
                    cells.push_back(c);
            if (cells.empty() || cells[0] == "Analyst:")
                continue;
            EXPECT_NE(find_rows(b.pdf, {cells}), std::string::npos)
                << "Word row not in the PDF: " << dump({cells}) << b.pdf_text;
        }
    }
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// ---- published examples ------------------------------------------------------------------

// Student (1908), Biometrika 6: 1-25, the sleep data (extra hours of sleep
// under two drugs, ten patients), as R ships them in `sleep`; R's t.test
// with var.equal = TRUE prints t = -1.8608, df = 18, p-value = 0.07919.
// The assumptions hold (Shapiro-Wilk P 0.40793 and 0.35114, Levene
// P 0.62437: scipy), so Student's t-test runs.
TEST_F(ComparisonReportsTest, StudentsSleepDataGiveThePublishedTTest)
{
    const Table t = long_numbers({{"Control", {0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0}},
                                  {"1", {1.9, 0.8, 1.1, 0.1, -0.1, 4.4, 5.5, 1.6, 4.6, 3.4}}},
                                 "Extra sleep");
    const Twins b = run(false, t, "Extra sleep", kContinuous, "sleep");
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Student's t-test for Extra sleep"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Table 5. Student's t-test on the Extra sleep data")) << b.pdf_text;
    EXPECT_NE(find_rows(b.pdf, {{"Control vs Dose", "P-value", "Result"}, {"Control vs 1", "0.0792", "No difference from Control"}}),
              std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"Control", "0.9258", "0.4079", "Normal Distribution"},
                                {"1", "0.9193", "0.3511", "Normal Distribution"}}),
              std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"0.24820", "0.62437", "Equal Variances"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Note: p<0.05 indicates a statistically significant difference from the control group."));
    EXPECT_FALSE(has_text(b.pdf, "Transformed Data Summary"));
    EXPECT_TRUE(has_text(b.pdf, "Figure 1. Dose-response trend for Extra sleep."));
    EXPECT_NE(table_index(b.word, {"Control vs Dose", "P-value", "Result"}), std::string::npos);
    EXPECT_TRUE(has_paragraph(b.word, "Table 5. Student's t-test on the Extra sleep data"));
    EXPECT_EQ(b.word.pictures, 1);
    expect_twins_agree(b);
}

// Hollander & Wolfe (1973), Nonparametric Statistical Methods, p. 69f,
// permeability constants of the human chorioamnion at term (x) and at 12 to
// 26 weeks (y), as R's wilcox.test documents them: W = 35, two-sided
// p-value = 0.2544 (exact). The engine's Mann-Whitney test, which the
// report's rank path runs, gives them; on these data the assumptions hold
// (Shapiro-Wilk P 0.2900 and 0.5006, Levene P 0.1133: scipy), so the report
// itself runs Student's t-test and says so (scipy ttest_ind P 0.13225).
TEST_F(ComparisonReportsTest, HollanderWolfePermeabilityGivesThePublishedMannWhitneyTest)
{
    const std::vector<double> x = {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46};
    const std::vector<double> y = {1.15, 0.88, 0.90, 0.74, 1.21};
    const engine::ComparisonResult mw = engine::Statistics().mann_whitney_result({{Label("Control"), x}, {Label("1"), y}});
    ASSERT_EQ(mw.table.row_count(), 1u);
    EXPECT_DOUBLE_EQ(mw.table.at(0, "U-statistic").as_real(), 35.0);
    EXPECT_NEAR(*mw.rows[0].p_value, 0.2544122544122544, 1e-12);
    EXPECT_EQ(mw.rows[0].verdict, engine::Significance::NotSignificant);

    const Twins b = run(false, long_numbers({{"Control", x}, {"1", y}}, "Permeability"), "Permeability", kContinuous,
                        "permeability");
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Student's t-test for Permeability"}}), std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"Control vs 1", "0.1323", "No difference from Control"}}), std::string::npos)
        << b.pdf_text;
    expect_twins_agree(b);
}

// Montgomery, D. C., Design and Analysis of Experiments, the plasma etching
// example (etch rate at RF power 160, 180, 200 and 220 W, five wafers each;
// 160 W as the control). Published: F0 = 66.80, MSE = 333.70 on 16 df, and
// Dunnett's test finds every power different from 160 W. Balanced, normal
// (Shapiro-Wilk P 0.2758 to 0.9734) and homogeneous (Levene P 0.89767), so
// Dunnett's test runs; adjusted P 0.016950, 2.402e-05, 1.08e-09
// (comparison_oracle.R). NOEC below the lowest power, LOEC 180.
TEST_F(ComparisonReportsTest, MontgomerysEtchRatesGiveThePublishedDunnettTest)
{
    const Table t = long_numbers({{"Control", {575, 542, 530, 539, 570}},
                                  {"180", {565, 593, 590, 579, 610}},
                                  {"200", {600, 651, 610, 637, 629}},
                                  {"220", {725, 700, 715, 685, 710}}},
                                 "Etch rate");
    const Twins b = run(true, t, "Etch rate", kContinuous, "etch");
    const std::string name = "Dunnett's Multiple Comparison Test";
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", name + " for Etch rate"}}), std::string::npos);
    // The narrative, the study block and the post-hoc table name the one test.
    EXPECT_TRUE(has_text(b.pdf, "the " + name + " (Parametric) was selected as the post-hoc test.")) << b.pdf_text;
    EXPECT_TRUE(has_text(b.pdf, "Table 5. One-Way ANOVA on the Etch rate data."));
    EXPECT_NE(find_rows(b.pdf, {{"F-statistic", "P-value", "Result"}, {"66.7971", "0.0000", "Significant differences among doses"}}),
              std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Table 6. Post Hoc Analytical Method: " + name + " on the Etch rate."));
    EXPECT_NE(find_rows(b.pdf, {{"Control", "Dose", "P-value", "Result"},
                                {"Control", "180", "0.0170", "Significant difference from Control"},
                                {"Control", "200", "0.0000", "Significant difference from Control"},
                                {"Control", "220", "0.0000", "Significant difference from Control"}}),
              std::string::npos)
        << b.pdf_text;
    EXPECT_TRUE(has_text(b.pdf, "P<0.05 indicates a statistically significant difference from the Control."));
    EXPECT_TRUE(has_text(b.pdf, "Table 7. NOEC (NOAEL) and LOEC (LOAEL) for Etch rate"));
    EXPECT_NE(find_rows(b.pdf, {{"NOEC (NOAEL)", "< 180"}, {"LOEC (LOAEL)", "180"}}), std::string::npos);
    EXPECT_FALSE(has_text(b.pdf, "Interpretation Note"));
    // Word: the same numbers; its caption names Dunnett's test in its short form.
    EXPECT_TRUE(has_paragraph(b.word, "Table 6. Post Hoc Analytical Method: Dunnett's Test on the Etch rate data."));
    EXPECT_TRUE(has_paragraph(b.word, "Table 7. NOEC (NOAEL) and LOEC (LOAEL) for Etch rate"));
    expect_twins_agree(b);
}

// Dunnett, C. W. (1955), JASA 50: 1096-1121, blood counts of a control and
// two drugs (here doses 1 and 2), n = 6, 4, 5: drug B differs from the
// control, drug A does not. The groups are unequal, so the report runs the
// Bonferroni t-tests and names them (scipy ttest_ind: t -1.0866 and -3.4653,
// P 0.30886 and 0.0071009, doubled); the published decision stands.
TEST_F(ComparisonReportsTest, DunnettsBloodCountsAreUnbalancedAndRunTheBonferroniTTests)
{
    const Table t = long_numbers({{"Control", {7.40, 8.50, 7.20, 8.24, 9.84, 8.32}},
                                  {"1", {9.76, 8.80, 7.68, 9.36}},
                                  {"2", {12.80, 9.68, 12.16, 9.20, 10.55}}},
                                 "Blood count");
    const Twins b = run(true, t, "Blood count", kContinuous, "blood");
    const std::string name = "T-Test with Bonferroni Adjustment";
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", name + " for Blood count"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "the " + name + " (Parametric) was selected as the post-hoc test."));
    EXPECT_NE(find_rows(b.pdf, {{"Control", "Dose", "T-statistic", "P-value", "Adjusted P-value", "Result"},
                                {"Control", "1", "-1.0866", "0.3089", "0.6177", "No significant difference from Control"},
                                {"Control", "2", "-3.4653", "0.0071", "0.0142", "Significant difference from Control"}}),
              std::string::npos)
        << b.pdf_text;
    EXPECT_NE(find_rows(b.pdf, {{"NOEC (NOAEL)", "1"}, {"LOEC (LOAEL)", "2"}}), std::string::npos);
    expect_twins_agree(b);
}

// US EPA (2002), EPA-821-R-02-013, Ceriodaphnia dubia reproduction example
// (young per female, ten replicates; control, 1.56, 3.12, 6.25, 12.5 %
// effluent); the data as recalled, the manual could not be opened here.
// Neither the data nor the best transformation (log: Levene P 0.037395,
// scipy; its score beats Box-Cox and square root) meet the assumptions;
// balanced, so the Kruskal-Wallis test (H 33.2961: scipy) and
// Steel's many-one rank test run: z -1.1757, -3.3830, -3.0872, 3.6042 (the
// rank-sum variance allowing for ties; comparison_oracle.R) and adjusted P
// 0.59157, 0.0027402, 0.0075572, 0.0012112 (the rank sums' correlation
// allowing for ties, a = 2.88405; the joint normal by scipy.integrate.quad). Two-sided, the stimulation at 3.12 % is the lowest
// significant dose (the manual tests for decreases only).
TEST_F(ComparisonReportsTest, CeriodaphniaReproductionRunsSteelsTestOnCountData)
{
    const Table t = long_numbers({{"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}},
                                  {"1.56", {32, 35, 32, 26, 18, 29, 27, 16, 35, 13}},
                                  {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
                                  {"6.25", {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
                                  {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}},
                                 "Young");
    const Twins b = run(true, t, "Young", kCount, "ceriodaphnia");
    const std::string name = "Steel's Many-One Rank Test";
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", name + " for Young"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Transformed Data Summary for Young (Log transformation)"));
    EXPECT_TRUE(has_text(b.pdf, "Shapiro-Wilk's test for normality on the transformed Young."));
    EXPECT_TRUE(has_text(b.pdf, "the " + name + " (Non-Parametric) was selected as the post-hoc test."));
    EXPECT_NE(find_rows(b.pdf, {{"H-statistic", "P-value", "Result"}, {"33.2961", "0.0000", "Significant differences among doses"}}),
              std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"Control", "Dose", "Statistic", "P-value", "Result"},
                                {"Control", "1.56", "-1.1757", "0.5916", "No significant difference from Control"},
                                {"Control", "3.12", "-3.3830", "0.0027", "Significant difference from Control"},
                                {"Control", "6.25", "-3.0872", "0.0076", "Significant difference from Control"},
                                {"Control", "12.5", "3.6042", "0.0012", "Significant difference from Control"}}),
              std::string::npos)
        << b.pdf_text;
    EXPECT_NE(find_rows(b.pdf, {{"NOEC (NOAEL)", "1.56"}, {"LOEC (LOAEL)", "3.12"}}), std::string::npos);
    expect_twins_agree(b);
}

// ---- the other paths ------------------------------------------------------------------------

// The same data with the last 1.56 % replicate missing: unbalanced, so the
// Wilcoxon rank-sum tests with their Bonferroni adjustment over the four
// doses (rank-sum z with the variance allowing for ties -1.6805, -3.3830,
// -3.0872, 3.6042: comparison_oracle.py; P x 4).
TEST_F(ComparisonReportsTest, UnbalancedRankDataRunTheWilcoxonTestsWithBonferroniAdjustment)
{
    const Table t = long_numbers({{"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}},
                                  {"1.56", {32, 35, 32, 26, 18, 29, 27, 16, 35}},
                                  {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
                                  {"6.25", {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
                                  {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}},
                                 "Young");
    const Twins b = run(true, t, "Young", kCount, "wilcoxon");
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Wilcoxon Rank Sum Test for Young"}}), std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"33.3609", "0.0000", "Significant differences among doses"}}), std::string::npos);
    EXPECT_NE(find_rows(b.pdf, {{"Control", "Dose", "Statistic", "P-value", "Adjusted P-value", "Result"},
                                {"Control", "1.56", "-1.6805", "0.0929", "0.3715", "No significant difference from Control"},
                                {"Control", "3.12", "-3.3830", "0.0007", "0.0029", "Significant difference from Control"},
                                {"Control", "6.25", "-3.0872", "0.0020", "0.0081", "Significant difference from Control"},
                                {"Control", "12.5", "3.6042", "0.0003", "0.0013", "Significant difference from Control"}}),
              std::string::npos)
        << b.pdf_text;
    expect_twins_agree(b);
}

// Variances that grow with the mean: the log transformation mends them, so
// Dunnett's test runs on the transformed data (balanced count data) and
// every caption says "transformed".
TEST_F(ComparisonReportsTest, TransformedCountDataRunDunnettsTestAndSaySo)
{
    const Table t = long_numbers({{"Control", {3, 5, 4, 6, 2}}, {"10", {10, 14, 12, 18, 9}}, {"20", {30, 42, 36, 50, 27}}},
                                 "Revertants");
    const Twins b = run(true, t, "Revertants", kCount, "revertants");
    const std::string name = "Dunnett's Multiple Comparison Test (via Log transformation)";
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", name + " for Revertants"}}), std::string::npos) << b.pdf_text;
    EXPECT_TRUE(has_text(b.pdf, "Transformed Data Summary for Revertants (Log transformation)"));
    EXPECT_TRUE(has_text(b.pdf, "A Log transformation was selected and applied."));
    EXPECT_TRUE(has_text(b.pdf, "One-Way ANOVA on the transformed Revertants data."));
    EXPECT_TRUE(has_text(b.pdf, "Post Hoc Analytical Method: Dunnett's Multiple Comparison Test on the transformed Revertants."));
    EXPECT_TRUE(has_paragraph(b.word, "Note: Data were transformed using the log method prior to statistical analysis."));
    expect_twins_agree(b);
}

// Every table of one report, both twins, against the oracles (scipy and
// comparison_oracle.R on ln(x + 1)): balanced count data whose variances
// grow with the mean.
TEST_F(ComparisonReportsTest, EveryTableOfATransformedCountReportHoldsTheOraclesValues)
{
    const Table t = long_numbers({{"Control", {3, 5, 4, 6, 2}}, {"10", {10, 14, 12, 18, 9}}, {"20", {30, 42, 36, 50, 27}}},
                                 "Revertants");
    const Twins b = run(true, t, "Revertants", kCount, "revertant_tables");
    const std::vector<std::pair<std::string, Rows>> tables = {
        {"Table 1. Raw Data Summary for Revertants",
         {{"Dose", "1", "2", "3", "4", "5"},
          {"Control", "3", "5", "4", "6", "2"},
          {"10", "10", "14", "12", "18", "9"},
          {"20", "30", "42", "36", "50", "27"}}},
        {"Table 2. Descriptive Statistics for Revertants",
         {{"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
          {"Control", "5", "4.00000", "1.58114", "0.70711", "39.52847", "4.00000"},
          {"10", "5", "12.60000", "3.57771", "1.60000", "28.39451", "12.00000"},
          {"20", "5", "37.00000", "9.27362", "4.14729", "25.06383", "36.00000"}}},
        {"Table 3. Shapiro-Wilk's test for normality on the Revertants",
         {{"Dose", "Statistic", "P-value", "Result"},
          {"Control", "0.9868", "0.9672", "Normal Distribution"},
          {"10", "0.9426", "0.6847", "Normal Distribution"},
          {"20", "0.9611", "0.8157", "Normal Distribution"}}},
        {"Table 4. Levene's test for homogeneity on the Revertants",
         {{"Statistic", "P-value", "Result"}, {"4.36190", "0.03769", "Unequal Variances"}}},
        {"Table 5. Transformed Data Summary for Revertants (Log transformation)",
         {{"Dose", "1", "2", "3", "4", "5", "Mean", "SD"},
          {"Control", "1.3863", "1.7918", "1.6094", "1.9459", "1.0986", "1.5664", "0.3346"},
          {"10", "2.3979", "2.7081", "2.5649", "2.9444", "2.3026", "2.5836", "0.2547"},
          {"20", "3.4340", "3.7612", "3.6109", "3.9318", "3.3322", "3.6140", "0.2421"}}},
        {"Table 6. Shapiro-Wilk's test for normality on the transformed Revertants.",
         {{"Dose", "Statistic", "P-value", "Result"},
          {"Control", "0.97545", "0.90895", "Normal Distribution"},
          {"10", "0.96904", "0.86907", "Normal Distribution"},
          {"20", "0.97232", "0.88995", "Normal Distribution"}}},
        {"Table 7. Levene's test for homogeneity on the transformed Revertants.",
         {{"Statistic", "P-value", "Result"}, {"0.27594", "0.76354", "Equal Variances"}}},
        {"Table 8. One-Way ANOVA on the transformed Revertants data.",
         {{"F-statistic", "P-value", "Result"}, {"66.7696", "0.0000", "Significant differences among doses"}}},
        {"Table 9. Post Hoc Analytical Method: Dunnett's Multiple Comparison Test on the transformed Revertants.",
         {{"Control", "Dose", "P-value", "Result"},
          {"Control", "10", "0.0002", "Significant difference from Control"},
          {"Control", "20", "0.0000", "Significant difference from Control"}}},
        {"Table 10. NOEC (NOAEL) and LOEC (LOAEL) for Revertants", {{"NOEC (NOAEL)", "< 10"}, {"LOEC (LOAEL)", "10"}}},
    };
    for (const auto& [title, rows] : tables) {
        const std::size_t at = find_rows(b.pdf, {{title}});
        ASSERT_NE(at, std::string::npos) << title << "\n" << b.pdf_text;
        EXPECT_NE(find_rows(Rows(b.pdf.begin() + static_cast<long>(at), b.pdf.end()), rows), std::string::npos)
            << title << "\n" << b.pdf_text;
    }
    EXPECT_TRUE(has_text(b.pdf, "Final decision: The Revertants data shows unequal variances."));
    EXPECT_TRUE(has_text(b.pdf, "Final decision: The data shows equal variances."));
    EXPECT_TRUE(has_text(b.pdf, "Figure 1. Dose-response trend for Revertants."));
    // The Word twin: the same captions and the same rows (Word writes the
    // Word caption of the post-hoc table).
    for (const auto& [title, rows] : tables) {
        if (title.find("Post Hoc") == std::string::npos)
            EXPECT_TRUE(has_paragraph(b.word, title)) << title;
        EXPECT_NE(table_index(b.word, rows.front()), std::string::npos) << title;
    }
    EXPECT_TRUE(has_paragraph(b.word, "Table 9. Post Hoc Analytical Method: Dunnett's Test on the transformed Revertants data."));
    expect_twins_agree(b);
}

// Two-group data that need a transformation: ozone (R's airquality, May
// against August) meets the assumptions after the Box-Cox transformation
// (one lambda for all values; its score 15.761 beats log 15.515: scipy), so
// Student's t-test runs on the transformed values and the study block names
// the method.
TEST_F(ComparisonReportsTest, TwoGroupDataThatPassAfterTransformationRunStudentsTTestOnThem)
{
    const Table t = long_numbers(
        {{"Control", {41, 36, 12, 18, 28, 23, 19, 8, 7, 16, 11, 14, 18, 14, 34, 6, 30, 11, 1, 11, 4, 32, 23, 45, 115, 37}},
         {"8", {39, 9, 16, 78, 35, 66, 122, 89, 110, 44, 28, 65, 22, 59, 23, 31, 44, 21, 9, 45, 168, 73, 76, 118, 84, 85}}},
        "Ozone");
    const Twins b = run(false, t, "Ozone", kContinuous, "ozone");
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Student's t-test (boxcox transformation) for Ozone"}}),
              std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Student's t-test on the transformed Ozone data"));
    EXPECT_TRUE(has_text(b.pdf, "(Table continued - Part 4)"));
    expect_twins_agree(b);
}

// A tied control that no transformation mends: the Mann-Whitney U test on
// the data as entered (scipy mannwhitneyu, asymptotic with tie and
// continuity correction: U 11.5, P 0.0016566).
TEST_F(ComparisonReportsTest, TiedCountDataRunTheMannWhitneyTest)
{
    const Table t = long_numbers({{"Control", {1, 1, 1, 1, 1, 1, 1, 1, 2, 1}}, {"10", {3, 1, 5, 8, 2, 9, 4, 1, 6, 7}}},
                                 "Tumours");
    const Twins b = run(false, t, "Tumours", kCount, "tumours");
    EXPECT_NE(find_rows(b.pdf, {{"Analysis Method:", "Mann-Whitney U Test for Tumours"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Transformed Data Summary for Tumours (Sqrt transformation)"));
    EXPECT_TRUE(has_text(b.pdf, "the Mann-Whitney U Test (Non-Parametric) was selected as the final analytical method."));
    EXPECT_NE(find_rows(b.pdf, {{"Control vs Dose", "U-statistic", "P-value", "Result"},
                                {"Control vs 10", "11.5000", "0.0017", "Difference from Control"}}),
              std::string::npos)
        << b.pdf_text;
    expect_twins_agree(b);
}

// Hollander & Wolfe (1973), p. 116, mucociliary efficiency (R's
// kruskal.test documents chi-squared 0.77143, p 0.68). The log
// transformation mends the variances, the groups are unequal: ANOVA on the
// transformed data (F 0.4996, P 0.6199), not significant, so no post-hoc
// test, the note, the empty post-hoc section, no dose effect and the figure.
TEST_F(ComparisonReportsTest, ANonSignificantOmnibusTestEndsWithTheNoteAndNoPostHocTest)
{
    const Table t = long_numbers({{"Control", {2.9, 3.0, 2.5, 2.6, 3.2}}, {"1", {3.8, 2.7, 4.0, 2.4}},
                                  {"2", {2.8, 3.4, 3.7, 2.2, 2.0}}},
                                 "Efficiency");
    const Twins b = run(true, t, "Efficiency", kContinuous, "mucociliary");
    EXPECT_NE(find_rows(b.pdf, {{"0.4996", "0.6199", "No significant differences among doses"}}), std::string::npos)
        << b.pdf_text;
    EXPECT_TRUE(has_text(b.pdf, "Since the overall group comparison (One-Way ANOVA) showed no statistically significant"));
    EXPECT_TRUE(has_text(b.pdf, "No post-hoc test results available."));
    EXPECT_NE(find_rows(b.pdf, {{"NOEC (NOAEL)", "2"}, {"LOEC (LOAEL)", "Not Observed"}}), std::string::npos);
    EXPECT_TRUE(has_text(b.pdf, "Figure 1. Dose-response trend for Efficiency."));
    EXPECT_TRUE(has_paragraph(b.word, "No post-hoc test results available."));
    EXPECT_EQ(b.word.pictures, 1);
    expect_twins_agree(b);
}

// ---- faults that must not come back ------------------------------------------------------------

// An omnibus test that could not run is reported as such, never as "no
// statistically significant differences", and gives no NOEC.
TEST_F(ComparisonReportsTest, AnOmnibusTestThatCouldNotRunIsReportedAsFailed)
{
    const Table t = long_table({{"Control", {"1.2", "1.5", "1.1"}}, {"10", {"", "", ""}}, {"20", {"-", "", ""}}}, "Weight");
    const Twins b = run(true, t, "Weight", kContinuous, "failed_omnibus");
    EXPECT_TRUE(has_text(b.pdf, "could not be computed (insufficient data), a post-hoc test was not performed."))
        << b.pdf_text;
    EXPECT_FALSE(has_text(b.pdf, "showed no statistically significant differences"));
    EXPECT_NE(find_rows(b.pdf, {{"NOEC (NOAEL)", "The NOEC cannot be calculated."}}), std::string::npos);
    EXPECT_TRUE(has_paragraph(b.word, "could not be computed (insufficient data)"));
    // The assumptions that could not be tested were not met, and say why.
    EXPECT_TRUE(has_text(b.pdf, "an assumption that could not be tested was treated as not met."));
}

// A dose the Mann-Whitney test refuses (or a t-test leaves out) is printed
// as not computed, never as "No difference from Control".
TEST(PrintedResults, DosesThatCouldNotBeComparedSayItInPlaceOfAResult)
{
    const engine::Statistics s;
    const engine::ComparisonResult refused =
        s.mann_whitney_result({{Label("Control"), {1, 2, 3}}, {Label("5"), {}}, {Label("10"), {4, 5, 6}}});
    ASSERT_EQ(refused.rows.size(), 2u);
    EXPECT_EQ(refused.rows[0].problem, engine::TestProblem::NotComputable);
    const engine::ComparisonResult shown = printed_result(refused, true);
    ASSERT_EQ(shown.table.row_count(), 2u);
    EXPECT_EQ(shown.table.at(0, "Result").display_text(), "Could not be computed");
    EXPECT_TRUE(shown.table.at(0, "U-statistic").is_missing());
    EXPECT_TRUE(shown.table.at(0, "P-value").is_missing());
    EXPECT_EQ(shown.table.at(1, "Result").display_text(), "No difference from Control");
    EXPECT_EQ(shown.rows[0].verdict, engine::Significance::NotComputed);

    const engine::ComparisonResult few = s.ttest_result({{Label("Control"), {1, 2, 3}}, {Label("5"), {4}}, {Label("10"), {4, 5, 6}}});
    const engine::ComparisonResult printed = printed_result(few, true);
    ASSERT_EQ(printed.table.row_count(), 2u);
    EXPECT_EQ(printed.table.at(0, "Control vs Dose").display_text(), "Control vs 10");
    EXPECT_EQ(printed.table.at(1, "Control vs Dose").display_text(), "Control vs 5");
    EXPECT_EQ(printed.table.at(1, "Result").display_text(), "Could not be computed (insufficient data)");
    ASSERT_EQ(printed.rows.size(), 2u);
    EXPECT_EQ(printed.rows[1].verdict, engine::Significance::NotComputed);

    // A many-to-one row without a p-value (Steel's test failed for it).
    engine::ComparisonResult steel = s.steel_result({{Label("Control"), {1, 2, 3}}, {Label("5"), {4, 5, 6}}});
    steel.rows[0].verdict = engine::Significance::NotComputed;
    steel.rows[0].problem = engine::TestProblem::TestFailed;
    EXPECT_EQ(printed_result(steel, false).table.at(0, "Result").display_text(),
              "Could not be computed (the test failed)");
}

// The notes after a significant omnibus test with no dose different say
// what the post-hoc test did: Steel's test adjusts through the joint
// distribution of its rank statistics, the Wilcoxon path by Bonferroni.
TEST(InterpretationNotes, TheRankNotesNameTheAdjustmentTheTestMade)
{
    const auto steel = engine::interpretation_note("Kruskal-Wallis Test", "Control", false);
    ASSERT_TRUE(steel);
    EXPECT_NE(steel->lines[1].find("Steel's Many-One Rank Test then compares each dose group with the Control on ranks "
                                   "and adjusts its p-values for the number of comparisons through the joint "
                                   "distribution of the rank statistics"),
              std::string::npos)
        << steel->lines[1];
    const auto wilcoxon = engine::interpretation_note("Wilcoxon Rank Sum Test", "Control", true);
    ASSERT_TRUE(wilcoxon);
    EXPECT_NE(wilcoxon->lines[1].find("adjusted for the number of comparisons (k) by the Bonferroni correction"),
              std::string::npos)
        << wilcoxon->lines[1];
    EXPECT_EQ(steel->title, "Interpretation Note: Kruskal-Wallis Significant / Steel's Many-One Rank Test Non-significant");
}

// The test the study block names is the engine's choice, whatever the
// route: names agree between the study block, the narrative and the
// post-hoc caption in every path above (compared without regard to case).
TEST_F(ComparisonReportsTest, TheStudyBlockNamesTheTestTheEngineRuns)
{
    struct Case {
        std::vector<std::pair<std::string, std::vector<double>>> groups;
        std::string type;
    };
    const std::vector<Case> cases = {
        {{{"Control", {575, 542, 530, 539, 570}}, {"180", {565, 593, 590, 579, 610}}, {"200", {600, 651, 610, 637, 629}}},
         kContinuous},
        {{{"Control", {3, 5, 4, 6, 2}}, {"10", {10, 14, 12, 18, 9}}, {"20", {30, 42, 36, 50, 27}}}, kCount},
        {{{"Control", {7.40, 8.50, 7.20, 8.24, 9.84, 8.32}}, {"1", {9.76, 8.80, 7.68, 9.36}}, {"2", {12.8, 9.68, 12.16, 9.2}}},
         kContinuous},
        {{{"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}}, {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
          {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}},
         kCount},
    };
    for (const Case& c : cases) {
        StatisticalReportInputs in;
        in.data = analysis_table_of(long_numbers(c.groups, "Value"));
        in.header_name = "Value";
        in.data_type = c.type;
        Multi_Group_Comparison_Report r(in);
        const fs::path pdf = folder.report("choice.pdf");
        auto doc = r.build_pdf(feedback);
        PdfDocumentReport out(*doc);
        ASSERT_TRUE(output_pdf(out, pdf));
        const Rows rows = pdf_lines(pdf);
        std::string text;
        for (const Row& row : rows) {
            for (const auto& c : row)
                text += lowered(c);
            text += " ";
        }
        const std::string test = engine::multi_comparison_test_title(r.choice().test_name);
        EXPECT_NE(r.analysis_method().find(test), std::string::npos);
        EXPECT_NE(find_rows(rows, {{"Analysis Method:", r.analysis_method() + " for Value"}}), std::string::npos)
            << text;
        EXPECT_NE(text.find(lowered("the " + test + " (")), std::string::npos) << text;
        EXPECT_NE(text.find(lowered("post hoc analytical method: " + test + " on the " +
                                    (r.choice().use_transformed ? "transformed " : "") + "value.")),
                  std::string::npos)
            << text;
    }
}

TEST_F(ComparisonReportsTest, QuantalDataAreRefusedByEveryEntryAndNoFileIsTouched)
{
    folder.write_record({{"data_type", "Quantal Data"}});
    const fs::path table = folder.write_table("quantal.csv", long_table({{"Control", {"1", "2", "3"}}, {"5", {"2", "3", "4"}}}));
    for (const bool multi : {false, true}) {
        for (const ReportFormat f : {ReportFormat::Pdf, ReportFormat::Word}) {
            const fs::path out = folder.report(std::string(multi ? "multi" : "two") + format_extension(f));
            std::ofstream(out) << "earlier report";
            EntryCall call;
            call.csv_file_path = table.string();
            call.header_name = "Dead";
            call.output_filename = out.string();
            call.feedback = &feedback;
            EXPECT_FALSE(create_statistical_report(
                multi ? multi_group_comparison_entry_spec() : two_group_comparison_entry_spec(), f, call));
            EXPECT_EQ(file_text(out), "earlier report");
            ASSERT_FALSE(feedback.notices().empty());
            EXPECT_EQ(feedback.notices().back().title, "Analysis Method Recommendation");
            EXPECT_EQ(feedback.notices().back().text,
                      std::string("For Quantal Data, please use the 'Frequency Analysis' method for '") +
                          (multi ? "Multi-group Comparison'." : "Two-group Comparison'."));
        }
    }
    EXPECT_EQ(folder.notices.size(), 4u);
}

TEST_F(ComparisonReportsTest, ARepeatedReplicateEndsBothTwinsWithADataErrorAndKeepsTheEarlierReport)
{
    Table t = long_table({{"Control", {"1", "2", "3"}}, {"10", {"3", "4", "5"}}, {"20", {"5", "6", "7"}}});
    t.set(7, 1, Cell("1"));  // dose 20: replicate 1 twice
    const fs::path table = folder.write_table("repeated.csv", t);
    for (const ReportFormat f : {ReportFormat::Pdf, ReportFormat::Word}) {
        const fs::path out = folder.report("repeated" + format_extension(f));
        std::ofstream(out) << "earlier report";
        EntryCall call;
        call.csv_file_path = table.string();
        call.header_name = "Weight";
        call.output_filename = out.string();
        call.feedback = &feedback;
        EXPECT_FALSE(create_statistical_report(multi_group_comparison_entry_spec(), f, call));
        EXPECT_EQ(file_text(out), "earlier report");
        ASSERT_FALSE(feedback.notices().empty());
        EXPECT_EQ(feedback.notices().back().title, "Report Generation Failed");
        EXPECT_NE(feedback.notices().back().text.find("Dose '20', Replicate No. 1 (rows 7 and 8 of the analysis table)"),
                  std::string::npos)
            << feedback.notices().back().text;
    }
}

// A long column name: the captions that name it (the transformed data
// summary among them) wrap inside the margins instead of running off the
// page, and print whole.
TEST_F(ComparisonReportsTest, CaptionsWithALongColumnNameWrapInsideTheMargins)
{
    const std::string name = "Number of tumour-bearing animals per cage at the terminal sacrifice after 104 weeks";
    const Table t = long_numbers({{"Control", {1, 1, 1, 1, 1, 1, 1, 1, 2, 1}}, {"10", {3, 1, 5, 8, 2, 9, 4, 1, 6, 7}}},
                                 name);
    const Twins b = run(false, t, name, kCount, "long_name");
    std::string joined;
    for (const Row& r : b.pdf) {
        std::string line;
        for (const auto& s : r)
            line += s;
        joined += line + " ";
    }
    EXPECT_NE(joined.find("Transformed Data Summary for " + name + " (Sqrt transformation)"), std::string::npos)
        << b.pdf_text;
    EXPECT_TRUE(has_paragraph(b.word, "Transformed Data Summary for " + name + " (Sqrt transformation)"));

    ostrivan::pdf::PdfDocument probe;
    probe.add_page();
    probe.set_font("Helvetica", "B", 9);
    std::size_t captions = 0;
    for (const std::string& content : pdf_inspect::page_contents(slurp(folder.report("long_name.pdf"))))
        for (const auto& text : pdf_inspect::texts(content)) {
            if (text.size != 9 || text.text.find("Transformed Data Summary") == std::string::npos)
                continue;
            ++captions;
            EXPECT_LE(text.x_mm + probe.get_string_width(text.text), 190.0 + 0.05) << text.text;
        }
    EXPECT_GE(captions, 1u);
}
