// Published worked examples through the hypothesis computations.
//
// The publications themselves could not be consulted in this workplace (it
// has no network); the data below are as published to the best of the
// author's knowledge, and every expected statistic was recomputed here:
// - scipy 1.10.1 (Debian 12 python3-scipy): scipy.stats.fisher_exact,
//   chi2_contingency(correction=False), ttest_ind, shapiro,
//   levene(center='median'), f_oneway;
// - R 4.2 base only, tests/comparison/hypothesis/oracle/dunnett_integral.R:
//   two-sided Dunnett single-step adjusted P by direct integration of the
//   multivariate t (independent of the engine's quadrature).
#include "comparison/hypothesis_computations.h"

#include "tests/analysis_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace ostrivan::comparison;
using namespace ostrivan::testing;
using ::testing::HasSubstr;

namespace {

HypothesisAnalysis analyse(const Table& t, HypothesisDataKind kind, const std::string& header)
{
    return analyse_hypothesis({t, header, data_type_text(kind), std::nullopt});
}

const DoseVerdict& verdict_of(const HypothesisAnalysis& a, const std::string& dose)
{
    for (const auto& v : a.group->post_hoc.doses)
        if (v.dose == dose) return v;
    throw std::out_of_range("no verdict for dose " + dose);
}

}  // namespace

// Fisher, R. A. (1935). The Design of Experiments, section 2 ("the lady
// tasting tea"); as a 2x2 table in Agresti, A. (2002). Categorical Data
// Analysis, 2nd ed., Wiley, Table 3.8: 3 of 4 cups right for each kind;
// two-sided P = 34/70 = 0.486, sample odds ratio 9 (1/9 in the orientation
// control affected x treated unaffected / control unaffected x treated
// affected). Here: control 1 of 4 affected, dose 3 of 4.
TEST(HypothesisPublished, FisherTeaTasting)
{
    const HypothesisAnalysis a =
        analyse(quantal_totals({{"Control", 4, 1}, {"10", 4, 3}}), HypothesisDataKind::Quantal, "Dead");
    ASSERT_TRUE(a.pairwise);
    const auto& d = a.pairwise->doses.at(0);
    EXPECT_EQ(d.test, ostrivan::engine::FrequencyTest::FisherExact);
    EXPECT_NEAR(d.p_value, 34.0 / 70.0, 1e-12);   // scipy: 0.48571428571428565
    EXPECT_NEAR(*d.statistic, 1.0 / 9.0, 1e-12);  // scipy: 0.1111111111111111
    EXPECT_EQ(a.analysis_method, "Fisher's Exact Test");
    EXPECT_EQ(a.noec.result.noec, "10");
    EXPECT_EQ(a.noec.result.loec, "Not Observed");
    EXPECT_EQ(pairwise_lines(a.data, d, ReportForm::Pdf).p_value,
              "Two-sided P-value: 0.4857 (The result is considered Not Statistically Significant at alpha=0.05).");
}

// Agresti, A. (2007). An Introduction to Categorical Data Analysis, 2nd ed.,
// Wiley, Table 2.1 (Physicians' Health Study): myocardial infarction in 189
// of 11034 on placebo and 104 of 11037 on aspirin; Pearson X2 = 25.01 on
// 1 df (scipy, correction=False: 25.013883967194165, P 5.691896973740789e-07).
// Placebo as the control: the dose shows a significant decrease.
TEST(HypothesisPublished, ChiSquareAspirinIsADecrease)
{
    const HypothesisAnalysis a =
        analyse(quantal_totals({{"Control", 11034, 189}, {"1", 11037, 104}}), HypothesisDataKind::Quantal, "MI");
    const auto& d = a.pairwise->doses.at(0);
    EXPECT_EQ(d.test, ostrivan::engine::FrequencyTest::ChiSquare);
    EXPECT_NEAR(*d.statistic, 25.013883967194165, 1e-9);
    EXPECT_NEAR(d.p_value, 5.691896973740789e-07, 1e-12);
    EXPECT_EQ(d.change, ostrivan::engine::IncidenceChange::Decrease);
    EXPECT_EQ(pairwise_conclusion(*a.pairwise, "MI"), "Significant decrease in 'MI' incidence observed in: 1 (p < 0.05).");
    EXPECT_EQ(a.noec.result.noec, "< 1");
    EXPECT_EQ(a.noec.result.loec, "1");
}

