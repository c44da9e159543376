// The frequency analysis report through its entries, both forms read back:
// the worked examples give their published answers with two-sided
// P-values (chi-square 8.306, p 0.00395; Fisher p 0.0471), the study block
// names the tests run, increases and decreases are named by their
// direction, and bad data or a wrong data type end the entry with a clear
// message. Expected values: R 4.2.2 chisq.test(correct = FALSE) and
// fisher.test (tests/platform/stats/oracle/trend_oracle.R).
#include "tests/trend/trend_report_fixture.h"

#include <gmock/gmock.h>

using namespace ostrivan;
using namespace trend_reports;
using ::testing::HasSubstr;

namespace {

const Row kContingency = {"Index", "Affected", "Unaffected"};
const Row kSummary = {"Control", "Dose", "Analysis Method", "P-value", "Result"};

}  // namespace

// Control 2 of 50 and treated 12 of 50: expected counts 7 and 43, the
// chi-square test without correction, X-squared = 8.3056, p = 0.003952.
TEST_F(ReportTest, TheChiSquareWorkedExample)
{
    const Twins t = frequency(quantal_rows({{"Control", "50", "2"}, {"10", "50", "12"}}), "Dead");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(pdf_has(t, "Chi-square Test for Dead"));
    EXPECT_EQ(word_table(t, {"Analysis Method: ", "Chi-square Test for Dead"}).size(), 1u);
    expect_table(t, "Table 1. Raw Data and Calculated Proportion for Dead",
                 {{"Dose", "Replicate No.", "No. Exposed", "Dead", "% of Dead"},
                  {"Control", "1", "50", "2", "4.0000"},
                  {"10", "1", "50", "12", "24.0000"}});
    expect_table(t, "Table 2. Descriptive Statistics for Dead (Calculated Proportion)",
                 {{"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"},
                  {"Control", "50", "2", "4.00000", "N/A", "N/A"},
                  {"10", "50", "12", "24.00000", "N/A", "N/A"}});
    expect_wrapped_text(t, "N/A: not available. SD and SE need at least two replicate proportions; doses Control and "
                           "10 have one each.");
    expect_text(t, "Step 1. Contingency Tables and Statistical Analysis");
    expect_table(t, "Table 3. Pairwise Comparison: Control vs. 10", {kContingency, {"Control", "2", "48"}, {"10", "12", "38"}});
    expect_text(t, "Note: 'Affected' corresponds to the count of 'Dead'; 'Unaffected' is calculated as ('No. Exposed' - "
                   "'Dead').");
    expect_text(t, "Selected Method: Chi-square Test");
    expect_text(t, "Rationale: Chi-square test applied (Min expected: 7.000).");
    expect_text(t, "Chi-square: 8.3056");
    expect_text(t, "Two-sided P-value: 0.0040 (The result is considered Statistically Significant at alpha=0.05).");
    expect_table(t, "Table 4. Summary of Pairwise Comparisons",
                 {kSummary, {"Control", "10", "Chi-square Test", "0.0040", "Significant difference from Control"}});
    expect_text(t, "Conclusion:");
    expect_text(t, "Significant increase in 'Dead' incidence observed in: 10 (p < 0.05).");
    expect_text(t, "Step 3. Dose-Response Graph");
    expect_text(t, "Figure 1. Dose-response trend for Dead. Bars represent the mean and Standard");
    EXPECT_EQ(t.word.pictures, 1);
    EXPECT_TRUE(pdf_has(t, "Analyst:J. Doe"));
}

// Control 0 of 20 and treated 5 of 20: smallest expected count 2.5, Fisher's
// exact test, odds ratio 0 with its note, p = 0.047124.
TEST_F(ReportTest, TheFisherWorkedExample)
{
    const Twins t = frequency(quantal_rows({{"Control", "20", "0"}, {"5", "20", "5"}}), "Dead");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    EXPECT_TRUE(pdf_has(t, "Fisher's Exact Test for Dead"));
    expect_table(t, "Table 3. Pairwise Comparison: Control vs. 5", {kContingency, {"Control", "0", "20"}, {"5", "5", "15"}});
    expect_text(t, "Selected Method: Fisher's Exact Test");
    expect_text(t, "Rationale: Fisher's test selected (Min expected: 2.500).");
    EXPECT_TRUE(pdf_has(t, "Odds Ratio: 0.0000 (Note: An odds ratio of 0 or infinity occurs when there is a zero count"));
    EXPECT_TRUE(word_has(t, "Odds Ratio: 0.0000 (Note: An odds ratio of 0 or infinity occurs when there is a zero count "
                            "in one of the cells.)"));
    expect_text(t, "Two-sided P-value: 0.0471 (The result is considered Statistically Significant at alpha=0.05).");
    expect_table(t, "Table 4. Summary of Pairwise Comparisons",
                 {kSummary, {"Control", "5", "Fisher's Exact Test", "0.0471", "Significant difference from Control"}});
    expect_text(t, "Significant increase in 'Dead' incidence observed in: 5 (p < 0.05).");
}

