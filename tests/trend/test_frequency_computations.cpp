// The frequency analysis: 2x2 tables against the pooled control, the
// per-dose test choice, the texts under each table, the summary and the
// conclusion. Expected values from R 4.2.2 chisq.test(correct = FALSE) and
// fisher.test (tests/platform/stats/oracle/trend_oracle.R).
#include "trend/frequency_computations.h"

#include "tests/analysis_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ostrivan::trend;
using namespace ostrivan::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Returns the message of the data error thrown for a table, so one assertion can check both that
// the table is refused and why. An accepted table yields "no error", which then shows up as the
// actual value in the failed assertion. The affected column is fixed to 'Dead', which is why the
// expected messages quote that name.
std::string error_of(const Table& t)
{
    // Other exception types are not caught: they reach gtest, which fails the test instead of
    // taking an unrelated fault for a refused table.
    try {
        analyse_frequency(t, "Dead");
    } catch (const AnalysisDataError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// Control 2 of 50 against treated 12 of 50: together 14 of 100 are affected, so each group of 50
// expects 7 affected and 43 unaffected. Each cell is off by 5, giving 2 x 25/7 + 2 x 25/43 =
// 8.3056.
TEST(FrequencyTests, ChiSquareWorkedExample)
{
    const FrequencyAnalysis a = analyse_frequency(quantal_totals({{"Control", 50, 2}, {"10", 50, 12}}), "Dead");
    // Stops the test here if the dose is missing, since the next line indexes the vector and the
    // reference it takes must point at a real element.
    ASSERT_EQ(a.doses.size(), 1u);
    const FrequencyDoseResult& d = a.doses[0];
    EXPECT_EQ(d.table.control_affected, 2);
    EXPECT_EQ(d.table.control_unaffected, 48);
    EXPECT_EQ(d.table.treated_affected, 12);
    EXPECT_EQ(d.table.treated_unaffected, 38);
    // The expected counts are optional, so their presence is asserted before they are
    // dereferenced.
    ASSERT_TRUE(d.expected);
    EXPECT_THAT(*d.expected, ElementsAre(7, 43, 7, 43));
    EXPECT_EQ(d.test, FrequencyTest::ChiSquare);
    EXPECT_NEAR(*d.statistic, 8.3056478405315612, 1e-12);
    EXPECT_NEAR(d.p_value, 0.0039521982336726555, 1e-15);
    EXPECT_TRUE(d.significant());
    EXPECT_EQ(d.change, IncidenceChange::Increase);

    // The lines are rendered from the stored result, so they show rounded values: the P-value
    // 0.003952 prints as 0.0040, while significance was checked above on the result itself.
    const DoseResultLines lines = result_lines(a, d, ReportForm::Pdf);
    EXPECT_EQ(lines.note,
              "Note: 'Affected' corresponds to the count of 'Dead'; 'Unaffected' is calculated as ('No. Exposed' - "
              "'Dead').");
    EXPECT_EQ(lines.method, "Selected Method: Chi-square Test");
    EXPECT_EQ(lines.rationale, "Rationale: Chi-square test applied (Min expected: 7.000).");
    EXPECT_EQ(lines.statistic, "Chi-square: 8.3056");
    EXPECT_EQ(lines.p_value,
              "Two-sided P-value: 0.0040 (The result is considered Statistically Significant at alpha=0.05).");
    EXPECT_EQ(a.tests_used_text(), "Chi-square Test");
    EXPECT_EQ(conclusion_text(a), "Significant increase in 'Dead' incidence observed in: 10 (p < 0.05).");
}

// Control 0 of 20 against treated 5 of 20: the smallest expected count is 5 x 20 / 40 = 2.5, below
// 5, so Fisher's exact test is chosen. The two-sided P-value adds the two equally likely extreme
// tables, all 5 affected in one group or in the other: 2 x 15504 / 658008 = 0.0471.
TEST(FrequencyTests, FisherWithZeroOddsRatio)
{
    const FrequencyAnalysis a = analyse_frequency(quantal_totals({{"Control", 20, 0}, {"5", 20, 5}}), "Dead");
    const FrequencyDoseResult& d = a.doses.at(0);
    EXPECT_EQ(d.test, FrequencyTest::FisherExact);
    EXPECT_DOUBLE_EQ(*d.min_expected, 2.5);
    // The odds ratio is (0 x 15) / (20 x 5), exactly 0 and not a rounded value, so plain equality
    // holds.
    EXPECT_EQ(*d.statistic, 0.0);
    EXPECT_NEAR(d.p_value, 0.047124047124047129, 1e-12);
    EXPECT_EQ(justification(d), "Fisher's test selected (Min expected: 2.500).");
    EXPECT_EQ(result_lines(a, d, ReportForm::Pdf).statistic,
              "Odds Ratio: 0.0000 (Note: An odds ratio of 0 or infinity occurs when there is a zero count in one of "
              "the cells of the 2x2 table.)");
    // The two report forms differ only in the end of this note: Word says "the cells", the PDF
    // "the cells of the 2x2 table". A change to the wording has to keep both.
    EXPECT_EQ(result_lines(a, d, ReportForm::Word).statistic,
              "Odds Ratio: 0.0000 (Note: An odds ratio of 0 or infinity occurs when there is a zero count in one of "
              "the cells.)");
    EXPECT_EQ(result_lines(a, d, ReportForm::Word).p_value,
              "Two-sided P-value: 0.0471 (The result is considered Statistically Significant at alpha=0.05).");

    // The mirror table: an infinite odds ratio, a decrease, not significant.
    const FrequencyDoseResult down = test_dose("5", 20, 3, 20, 0);
    EXPECT_EQ(down.test, FrequencyTest::FisherExact);
    // Here the odds ratio is (3 x 20) / (17 x 0), so the zero count lands in the denominator. The
    // statistic is still present and holds infinity, unlike a table without a test, where it is
    // empty.
    EXPECT_TRUE(std::isinf(*down.statistic));
    EXPECT_NEAR(down.p_value, 0.23076923076923078, 1e-12);
    // The direction comes from the incidences, 15% down to 0%, and is set even though P is 0.23.
    // It says nothing about significance on its own.
    EXPECT_EQ(down.change, IncidenceChange::Decrease);
}

// A smallest expected count of exactly 5 is chi-square's.
TEST(FrequencyTests, ExpectedCountOfFiveUsesChiSquare)
{
    const FrequencyDoseResult same = test_dose("5", 20, 5, 20, 5);
    EXPECT_EQ(same.test, FrequencyTest::ChiSquare);
    EXPECT_DOUBLE_EQ(*same.min_expected, 5.0);
    // Equal incidences make every observed count match its expected count, so the statistic is 0
    // and P is 1.
    EXPECT_NEAR(*same.statistic, 0.0, 1e-12);
    EXPECT_NEAR(same.p_value, 1.0, 1e-12);
    EXPECT_EQ(same.change, IncidenceChange::NoChange);
}

// Two ways to have nothing to test: dose 1 has no affected organisms in either group, and dose 2
// has no organisms at all. Both stay in the results with P = 1 and no statistic, rather than being
// dropped or raising an error.
TEST(FrequencyTests, NotApplicableTables)
{
    const FrequencyAnalysis a =
        analyse_frequency(quantal_table({{Cell("Control"), Cell(10), Cell(0)},
                                         {Cell("1"), Cell(10), Cell(0)},
                                         {Cell("2"), Cell(0), Cell(0)}}),
                          "Dead");
    ASSERT_EQ(a.doses.size(), 2u);
    for (const auto& d : a.doses) {
        EXPECT_EQ(d.test, FrequencyTest::NotApplicable);
        EXPECT_DOUBLE_EQ(d.p_value, 1.0);
        EXPECT_FALSE(d.statistic);
        EXPECT_FALSE(d.significant());
        EXPECT_EQ(statistic_name(d), "N/A");
        const DoseResultLines lines = result_lines(a, d, ReportForm::Pdf);
        EXPECT_FALSE(lines.statistic);
        EXPECT_EQ(lines.p_value,
                  "Two-sided P-value: 1.0000 (The result is considered Not Statistically Significant at alpha=0.05).");
    }
    EXPECT_EQ(justification(a.doses[0]), "No variation.");
    // Dose 2 also has no affected organisms, but the missing exposure is the reason reported.
    EXPECT_EQ(justification(a.doses[1]), "No organisms exposed.");
    EXPECT_EQ(a.tests_used_text(), "Not Applicable");
    EXPECT_EQ(summary_rows(a)[0].p_value, "1.0000");
    EXPECT_EQ(summary_rows(a)[0].result, "No significant difference from Control");
    EXPECT_EQ(conclusion_text(a), "No significant increase or decrease in 'Dead' incidence was observed.");
}

// Control labels pool into one control named after the first in the table;
// the doses follow platform/dose's order, the same in every table.
TEST(FrequencyTests, PooledControlAndDoseOrder)
{
    // "Positive control" contains the word control yet must stay a treated dose; pooling its 15 of
    // 20 would distort the control. Only Vehicle and Control are pooled: 25 + 25 exposed, 1 + 1
    // affected.
    const FrequencyAnalysis a = analyse_frequency(quantal_totals({{"Positive control", 20, 15},
                                                                  {"Vehicle", 25, 1},
                                                                  {"5 mg/L", 20, 2},
                                                                  {"Control", 25, 1},
                                                                  {"10", 20, 3}}),
                                                  "Dead");
    EXPECT_EQ(a.control_name, "Vehicle");
    EXPECT_THAT(a.control_labels, ElementsAre("Vehicle", "Control"));
    EXPECT_DOUBLE_EQ(a.control_initial, 50.0);
    EXPECT_DOUBLE_EQ(a.control_affected, 2.0);
    std::vector<std::string> doses;
    for (const auto& d : a.doses) doses.push_back(d.dose);
    EXPECT_THAT(doses, ElementsAre("10", "Positive control", "5 mg/L"));
    // The groups keep each control label separate and ahead of the doses, while the list of dose
    // results holds the treated labels only.
    EXPECT_THAT(a.groups.doses, ElementsAre("Vehicle", "Control", "10", "Positive control", "5 mg/L"));
    std::vector<std::string> summary;
    for (const auto& r : summary_rows(a)) summary.push_back(r.dose + "|" + r.control);
    EXPECT_THAT(summary, ElementsAre("10|Vehicle", "Positive control|Vehicle", "5 mg/L|Vehicle"));
}

// A Dose column read with number recognition holds numbers: 0 is the
// control, the doses keep their labels.
TEST(FrequencyTests, NumericDoseCells)
{
    const FrequencyAnalysis a = analyse_frequency(quantal_table({{Cell(10.0), Cell(50), Cell(12)},
                                                                 {Cell(0), Cell(50), Cell(2)},
                                                                 {Cell(2.5), Cell(50), Cell(2)}}),
                                                  "Dead");
    EXPECT_EQ(a.control_name, "0");
    ASSERT_EQ(a.doses.size(), 2u);
    EXPECT_EQ(a.doses[0].dose, "2.5");
    // A floating-point cell of 10.0 keeps its decimal in the label, whereas the integer 0 above
    // reads "0".
    EXPECT_EQ(a.doses[1].dose, "10.0");
    EXPECT_NEAR(a.doses[1].p_value, 0.0039521982336726555, 1e-15);
}

// The study block names the tests actually run, whatever the table order;
// a table without variation anywhere in the order changes nothing.
TEST(FrequencyTests, TestsUsedAreRecordedIndependentOfOrder)
{
    // Against a control of 0 of 50, 3 affected give a smallest expected count of 1.5 (Fisher), 20
    // give 10 (chi-square), and 0 leave no variation.
    const std::tuple<std::string, int, int> control{"Control", 50, 0}, fisher{"1", 50, 3}, chi{"2", 50, 20},
        none{"3", 50, 0};
    const FrequencyAnalysis forward = analyse_frequency(quantal_totals({control, fisher, chi, none}), "Dead");
    const FrequencyAnalysis backward = analyse_frequency(quantal_totals({none, chi, control, fisher}), "Dead");
    for (const FrequencyAnalysis* a : {&forward, &backward}) {
        ASSERT_EQ(a->doses.size(), 3u);
        EXPECT_EQ(a->doses[0].test, FrequencyTest::FisherExact);
        EXPECT_EQ(a->doses[1].test, FrequencyTest::ChiSquare);
        EXPECT_EQ(a->doses[2].test, FrequencyTest::NotApplicable);
        // Chi-square is named first although the Fisher dose comes first, and the dose without a
        // test adds no name.
        EXPECT_EQ(a->tests_used_text(), "Chi-square Test / Fisher's Exact Test");
    }
    // Exact equality is intended: the same counts must give the same P-value wherever their rows
    // stand.
    EXPECT_EQ(forward.doses[1].p_value, backward.doses[1].p_value);
}

// Two-sided tests find decreases; the conclusion names each direction.
TEST(FrequencyTests, ConclusionNamesIncreasesAndDecreases)
{
    const FrequencyAnalysis a =
        analyse_frequency(quantal_totals({{"Control", 50, 10}, {"1", 50, 0}, {"2", 50, 10}, {"3", 50, 30}}), "Dead");
    EXPECT_EQ(a.doses[0].test, FrequencyTest::ChiSquare);  // smallest expected count 5
    // Control 10 of 50 against 0 of 50 expects 5 and 45 in each group, so 2 x 25/5 + 2 x 25/45 =
    // 11.11.
    EXPECT_NEAR(*a.doses[0].statistic, 11.111111111111111, 1e-12);
    EXPECT_NEAR(a.doses[0].p_value, 0.00085812066639367449, 1e-15);
    EXPECT_EQ(a.doses[0].change, IncidenceChange::Decrease);
    EXPECT_FALSE(a.doses[1].significant());
    EXPECT_EQ(a.doses[2].change, IncidenceChange::Increase);
    EXPECT_THAT(a.increased(), ElementsAre("3"));
    EXPECT_THAT(a.decreased(), ElementsAre("1"));
    EXPECT_EQ(conclusion_text(a),
              "Significant increase in 'Dead' incidence observed in: 3 (p < 0.05). Significant decrease in 'Dead' "
              "incidence observed in: 1 (p < 0.05).");
    const auto rows = summary_rows(a);
    EXPECT_EQ(rows[0].method, "Chi-square Test");
    EXPECT_EQ(rows[0].result, "Significant difference from Control");
    EXPECT_EQ(rows[1].result, "No significant difference from Control");
}

TEST(FrequencyTests, TinyPValuesPrint)
{
    const FrequencyAnalysis a = analyse_frequency(quantal_totals({{"Control", 100, 1}, {"9", 100, 40}}), "Dead");
    // The tolerance has to shrink with the value: 1e-12, as used elsewhere, would let through an
    // error of over a tenth of this P-value.
    EXPECT_NEAR(a.doses[0].p_value, 8.4280091789434839e-12, 1e-20);
    EXPECT_THAT(result_lines(a, a.doses[0], ReportForm::Pdf).p_value, HasSubstr("Two-sided P-value: < 0.0001 ("));
    // The summary prints it as the result line does: never as a P of 0.
    EXPECT_EQ(summary_rows(a)[0].p_value, "< 0.0001");
}

TEST(FrequencyTests, DataErrors)
{
    EXPECT_THAT(error_of(quantal_totals({{"Control", 20, 1}, {"10", 20, 25}})),
                HasSubstr("Dose 10: the affected count 25 ('Dead') exceeds the initial count 20"));
    EXPECT_THAT(error_of(quantal_table({{Cell("Control"), Cell(20), Cell(1)}, {Cell("10"), Cell("twenty"), Cell(2)}})),
                HasSubstr("Dose 10: the cell 'twenty' of column 'No. Exposed' (row 2) is not a count."));
    EXPECT_THAT(error_of(quantal_table({{Cell("Control"), Cell(20), Cell(1)}, {Cell("10"), Cell(20), Cell(-2)}})),
                HasSubstr("Dose 10: the count -2 of column 'Dead'"));
    EXPECT_EQ(error_of(quantal_totals({{"Control", 20, 1}, {"Vehicle", 20, 2}})),
              "Only control groups (Control, Vehicle) are selected: there is no treated dose to compare with the "
              "control.");
    // Without a control label there is nothing to compare with, so the lowest dose is not taken in
    // its place.
    EXPECT_EQ(error_of(quantal_totals({{"1", 20, 1}, {"2", 20, 2}})), kNoControlMessage);
    // An unexposed control is an error, while an unexposed dose is merely not applicable: every
    // comparison depends on the control.
    EXPECT_THAT(error_of(quantal_totals({{"Control", 0, 0}, {"2", 20, 2}})), HasSubstr("has no exposed organisms"));
}

// The notes under the Step 1 heading: which control labels make up the
// pooled control of every 2x2 table, and how the odds ratio of Fisher's
// test is oriented; neither without its cause.
TEST(FrequencyTests, NotesNameThePooledControlsAndOrientTheOddsRatio)
{
    const FrequencyAnalysis pooled = analyse_frequency(
        quantal_totals({{"Vehicle", 25, 1}, {"Control", 25, 1}, {"Solvent Control", 20, 0}, {"10", 60, 20}}), "Dead");
    // The totals cover all three labels, 25 + 25 + 20 exposed and 1 + 1 + 0 affected, and the
    // labels are listed in table order.
    EXPECT_EQ(pooled_control_text(pooled),
              "Note: The control groups Vehicle, Control and Solvent Control were pooled into one control group, "
              "named 'Vehicle' in the tables below (70 exposed, 2 affected).");
    EXPECT_EQ(odds_ratio_text(pooled), "");  // chi-square only: no odds ratio printed

    // Control 0 of 20, treated 5 of 20: Fisher's exact test.
    const FrequencyAnalysis fisher = analyse_frequency(quantal_totals({{"Control", 20, 0}, {"10", 20, 5}}), "Dead");
    EXPECT_EQ(pooled_control_text(fisher), "");
    EXPECT_EQ(odds_ratio_text(fisher),
              "Note: Odds Ratio = (control affected x dose unaffected) / (control unaffected x dose affected); a value "
              "below 1 means a higher incidence at the dose than in the control.");
}