// Dunnett, C. W. (1955). A multiple comparison procedure for comparing
// several treatments with a control. JASA 50(272), 1096-1121, section 2,
// Table 1: blood counts (millions of cells per cubic millimetre), control
// n = 6, drug A n = 4, drug B n = 5; drug B differs from the control, drug A
// does not (5 %). Here A and B are doses 1 and 2.
// Pooled s = sqrt(1.38052333) = 1.17496 on 12 df; t = 0.857032125934383
// (A) and 3.69375231123573 (B); two-sided adjusted P 0.620101980018454 and
// 0.0058253608479466 (dunnett_integral.R).
class Dunnett1955 : public ::testing::Test {
protected:
    const Table data = continuous_table({{"Control", {7.40, 8.50, 7.20, 8.24, 9.84, 8.32}},
                                         {"1", {9.76, 8.80, 7.68, 9.36}},
                                         {"2", {12.80, 9.68, 12.16, 9.20, 10.55}}},
                                        "Blood count");
};

TEST_F(Dunnett1955, DunnettsTestGivesThePublishedDecision)
{
    const HypothesisAnalysis a = analyse(data, HypothesisDataKind::Continuous, "Blood count");
    const GroupTestRun run = run_group_test(GroupTest::Dunnett, a.group->grouped);
    ASSERT_EQ(run.post_hoc.doses.size(), 2u);
    EXPECT_EQ(run.post_hoc.doses[0].verdict, Verdict::NotSignificant);
    EXPECT_NEAR(*run.post_hoc.doses[0].p_value, 0.620101980018454, 1e-6);
    EXPECT_EQ(run.post_hoc.doses[1].verdict, Verdict::Significant);
    EXPECT_NEAR(*run.post_hoc.doses[1].p_value, 0.0058253608479466, 1e-6);
    EXPECT_EQ(run.post_hoc.doses[1].direction, EffectDirection::Increase);
    // scipy f_oneway: F 7.1369359928722655, P 0.009077013866274415.
    EXPECT_NEAR(*run.omnibus.statistic, 7.1369359928722655, 1e-9);
    EXPECT_NEAR(*run.omnibus.p_value, 0.009077013866274415, 1e-12);
}

// The groups are unequal, so the choice takes the Bonferroni t-tests
// (scipy ttest_ind: P 0.30885594942237654 and 0.0071008584289364825, x 2);
// the assumptions hold (Shapiro-Wilk P 0.4834, 0.6942, 0.5483; Levene
// P 0.35004259994666653) and the published decision stands: NOEC 1, LOEC 2.
TEST_F(Dunnett1955, WholeAnalysisChoosesBonferroniAndKeepsTheDecision)
{
    const HypothesisAnalysis a = analyse(data, HypothesisDataKind::Continuous, "Blood count");
    const GroupTestAnalysis& g = *a.group;
    EXPECT_TRUE(g.normality.met());
    ASSERT_EQ(g.normality.groups.size(), 3u);
    EXPECT_NEAR(*g.normality.groups[0].p_value, 0.48345, 1e-5);
    EXPECT_NEAR(*g.homogeneity.p_value, 0.35004, 1e-5);
    EXPECT_FALSE(g.balanced);
    EXPECT_EQ(g.test, GroupTest::BonferroniT);
    EXPECT_EQ(a.analysis_method, "T-Test with Bonferroni Adjustment");
    EXPECT_NEAR(*verdict_of(a, "1").p_value, 2 * 0.30885594942237654, 1e-9);
    EXPECT_NEAR(*verdict_of(a, "2").p_value, 2 * 0.0071008584289364825, 1e-9);
    EXPECT_EQ(a.noec.result.noec, "1");
    EXPECT_EQ(a.noec.result.loec, "2");
    EXPECT_EQ(a.study_block.method, "T-Test with Bonferroni Adjustment for Blood count");
}

