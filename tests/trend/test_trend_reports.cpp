// The trend analysis report through its entries, both forms read back:
// published examples give their published statistics with two-sided
// P-values (Jonckheere 1954; R's prop.trend.test documentation example;
// the worked examples of the trend tests), every table's texts, the
// conclusion in the observed direction, and the data errors that end a
// report. Expected statistics come from R 4.2.2 (shapiro.test, a median
// Levene as anova of the absolute deviations, prop.trend.test, 2*pnorm);
// the script is tests/platform/stats/oracle/trend_oracle.R.
#include "tests/trend/trend_report_fixture.h"

#include "platform/pdf/win_ansi.h"
#include "trend/trend_computations.h"

#include <gmock/gmock.h>

using namespace ostrivan;
using namespace trend_reports;
using ::testing::HasSubstr;

namespace {

const std::string kContinuous = "Quantitative/Continuous Data";

// The worked example of the trend tests: Jonckheere-Terpstra T = 26.5,
// linear contrast L = 6.
Table worked_example(const std::string& column = "Weight")
{
    return long_numbers({{"Control", {10, 12, 11}}, {"10", {13, 12, 15}}, {"100", {16, 18, 17}}}, column);
}

Rows statistics(const std::vector<std::pair<std::string, std::string>>& rows)
{
    Rows out{{"Parameter", "Value"}};
    for (const auto& [p, v] : rows) out.push_back({p, v});
    return out;
}

}  // namespace

// Continuous data meeting both assumptions: the linear contrast, Tables 1
// to 5, the Word form without the standard-error row.
TEST_F(ReportTest, TheWorkedExampleGivesTheLinearContrastInEveryTable)
{
    const Twins t = trend(worked_example(), "Weight", kContinuous);
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    EXPECT_TRUE(boxes().empty());

    EXPECT_TRUE(pdf_has(t, "Linear Contrast F-test for Weight"));
    EXPECT_EQ(word_table(t, {"Analysis Method: ", "Linear Contrast F-test for Weight"}).size(), 1u);
    expect_table(t, "Table 1. Raw Data Summary for Weight",
                 {{"Dose", "1", "2", "3"},
                  {"Control", "10.0000", "12.0000", "11.0000"},
                  {"10", "13.0000", "12.0000", "15.0000"},
                  {"100", "16.0000", "18.0000", "17.0000"}});
    expect_table(t, "Table 2. Descriptive Statistics for Weight",
                 {{"Dose", "N", "Mean", "SD", "SE", "CV (%)", "Median"},
                  {"Control", "3", "11.00000", "1.00000", "0.57735", "9.09091", "11.00000"},
                  {"10", "3", "13.33333", "1.52753", "0.88192", "11.45644", "13.00000"},
                  {"100", "3", "17.00000", "1.00000", "0.57735", "5.88235", "17.00000"}});
    // R: shapiro.test per group, Levene (median) F = 0.2, p = 0.823975.
    expect_table(t, "Table 3. Shapiro-Wilk's test for normality on the Weight.",
                 {{"Dose", "Statistic", "P-value", "Result"},
                  {"Control", "1.00000", "1.00000", "Normal Distribution"},
                  {"10", "0.96429", "0.63689", "Normal Distribution"},
                  {"100", "1.00000", "1.00000", "Normal Distribution"}});
    expect_text(t, "Final decision: The Weight data follows a normal distribution.");
    expect_table(t, "Table 4. Levene's test for homogeneity on the Weight.",
                 {{"Statistic", "P-value", "Result"}, {"0.20000", "0.82397", "Equal Variances"}});
    expect_text(t, "Final decision: The Weight data shows equal variances.");
    expect_text(t, "Selected Method: Linear Contrast F-test");
    expect_text(t, "Rationale: The data satisfied the statistical assumptions of Normality");

    // R: anova(lm(y ~ score + factor(group))): F = 37.3846, p = 0.000873 (two-sided).
    const std::vector<std::pair<std::string, std::string>> head = {
        {"Total Sample Size (N)", "9"}, {"Number of Groups (k)", "3"}};
    expect_table(t, "Table 5. Detailed Statistics for Linear Contrast F-test",
                 statistics({{"Total Sample Size (N)", "9"},
                             {"Number of Groups (k)", "3"},
                             {"Degrees of Freedom (Within)", "6"},
                             {"Contrast Coefficients (c)", "[-1.00, 0.00, 1.00]"},
                             {"Linear Contrast of Means (L)", "6.0000"},
                             {"Standard Error of Contrast", "0.9813"},
                             {"Mean Square Error (MSE)", "1.4444"},
                             {"F-Statistic", "37.3846"},
                             {"t-Statistic", "6.1143"},
                             {"Two-sided P-value", "0.0009"}}),
                 statistics({{"Total Sample Size (N)", "9"},
                             {"Number of Groups (k)", "3"},
                             {"Degrees of Freedom", "6"},
                             {"Contrast Coefficients (c)", "[-1.00, 0.00, 1.00]"},
                             {"Linear Contrast of Means (L)", "6.0000"},
                             {"Mean Square Error (MSE)", "1.4444"},
                             {"F-Statistic", "37.3846"},
                             {"t-Statistic", "6.1143"},
                             {"Two-sided P-value", "0.0009"}}));
    for (const std::string& line : trend::interpretation_guide(trend::TrendMethod::LinearContrast))
        EXPECT_TRUE(word_has(t, line)) << line;
    expect_text(t, "Interpretation Guide & Abbreviations:");
    expect_text(t, "- Two-sided P-value < 0.05 indicates a statistically significant monotonic dose-response trend");
    expect_text(t, "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0009).");
    expect_text(t, "Conclusion: The response systematically increases in a dose-dependent manner.");
    EXPECT_FALSE(pdf_has(t, "One-sided") || word_has(t, "One-sided"));

    // Step 5: the figure, Figure 1 in both forms, with its caption.
    EXPECT_TRUE(pdf_has(t, "Figure 1. Dose-response trend for Weight. Bars represent the mean and Standard"));
    EXPECT_TRUE(word_has(t, "Figure 1. Dose-response trend for Weight with OLS regression line."));
    EXPECT_EQ(t.word.pictures, 1);
    EXPECT_FALSE(pdf_has(t, "Table 6."));
    EXPECT_TRUE(pdf_has(t, "Analyst:J. Doe"));
}

