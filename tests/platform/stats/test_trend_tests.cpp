// Trend tests against published examples and R 4.2.2 (oracle/trend_oracle.R).
#include "platform/stats/trend_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace ostrivan::stats;

namespace {

using Groups = std::vector<std::vector<double>>;

const Groups kWorked = {{10, 12, 11}, {13, 12, 15}, {16, 18, 17}};

Groups reversed(Groups g) { return Groups(g.rbegin(), g.rend()); }

}  // namespace

// ------------------------------------------------------------ Jonckheere-Terpstra

// Jonckheere (1954), Biometrika 41:133-145, worked example: four groups of
// four observations; Jonckheere's S = 2T - sum n_i n_j = 46. The values were
// typed in from a recollection of the paper's table, not checked against a
// copy of it; the statistics below are R's on these values (no ties, so the
// variance is the untied one). The normal approximation without continuity
// correction (oracle/trend_oracle.R):
// z = 2.1478761819581815, two-sided p = 0.031723592971933098.
TEST(Jonckheere, PublishedExample)
{
    const Groups g = {{19, 20, 60, 130}, {21, 61, 80, 129}, {40, 99, 100, 149}, {49, 110, 151, 160}};
    const JonckheereResult r = jonckheere_terpstra(g);
    EXPECT_EQ(r.n_total, 16u);
    EXPECT_EQ(r.groups, 4u);
    EXPECT_DOUBLE_EQ(r.statistic, 71.0);
    EXPECT_DOUBLE_EQ(2.0 * r.statistic - 6 * 16, 46.0);  // Jonckheere's S
    EXPECT_DOUBLE_EQ(r.expected, 48.0);
    EXPECT_NEAR(r.variance, 114.66666666666667, 1e-12);
    EXPECT_NEAR(r.z, 2.1478761819581815, 1e-12);
    EXPECT_NEAR(r.p_two_sided, 0.031723592971933098, 1e-13);
}

// The worked example with one tie (the 12 of the first group against the 12
// of the second): T = 26.5, E = 13.5 and the variance under ties 20.0625
// (20.25 without the tie; oracle/trend_oracle.R); the reversed order
// mirrors it.
TEST(Jonckheere, TiesCountHalfAndBothDirectionsAreTested)
{
    const JonckheereResult up = jonckheere_terpstra(kWorked);
    EXPECT_DOUBLE_EQ(up.statistic, 26.5);
    EXPECT_DOUBLE_EQ(up.expected, 13.5);
    EXPECT_DOUBLE_EQ(up.variance, 20.0625);
    EXPECT_NEAR(up.z, 2.9023569753669274, 1e-12);
    EXPECT_NEAR(up.p_two_sided, 0.0037036623619922204, 1e-14);  // R: 2 * pnorm(-z)

    const JonckheereResult down = jonckheere_terpstra(reversed(kWorked));
    EXPECT_DOUBLE_EQ(down.statistic, 27.0 - 26.5);
    EXPECT_NEAR(down.z, -up.z, 1e-12);
    EXPECT_NEAR(down.p_two_sided, up.p_two_sided, 1e-15);
}