// US EPA (2002). Short-term Methods for Estimating the Chronic Toxicity of
// Effluents and Receiving Waters to Freshwater Organisms, 4th ed.,
// EPA-821-R-02-013, Section 13 (Ceriodaphnia dubia survival and
// reproduction), the reproduction example: young per female, 10 replicates,
// control and 1.56, 3.12, 6.25, 12.5 % effluent (25 %: no survivors, not
// analysed). The manual tests for a decrease only (one-sided Dunnett) and
// reports NOEC 6.25 %, LOEC 12.5 %. The data are given as recalled; the
// manual could not be opened here to check them.
//
// Recomputed: Shapiro-Wilk of the control P 0.04463334009051323 (normality
// rejected at 0.05; the manual screens at 0.01), Levene P
// 0.007759889927487113, ANOVA MSE 31.8533 on 45 df; two-sided Dunnett t
// 1.545, 4.834, 3.685, -5.151 with adjusted P 0.353660964142648,
// 6.19576325702198e-05, 0.00228099376735547, 2.17053891462538e-05.
class EpaCeriodaphnia : public ::testing::Test {
protected:
    const Table data = continuous_table({{"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}},
                                         {"1.56", {32, 35, 32, 26, 18, 29, 27, 16, 35, 13}},
                                         {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
                                         {"6.25", {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
                                         {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}},
                                        "Young");
};

TEST_F(EpaCeriodaphnia, AssumptionTestsAndDunnettAgreeWithTheOracles)
{
    const HypothesisAnalysis a = analyse(data, HypothesisDataKind::Count, "Young");
    const GroupTestAnalysis& g = *a.group;
    EXPECT_EQ(g.normality.outcome, AssumptionOutcome::NotMet);
    EXPECT_NEAR(*g.normality.groups[0].p_value, 0.04463, 1e-5);
    EXPECT_EQ(g.normality.reason, "normality rejected for dose Control");
    EXPECT_EQ(g.homogeneity.outcome, AssumptionOutcome::NotMet);
    EXPECT_NEAR(*g.homogeneity.p_value, 0.00776, 1e-5);
    EXPECT_TRUE(g.transformation.has_value());

    const GroupTestRun run = run_group_test(GroupTest::Dunnett,
                                            {{Label("Control"), {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}},
                                             {Label("1.56"), {32, 35, 32, 26, 18, 29, 27, 16, 35, 13}},
                                             {Label("3.12"), {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},
                                             {Label("6.25"), {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
                                             {Label("12.5"), {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}});
    const double expected[] = {0.353660964142648, 6.19576325702198e-05, 0.00228099376735547, 2.17053891462538e-05};
    ASSERT_EQ(run.post_hoc.doses.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(*run.post_hoc.doses[i].p_value, expected[i], 1e-6) << i;

    // Two-sided, the stimulation at 3.12 and 6.25 % is significant as well;
    // the directions tell it from the decrease at 12.5 %. Counting only
    // significant decreases gives the manual's NOEC 6.25 and LOEC 12.5.
    std::vector<EffectDirection> directions;
    for (const auto& v : run.post_hoc.doses) directions.push_back(v.direction);
    EXPECT_THAT(directions, ::testing::ElementsAre(EffectDirection::Increase, EffectDirection::Increase,
                                                   EffectDirection::Increase, EffectDirection::Decrease));
    std::string lowest_decrease, highest_without_decrease;
    for (const auto& v : run.post_hoc.doses) {
        const bool decrease = v.verdict == Verdict::Significant && v.direction == EffectDirection::Decrease;
        if (decrease && lowest_decrease.empty()) lowest_decrease = v.dose;
        if (!decrease && lowest_decrease.empty()) highest_without_decrease = v.dose;
    }
    EXPECT_EQ(lowest_decrease, "12.5");
    EXPECT_EQ(highest_without_decrease, "6.25");
}

// The whole analysis: normality and homogeneity fail, the best
// transformation does not mend them, so Steel's many-one rank test runs on
// the data as entered (z -1.1757, -3.3830, -3.0872, 3.6042 for the control
// ranked against each dose, the variance allowing for ties; adjusted P below,
// the rank sums' correlation allowing for ties too, from steel_p in
// dunnett_integral.R). Two-sided, the lowest significant dose is the
// stimulated 3.12 %: NOEC 1.56 %, LOEC 3.12 %, where the manual's
// decreases-only test gives 6.25 % and 12.5 %.
TEST_F(EpaCeriodaphnia, WholeAnalysisRunsSteelsTestTwoSided)
{
    const HypothesisAnalysis a = analyse(data, HypothesisDataKind::Count, "Young");
    const GroupTestAnalysis& g = *a.group;
    ASSERT_TRUE(g.transformation.has_value());
    EXPECT_FALSE(g.transformation->passed());
    EXPECT_TRUE(g.balanced);
    EXPECT_EQ(g.test, GroupTest::Steel);
    EXPECT_FALSE(g.use_transformed);
    EXPECT_EQ(a.analysis_method, "Steel's Many-One Rank Test");
    const double expected[] = {0.591568821272024, 0.00274023416940905, 0.00755720075145228, 0.00121122636195214};
    ASSERT_EQ(g.post_hoc.doses.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(*g.post_hoc.doses[i].p_value, expected[i], 1e-6) << i;
    EXPECT_EQ(a.noec.result.noec, "1.56");
    EXPECT_EQ(a.noec.result.loec, "3.12");
}