// Jonckheere's example through the report: the values cubed (a monotone
// map: ranks, and with them T, E(T), Var(T) and Z, are Jonckheere's) fail
// Shapiro-Wilk in the control, so the rank test is chosen. The worked
// example of the tests mapped monotonically onto whole numbers (10 -> 1,
// 11 -> 2, 12 -> 100, 13 -> 101, 15 -> 102, 16 -> 103, 17 -> 104,
// 18 -> 105; the tie stays a tie) is count data failing normality the same
// way: T = 26.5. Reversed, the same trend falls: a significant decrease.
TEST_F(ReportTest, PublishedJonckheereExamplesGiveTheirStatisticsTwoSided)
{
    struct Case {
        const char* name;
        Table data;
        std::string data_type;
        Rows normality;  // the rows of the control and of one more dose
        std::vector<std::pair<std::string, std::string>> statistics;
        std::string sentence;
        int statistics_table = 5;  // 6 after a table of outliers
    };
    const auto cubes = [](std::vector<double> v) {
        for (double& x : v) x = x * x * x;
        return v;
    };
    const std::vector<Case> cases = {
        // Jonckheere (1954), Biometrika 41:133-145, four groups of four; S = 2T - 96 = 46.
        // R: shapiro.test of the cubed control W = 0.69736, p = 0.01081; z = 2.1479, 2*pnorm(-z) = 0.03172.
        {"Jonckheere 1954",
         long_numbers({{"Control", cubes({19, 20, 60, 130})},
                       {"1", cubes({21, 61, 80, 129})},
                       {"2", cubes({40, 99, 100, 149})},
                       {"3", cubes({49, 110, 151, 160})}},
                      "Length"),
         kContinuous,
         {{"Control", "0.69736", "0.01081", "Reject Normal Distribution"},
          {"1", "0.81342", "0.12855", "Normal Distribution"}},
         {{"Total Sample Size (N)", "16"},
          {"Number of Groups (k)", "4"},
          {"JT Statistic (T)", "71.0000"},
          {"Expected Value [E(T)]", "48.0000"},
          {"Variance [Var(T)]", "114.6667"},
          {"Z-Statistic", "2.1479"},
          {"Two-sided P-value", "0.0317"}},
         "A significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0317).",
         // Tukey's fences flag the cubed 130 of the control (upper fence 1766552): Table 2.
         6},
        // R: shapiro.test(c(1, 100, 2)) W = 0.75757, p = 0.01679; with the tie of the two 100s
        // Var(T) = 20.0625, z = 2.9024, 2*pnorm(-z) = 0.003704 (platform/stats/oracle/trend_oracle.R).
        {"worked example, count data",
         long_numbers({{"Control", {1, 100, 2}}, {"10", {101, 100, 102}}, {"100", {103, 105, 104}}}, "Length"),
         "Count Data",
         {{"Control", "0.75757", "0.01679", "Reject Normal Distribution"},
          {"10", "1.00000", "1.00000", "Normal Distribution"}},
         {{"Total Sample Size (N)", "9"},
          {"Number of Groups (k)", "3"},
          {"JT Statistic (T)", "26.5000"},
          {"Expected Value [E(T)]", "13.5000"},
          {"Variance [Var(T)]", "20.0625"},
          {"Z-Statistic", "2.9024"},
          {"Two-sided P-value", "0.0037"}},
         "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0037)."},
        {"worked example reversed",
         long_numbers({{"Control", {103, 105, 104}}, {"10", {101, 100, 102}}, {"100", {1, 100, 2}}}, "Length"),
         "Count Data",
         {{"Control", "1.00000", "1.00000", "Normal Distribution"},
          {"10", "1.00000", "1.00000", "Normal Distribution"}},
         {{"JT Statistic (T)", "0.5000"}, {"Z-Statistic", "-2.9024"}, {"Two-sided P-value", "0.0037"}},
         "A highly significant NEGATIVE dose-response trend was detected (Two-sided P-value = 0.0037)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Twins t = trend(c.data, "Length", c.data_type);
        ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
        EXPECT_TRUE(pdf_has(t, "Jonckheere-Terpstra (JT) Trend Test for Length"));
        EXPECT_NE(find_rows(t.pdf, c.normality), std::string::npos) << dump(t.pdf);
        const Rows normality = word_table(t, {"Dose", "Statistic", "P-value", "Result"});
        EXPECT_NE(find_rows(normality, c.normality), std::string::npos);
        expect_text(t, "Final decision: The Length data does not follow a normal distribution.");
        expect_text(t, "Selected Method: Jonckheere-Terpstra (JT) Trend Test");
        expect_text(t, "Rationale: The data violated the statistical assumption(s) of Normality. Therefore, the");

        const Rows table = word_table(t, {"Parameter", "Value"});
        for (const auto& [parameter, value] : c.statistics) {
            EXPECT_NE(find_rows(t.pdf, {{parameter, value}}), std::string::npos) << parameter;
            EXPECT_NE(find_rows(table, {{parameter, value}}), std::string::npos) << parameter;
        }
        EXPECT_TRUE(pdf_has(t, "Table " + std::to_string(c.statistics_table) +
                               ". Detailed Statistics for Jonckheere-Terpstra (JT) Trend Test"));
        EXPECT_EQ(pdf_has(t, "Table 2. Identified Statistical Outliers"), c.statistics_table == 6);
        expect_text(t, c.sentence);
        // The guide says what T counts (it is no sum of ranks); the line wraps in the PDF.
        const std::string guide_t = "- T: Jonckheere-Terpstra statistic, the number of pairs of values from a lower "
                                    "and a higher dose group in which the higher-dose value is larger (ties count 1/2).";
        EXPECT_NE(pdf_joined(t).find(guide_t), std::string::npos);
        EXPECT_TRUE(std::any_of(t.word.paragraphs.begin(), t.word.paragraphs.end(),
                                [&](const std::string& p) { return p.find(guide_t) != std::string::npos; }));
    }
}

// Quantal data: the Cochran-Armitage test on the summed counts, no
// assumption tables, the detailed statistics as Table 3 and the conclusion
// in the observed direction. R's prop.trend.test documentation example
// (smokers among patients): X-squared = 8.2249 = Z^2, p = 0.004132; the
// worked example 0/10, 2/10, 5/10: X-squared = 6.9876, p = 0.008208.
TEST_F(ReportTest, PublishedCochranArmitageExamplesGiveTheirStatisticsTwoSided)
{
    struct Case {
        const char* name;
        Table data;
        std::vector<std::pair<std::string, std::string>> statistics;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"prop.trend.test",
         quantal_rows({{"Control", "86", "83"}, {"10", "93", "90"}, {"20", "136", "129"}, {"30", "82", "70"}},
                      "Smokers", "Patients"),
         {{"Total Initial Count (N)", "397"},
          {"Number of Groups (k)", "4"},
          {"Overall Proportion", "0.9370"},
          {"Binomial Variance", "25.6470"},
          {"Z-Statistic", "-2.8679"},
          {"Two-sided P-value", "0.0041"}},
         "A highly significant NEGATIVE dose-response trend was detected (Two-sided P-value = 0.0041)."},
        {"worked example",
         quantal_rows({{"Control", "10", "0"}, {"10", "10", "2"}, {"20", "10", "5"}}, "Smokers", "Patients"),
         {{"Total Initial Count (N)", "30"},
          {"Number of Groups (k)", "3"},
          {"Overall Proportion", "0.2333"},
          {"Binomial Variance", "3.5778"},
          {"Z-Statistic", "2.6434"},
          {"Two-sided P-value", "0.0082"}},
         "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0082)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Twins t = trend(c.data, "Smokers", "Quantal Data");
        ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
        EXPECT_TRUE(pdf_has(t, "Cochran-Armitage (CA) Trend Test for Smokers"));
        EXPECT_TRUE(pdf_has(t, "Table 1. Raw Data and Calculated Proportion for Smokers"));
        EXPECT_TRUE(pdf_has(t, "Table 2. Descriptive Statistics for Smokers (Calculated Proportion)"));
        EXPECT_FALSE(pdf_has(t, "Shapiro-Wilk") || word_has(t, "Shapiro-Wilk"));
        EXPECT_FALSE(pdf_has(t, "Levene") || word_has(t, "Levene"));
        expect_text(t, "Outlier detection is not applicable for Quantal (Proportional) Data.");
        expect_text(t, "Selected Method: Cochran-Armitage (CA) Trend Test");
        std::vector<std::pair<std::string, std::string>> rows = c.statistics;
        expect_table(t, "Table 3. Detailed Statistics for Cochran-Armitage (CA) Trend Test", statistics(rows));
        expect_text(t, c.sentence);
        expect_text(t, "- Overall Proportion: Total affected organisms / Total initial organisms.");
        EXPECT_EQ(t.word.pictures, 1);
    }
}

// The numbers of the descriptive statistics, the bars of the figure and the
// test are one computation: a quantal row without exposed organisms and a
// row missing its affected count are left out everywhere and named.
TEST_F(ReportTest, QuantalRowsLeftOutAreNamedAndLeftOutEverywhere)
{
    const Table data = quantal_rows({{"Control", "10", "1"},
                                     {"Control", "10", "1"},
                                     {"5", "10", "3"},
                                     {"5", "0", "0"},
                                     {"5", "10", "5"},
                                     {"50", "10", "8"},
                                     {"50", "10", ""}});
    const Twins t = trend(data, "Dead", "Quantal Data");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    expect_table(t, "Table 2. Descriptive Statistics for Dead (Calculated Proportion)",
                 {{"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"},
                  {"Control", "20", "2", "10.00000", "0.00000", "0.00000"},
                  {"5", "20", "8", "40.00000", "14.14214", "10.00000"},
                  {"50", "10", "8", "80.00000", "N/A", "N/A"}});
    // One replicate is left at dose 50: it has no spread, and both forms say so.
    expect_wrapped_text(t, "N/A: not available. SD and SE need at least two replicate proportions; dose 50 has one.");
    // The bars of the figure are these means.
    const trend::TrendAnalysis a =
        trend::analyse_trend(ostrivan::comparison::analysis_table_of(data), trend::DataKind::Quantal, "Dead");
    EXPECT_THAT(a.line.means, ::testing::Pointwise(::testing::DoubleNear(1e-9), std::vector<double>{10, 40, 80}));
    // The test on the same sums: N = 50.
    EXPECT_NE(find_rows(t.pdf, {{"Total Initial Count (N)", "50"}}), std::string::npos);
    expect_text(t, "5 (replicate 2): no organisms exposed or the exposed count is missing");
    expect_text(t, "50 (replicate 2): the affected count is missing");
}

// The name of the column is a name: a column called like a verdict gets the
// analysis of any other name, and prints whole.
TEST_F(ReportTest, AColumnNameNeverChangesTheAnalysis)
{
    for (const std::string name : {"Rejected pups", "does not follow", "Unequal variances (reject)"}) {
        SCOPED_TRACE(name);
        const Twins t = trend(worked_example(name), name, kContinuous);
        ASSERT_TRUE(t.pdf_saved && t.word_saved);
        EXPECT_TRUE(pdf_has(t, "Linear Contrast F-test for " + name));
        expect_text(t, "Final decision: The " + name + " data follows a normal distribution.");
        expect_text(t, "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0009).");
    }
}

// Data that cannot be analysed end the report in both forms with a message
// that says what is wrong and where; no report is written.
TEST_F(ReportTest, DataErrorsEndTheReportWithAClearMessage)
{
    struct Case {
        const char* name;
        Table data;
        std::string data_type;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"affected above exposed", quantal_rows({{"Control", "10", "1"}, {"5", "10", "12"}, {"50", "10", "8"}}),
         "Quantal Data", "Dose 5: the affected count 12 ('Dead') exceeds the initial count 10"},
        {"a count that is text", quantal_rows({{"Control", "10", "1"}, {"5", "10", "three"}, {"50", "10", "8"}}),
         "Quantal Data", "Dose 5: the cell 'three' of column 'Dead'"},
        {"no control", long_numbers({{"1", {1, 2, 3}}, {"2", {2, 3, 4}}, {"3", {3, 4, 5}}}), kContinuous,
         "Control group could not be identified in the data. Please check Dose labels."},
        {"one dose group", long_numbers({{"Control", {1, 2, 3}}}), kContinuous,
         "a trend test needs at least two dose groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const Twins t = trend(c.data, "Dead", c.data_type);
        EXPECT_FALSE(t.pdf_saved);
        EXPECT_FALSE(t.word_saved);
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
        EXPECT_THAT(shown[0], HasSubstr("Report Generation Failed: An error occurred while generating the report:"));
        EXPECT_THAT(shown[0], HasSubstr(c.message));
        EXPECT_THAT(shown[1], HasSubstr("Error: Report generation failed: "));
        EXPECT_THAT(shown[1], HasSubstr(c.message));
    }
}

// The user's texts print whole in both forms: signs the XML of Word
// escapes, and letters beyond ASCII, which the PDF sets in the WinAnsi
// encoding of its fonts (every character here has its own code there).
TEST_F(ReportTest, EveryCharacterOfTheUsersTextSurvives)
{
    const auto ansi = [](const std::string& utf8) { return pdf::utf8_to_win_ansi(utf8); };
    const std::string name = "Überleben & <Rate> \"x\" 50% – µg/°C";
    const std::string material = "Kupfer(II)-sulfat, Lösung 5 ‰";
    const Twins t = trend(worked_example(name), name, "Count Data",
                          {{"material", material}, {"sex", "Männlich"}, {"analyst", "Zoë Ørsted"}});
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    for (const std::string& text : {name, material, std::string("Zoë Ørsted")})
        EXPECT_EQ(ansi(text).find('?'), std::string::npos) << text;  // no stand-in needed

    const std::string method = "Linear Contrast F-test for " + name + " (Sex: Männlich)";
    EXPECT_NE(find_rows(t.pdf, {{"Analysis Method:", ansi(method)}}), std::string::npos) << dump(t.pdf);
    EXPECT_EQ(word_table(t, {"Analysis Method: ", method}).size(), 1u);
    EXPECT_TRUE(pdf_has(t, ansi(material)));
    EXPECT_FALSE(word_table(t, {"Study No.:", "S-42", "Test Material:", material}).empty());
    const std::string decision = "Final decision: The " + name + " data follows a normal distribution.";
    EXPECT_TRUE(pdf_has(t, ansi(decision)));
    EXPECT_TRUE(word_has(t, decision));
    EXPECT_TRUE(pdf_has(t, ansi("Table 3. Shapiro-Wilk's test for normality on the " + name + ".")));
    EXPECT_TRUE(word_has(t, "Table 3. Shapiro-Wilk's test for normality on the " + name + "."));
    EXPECT_TRUE(word_has(t, "Figure 1. Dose-response trend for " + name + " with OLS regression line."));
    EXPECT_TRUE(pdf_has(t, ansi("Analyst:Zoë Ørsted")));
}

// A negative and a vehicle control: both forms say that they were pooled
// into one control group for the tests and the graph.
TEST_F(ReportTest, PooledControlLabelsAreNamedInBothForms)
{
    const Table data = quantal_rows({{"Control", "10", "0"},
                                     {"Vehicle Control", "10", "1"},
                                     {"1", "10", "2"},
                                     {"2", "10", "5"}});
    const Twins t = trend(data, "Dead", "Quantal Data");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    expect_wrapped_text(t, "Note: The control groups Control and Vehicle Control were pooled into one control group "
                           "(position 0) for the assumption tests, the trend test and the graph; the descriptive "
                           "statistics list them separately.");
    // The test on three groups: N = 40.
    EXPECT_NE(find_rows(t.pdf, {{"Total Initial Count (N)", "40"}}), std::string::npos);
    EXPECT_NE(find_rows(t.pdf, {{"Number of Groups (k)", "3"}}), std::string::npos);
}
