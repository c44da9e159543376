// The trend analysis: method choice, the three tests with their tables,
// the conclusions and the trend line. Expected P-values come from R 4.2.2
// (tests/platform/stats/oracle/trend_oracle.R) and scipy 1.10.1 for the
// assumption tests named per case.
#include "trend/trend_computations.h"

#include "tests/analysis_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ostrivan::trend;
using namespace ostrivan::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The worked example: Jonckheere-Terpstra T = 26.5, linear contrast L = 6.
const std::vector<double> kLow = {10, 12, 11}, kMid = {13, 12, 15}, kHigh = {16, 18, 17};

// Reversing swaps the values of the control and the top dose and leaves the labels alone, so the
// dose order stays the same while the trend changes sign. The group means are 11, 13.33 and 17 in
// the rising table and 17, 13.33 and 11 in the reversed one. The spread within the groups is the
// same either way, so both tables must give the same two-sided P-value.
Table worked(bool reversed = false)
{
    return reversed ? continuous_table({{"Control", kHigh}, {"10", kMid}, {"100", kLow}})
                    : continuous_table({{"Control", kLow}, {"10", kMid}, {"100", kHigh}});
}

// Keeps the order of the rows, because the tests compare the lists with ElementsAre, which checks
// position as well as text. A row that is moved, added or dropped in a report table therefore
// fails the comparison.
std::vector<std::string> parameters(const std::vector<ParameterRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.parameter);
    return out;
}