// Both tests in one report, a dose without exposed organisms and a dose
// whose incidence falls: the study block names the tests run whatever the
// order of the table's rows, the doses keep one order in every table of
// both forms, and the conclusion names each change by its direction.
TEST_F(ReportTest, TheTestsRunAreNamedAndChangesByTheirDirection)
{
    // Control 10 of 50. 20: 0 of 50 (expected 5: chi-square, X2 = 11.111,
    // p = 0.000858, a decrease). 10: 9 of 10 (Fisher). 40: nobody exposed.
    const std::vector<std::array<std::string, 3>> rows = {
        {"Control", "25", "5"}, {"Control", "25", "5"}, {"20", "50", "0"}, {"10", "10", "9"}, {"40", "0", "0"}};
    std::vector<std::array<std::string, 3>> reversed(rows.rbegin(), rows.rend());
    for (const auto& order : {rows, reversed}) {
        ui.clear();
        const Twins t = frequency(quantal_rows(order), "Dead");
        ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
        EXPECT_TRUE(pdf_has(t, "Chi-square Test / Fisher's Exact Test for Dead")) << dump(t.pdf);
        EXPECT_EQ(word_table(t, {"Analysis Method: ", "Chi-square Test / Fisher's Exact Test for Dead"}).size(), 1u);
        expect_table(t, "Table 3. Pairwise Comparison: Control vs. 10", {kContingency, {"Control", "10", "40"}, {"10", "9", "1"}});
        expect_table(t, "Table 4. Pairwise Comparison: Control vs. 20", {kContingency, {"Control", "10", "40"}, {"20", "0", "50"}});
        expect_table(t, "Table 5. Pairwise Comparison: Control vs. 40", {kContingency, {"Control", "10", "40"}, {"40", "0", "0"}});
        expect_text(t, "Chi-square: 11.1111");
        expect_text(t, "Two-sided P-value: 0.0009 (The result is considered Statistically Significant at alpha=0.05).");
        expect_text(t, "Rationale: No organisms exposed.");
        expect_text(t, "Two-sided P-value: 1.0000 (The result is considered Not Statistically Significant at alpha=0.05).");
        expect_text(t, "Two-sided P-value: < 0.0001 (The result is considered Statistically Significant at alpha=0.05).");
        expect_table(t, "Table 6. Summary of Pairwise Comparisons",
                     {kSummary,
                      {"Control", "10", "Fisher's Exact Test", "< 0.0001", "Significant difference from Control"},
                      {"Control", "20", "Chi-square Test", "0.0009", "Significant difference from Control"},
                      {"Control", "40", "Not Applicable", "1.0000", "No significant difference from Control"}});
        expect_wrapped_text(t, "Significant increase in 'Dead' incidence observed in: 10 (p < 0.05). Significant decrease in "
                       "'Dead' incidence observed in: 20 (p < 0.05).");
    }
}