// Replicate counts are full of ties, and the variance without them
// overstates Var(T) (here by 26 % and 48 %), so a real trend was missed.
// The variance under ties is the exact permutation variance of T: over all
// 1680 allocations of 0 0 1 0 1 1 1 1 2 to three groups of three it is
// 16.044642857142861 (oracle/trend_oracle.R, by enumeration; 20.25 untied).
TEST(Jonckheere, VarianceAllowsForTies)
{
    const JonckheereResult small = jonckheere_terpstra({{0, 0, 1}, {0, 1, 1}, {1, 1, 2}});
    EXPECT_NEAR(small.variance, 16.044642857142861, 1e-12);
    // R, same oracle: T = 92.5, E = 75, Var = 149.67105263157896,
    // z = 1.4304383405634253, p = 0.1525912507680339 (untied: 220.83, p 0.239).
    const JonckheereResult counts =
        jonckheere_terpstra({{0, 0, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {1, 0, 1, 0, 1}});
    EXPECT_DOUBLE_EQ(counts.statistic, 92.5);
    EXPECT_DOUBLE_EQ(counts.expected, 75.0);
    EXPECT_NEAR(counts.variance, 149.67105263157896, 1e-10);
    EXPECT_NEAR(counts.z, 1.4304383405634253, 1e-12);
    EXPECT_NEAR(counts.p_two_sided, 0.1525912507680339, 1e-13);
}

TEST(Jonckheere, NoSpreadMeansNoTrend)
{
    // One group: no pair, zero variance.
    const JonckheereResult one = jonckheere_terpstra({{1, 2, 3}});
    EXPECT_DOUBLE_EQ(one.variance, 0.0);
    EXPECT_DOUBLE_EQ(one.z, 0.0);
    EXPECT_DOUBLE_EQ(one.p_two_sided, 1.0);
    // Every value tied: T is its expectation.
    const JonckheereResult tied = jonckheere_terpstra({{4, 4}, {4, 4, 4}, {4}});
    EXPECT_DOUBLE_EQ(tied.statistic, tied.expected);
    EXPECT_DOUBLE_EQ(tied.z, 0.0);
    EXPECT_DOUBLE_EQ(tied.p_two_sided, 1.0);
}

// ------------------------------------------------------------ linear contrast

TEST(LinearContrast, WorkedExampleIncreasingAndDecreasing)
{
    const LinearContrastResult r = linear_trend_contrast(kWorked, {0, 1, 2});
    ASSERT_TRUE(r.computable);
    EXPECT_EQ(r.n_total, 9u);
    EXPECT_DOUBLE_EQ(r.df_within, 6.0);
    ASSERT_EQ(r.coefficients.size(), 3u);
    EXPECT_DOUBLE_EQ(r.coefficients[0], -1.0);
    EXPECT_DOUBLE_EQ(r.coefficients[1], 0.0);
    EXPECT_DOUBLE_EQ(r.coefficients[2], 1.0);
    EXPECT_NEAR(r.contrast, 6.0, 1e-12);
    EXPECT_NEAR(r.mse, 1.4444444444444455, 1e-12);
    EXPECT_NEAR(r.standard_error, std::sqrt(1.4444444444444444 * 2.0 / 3.0), 1e-12);
    EXPECT_NEAR(r.t, 6.1143, 1e-4);
    // R: anova(lm(y ~ score + factor(group))), the score row.
    EXPECT_NEAR(r.f, 37.38461538461538, 1e-10);
    EXPECT_NEAR(r.p_two_sided, 0.00087340975558792232, 1e-14);

    // A decreasing trend is as significant as the increasing one.
    const LinearContrastResult down = linear_trend_contrast(reversed(kWorked), {0, 1, 2});
    EXPECT_NEAR(down.contrast, -6.0, 1e-12);
    EXPECT_NEAR(down.t, -r.t, 1e-12);
    EXPECT_NEAR(down.p_two_sided, r.p_two_sided, 1e-15);
}

struct UnequalCase {
    const char* name;
    Groups groups;
    double f, p, mse, df;  // R 4.2.2, oracle/trend_oracle.R
};

TEST(LinearContrast, UnequalSizesMatchTheLinearComponentOfTheAnova)
{
    const UnequalCase cases[] = {
        {"rising 4, 3, 3", {{10, 11, 9, 12}, {12, 14, 13}, {13, 16, 15}}, 18.282608695652169,
         0.0036742534609277479, 1.6666666666666663, 7},
        {"falling 3, 5, 4", {{20.1, 19.4, 21.0}, {18.2, 19.9, 17.5, 18.8, 19.0}, {16.0, 17.2, 15.1, 16.6}},
         35.971396239135352, 0.00020309234224239416, 0.76912962962962905, 9},
    };
    for (const auto& c : cases) {
        const LinearContrastResult r = linear_trend_contrast(c.groups, {0, 1, 2});
        EXPECT_NEAR(r.f, c.f, 1e-9 * c.f) << c.name;
        EXPECT_NEAR(r.p_two_sided, c.p, 1e-9 * c.p) << c.name;
        EXPECT_NEAR(r.mse, c.mse, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(r.df_within, c.df) << c.name;
        double sum = 0.0;
        for (double a : r.coefficients) sum += a;
        EXPECT_NEAR(sum, 0.0, 1e-12) << c.name;
    }
    // Sizes 4, 3, 3: d_bar = 0.9, n_bar = 10/3, a_i = n_i / n_bar (d_i - d_bar).
    const LinearContrastResult r = linear_trend_contrast(cases[0].groups, {0, 1, 2});
    EXPECT_NEAR(r.coefficients[0], -1.08, 1e-12);
    EXPECT_NEAR(r.coefficients[1], 0.09, 1e-12);
    EXPECT_NEAR(r.coefficients[2], 0.99, 1e-12);
    EXPECT_GT(r.t, 0.0);
    EXPECT_LT(linear_trend_contrast(cases[1].groups, {0, 1, 2}).t, 0.0);
}

// Equal means with unequal sizes: the contrast is zero, not a spurious trend
// (centred scores c_i applied unweighted would give L = 0.3 x the mean).
TEST(LinearContrast, EqualMeansGiveNoTrendWhateverTheSizes)
{
    const LinearContrastResult r = linear_trend_contrast({{9, 11, 9, 11}, {9, 10, 11}, {8, 10, 12}}, {0, 1, 2});
    EXPECT_NEAR(r.contrast, 0.0, 1e-12);
    EXPECT_NEAR(r.t, 0.0, 1e-12);
    EXPECT_NEAR(r.p_two_sided, 1.0, 1e-12);
}

TEST(LinearContrast, NoWithinGroupSpread)
{
    // Differing means: a certain trend.
    const LinearContrastResult rising = linear_trend_contrast({{5, 5, 5}, {10, 10, 10}, {15, 15, 15}}, {0, 1, 2});
    EXPECT_DOUBLE_EQ(rising.mse, 0.0);
    EXPECT_DOUBLE_EQ(rising.standard_error, 0.0);
    EXPECT_EQ(rising.t, INFINITY);
    EXPECT_EQ(rising.f, INFINITY);
    EXPECT_DOUBLE_EQ(rising.p_two_sided, 0.0);
    const LinearContrastResult falling = linear_trend_contrast({{15, 15}, {10, 10, 10}, {5, 5, 5}}, {0, 1, 2});
    EXPECT_EQ(falling.t, -INFINITY);
    EXPECT_DOUBLE_EQ(falling.p_two_sided, 0.0);
    // Equal means, also when their rounding differs (0.1 + 0.1 + 0.1 != 0.3).
    const LinearContrastResult flat =
        linear_trend_contrast({{0.1, 0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}}, {0, 1, 2});
    EXPECT_DOUBLE_EQ(flat.t, 0.0);
    EXPECT_DOUBLE_EQ(flat.p_two_sided, 1.0);
    // One value per group: no within-group degrees of freedom.
    const LinearContrastResult single = linear_trend_contrast({{1}, {2}, {4}}, {0, 1, 2});
    EXPECT_FALSE(single.computable);
    EXPECT_TRUE(std::isnan(single.p_two_sided));

    EXPECT_THROW(linear_trend_contrast({{1, 2}, {}}, {0, 1}), std::invalid_argument);
    EXPECT_THROW(linear_trend_contrast({{1, 2}, {3, 4}}, {0}), std::invalid_argument);
}

// ------------------------------------------------------------ Cochran-Armitage

// R's prop.trend.test documentation example (smokers among patients in four
// groups): X-squared = 8.2249 with scores 1..4 and 12.173 with 0, 0, 0, 1;
// the chi-square for trend is z^2, and the scores' origin does not matter.
TEST(CochranArmitage, PropTrendTestDocumentationExample)
{
    const std::vector<double> smokers = {83, 90, 129, 70}, patients = {86, 93, 136, 82};
    const CochranArmitageResult a = cochran_armitage(smokers, patients, {0, 1, 2, 3});
    EXPECT_DOUBLE_EQ(a.n_total, 397.0);
    EXPECT_DOUBLE_EQ(a.proportion, 372.0 / 397.0);
    EXPECT_NEAR(a.z * a.z, 8.2249222851977102, 1e-10);
    EXPECT_LT(a.z, 0.0);  // the proportion falls
    EXPECT_NEAR(a.p_two_sided, 0.004131897477641487, 1e-13);
    EXPECT_NEAR(cochran_armitage(smokers, patients, {1, 2, 3, 4}).z, a.z, 1e-12);

    const CochranArmitageResult b = cochran_armitage(smokers, patients, {0, 0, 0, 1});
    EXPECT_NEAR(b.z * b.z, 12.173146220740252, 1e-10);
    EXPECT_NEAR(b.p_two_sided, 0.00048482459344167451, 1e-14);
}

TEST(CochranArmitage, WorkedExampleAndDegenerateCounts)
{
    const CochranArmitageResult r = cochran_armitage({0, 2, 5}, {10, 10, 10}, {0, 1, 2});
    EXPECT_DOUBLE_EQ(r.n_total, 30.0);
    EXPECT_DOUBLE_EQ(r.proportion, 7.0 / 30.0);
    EXPECT_NEAR(r.variance, 7.0 / 30.0 * 23.0 / 30.0 * 20.0, 1e-12);  // about 3.578
    EXPECT_NEAR(r.z, 2.6434026631884051, 1e-12);
    EXPECT_NEAR(r.p_two_sided, 0.0082077361073488522, 1e-14);  // R: prop.trend.test

    for (const auto& affected : {std::vector<double>{0, 0, 0}, std::vector<double>{10, 10, 10}}) {
        const CochranArmitageResult none = cochran_armitage(affected, {10, 10, 10}, {0, 1, 2});
        EXPECT_DOUBLE_EQ(none.variance, 0.0);
        EXPECT_DOUBLE_EQ(none.z, 0.0);
        EXPECT_DOUBLE_EQ(none.p_two_sided, 1.0);
    }
    EXPECT_DOUBLE_EQ(cochran_armitage({0, 0}, {0, 0}, {0, 1}).p_two_sided, 1.0);
    EXPECT_THROW(cochran_armitage({11, 0}, {10, 10}, {0, 1}), std::invalid_argument);
    EXPECT_THROW(cochran_armitage({-1, 0}, {10, 10}, {0, 1}), std::invalid_argument);
    EXPECT_THROW(cochran_armitage({1, 0}, {10, 10}, {0}), std::invalid_argument);
}