// The values are the formatted strings that go into the report, so these comparisons cover
// rounding and special forms such as "inf" and "< 0.0001". The unrounded numbers are checked
// separately on the test result.
std::vector<std::string> values(const std::vector<ParameterRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- linear contrast

TEST(TrendLinearContrast, WorkedExampleTablesAndConclusion)
{
    // Passes both assumption checks, which is the route to the parametric test. The later tests
    // take the same values through the rank test, so the two methods can be compared on one data
    // set.
    const TrendAnalysis a = analyse_trend(worked(), DataKind::Continuous, "Weight");
    ASSERT_EQ(a.choice.method, TrendMethod::LinearContrast);
    // Both checks are optional members and are dereferenced below, so their presence is asserted
    // first. A quantal analysis leaves both of them empty.
    ASSERT_TRUE(a.choice.normality && a.choice.homogeneity);
    EXPECT_TRUE(a.choice.normality->normal());
    EXPECT_EQ(a.choice.homogeneity->outcome, HomogeneityOutcome::EqualVariances);
    // scipy.stats.levene(center='median'): 0.2, 0.823974609375.
    EXPECT_NEAR(*a.choice.homogeneity->statistic, 0.2, 1e-12);
    // The deviations from the group medians are {1, 1, 0}, {0, 1, 2} and {1, 1, 0}, which gives F
    // = 0.1111 / 0.5556 = 0.2 with 2 and 6 degrees of freedom. With 2 numerator degrees of freedom
    // the upper tail has a closed form: (1 + 2 * 0.2 / 6)^-3 = 0.9375^3 = 0.823974609375.
    EXPECT_NEAR(*a.choice.homogeneity->p_value, 0.823974609375, 1e-6);
    EXPECT_TRUE(a.choice.balanced);
    EXPECT_THAT(rationale(a.choice), HasSubstr("parametric Linear Contrast F-test was applied"));

    // The PDF table has ten rows. The Word table further down leaves out the standard error row
    // and shortens the label of the degrees of freedom, so each form needs its own expected list.
    EXPECT_THAT(parameters(statistics_rows(a.test, ReportForm::Pdf)),
                ElementsAre("Total Sample Size (N)", "Number of Groups (k)", "Degrees of Freedom (Within)",
                            "Contrast Coefficients (c)", "Linear Contrast of Means (L)", "Standard Error of Contrast",
                            "Mean Square Error (MSE)", "F-Statistic", "t-Statistic", "Two-sided P-value"));
    // The numbers follow from the means 11, 13.33 and 17. L = 17 - 11 = 6, and the squares within
    // the groups add up to 2 + 4.6667 + 2 = 8.6667, so MSE = 8.6667 / 6 = 1.4444. The standard
    // error is sqrt(1.4444 * 2 / 3) = 0.9813, t = 6 / 0.9813 = 6.1143 and F = t squared = 37.3846.
    EXPECT_THAT(values(statistics_rows(a.test, ReportForm::Pdf)),
                ElementsAre("9", "3", "6", "[-1.00, 0.00, 1.00]", "6.0000", "0.9813", "1.4444", "37.3846", "6.1143",
                            "0.0009"));
    EXPECT_THAT(parameters(statistics_rows(a.test, ReportForm::Word)),
                ElementsAre("Total Sample Size (N)", "Number of Groups (k)", "Degrees of Freedom",
                            "Contrast Coefficients (c)", "Linear Contrast of Means (L)", "Mean Square Error (MSE)",
                            "F-Statistic", "t-Statistic", "Two-sided P-value"));
    EXPECT_NEAR(a.test.p_value, 0.00087340975558792232, 1e-14);  // R: F(1, 6) upper tail
    EXPECT_EQ(a.test.direction, TrendDirection::Increasing);
    EXPECT_EQ(conclusion(a.test).sentence,
              "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0009).");
}

// A decreasing trend is found by every test, and the texts say so.
TEST(TrendLinearContrast, DecreasingTrendIsSignificantToo)
{
    // The reversed table must still choose the linear contrast: swapping two groups changes
    // neither the Shapiro-Wilk result of a group nor the Levene statistic.
    const TrendAnalysis a = analyse_trend(worked(true), DataKind::Continuous, "Weight");
    ASSERT_EQ(a.choice.method, TrendMethod::LinearContrast);
    EXPECT_NEAR(a.test.contrast.contrast, -6.0, 1e-12);
    // The same P-value as for the rising table, since F is the square of t and loses the sign. The
    // direction has to come from the sign of the contrast, here -6.
    EXPECT_NEAR(a.test.p_value, 0.00087340975558792232, 1e-14);
    EXPECT_EQ(a.test.direction, TrendDirection::Decreasing);
    EXPECT_EQ(conclusion(a.test).sentence,
              "A highly significant NEGATIVE dose-response trend was detected (Two-sided P-value = 0.0009).");
    EXPECT_THAT(conclusion(a.test).paragraph, HasSubstr("systematically decreases"));

    // Runs the rank test on the groups already prepared, past the method choice, which would pick
    // the contrast for these data. T is 0.5 instead of 26.5, equally far from the expected 13.5 on
    // the other side, so Z = -13 / sqrt(20.0625) = -2.9024 and the P-value equals that of the
    // rising table.
    const TrendTestResult jt = run_trend_test(TrendMethod::JonckheereTerpstra, a.groups);
    // With the tie (two 12s) allowed for (platform/stats/oracle/trend_oracle.R).
    EXPECT_NEAR(jt.jonckheere.z, -2.9023569753669274, 1e-12);
    EXPECT_NEAR(jt.p_value, 0.0037036623619922204, 1e-14);
    EXPECT_TRUE(jt.significant());
    EXPECT_EQ(jt.direction, TrendDirection::Decreasing);
}

// Unequal sizes 4, 3, 3 with equal means: the size-weighted contrast sees no
// trend; its coefficients sum to zero.
TEST(TrendLinearContrast, UnequalSizesEqualMeans)
{
    const TrendAnalysis a = analyse_trend(continuous_table({{"Control", {9.5, 10.5, 9.8, 10.2}},
                                                            {"1", {9.6, 10.0, 10.4}},
                                                            {"2", {9.7, 10.0, 10.3}}}),
                                          DataKind::Continuous, "Weight");
    ASSERT_EQ(a.choice.method, TrendMethod::LinearContrast);
    // The balanced flag reflects the group sizes only. Unequal sizes do not rule out the contrast;
    // they change its coefficients.
    EXPECT_FALSE(a.choice.balanced);
    // Index 3 is the row of the contrast coefficients. The size-weighted mean position is (4 * 0 +
    // 3 * 1 + 3 * 2) / 10 = 0.9, and the expected values equal n * (position - 0.9) * k / N. For
    // the control that is 4 * (-0.9) * 3 / 10 = -1.08, and for the others 0.09 and 0.99. With
    // equal sizes of 3 the same formula gives -1, 0 and 1.
    EXPECT_EQ(values(statistics_rows(a.test, ReportForm::Pdf))[3], "[-1.08, 0.09, 0.99]");
    // All three means are 10, so the contrast is zero up to rounding in the sums. That is why this
    // and the P-value are compared with a tolerance and not for equality.
    EXPECT_NEAR(a.test.contrast.contrast, 0.0, 1e-12);
    EXPECT_NEAR(a.test.p_value, 1.0, 1e-9);
    EXPECT_FALSE(a.test.significant());
}

// Replicates identical within every group: Shapiro-Wilk cannot run, so
// normality is not established and the rank test is chosen (the engine's
// rule: an assumption that could not be tested is not met); the rank test
// sees the rising means as a certain trend, equal means as none. The
// contrast itself, run on such data, has MSE 0: rising means give P 0.
TEST(TrendLinearContrast, NoWithinGroupSpread)
{
    const TrendAnalysis rising =
        analyse_trend(continuous_table({{"Control", {5, 5, 5}}, {"10", {10, 10, 10}}, {"20", {15, 15, 15}}}),
                      DataKind::Continuous, "Weight");
    EXPECT_EQ(rising.choice.normality->groups[0].outcome, NormalityOutcome::AllIdentical);
    // normal() is false although no group was rejected. undetermined() is what separates "could
    // not be tested" from "tested and not normal", and the two lead to different sentences in the
    // rationale.
    EXPECT_FALSE(rising.choice.normality->normal());
    EXPECT_TRUE(rising.choice.normality->undetermined());
    // Levene does give a verdict here: every deviation from a median is 0, and groups of three
    // leave degrees of freedom within the groups. Normality alone therefore decides the method,
    // and the rationale mentions nothing else.
    EXPECT_EQ(rising.choice.homogeneity->outcome, HomogeneityOutcome::EqualVariances);
    ASSERT_EQ(rising.choice.method, TrendMethod::JonckheereTerpstra);
    EXPECT_EQ(rationale(rising.choice),
              "Normality could not be established because the Shapiro-Wilk test could not be run in every dose group "
              "(Control: all values are identical; 10: all values are identical; 20: all values are identical). "
              "Therefore, the rank-based non-parametric Jonckheere-Terpstra (JT) test was applied to detect a "
              "monotonic dose-response trend.");
    EXPECT_EQ(decision_text(*rising.choice.normality, "Weight"),
              "P>0.05 indicates Normal Distribution.\nFinal decision: The Weight data could not be tested for "
              "normality in every dose group (Control: all values are identical; 10: all values are identical; 20: "
              "all values are identical), so normality is not assumed.");
    // T = 27 of 27 pairs, E(T) = 13.5, Var(T) = 18.080357 with the three tie
    // blocks allowed for (20.25 without): Z = 3.1749, two-sided P = 0.0015
    // (platform/stats/oracle/trend_oracle.R).
    EXPECT_NEAR(rising.test.jonckheere.z, 3.1749015732775088, 1e-12);
    // Z = (27 - 13.5) / sqrt(18.080357) = 3.1749. Leaving out the correction for ties would give
    // 13.5 / 4.5 = 3.0 and a larger P-value, so this line also guards the correction.
    EXPECT_NEAR(rising.test.p_value, 0.0014988733371516759, 1e-14);
    EXPECT_EQ(rising.test.direction, TrendDirection::Increasing);
    EXPECT_THAT(conclusion(rising.test).sentence, HasSubstr("highly significant POSITIVE"));
    ASSERT_TRUE(rising.line.r_squared);
    // The means 5, 10 and 15 lie exactly on a line over the positions 0, 1 and 2, so the residuals
    // vanish and R² is 1.
    EXPECT_NEAR(*rising.line.r_squared, 1.0, 1e-12);
    EXPECT_EQ(legend_text(rising.line), "OLS Trend (R\u00b2=1.000)");

    // The contrast is called directly because the method choice would not reach it for these data.
    // It covers the division by a zero standard error: L = 10 with MSE 0 must come out as infinite
    // F and t and P = 0, not as NaN.
    const TrendTestResult contrast = run_trend_test(TrendMethod::LinearContrast, rising.groups);
    EXPECT_DOUBLE_EQ(contrast.p_value, 0.0);
    EXPECT_EQ(contrast.direction, TrendDirection::Increasing);
    EXPECT_THAT(values(statistics_rows(contrast, ReportForm::Pdf)),
                ElementsAre("9", "3", "6", "[-1.00, 0.00, 1.00]", "10.0000", "0.0000", "0.0000", "inf", "inf",
                            "< 0.0001"));
    // A P-value below 0.0001 is written with "<" in place of "=", so the sentence never shows a
    // rounded 0.0000.
    EXPECT_EQ(conclusion(contrast).sentence,
              "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value < 0.0001).");

    const TrendAnalysis flat =
        analyse_trend(continuous_table({{"Control", {5, 5, 5}}, {"10", {5, 5, 5}}, {"20", {5, 5, 5}}}),
                      DataKind::Continuous, "Weight");
    EXPECT_EQ(flat.choice.method, TrendMethod::JonckheereTerpstra);
    // With every value tied the ranks carry no information, so the test must end at P = 1 and no
    // direction instead of dividing zero by zero.
    EXPECT_DOUBLE_EQ(flat.test.p_value, 1.0);
    EXPECT_EQ(flat.test.direction, TrendDirection::None);
    EXPECT_EQ(conclusion(flat.test).sentence,
              "No statistically significant dose-response trend was observed (Two-sided P-value = 1.0000).");
    // The contrast has the same corner: L = 0 over a standard error of 0. It counts as no trend,
    // in contrast to the rising data above, where L is not zero.
    EXPECT_DOUBLE_EQ(run_trend_test(TrendMethod::LinearContrast, flat.groups).p_value, 1.0);
    // Equal means leave no variation to explain, so R² is undefined. It stays empty, and the
    // legend prints "NC" in place of a number.
    EXPECT_FALSE(flat.line.r_squared);
    EXPECT_EQ(legend_text(flat.line), "OLS Trend (R\u00b2=NC)");
}

// ---------------------------------------------------------------- method choice

TEST(TrendMethodChoice, AssumptionFailuresChooseJonckheereAndSayWhy)
{
    // scipy.stats.shapiro of the control: p = 0.00208; Levene p = 0.350.
    const TrendAnalysis skewed = analyse_trend(continuous_table({{"Control", {10, 12, 11.5, 30, 10.2}},
                                                                 {"5", {13, 14, 15, 13.5, 14.2}},
                                                                 {"50", {16, 17, 18, 16.5, 17.3}}}),
                                               DataKind::Continuous, "Weight");
    // The single value 30 makes the control fail Shapiro-Wilk, while Levene passes. One failed
    // assumption is enough for the rank test, and the rationale must name only the one that
    // failed.
    EXPECT_EQ(skewed.choice.method, TrendMethod::JonckheereTerpstra);
    EXPECT_EQ(skewed.choice.normality->groups[0].outcome, NormalityOutcome::NotNormal);
    // The tolerance is relative, 5e-5 of the value, and so looser than for the exact distributions
    // elsewhere, which are compared to about 1e-14.
    EXPECT_NEAR(*skewed.choice.normality->groups[0].p_value, 0.002081775339320302, 5e-5 * 0.00208);
    EXPECT_EQ(rationale(skewed.choice),
              "The data violated the statistical assumption(s) of Normality. Therefore, the rank-based "
              "non-parametric Jonckheere-Terpstra (JT) test was applied to detect a monotonic dose-response trend.");

    // scipy.stats.levene(center='median'): p = 0.0377.
    const TrendAnalysis spread = analyse_trend(continuous_table({{"Control", {10.1, 9.8, 10.3, 9.9}},
                                                                 {"5", {11.0, 13.5, 9.0, 12.6}},
                                                                 {"50", {14.1, 18.9, 10.2, 16.8}}}),
                                               DataKind::Continuous, "Weight");
    EXPECT_EQ(spread.choice.method, TrendMethod::JonckheereTerpstra);
    // The mirror image of the case above: here the spread differs between the doses while
    // normality holds, so the rationale must name homoscedasticity alone.
    EXPECT_EQ(spread.choice.homogeneity->outcome, HomogeneityOutcome::UnequalVariances);
    EXPECT_NEAR(*spread.choice.homogeneity->p_value, 0.03772174250309898, 1e-9);
    EXPECT_THAT(rationale(spread.choice), HasSubstr("assumption(s) of Homoscedasticity. Therefore"));

    // The texts under the two tables.
    EXPECT_EQ(result_text(skewed.choice.normality->groups[0].outcome), "Reject Normal Distribution");
    EXPECT_EQ(decision_text(*skewed.choice.normality, "Weight"),
              "P>0.05 indicates Normal Distribution.\nFinal decision: The Weight data does not follow a normal "
              "distribution.");
    // With an empty variable name the sentence closes up to "The data", without a double space.
    EXPECT_EQ(decision_text(*spread.choice.normality, ""),
              "P>0.05 indicates Normal Distribution.\nFinal decision: The data follows a normal distribution.");
    EXPECT_EQ(decision_text(*spread.choice.homogeneity, "Weight"),
              "P>0.05 indicates Equal Variances.\nFinal decision: The Weight data shows unequal variances.");
}

// A Levene test that failed or gave no verdict is not homogeneity.
TEST(TrendMethodChoice, LeveneWithoutVerdictCountsAsNotHomogeneous)
{
    // One value per group leaves N - k = 3 - 3 = 0 degrees of freedom within the groups, so there
    // is no variance to divide by. That is reported as a calculation error and not as equal
    // variances.
    EXPECT_EQ(check_homogeneity({{1}, {2}, {3}}).outcome, HomogeneityOutcome::CalculationError);
    // The empty group does not count, which leaves a single group and nothing to compare it with.
    EXPECT_EQ(check_homogeneity({{1, 2, 3}, {}}).outcome, HomogeneityOutcome::TooFewGroups);
    // Spread in one group, almost none in the others: a very large statistic
    // is a verdict of unequal variances, kept as computed (R: anova(lm) of the
    // absolute deviations from the group medians).
    const HomogeneityCheck unstable = check_homogeneity({{0, 0, 10, 10}, {0, 0, 0, 0.001}, {1, 1, 1, 1}});
    EXPECT_EQ(unstable.outcome, HomogeneityOutcome::UnequalVariances);
    EXPECT_FALSE(unstable.homogeneous());
    EXPECT_FALSE(unstable.undetermined());
    ASSERT_TRUE(unstable.statistic && unstable.p_value);
    // Both tolerances are relative, because the numbers are far from 1: an absolute tolerance of
    // 1e-12 would accept any tiny P-value here, even 0. The deviations are 5 throughout the first
    // group and at most 0.001 in the others, which is where the huge ratio comes from.
    EXPECT_NEAR(*unstable.statistic, 3.99980001000e+08, 1e-6 * 3.99980001000e+08);
    EXPECT_NEAR(*unstable.p_value, 1.69935472283e-36, 1e-4 * 1.69935472283e-36);
    EXPECT_EQ(result_text(unstable.outcome), "Unequal Variances");
    EXPECT_EQ(decision_text(unstable, "Weight"),
              "P>0.05 indicates Equal Variances.\nFinal decision: The Weight data shows unequal variances.");

    // One value per dose: neither Shapiro-Wilk nor Levene can run (no
    // within-group spread); neither assumption is established.
    const TrendAnalysis a =
        analyse_trend(continuous_table({{"Control", {1}}, {"1", {2}}, {"2", {4}}}), DataKind::Count, "Count");
    // Neither normal nor rejected: a group with fewer than three values gives no verdict at all.
    // Code that asks only one of the two questions would mistake this state for the opposite
    // answer.
    EXPECT_FALSE(a.choice.normality->normal());
    EXPECT_FALSE(a.choice.normality->rejected());
    EXPECT_EQ(a.choice.homogeneity->outcome, HomogeneityOutcome::CalculationError);
    EXPECT_EQ(a.choice.method, TrendMethod::JonckheereTerpstra);
    // Both assumptions are undetermined, so the rationale gives a reason for each and then the
    // chosen test. The reasons are listed by dose in dose order.
    EXPECT_EQ(rationale(a.choice),
              "Normality could not be established because the Shapiro-Wilk test could not be run in every dose group "
              "(Control: not enough valid values (N<3); 1: not enough valid values (N<3); 2: not enough valid values "
              "(N<3)). Homoscedasticity could not be established because Levene's test could not be computed. "
              "Therefore, the rank-based non-parametric Jonckheere-Terpstra (JT) test was applied to detect a "
              "monotonic dose-response trend.");
}

// The column name is a name: the same values give the same analysis.
TEST(TrendMethodChoice, ColumnNameNeverChangesTheAnalysis)
{
    const TrendAnalysis plain = analyse_trend(worked(), DataKind::Continuous, "Weight");
    // The names contain words that also occur in the result and decision texts, such as "Reject"
    // and "unequal variances". They would change the outcome if the method were ever chosen by
    // searching those texts instead of by the outcome values.
    for (const std::string name : {"Rejected pups", "REJECT", "does not follow", "unequal variances"}) {
        const TrendAnalysis named = analyse_trend(continuous_table({{"Control", kLow}, {"10", kMid}, {"100", kHigh}}, name),
                                                  DataKind::Continuous, name);
        EXPECT_EQ(named.choice.method, plain.choice.method) << name;
        EXPECT_EQ(rationale(named.choice), rationale(plain.choice)) << name;
        // Compared for exact equality, since the same numbers in the same order go through the
        // same arithmetic.
        EXPECT_EQ(named.test.p_value, plain.test.p_value) << name;
    }
}

// ---------------------------------------------------------------- Jonckheere-Terpstra

TEST(TrendJonckheere, TableRowsOfTheWorkedExample)
{
    // Prepares the groups without the full analysis, because the method choice would take the
    // linear contrast for these values.
    const DoseGroups g = prepare_dose_groups(worked(), DataKind::Continuous);
    const TrendTestResult r = run_trend_test(TrendMethod::JonckheereTerpstra, g);
    EXPECT_THAT(parameters(statistics_rows(r, ReportForm::Pdf)),
                ElementsAre("Total Sample Size (N)", "Number of Groups (k)", "JT Statistic (T)",
                            "Expected Value [E(T)]", "Variance [Var(T)]", "Z-Statistic", "Two-sided P-value"));
    // T counts the pairs in which the higher dose has the larger value, with a tie as one half:
    // 8.5 for control against 10, where the two 12s tie, and 9 for each of the other pairs of
    // groups. That makes 26.5, against an expected (81 - 27) / 4 = 13.5. The variance is 20.0625
    // with the tie and would be 20.25 without it.
    EXPECT_THAT(values(statistics_rows(r, ReportForm::Word)),
                ElementsAre("9", "3", "26.5000", "13.5000", "20.0625", "2.9024", "0.0037"));
    EXPECT_EQ(conclusion(r).sentence,
              "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0037).");
    const auto guide = interpretation_guide(TrendMethod::JonckheereTerpstra);
    EXPECT_EQ(guide.front(), "Interpretation Guide & Abbreviations:");
    EXPECT_THAT(guide, ::testing::Contains(HasSubstr("Two-sided P-value < 0.05")));
}

// ---------------------------------------------------------------- Cochran-Armitage

TEST(TrendCochranArmitage, QuantalReplicatesSummedPerDose)
{
    const Table t = quantal_table({{Cell("Control"), Cell(5), Cell(0)},
                                   {Cell("Control"), Cell(5), Cell(0)},
                                   {Cell("10"), Cell(5), Cell(1)},
                                   {Cell("10"), Cell(5), Cell(1)},
                                   {Cell("100"), Cell(5), Cell(2)},
                                   {Cell("100"), Cell(5), Cell(3)}});
    const TrendAnalysis a = analyse_trend(t, DataKind::Quantal, "Dead");
    EXPECT_EQ(a.choice.method, TrendMethod::CochranArmitage);
    // Quantal data go straight to Cochran-Armitage. The assumption checks are not run and stay
    // empty, so a caller has to test them before use.
    EXPECT_FALSE(a.choice.normality);
    EXPECT_FALSE(a.choice.homogeneity);
    EXPECT_THAT(rationale(a.choice), HasSubstr("(Cochran, 1954; Armitage, 1955)"));
    // The replicates are added up before the test: two rows of 5 exposed make 10 per dose, with 0,
    // 2 and 5 affected. The rows themselves are used again below for the spread in the graph.
    EXPECT_THAT(a.groups.initials, ElementsAre(10, 10, 10));
    EXPECT_THAT(a.groups.affecteds, ElementsAre(0, 2, 5));
    EXPECT_THAT(parameters(statistics_rows(a.test, ReportForm::Pdf)),
                ElementsAre("Total Initial Count (N)", "Number of Groups (k)", "Overall Proportion",
                            "Binomial Variance", "Z-Statistic", "Two-sided P-value"));
    // R: prop.trend.test(c(0, 2, 5), c(10, 10, 10)): X-squared 6.9876, p 0.0082077.
    EXPECT_THAT(values(statistics_rows(a.test, ReportForm::Pdf)),
                ElementsAre("30", "3", "0.2333", "3.5778", "2.6434", "0.0082"));
    EXPECT_NEAR(a.test.p_value, 0.0082077361073488522, 1e-14);
    EXPECT_EQ(conclusion(a.test).sentence,
              "A highly significant POSITIVE dose-response trend was detected (Two-sided P-value = 0.0082).");

    // The graph: row proportions in percent, OLS over the positions.
    EXPECT_THAT(a.line.doses, ElementsAre("Control", "10", "100"));
    EXPECT_THAT(a.line.means, ElementsAre(0.0, 20.0, 50.0));
    // The two replicates at dose 100 are 40 and 60 percent. The squared deviations add up to 200
    // and are divided by n - 1 = 1, so this is the sample standard deviation.
    EXPECT_NEAR(a.line.sds[2], std::sqrt(200.0), 1e-12);
    // The line is fitted to the dose means 0, 20 and 50 at the positions 0, 1 and 2, not to the
    // dose values. The slope is (50 - 0) / 2 = 25 and the intercept 70 / 3 - 25 = -5 / 3.
    EXPECT_NEAR(a.line.slope, 25.0, 1e-12);
    EXPECT_NEAR(a.line.intercept, -5.0 / 3.0, 1e-12);
    EXPECT_NEAR(*a.line.r_squared, 1.0 - (50.0 / 3.0) / (3800.0 / 3.0), 1e-12);
    EXPECT_EQ(legend_text(a.line), "OLS Trend (R\u00b2=0.987)");
}

TEST(TrendCochranArmitage, NothingOrEverythingAffected)
{
    // At an overall proportion of 0 or 1 the binomial variance p * (1 - p) is zero and Z would be
    // 0 / 0. The expected result is Z = 0 and P = 1 without a direction, for both ends.
    for (int affected : {0, 10}) {
        const TrendAnalysis a = analyse_trend(quantal_totals({{"Control", 10, affected}, {"1", 10, affected}, {"2", 10, affected}}),
                                              DataKind::Quantal, "Dead");
        EXPECT_THAT(values(statistics_rows(a.test, ReportForm::Pdf)),
                    ElementsAre("30", "3", affected ? "1.0000" : "0.0000", "0.0000", "0.0000", "1.0000"));
        EXPECT_FALSE(a.test.significant());
        EXPECT_EQ(a.test.direction, TrendDirection::None);
    }
}

// ---------------------------------------------------------------- groups and data errors

// Dose order of platform/dose: controls first (any control label), numbers
// ascending, other labels last in table order; scores are positions.
TEST(TrendGroups, DoseOrderAndScores)
{
    const Table t = continuous_table({{"high", {7, 8, 9}},
                                      {"10", {4, 5, 6}},
                                      {"Vehicle Control", {1, 2, 3}},
                                      {"1e-05", {2, 3, 4}},
                                      {"2.5", {3, 4, 5}}});
    const TrendAnalysis a = analyse_trend(t, DataKind::Continuous, "Weight");
    EXPECT_EQ(a.control_label, "Vehicle Control");
    // Numbers are ordered by value and keep their text: as strings "10" would come before "1e-05".
    // The doses, values and scores of the groups run in parallel, so they must all follow this
    // order.
    EXPECT_THAT(a.groups.doses, ElementsAre("Vehicle Control", "1e-05", "2.5", "10", "high"));
    // Equal steps whatever the distance between the doses: 1e-05, 2.5 and 10 get 1, 2 and 3.
    EXPECT_THAT(a.groups.scores, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_THAT(a.groups.values[0], ElementsAre(1, 2, 3));
    EXPECT_THAT(a.line.doses, ElementsAre("Vehicle Control", "1e-05", "2.5", "10", "high"));
    // The prepared table is sorted too, although the control was the third group of the input.
    EXPECT_EQ(a.groups.prepared.at(0, "Dose").as_text(), "Vehicle Control");
}

TEST(TrendGroups, DataErrorsNameTheDose)
{
    // Turns the outcome into a string so that each case fits in one line. Without an exception it
    // returns "no error", which matches none of the expected messages. Other exception types are
    // not caught and fail the test.
    auto message = [](const Table& t, DataKind kind) {
        try {
            analyse_trend(t, kind, "Dead");
        } catch (const AnalysisDataError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(continuous_table({{"1", {1, 2, 3}}, {"2", {2, 3, 4}}}), DataKind::Continuous),
              kNoControlMessage);
    EXPECT_THAT(message(continuous_table({{"Control", {1, 2, 3}}}), DataKind::Continuous),
                HasSubstr("at least two dose groups"));
    // A text that is not a number is an error, whereas "-" counts as an empty cell. The row in the
    // message counts from 1 over the data rows.
    EXPECT_THAT(message(quantal_table({{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell("abc")}}),
                        DataKind::Quantal),
                HasSubstr("Dose 5: the cell 'abc' of column 'Dead' (row 2) is not a count."));
    EXPECT_THAT(message(quantal_table({{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell(12)}}),
                        DataKind::Quantal),
                HasSubstr("Dose 5: the affected count 12 ('Dead') exceeds the initial count 10"));
    EXPECT_THAT(message(quantal_table({{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(10), Cell(2.5)}}),
                        DataKind::Quantal),
                HasSubstr("Dose 5: the count 2.5 of column 'Dead' (row 2) is not a whole number"));
    // An empty cell and a "-" leave the dose without one complete row, so there is nothing to sum,
    // and the dose must be named instead of silently dropping out of the order.
    EXPECT_THAT(message(quantal_table({{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell(), Cell("-")}}),
                        DataKind::Quantal),
                HasSubstr("Dose 5 has no usable value in 'Dead'"));
    Table no_dose = continuous_table({{"Control", {1, 2, 3}}});
    no_dose.rename_column(0, Label("Group"));
    // This table also has only one dose group, so the case shows that the missing column is
    // reported before the groups are counted.
    EXPECT_EQ(message(no_dose, DataKind::Continuous), "Data must contain a 'Dose' column");
}

// A replicate row with only one of its counts is left out of the sums and
// the proportions, and listed; "-" is an empty cell.
TEST(TrendGroups, IncompleteQuantalRowsAreExcludedAndListed)
{
    const Table t = quantal_table({{Cell("Control"), Cell(10), Cell(0)},
                                   {Cell("Control"), Cell(10), Cell("-")},
                                   {Cell("5"), Cell(10), Cell(3)},
                                   {Cell("5"), Cell(), Cell(4)},
                                   {Cell("5"), Cell(0), Cell(0)}});
    const DoseGroups g = prepare_dose_groups(t, DataKind::Quantal);
    EXPECT_THAT(g.initials, ElementsAre(10, 10));
    EXPECT_THAT(g.affecteds, ElementsAre(0, 3));
    // Rows 2 and 4 lack one count each. Row 5 has both counts, so it is not listed, even though
    // its zero organisms add nothing to the sums.
    ASSERT_EQ(g.excluded_rows.size(), 2u);
    EXPECT_EQ(g.excluded_rows[0].dose, "Control");
    EXPECT_EQ(g.excluded_rows[0].row, 2u);
    EXPECT_EQ(g.excluded_rows[0].missing_column, "Dead");
    EXPECT_EQ(g.excluded_rows[1].row, 4u);
    EXPECT_EQ(g.excluded_rows[1].missing_column, "No. Exposed");
    // Proportions only where both counts are given and organisms were exposed.
    EXPECT_THAT(g.values[0], ElementsAre(0.0));
    // Dose 5 has three rows but one proportion, 3 / 10: one row lacks the exposed count and one
    // exposed nobody. Taking the last as 0 / 0 would put a NaN into the mean.
    EXPECT_THAT(g.values[1], ElementsAre(0.3));
    // Index 4 counts from 0 and is the row with no organisms exposed. It stays in the prepared
    // table with an empty proportion.
    EXPECT_TRUE(g.prepared.at(4, "Proportion").is_missing());
}

TEST(TrendGroups, DataKindText)
{
    EXPECT_EQ(data_kind_from_text(" Quantal Data "), DataKind::Quantal);
    EXPECT_EQ(data_kind_from_text("Count Data"), DataKind::Count);
    EXPECT_EQ(data_kind_from_text(""), DataKind::Continuous);
    EXPECT_EQ(data_kind_from_text("Quantitative/Continuous Data"), DataKind::Continuous);
    // Surrounding spaces are ignored, but the text must otherwise match: a lower-case or partial
    // name gives no kind at all. Only the empty text falls back to continuous data.
    EXPECT_FALSE(data_kind_from_text("quantal"));
}

// Rows of several control labels (a negative and a vehicle control) are one
// control group of the tests: two groups without the test substance are no
// two steps of the dose order. The group sits at position 0 and the note
// names the labels pooled; one control label pools nothing.
TEST(TrendGroups, SeveralControlLabelsArePooledIntoTheFirstGroup)
{
    const TrendAnalysis a = analyse_trend(continuous_table({{"Control", {10, 12, 11}},
                                                            {"Vehicle Control", {11, 13, 12}},
                                                            {"10", kMid},
                                                            {"100", kHigh}}),
                                          DataKind::Continuous, "Weight");
    EXPECT_THAT(a.pooled_controls, ElementsAre("Control", "Vehicle Control"));
    EXPECT_THAT(a.groups.doses, ElementsAre("Control + Vehicle Control", "10", "100"));
    // Three positions, not four: a second control with its own score would push the real doses one
    // step up and change the trend statistic.
    EXPECT_THAT(a.groups.scores, ElementsAre(0, 1, 2));
    // The values are joined in table order, so the pooled group has six replicates against three
    // in the others, and the analysis is no longer balanced.
    EXPECT_THAT(a.groups.values[0], ElementsAre(10, 12, 11, 11, 13, 12));
    EXPECT_THAT(a.line.doses, ElementsAre("Control + Vehicle Control", "10", "100"));
    EXPECT_EQ(pooled_controls_text(a),
              "The control groups Control and Vehicle Control were pooled into one control group (position 0) for "
              "the assumption tests, the trend test and the graph; the descriptive statistics list them separately.");

    // Quantal totals add up: 1 of 20 in the pooled control.
    const TrendAnalysis q = analyse_trend(
        quantal_totals({{"Control", 10, 0}, {"Solvent Control", 10, 1}, {"1", 10, 2}, {"2", 10, 5}}),
        DataKind::Quantal, "Dead");
    EXPECT_THAT(q.groups.initials, ElementsAre(20, 10, 10));
    EXPECT_THAT(q.groups.affecteds, ElementsAre(1, 2, 5));
    // R 4.2.2: prop.trend.test(c(1, 2, 5), c(20, 10, 10), score = 0:2): X-squared 8.1818, p 0.00423123289975814.
    EXPECT_EQ(q.test.method, TrendMethod::CochranArmitage);
    // With the sizes 20, 10 and 10 the mean position is 0.75 and the overall proportion 8 / 40 =
    // 0.2. The statistic is 12 - 8 * 0.75 = 6 with variance 0.16 * 27.5 = 4.4, so X-squared = 36 /
    // 4.4 = 8.1818.
    EXPECT_NEAR(q.test.p_value, 0.00423123289975814, 1e-12);

    const TrendAnalysis one = analyse_trend(worked(), DataKind::Continuous, "Weight");
    EXPECT_TRUE(one.pooled_controls.empty());
    EXPECT_EQ(pooled_controls_text(one), "");
}

// A quantal dose whose every replicate exposed no organism has no
// proportion: the trend report ends with a data error naming it, rather
// than testing an empty group.
TEST(TrendGroups, AQuantalDoseWithoutExposedOrganismsIsADataError)
{
    try {
        analyse_trend(quantal_totals({{"Control", 10, 0}, {"1", 0, 0}, {"2", 10, 5}}), DataKind::Quantal, "Dead");
        // Reached only if nothing was thrown; without it the test would pass with no exception at
        // all. The zero count is a given value, not a missing one, so the check for incomplete
        // rows does not catch this dose.
        ADD_FAILURE() << "no error";
    } catch (const AnalysisDataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Dose 1: no organisms were exposed in any replicate ('No. Exposed' is 0)"));
    }
}