// Counts that cannot be analysed, a selection of controls only and the
// wrong data type end the entry with a message that says what is wrong;
// no report is written.
TEST_F(ReportTest, BadDataAndTheWrongDataTypeEndTheEntryWithAClearMessage)
{
    struct Case {
        const char* name;
        Table data;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"affected above exposed", quantal_rows({{"Control", "20", "1"}, {"10", "20", "25"}}),
         "Dose 10: the affected count 25 ('Dead') exceeds the initial count 20 ('No. Exposed') in row 2, which would "
         "make the unaffected count negative."},
        {"a count that is text", quantal_rows({{"Control", "20", "1"}, {"10", "twenty", "2"}}),
         "Dose 10: the cell 'twenty' of column 'No. Exposed' (row 2) is not a count."},
        {"controls only", quantal_rows({{"Control", "20", "1"}, {"Vehicle", "20", "2"}}),
         "Only control groups (Control, Vehicle) are selected: there is no treated dose to compare with the control."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const Twins t = frequency(c.data, "Dead");
        EXPECT_FALSE(t.pdf_saved || t.word_saved);
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
        EXPECT_EQ(shown[0], "Report Generation Failed: An error occurred while generating the report:\n\n" + c.message +
                                "\n\nThe previous report (if any) has been restored.");
        EXPECT_EQ(shown[1], "Report Generation Failed: An error occurred: " + c.message);
    }

    // Count and continuous data are refused before anything is read or
    // written: the notice, then the recommendation.
    for (const std::string type : {"Count Data", "Quantitative/Continuous Data"}) {
        SCOPED_TRACE(type);
        ui.clear();
        folder.notices.clear();
        const Twins t = build(Analysis::Frequency, quantal_rows({{"Control", "20", "1"}, {"10", "20", "5"}}), "Dead", type);
        EXPECT_FALSE(t.pdf_saved || t.word_saved);
        EXPECT_EQ(folder.notices, std::vector<comparison::DataTypeNotice>(2, comparison::DataTypeNotice::Frequency));
        EXPECT_EQ(boxes(), (std::vector<std::string>{
                               "Analysis Method Recommendation: For Count Data or Quantitative/Continuous Data,please "
                               "use the 'Two-group Comparison' or 'Multi-group Comparison' Method",
                               "Analysis Method Recommendation: For Count Data or Quantitative/Continuous Data, please "
                               "use Multi-group Comparison."}));
    }

    // Without a data type anywhere the frequency analysis takes its data as quantal.
    ui.clear();
    const Twins t = build(Analysis::Frequency, quantal_rows({{"Control", "20", "0"}, {"5", "20", "5"}}), "Dead", "");
    EXPECT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
}

// Labels that are not plain numbers: one dose order in every table of both
// forms (controls, numeric doses ascending, then the other labels in the
// order of the table).
TEST_F(ReportTest, OneDoseOrderInEveryTableOfBothForms)
{
    const Twins t = frequency(quantal_rows({{"Control", "20", "1"},
                                            {"Positive control", "20", "15"},
                                            {"5 mg/L", "20", "2"},
                                            {"10", "20", "4"}}),
                              "Dead");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    const Rows descriptive = word_table(t, {"Dose", "Initial (N)", "Affected (X)", "Mean (%)", "SD", "SE"});
    ASSERT_EQ(descriptive.size(), 5u);
    std::vector<std::string> order;
    for (std::size_t i = 1; i < descriptive.size(); ++i) order.push_back(descriptive[i][0]);
    EXPECT_EQ(order, (std::vector<std::string>{"Control", "10", "Positive control", "5 mg/L"}));
    expect_table(t, "Table 3. Pairwise Comparison: Control vs. 10", {kContingency, {"Control", "1", "19"}, {"10", "4", "16"}});
    expect_table(t, "Table 4. Pairwise Comparison: Control vs. Positive control",
                 {kContingency, {"Control", "1", "19"}, {"Positive control", "15", "5"}});
    expect_table(t, "Table 5. Pairwise Comparison: Control vs. 5 mg/L",
                 {kContingency, {"Control", "1", "19"}, {"5 mg/L", "2", "18"}});
    const Rows summary = word_table(t, kSummary);
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[1][1], "10");
    EXPECT_EQ(summary[2][1], "Positive control");
    EXPECT_EQ(summary[3][1], "5 mg/L");
    EXPECT_NE(find_rows(t.pdf, {summary[1], summary[2], summary[3]}), std::string::npos) << dump(t.pdf);
}

// Both forms say which control labels were pooled, under the Step 1
// heading, before the first 2x2 table.
TEST_F(ReportTest, PooledControlLabelsAreNamedInBothForms)
{
    const Twins t = frequency(quantal_rows({{"Control", "25", "1"}, {"Vehicle Control", "25", "1"}, {"10", "20", "9"}}),
                              "Dead");
    ASSERT_TRUE(t.pdf_saved && t.word_saved) << testing::PrintToString(boxes());
    expect_wrapped_text(t, "Note: The control groups Control and Vehicle Control were pooled into one control group, "
                           "named 'Control' in the tables below (50 exposed, 2 affected).");
    expect_table(t, "Table 3. Pairwise Comparison: Control vs. 10", {kContingency, {"Control", "2", "48"}, {"10", "9", "11"}});
}
