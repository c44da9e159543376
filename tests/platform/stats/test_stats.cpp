// Statistical routines against reference values. Each table names the
// routine and version the expected values came from (scripts in oracle/).
#include "platform/stats/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrivan::stats;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// As an expected value it stands for a true infinity, such as an odds ratio with a zero in the
// denominator. Passed as df to max_abs_exceedance it selects the normal limit, where the variance
// counts as known.
constexpr double inf = std::numeric_limits<double>::infinity();

// Compares by relative error, so that one tolerance serves values of very different size, such as
// a p near 1 and one near 1e-9. NaN and infinity are taken out first because a difference
// involving them cannot be held against a tolerance.
void expect_rel(double expected, double actual, double rel, const std::string& what)
{
    // NaN compares unequal even to itself, so the only workable check is that both values are NaN.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
        return;
    }
    // Infinity minus infinity is NaN, which would fail a nearness check even for a correct result.
    // Exact equality also checks the sign.
    if (std::isinf(expected)) {
        EXPECT_EQ(expected, actual) << what;
        return;
    }
    // The added 1e-15 keeps the tolerance usable when the expected value is 0, where a purely
    // relative one would shrink to nothing. For an expected 0.446 and rel 1e-9 the allowance is
    // about 4.5e-10, and the absolute term hardly counts.
    EXPECT_NEAR(expected, actual, rel * std::max(std::fabs(expected), 1e-300) + 1e-15) << what;
}

}  // namespace

// ------------------------------------------------------------ Shapiro-Wilk

struct SwCase {
    const char* name;
    // Values stand in the order they were drawn, not sorted, so the cases also rely on the routine
    // ordering its input.
    std::vector<double> x;
    // The statistic and its p-value are kept apart because they are checked differently: W by
    // absolute error, as it lies near 1 in these cases, and p by relative error, as it spans many
    // powers of ten.
    double w, p;
};

// scipy.stats.shapiro (scipy 1.10.1). scipy's routine runs in single
// precision, so W is compared to 2e-6 and p to 5e-5 relative.
const SwCase kSwCases[] = {
    {"n3", {1.0, 2.0, 4.0}, 0.9642857313156128, 0.6368856430053711},
    {"n3_even", {1.0, 2.0, 3.0}, 1.0, 0.999998927116394},
    {"n4", {2.1, 3.4, 1.9, 8.0}, 0.8001362681388855, 0.10246425122022629},
    {"n5", {10.0, 12.0, 11.5, 30.0, 10.2}, 0.6410466432571411, 0.002081775339320302},
    {"n6", {5.1, 4.9, 5.3, 5.0, 5.2, 4.8}, 0.9818894863128662, 0.9605551362037659},
    {"n8_ties", {3.0, 3.0, 4.0, 4.0, 4.0, 5.0, 9.0, 3.0}, 0.7066030502319336, 0.0026745342183858156},
    {"n11", {14.008, 9.188, 9.074, 11.444, 11.549, 5.954, 10.843, 12.905, 9.66, 12.802, 11.778}, 0.9469048976898193, 0.6046985983848572},
    {"n12", {1.293, 0.021, 0.317, 0.096, 1.1, 4.642, 0.828, 1.482, 0.7, 0.172, 0.817, 0.775}, 0.6878023147583008, 0.0006445690523833036},
    {"n30", {1.4699, 2.0041, -0.1715, -0.6602, -0.9007, 0.5603, 0.0564, 3.0146, -0.1224, 0.0503, -1.1412, -2.5234, 0.3219, -0.5122, -0.991, -0.995, 1.2989, -0.0314, 0.3339, -0.2978, -0.8121, 0.2184, -1.8868, 1.4741, -1.0616, 2.0365, 0.2333, 0.3304, -0.1667, 1.1264}, 0.9757207632064819, 0.7039632797241211},
    {"n200", {2.5774, 2.8087, 1.5728, 2.2005, 4.5768, 5.9526, 2.4349, 1.4655, 2.4565, 0.8999, 1.5118, 0.5893, 3.5375, 1.9811, 2.4729, 3.0506, 0.807, 3.1896, 1.777, 1.9347, 1.3742, 2.0421, 1.1037, 0.8883, 2.3202, 1.0953, 4.0798, 2.23, 1.4, 4.7395, 1.8794, 3.8838, 2.7319, 0.3557, 1.5022, 2.0506, 0.1053, 0.7797, 0.9542, 3.596, 1.2932, 0.3289, 1.9554, 2.5085, 0.463, 1.0327, 2.6397, 2.8133, 3.5017, 3.2975, 4.3261, 2.4236, 1.6611, 0.8054, 2.6809, 1.5594, 1.1886, 2.2541, 1.3347, 1.7228, 2.2852, 2.5422, 1.5035, 1.0086, 3.3573, 2.2692, 3.5638, 2.0414, 2.3987, 1.9444, 2.1068, 0.642, 1.2319, 0.6753, 0.666, 1.4181, 3.1212, 3.768, 2.4923, 1.8985, 0.9327, 0.528, 2.5565, 2.4968, 2.8637, 0.8664, 2.2107, 2.37, 2.7976, 1.5188, 1.0024, 2.4603, 0.5027, 0.8179, 1.0114, 4.2094, 6.4476, 0.4452, 1.1497, 1.5587, 1.6398, 2.1489, 0.3686, 1.7056, 2.1823, 3.5352, 1.9915, 1.6424, 2.0955, 0.2092, 4.2531, 3.4225, 0.8231, 1.7734, 1.4547, 1.1581, 0.8994, 2.1099, 1.8978, 1.5594, 3.1417, 4.9356, 1.4697, 1.3711, 1.4907, 2.1009, 0.6399, 1.194, 3.4969, 2.1999, 1.615, 2.2846, 1.8146, 1.4205, 1.1368, 1.6064, 1.7007, 0.263, 1.3838, 0.7499, 3.6703, 0.4971, 0.771, 1.8773, 1.1317, 0.8748, 1.0008, 0.5534, 3.1472, 2.586, 1.8131, 2.1665, 1.8028, 3.3813, 2.2346, 5.2497, 2.6802, 1.4837, 4.3012, 0.3362, 0.4646, 4.2237, 3.384, 0.6632, 2.463, 2.1039, 0.9287, 1.0458, 2.1315, 0.5788, 2.5665, 7.7943, 2.005, 1.2445, 3.0175, 2.8746, 0.1529, 2.0259, 2.1077, 1.806, 2.2196, 1.0433, 0.1411, 1.4617, 1.8815, 0.9772, 1.8675, 0.9319, 1.0833, 1.7062, 2.0263, 1.8926, 0.6896, 0.8092, 0.9972, 1.3313, 2.4844, 0.6263, 3.1597, 2.1605}, 0.9194204211235046, 5.2797854976915914e-09},
};

TEST(ShapiroWilk, MatchesReferenceOverSampleSizes)
{
    // The sizes run from the minimum of 3 up to 200. A failure prints the case name, since the
    // loop itself would not tell which sample broke.
    for (const auto& c : kSwCases) {
        const TestResult r = shapiro_wilk(c.x);
        EXPECT_NEAR(c.w, r.statistic, 2e-6) << c.name;
        expect_rel(c.p, r.p_value, 5e-5, c.name);
    }
}

TEST(ShapiroWilk, LargeSamplesUpToTheLimit)
{
    // Deterministic samples; R 4.2 shapiro.test, which runs AS R94 in double
    // precision (scipy's single-precision routine differs by up to 3e-6 in W
    // at n = 5000).
    struct Large { std::size_t n; int kind; double w, p; };
    // Each size appears with both kinds of sample, so a failure at one size can be told apart from
    // a failure on one shape of data. The message prints only n, not the kind.
    const Large cases[] = {{1000, 0, 0.94315019016128332, 3.8504092712457451e-19},
                           {1000, 1, 0.9810855433138973, 4.1520313432707345e-10},
                           {5000, 0, 0.94318198731814618, 3.5735717272227602e-40},
                           {5000, 1, 0.98143409003300641, 4.310720129783093e-25}};
    for (const auto& c : cases) {
        std::vector<double> x;
        for (std::size_t i = 0; i < c.n; ++i) {
            const double d = static_cast<double>(i);
            // Kind 0 takes the fractional parts of multiples of an irrational number, which fill 0
            // to 1 almost evenly, and exponentiates them into a skewed sample between 1 and e.
            // Kind 1 adds two sines of different frequency, giving a bounded sample within -2 to
            // 2. Neither needs a random generator, so a rerun sees the same data.
            x.push_back(c.kind == 0 ? std::exp(std::fmod(d * 0.6180339887498949, 1.0)) : std::sin(d) + std::sin(d * 0.37));
        }
        const TestResult r = shapiro_wilk(x);
        // Both sides work in double precision here, which is why this tolerance is far tighter
        // than the 2e-6 used for the table above.
        EXPECT_NEAR(c.w, r.statistic, 1e-12) << c.n;
        expect_rel(c.p, r.p_value, 1e-8, std::to_string(c.n));
    }
    // Small samples against the same double-precision reference.
    EXPECT_NEAR(0.96428571428571419, shapiro_wilk({1, 2, 4}).statistic, 1e-14);
    // With three values the result can be checked by hand. W is half the squared range over the
    // sum of squares, 4.5 / 4.6667 = 0.96429, and p is 6/pi * (asin(sqrt(W)) - asin(sqrt(0.75))) =
    // 1.90986 * (1.38067 - 1.04720) = 0.6369.
    EXPECT_NEAR(0.6368868450289632, shapiro_wilk({1, 2, 4}).p_value, 1e-12);
    EXPECT_NEAR(0.10246419046992017, shapiro_wilk({2.1, 3.4, 1.9, 8.0}).p_value, 1e-12);
    EXPECT_NEAR(0.0020817734259213133, shapiro_wilk({10.0, 12.0, 11.5, 30.0, 10.2}).p_value, 1e-14);
}

TEST(ShapiroWilk, RejectsTooFewOrIdenticalValues)
{
    // Three is the smallest accepted size, as the n3 cases show, so two values must be refused.
    EXPECT_THROW(shapiro_wilk({1.0, 2.0}), std::invalid_argument);
    // Identical values have a zero sum of squares, which is the denominator of W, so the statistic
    // would be 0/0.
    EXPECT_THROW(shapiro_wilk({5.0, 5.0, 5.0, 5.0}), std::invalid_argument);
    EXPECT_THROW(shapiro_wilk(std::vector<double>(5001, 1.0)), std::invalid_argument);
    // Order and location do not matter.
    const TestResult a = shapiro_wilk({2.1, 3.4, 1.9, 8.0});
    // These are the values of the sample before with 100 added and the order changed: 8.0 became
    // 108.0 and 1.9 became 101.9. Adding 100 rounds the decimals slightly, hence a small tolerance
    // instead of equality.
    const TestResult b = shapiro_wilk({108.0, 101.9, 103.4, 102.1});
    EXPECT_NEAR(a.statistic, b.statistic, 1e-12);
    EXPECT_NEAR(a.p_value, b.p_value, 1e-12);
}

// ------------------------------------------------------------ group tests

struct GroupCase {
    const char* name;
    // Group sizes may differ within a case; only the balanced and small cases have equal ones.
    Groups groups;
    // Three statistic and p-value pairs, computed from the same groups, so one data set exercises
    // the three routines.
    double levene_w, levene_p, anova_f, anova_p, kruskal_h, kruskal_p;
};

// scipy.stats.levene(center='median'), scipy.stats.f_oneway and
// scipy.stats.kruskal (scipy 1.10.1).
const GroupCase kGroupCases[] = {
    {"balanced", {{10.0, 11.0, 12.0, 13.0}, {9.0, 15.0, 12.0, 14.0}, {20.0, 22.0, 19.0, 30.0}}, 0.8840579710144928, 0.4461311407934206, 13.853598014888336, 0.001789414047934491, 7.651754385964913, 0.02179930494434166},
    {"unequal_ties", {{1.0, 2.0, 2.0, 3.0, 3.0}, {2.0, 2.0, 5.0}, {1.0, 1.0, 1.0, 4.0, 6.0, 7.0}, {3.0, 3.0}}, 3.1101871101871112, 0.06675598364211657, 0.31358381502890176, 0.8152966517034663, 0.7380769230769356, 0.8642133965864045},
    {"small", {{1.2, 1.4, 1.1}, {1.3, 2.9, 2.2}, {0.5, 3.5, 2.0}}, 1.8542372881355935, 0.2360482354034566, 0.7280000000000002, 0.5211179744045082, 1.8666666666666671, 0.393240720868598},
    {"five", {{9.323, 9.543, 8.813, 10.719, 10.354, 9.904}, {9.365, 9.946, 10.744, 13.156, 8.316}, {6.308, 11.489, 10.126, 11.101, 12.427, 14.941, 10.452}, {10.597, 12.402, 12.742, 11.606, 12.385, 9.937}, {7.347, 4.798, 7.181, 6.712}}, 0.9277938845948885, 0.4650531285312206, 6.130851114820425, 0.0016460283420913176, 12.925369458128074, 0.011646267968563193},
};

TEST(GroupTests, LeveneAnovaKruskalMatchReference)
{
    for (const auto& c : kGroupCases) {
        // The test is an F-test on the absolute distances from each group's median. In the
        // balanced case the distances average 1, 2 and 3.25, the mean square between groups is
        // 5.0833 and within groups 5.75, and the ratio is W = 0.88406.
        const TestResult lv = levene_median(c.groups);
        expect_rel(c.levene_w, lv.statistic, 1e-10, std::string(c.name) + " levene W");
        expect_rel(c.levene_p, lv.p_value, 1e-9, std::string(c.name) + " levene p");
        const TestResult f = one_way_anova(c.groups);
        expect_rel(c.anova_f, f.statistic, 1e-10, std::string(c.name) + " F");
        expect_rel(c.anova_p, f.p_value, 1e-9, std::string(c.name) + " F p");
        // H is referred to a chi-square with one degree of freedom less than the number of groups.
        // For three groups that tail is exp(-H/2): the small case has H = 1.86667 and p =
        // exp(-0.93333) = 0.39324.
        const TestResult h = kruskal_wallis(c.groups);
        expect_rel(c.kruskal_h, h.statistic, 1e-10, std::string(c.name) + " H");
        expect_rel(c.kruskal_p, h.p_value, 1e-9, std::string(c.name) + " H p");
    }
}

TEST(GroupTests, ConstantGroupsDecideByTheirMeans)
{
    // Equal constant groups: no difference.
    TestResult same = one_way_anova({{5, 5, 5}, {5, 5, 5}});
    // Here F would be 0/0. The rule under test turns that into a statistic of exactly 0 and p of
    // exactly 1, so equality is the right check.
    EXPECT_EQ(0.0, same.statistic);
    EXPECT_EQ(1.0, same.p_value);
    // Constant groups with different means differ for certain.
    TestResult diff = one_way_anova({{5, 5, 5}, {7, 7, 7}});
    // The group means differ while the spread within groups is 0, so F is a positive number over
    // zero.
    EXPECT_EQ(inf, diff.statistic);
    EXPECT_EQ(0.0, diff.p_value);
    // A rank test on such groups is an ordinary tied-rank case.
    // scipy.stats.kruskal([5,5,5],[7,7,7]) (scipy 1.10.1)
    TestResult h = kruskal_wallis({{5, 5, 5}, {7, 7, 7}});
    // The tied ranks are 2, 2, 2 and 5, 5, 5, which give an uncorrected H of 3.857. Dividing by
    // the tie factor 1 - 48/210 = 0.7714 gives 5; without that step the value would stay at 3.857.
    EXPECT_NEAR(4.999999999999999, h.statistic, 1e-10);
    EXPECT_NEAR(0.025347318677468252, h.p_value, 1e-12);
    // With a single tied block the tie factor is 1 - 1 = 0, so H cannot be formed. Unlike
    // one_way_anova, which returns p = 1 on such data, this routine throws.
    EXPECT_THROW(kruskal_wallis({{3, 3}, {3, 3, 3}}), std::invalid_argument);
    // Levene with no spread inside any group divides by zero.
    EXPECT_TRUE(std::isnan(levene_median({{5, 5, 5}, {7, 7, 7}}).statistic));
    // One group leaves zero degrees of freedom between groups.
    EXPECT_THROW(one_way_anova({{1, 2, 3}}), std::invalid_argument);
    // An empty group has neither a median nor a mean, so the input is refused even though the
    // other group is usable.
    EXPECT_THROW(levene_median({{1, 2, 3}, {}}), std::invalid_argument);
}

TEST(GroupTests, DegenerateDataRulesAreFreeOfTheUnit)
{
    // Values near 1e-6 with a spread near 1e-7 are no constant groups: the
    // F-test and Dunnett's test give what they give on the same data in a
    // unit 1e7 times larger.
    const Groups groups = {{10, 12, 11, 13}, {14, 15, 13}, {12, 11, 13, 12, 14}};
    const TestResult f = one_way_anova(groups);
    const ManyToOne d = dunnett(groups[0], {groups[1], groups[2]});
    // The first unit makes the values about 1e-6, the next about 1e-11 and the last about 1e9. A
    // fixed threshold for calling a spread zero would go wrong at one end or the other; only one
    // relative to the data holds for the three.
    for (double unit : {1e-7, 1e-12, 1e8}) {
        Groups scaled = groups;
        for (auto& g : scaled)
            for (double& v : g) v *= unit;
        EXPECT_FALSE(every_group_constant(scaled)) << unit;
        EXPECT_NEAR(f.p_value, one_way_anova(scaled).p_value, 1e-12) << unit;
        // The control has to be scaled together with the treated groups, because t is a mean
        // difference over a pooled standard deviation and the unit cancels only if both carry it.
        const ManyToOne ds = dunnett(scaled[0], {scaled[1], scaled[2]});
        for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR(d.p_value[i], ds.p_value[i], 1e-9) << unit;
    }
    // Constant to rounding relative to the values; all zeros are constant.
    EXPECT_TRUE(every_group_constant({{1e-9, 1e-9}, {3e-9, 3e-9, 3e-9}}));
    // Zero needs its own case because a tolerance relative to the values is itself 0 here; the
    // comparison has to accept a spread equal to it.
    EXPECT_TRUE(every_group_constant({{0, 0}, {0}}));
    // Next to zeros even 1e-30 is real spread, since nothing larger in the data sets a scale that
    // would make it rounding noise.
    EXPECT_FALSE(every_group_constant({{0, 0}, {0, 1e-30}}));
    // Equal and unequal means must also be told apart at this size: 1e-9 against 3e-9 is a certain
    // difference, while the next check has equal means and gets p = 1.
    EXPECT_EQ(inf, one_way_anova({{1e-9, 1e-9}, {3e-9, 3e-9, 3e-9}}).statistic);
    EXPECT_EQ(1.0, one_way_anova({{1e-9, 1e-9}, {1e-9, 1e-9, 1e-9}}).p_value);
}

// ------------------------------------------------------------ Box-Cox

struct BoxCoxCase {
    const char* name;
    std::vector<double> x;
    // llf_half is the log-likelihood at the fixed lambda 0.5. It checks the likelihood apart from
    // the search, so a wrong lambda with a right llf_half points to the maximiser.
    double lambda, llf_half;
};

// scipy.stats.boxcox(x)[1] and scipy.stats.boxcox_llf(0.5, x) (scipy 1.10.1).
const BoxCoxCase kBoxCoxCases[] = {
    {"skewed", {1.0, 2.0, 2.5, 3.0, 7.0, 12.0, 30.0}, -0.2199329093047081, -12.712331100641034},
    {"near_normal", {10.1, 9.8, 10.4, 10.0, 9.7, 10.6, 10.2}, -3.1688709366837444, 8.558755671021686},
    {"counts_plus1", {1.0, 1.0, 2.0, 4.0, 5.0, 9.0, 17.0, 33.0, 2.0}, -0.2045700112570253, -16.408909289658226},
};

TEST(BoxCox, MaximumLikelihoodLambdaMatchesReference)
{
    for (const auto& c : kBoxCoxCases) {
        // The tolerance is wider than for the likelihood because the curve is flat at its top, so
        // a tiny error in the function moves the maximum noticeably. The near_normal case peaks at
        // -3.17, so a search confined to -2..2 would miss it.
        EXPECT_NEAR(c.lambda, boxcox_lambda(c.x), 2e-6) << c.name;
        EXPECT_NEAR(c.llf_half, boxcox_llf(0.5, c.x), 1e-10) << c.name;
        // The lambda found is a maximum of the log-likelihood.
        const double l = boxcox_lambda(c.x);
        // The step of 1e-3 is much larger than the 2e-6 allowed for lambda, so a small search
        // error does not upset the comparison. Both sides are tried because a point on a slope
        // would pass on one of them.
        EXPECT_GE(boxcox_llf(l, c.x), boxcox_llf(l + 1e-3, c.x)) << c.name;
        EXPECT_GE(boxcox_llf(l, c.x), boxcox_llf(l - 1e-3, c.x)) << c.name;
    }
    // The transform is (x^lambda - 1) / lambda. At 0.5 the value 9 gives (3 - 1) / 0.5 = 4, and 1
    // maps to 0 whatever lambda is.
    const std::vector<double> y = boxcox_transform({1.0, 4.0, 9.0}, 0.5);
    EXPECT_NEAR(0.0, y[0], 1e-15);
    EXPECT_NEAR(2.0, y[1], 1e-14);
    EXPECT_NEAR(4.0, y[2], 1e-14);
    // At lambda 0 the power formula is 0/0, so the routine has to switch to its limit, the natural
    // logarithm.
    EXPECT_NEAR(std::log(9.0), boxcox_transform({9.0}, 0.0)[0], 1e-15);
    // Constant data stay constant under every lambda, so the variance inside the log-likelihood is
    // 0 and there is no maximum to find.
    EXPECT_THROW(boxcox_lambda({2.0, 2.0, 2.0}), std::invalid_argument);
    EXPECT_THROW(boxcox_lambda({2.0}), std::invalid_argument);
    // The data must be strictly positive, because the likelihood sums the logarithms of the
    // values.
    EXPECT_THROW(boxcox_lambda({0.0, 1.0, 2.0}), std::invalid_argument);
}

// ------------------------------------------------------------ two groups

struct PairCase {
    const char* name;
    std::vector<double> x, y;
    // Signs follow the first sample minus the second, so t and z are negative when x tends to be
    // smaller. U counts the pairs in which x exceeds y, with a tie counting one half.
    double t, t_p, u, u_p, z, z_p;
};

// scipy.stats.ttest_ind, scipy.stats.mannwhitneyu(alternative='two-sided',
// method='auto') and scipy.stats.ranksums (scipy 1.10.1); with ties the
// rank-sum z is the tie-corrected one, the z of
// scipy.stats.mannwhitneyu(method='asymptotic', use_continuity=False).
const PairCase kPairCases[] = {
    {"small_exact", {1.1, 2.3, 3.5, 4.2}, {5.0, 6.1, 2.0, 7.7, 8.8}, -2.149664291434578, 0.06864764795047301, 3.0, 0.1111111111111111, -1.7146428199482247, 0.0864107329737},
    {"exact_8", {12.0, 15.5, 11.1, 19.0, 13.3, 14.4, 10.9, 16.6}, {20.1, 18.2, 17.7, 25.0, 21.3, 16.0, 22.2, 19.5, 23.9, 24.4}, -4.786186216429039, 0.00020193661793555426, 4.0, 0.0005484711367064308, -3.198683939899099, 0.0013805643129800346},
    {"ties", {1.0, 2.0, 2.0, 3.0}, {2.0, 3.0, 3.0, 4.0, 5.0}, -2.0578065752724592, 0.07861923505869378, 3.0, 0.09934224785346528, -1.7748239349298849, 0.07592696298255763},
    {"large", {1.374, -0.917, -0.571, 0.246, 1.282, 1.577, -0.425, 0.348, -1.121, -0.144, -1.513, 1.037}, {1.631, 1.397, 0.365, 0.415, -1.372, -0.04, -0.944, 1.846, 1.687, -0.907}, -0.645348786978292, 0.5260362077024625, 45.0, 0.33902086286986766, -0.9890707100936805, 0.3226285469329776},
    {"separated", {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, -3.6742346141747673, 0.021311641128756727, 0.0, 0.1, -1.9639610121239315, 0.049534613435626706},
};

TEST(TwoGroups, StudentMannWhitneyRankSumMatchReference)
{
    for (const auto& c : kPairCases) {
        const TestResult t = student_t(c.x, c.y);
        expect_rel(c.t, t.statistic, 1e-10, std::string(c.name) + " t");
        expect_rel(c.t_p, t.p_value, 1e-9, std::string(c.name) + " t p");
        // Small samples without ties use the exact distribution: separated has U = 0 and p = 2/20
        // = 0.1. The ties and large cases use the normal approximation with continuity correction;
        // large gives (15 - 0.5) / 15.166 = 0.956 and p = 0.339.
        const TestResult u = mann_whitney_u(c.x, c.y);
        // U is a whole number or a half, which a double holds exactly, so no tolerance is needed.
        EXPECT_EQ(c.u, u.statistic) << c.name;
        expect_rel(c.u_p, u.p_value, 1e-9, std::string(c.name) + " U p");
        // No continuity correction is applied here, so this p differs from the one for U. For
        // small_exact z is (3 - 10) / sqrt(20 * 10 / 12) = -1.7146.
        const TestResult z = rank_sum_z(c.x, c.y);
        expect_rel(c.z, z.statistic, 1e-12, std::string(c.name) + " z");
        expect_rel(c.z_p, z.p_value, 1e-9, std::string(c.name) + " z p");
    }
}

TEST(TwoGroups, SingleValuesAndFullTies)
{
    // scipy.stats.mannwhitneyu([5], [1, 2, 3]) and ranksums (scipy 1.10.1).
    TestResult u = mann_whitney_u({5.0}, {1.0, 2.0, 3.0});
    // The value 5 exceeds each of the three others, so U takes its maximum of 3. One of the four
    // equally likely positions is that extreme, and doubling for two sides gives p = 2 * 1/4 =
    // 0.5.
    EXPECT_EQ(3.0, u.statistic);
    EXPECT_NEAR(0.5, u.p_value, 1e-15);
    EXPECT_NEAR(1.3416407864998738, rank_sum_z({5.0}, {1.0, 2.0, 3.0}).statistic, 1e-12);
    // A one-value group adds no degrees of freedom but the pooled variance
    // of the other group still gives a t-test with df = 2.
    TestResult t = student_t({5.0}, {1.0, 2.0, 3.0});
    // The mean difference is 5 - 2 = 3, the pooled variance is 1, and the factor 1 + 1/3 comes
    // from the sizes 1 and 3.
    EXPECT_NEAR(3.0 / std::sqrt(1.0 * (1.0 + 1.0 / 3.0)), t.statistic, 1e-12);
    // Everything tied: no evidence of a difference.
    EXPECT_EQ(1.0, mann_whitney_u({2, 2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2, 2}).p_value);
    const TestResult tied = rank_sum_z({3, 3, 3}, {3, 3});
    // With everything tied the rank variance is 0 and z would be 0/0; the routine reports 0 and p
    // = 1 instead of NaN.
    EXPECT_EQ(0.0, tied.statistic);
    EXPECT_EQ(1.0, tied.p_value);
    // Two single values leave 1 + 1 - 2 = 0 degrees of freedom, so there is no variance estimate.
    EXPECT_THROW(student_t({1.0}, {2.0}), std::invalid_argument);
    EXPECT_THROW(mann_whitney_u({}, {2.0}), std::invalid_argument);
}

// ------------------------------------------------------------ 2x2 tables

struct TwoByTwo {
    // Counts by row: a and b form the first row, c and d the second.
    std::int64_t a, b, c, d;
    // The odds ratio is a*d / (b*c): for 12, 8, 2, 18 it is 216/16 = 13.5. A zero in b or c with a
    // and d positive makes it infinite, which expect_rel compares exactly.
    double chi2, chi2_p, odds, fisher_p;
};

// scipy.stats.chi2_contingency(correction=False) and scipy.stats.fisher_exact
// (scipy 1.10.1).
const TwoByTwo kTwoByTwo[] = {
    {10, 0, 3, 7, 10.76923076923077, 0.0010320139151629955, inf, 0.0030959752321981426},
    {5, 5, 5, 5, 0.0, 1.0, 1.0, 1.0},
    {12, 8, 2, 18, 10.989010989010989, 0.0009165370761145338, 13.5, 0.002199641243022778},
    {1, 9, 11, 3, 10.971428571428572, 0.000925274037119762, 0.030303030303030304, 0.0027594561852200836},
    {20, 0, 0, 20, 40.0, 2.5396285894708634e-10, inf, 1.4508889103849688e-11},
    {3, 17, 15, 5, 14.545454545454547, 0.00013681833162739257, 0.058823529411764705, 0.00032841871599911934},
    {7, 13, 9, 11, 0.41666666666666663, 0.5186050164287255, 0.6581196581196581, 0.7475272825662146},
};

TEST(TwoByTwoTables, ChiSquareAndFisherMatchReference)
{
    for (const auto& c : kTwoByTwo) {
        const std::string name = std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c) + "," + std::to_string(c.d);
        // Without continuity correction the statistic is n(ad - bc)^2 over the product of the four
        // margins. For 12, 8, 2, 18 that is 40 * 200^2 / (20 * 20 * 14 * 26) = 10.989.
        const TestResult chi = chi_square_2x2(c.a, c.b, c.c, c.d);
        expect_rel(c.chi2, chi.statistic, 1e-12, name);
        expect_rel(c.chi2_p, chi.p_value, 1e-9, name);
        // The p-value is exact and two-sided. For 20, 0, 0, 20 only that table and its mirror
        // image are as unlikely, so p = 2 / C(40, 20) = 1.45e-11.
        const FisherResult f = fisher_exact(c.a, c.b, c.c, c.d);
        expect_rel(c.odds, f.odds_ratio, 1e-12, name);
        expect_rel(c.fisher_p, f.p_value, 1e-9, name);
    }
    // An empty row makes two expected counts zero, and the statistic divides by them.
    EXPECT_THROW(chi_square_2x2(0, 0, 3, 4), std::invalid_argument);
    const FisherResult empty_row = fisher_exact(0, 0, 3, 4);
    // The odds ratio is 0/0 here. Fixed margins with an empty row allow just one table, so its
    // probability, and therefore p, is 1. That is why this routine returns where the chi-square
    // test throws.
    EXPECT_TRUE(std::isnan(empty_row.odds_ratio));
    EXPECT_EQ(1.0, empty_row.p_value);
}

// ------------------------------------------------------------ descriptive

TEST(Descriptive, LinearQuantilesAndMidranks)
{
    // numpy.quantile (numpy 1.24.2), default linear method.
    const std::vector<double> v = {3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0};
    // The position is (n - 1) * q in the sorted data, counted from 0. For q = 0.9 it is 6.3,
    // between 6 and 9, giving 6 + 0.3 * 3 = 6.9. The input is unsorted on purpose of the check, so
    // the routine must order it.
    const std::pair<double, double> cases[] = {{0.0, 1.0}, {0.25, 1.75}, {0.5, 3.5}, {0.75, 5.25}, {0.9, 6.8999999999999995}, {1.0, 9.0}};
    for (const auto& [q, expected] : cases) EXPECT_NEAR(expected, quantile(v, q), 1e-14) << q;
    // Position 4 * 0.25 = 1 falls on a data point, so no interpolation error arises and equality
    // holds.
    EXPECT_EQ(2.0, quantile({1, 2, 3, 4, 100}, 0.25));
    EXPECT_EQ(4.0, quantile({1, 2, 3, 4, 100}, 0.75));
    // An empty sample yields NaN here, while the tests above throw on empty groups; callers have
    // to check the result.
    EXPECT_TRUE(std::isnan(quantile({}, 0.5)));
    // Tied values share the mean of the ranks they occupy: the two 2s hold ranks 1 and 2, giving
    // 1.5, and the three 5s hold 3 to 5, giving 4. Results keep the input order.
    EXPECT_EQ((std::vector<double>{1.5, 1.5, 4.0, 4.0, 4.0, 6.0}), midranks({2, 2, 5, 5, 5, 7}));
    // The second argument is subtracted from n in the divisor. One value with 1 subtracted leaves
    // 0, hence NaN; for 1, 2, 3 it is 2 / 2 = 1.
    EXPECT_TRUE(std::isnan(variance({1.0}, 1)));
    EXPECT_NEAR(1.0, variance({1.0, 2.0, 3.0}, 1), 1e-15);
}

// ------------------------------------------------------------ many-to-one

TEST(ManyToOne, NormalExceedanceMatchesReference)
{
    // The one-factor integral by scipy.integrate.quad (epsabs 1e-14,
    // scipy 1.10.1); 1 - mvtnorm::pmvnorm(-c, c, corr = lambda lambda')
    // (R 4.2, mvtnorm 1.1-3, GenzBretz abseps 1e-10) agrees to 2e-9.
    const std::vector<double> lambda = {std::sqrt(3.0 / 7.0), std::sqrt(5.0 / 11.0), std::sqrt(4.0 / 9.0)};
    const std::pair<double, double> cases[] = {{1.5, 0.31503150412629943}, {2.3, 0.05804018570747603}, {3.1, 0.00559490469487105}};
    for (const auto& [c, p] : cases) {
        EXPECT_NEAR(p, max_abs_exceedance(lambda, c, inf), 1e-12) << c;
    }
    // A lambda close to 1 (a treated group of 60 against a control of 2),
    // same quad reference.
    EXPECT_NEAR(0.04583356665064654, max_abs_exceedance({std::sqrt(60.0 / 62.0), std::sqrt(3.0 / 5.0)}, 2.2, inf), 1e-12);
    // One comparison: the two-sided normal and t tails.
    EXPECT_NEAR(0.04550026389635842, max_abs_exceedance({0.5}, 2.0, inf), 1e-10);
    // 2 * scipy.stats.t.sf(c, df) (scipy 1.10.1), over small and large df.
    struct TCase { double c, df, p; };
    const TCase t_cases[] = {
        {2.0, 1.0, 0.2951672353008664}, {2.5, 3.0, 0.08770664700806555}, {2.1, 30.0, 0.044242471262323564},
        {1.96, 1000.0, 0.05027318495574871}, {4.5, 5.0, 0.006399536346324295}, {0.3, 2.0, 0.7924856608401776},
        {2.0, 7.0, 0.08561932856297597},
    };
    // With a single comparison there is nothing to be correlated with, so lambda must drop out and
    // leave the plain two-sided t tail.
    for (const auto& t : t_cases) EXPECT_NEAR(t.p, max_abs_exceedance({0.7}, t.c, t.df), 1e-9) << t.c << " " << t.df;
    // Uncorrelated comparisons: 1 - (1 - p)^m.
    const double p1 = 0.04550026389635842;
    // Zero lambdas make the comparisons independent only because df is infinite; with a finite df
    // they would still share the variance estimate. The expected value is 1 - 0.9545^4, about
    // 0.17.
    EXPECT_NEAR(1.0 - std::pow(1.0 - p1, 4), max_abs_exceedance({0, 0, 0, 0}, 2.0, inf), 1e-10);
    // At a threshold of 0 the exceedance is certain and at infinity impossible, so both ends must
    // come out exact.
    EXPECT_EQ(1.0, max_abs_exceedance({0.5, 0.5}, 0.0, 5.0));
    EXPECT_EQ(0.0, max_abs_exceedance({0.5, 0.5}, inf, 5.0));
    // A lambda of 1 leaves a share of sqrt(1 - 1) = 0 for the comparison's own variation, which
    // the one-factor integral has to divide by.
    EXPECT_THROW(max_abs_exceedance({1.0}, 2.0, 5.0), std::invalid_argument);
    EXPECT_THROW(max_abs_exceedance({0.5}, 2.0, 0.0), std::invalid_argument);
}

struct DunnettCase {
    const char* name;
    Groups groups;  // control first
    // One entry per treated group, so both vectors are one shorter than groups.
    std::vector<double> t, p;
};

// R multcomp::glht(aov(y ~ g), mcp(g = "Dunnett")) single-step adjusted
// p-values, GenzBretz(maxpts = 5e6, abseps = 1e-9) (R 4.2, multcomp 1.4-22).
const DunnettCase kDunnettCases[] = {
    {"balanced3", {{10, 11, 12, 13}, {9, 15, 12, 14}, {20, 22, 19, 30}}, {0.42268197220580689, 4.755172187315341}, {0.88031334139631179, 0.0019257491617759026}},
    {"unbalanced4", {{5.1, 4.8, 5.5, 5.0, 5.3, 4.9}, {5.6, 5.9, 5.2}, {6.1, 5.8, 6.6, 6.0, 6.4}, {4.7, 5.0, 5.2, 4.6, 5.5, 5.1, 4.9}}, {2.1823660451845321, 5.8978518264839765, -0.59437260760824728}, {0.1096008593241935, 5.0597245690453541e-05, 0.88869618247640636}},
    {"one_dose", {{1.0, 2.0, 3.0, 4.0}, {3.5, 4.5, 5.0}}, {2.1614381027026135}, {0.083035991178927127}},
    {"eight", {{100, 98, 103, 101, 99, 102, 97, 100, 104, 96}, {99, 101, 97, 100, 103, 98, 102, 95, 100, 99}, {97, 96, 99, 101, 95, 98, 100, 94, 97, 96}, {95, 94, 97, 93, 96, 98, 92, 95, 94, 96}, {92, 90, 94, 91, 93, 89, 95, 92, 90, 91}, {88, 90, 86, 89, 87, 91, 85, 88, 90, 87}, {85, 83, 86, 84, 82, 87, 81, 85, 84, 83}, {80, 82, 79, 81, 78, 83, 77, 80, 81, 79}}, {-0.64710115366106558, -2.9119551914747479, -5.3925096138421145, -8.9515659589779037, -12.834172880944219, -17.256030764294771, -21.570038455368458}, {0.98146516867585287, 0.027236065954096111, 5.5531864227020833e-06, 3.1108449149996886e-13, 0, 0, 0}},
    {"unbalanced_small_df", {{2.0, 2.5}, {3.0, 3.6, 2.8}, {2.2}}, {2.4403846073523168, -0.1029597334581884}, {0.14984677808462876, 0.99250990496472724}},
    // GenzBretz(maxpts = 2e7, abseps = 1e-10) for the three below.
    {"large_dose_small_control", {{9.1, 10.4}, {11.683, 11.819, 10.282, 8.486, 8.082, 9.441, 11.314, 11.979, 10.824, 8.912, 8, 8.927, 10.84, 11.981, 11.301, 9.424, 8.077, 8.498, 10.3, 11.826, 11.673, 9.982, 8.308, 8.189, 9.735, 11.525, 11.913, 10.542, 8.673, 8.024}, {13, 12.2, 14.1}, {8.8, 9.9, 9.5}}, {0.26520543011165432, 2.6454735212130762, -0.27639275594763812}, {0.97986861673798109, 0.028374858197853792, 0.9773974462224746}},
    {"df_one", {{1, 2}, {3}, {5}}, {1.7320508075688752, 4.0414518843273761}, {0.45414997147856773, 0.2142346308537173}},
    {"df_two", {{1, 2, 1.6}, {3, 2.2}, {5}}, {2.2259466996488078, 5.719237485832779}, {0.18542533302362685, 0.01817209651792806}},
};

TEST(ManyToOne, DunnettMatchesMultcompSingleStep)
{
    for (const auto& c : kDunnettCases) {
        Groups treated(c.groups.begin() + 1, c.groups.end());
        const ManyToOne r = dunnett(c.groups.front(), treated);
        // A fatal check, because the loop below indexes the result by the size of the expected
        // vector.
        ASSERT_EQ(c.t.size(), r.statistic.size()) << c.name;
        for (std::size_t i = 0; i < c.t.size(); ++i) {
            // The variance is pooled over all groups, also those outside the comparison. In
            // balanced3 it is 100.75 / 9 = 11.194, so the first t is (12.5 - 11.5) / sqrt(11.194 /
            // 2) = 0.42268.
            EXPECT_NEAR(c.t[i], r.statistic[i], 1e-10) << c.name << " t" << i;
            // The bound is absolute and wide because these references come from a randomised
            // integration with an error of its own; the quadrature test below checks p much more
            // closely.
            EXPECT_NEAR(c.p[i], r.p_value[i], 1e-5) << c.name << " p" << i;
        }
        // Deterministic: a second run gives the identical values.
        EXPECT_EQ(r.p_value, dunnett(c.groups.front(), treated).p_value) << c.name;
    }
}

TEST(ManyToOne, DunnettAgainstNestedQuadrature)
{
    // The unbalanced case above by nested scipy.integrate.quad over the
    // chi variable and the shared normal (scipy 1.10.1, epsabs 1e-14);
    // multcomp's randomised lattice rule is off by 7e-8 there.
    const ManyToOne r = dunnett({5.1, 4.8, 5.5, 5.0, 5.3, 4.9}, {{5.6, 5.9, 5.2}, {6.1, 5.8, 6.6, 6.0, 6.4}, {4.7, 5.0, 5.2, 4.6, 5.5, 5.1, 4.9}});
    EXPECT_NEAR(0.10960086332662754, r.p_value[0], 1e-10);
    // This p is about 5e-5, so it gets a tighter absolute bound than the one above to keep a
    // comparable number of correct digits.
    EXPECT_NEAR(5.066937239560192e-05, r.p_value[1], 1e-12);
}

TEST(ManyToOne, DunnettDegenerateData)
{
    // Constant groups: equal means never differ, other means always do.
    const ManyToOne r = dunnett({5, 5, 5}, {{5, 5, 5}, {6, 6, 6}, {4, 4}});
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 0.0}), r.p_value);
    EXPECT_EQ(0.0, r.statistic[0]);
    // The sign follows treated minus control: 6 against 5 gives plus infinity, and 4 against 5
    // minus infinity.
    EXPECT_EQ(inf, r.statistic[1]);
    EXPECT_EQ(-inf, r.statistic[2]);
    EXPECT_THROW(dunnett({1.0}, {{2.0}}), std::invalid_argument);  // df = 0
    EXPECT_THROW(dunnett({1.0, 2.0}, {{}}), std::invalid_argument);
}

TEST(ManyToOne, SteelAdjustsRankSumsJointly)
{
    const std::vector<double> control = {10.2, 11.5, 9.8, 10.9, 10.4};
    const Groups treated = {{10.0, 11.9, 10.7, 11.2, 9.9}, {12.5, 13.1, 11.8, 12.9, 12.2}, {8.1, 9.0, 8.7, 9.5, 8.4, 7.9}};
    const ManyToOne r = steel_many_one(control, treated);
    ASSERT_EQ(3u, r.p_value.size());
    std::vector<double> lambda;
    for (std::size_t i = 0; i < treated.size(); ++i) {
        const TestResult z = rank_sum_z(control, treated[i]);
        // The control is passed first, so a dose with higher values gets a negative statistic.
        // This is the reverse of dunnett, where such a dose gets a positive one.
        EXPECT_NEAR(z.statistic, r.statistic[i], 1e-15);
        // Adjusted p lies between the raw p and the Bonferroni bound.
        EXPECT_GE(r.p_value[i], z.p_value - 1e-12);
        // Three comparisons give the factor 3, capped at 1 because it bounds a probability. The
        // slack of 1e-12 absorbs rounding.
        EXPECT_LE(r.p_value[i], std::min(1.0, 3.0 * z.p_value) + 1e-12);
        const double n = static_cast<double>(treated[i].size());
        // Without ties the weight is sqrt(n / (nc + n + 1)), with nc = 5 written as 5.0. Sizes 5
        // and 6 give sqrt(5/11) = 0.674 and sqrt(6/12) = 0.707; the correlation of two comparisons
        // is the product of their weights.
        lambda.push_back(std::sqrt(n / (5.0 + n + 1.0)));
    }
    // Correlations from the group sizes: nc = 5, n = 5, 5, 6.
    EXPECT_NEAR(max_abs_exceedance(lambda, r.statistic[1], inf), r.p_value[1], 1e-15);
    // The raw rank-sum p of dose 2 (0.0090) stays significant, adjusted.
    EXPECT_LT(r.p_value[1], 0.05);
    // Dose 2 lies wholly above the control, so z = -12.5 / 4.787 = -2.611. Judging three doses
    // together must cost something, so the adjusted p has to be strictly larger than the raw one.
    EXPECT_GT(r.p_value[1], rank_sum_z(control, treated[1]).p_value);
}

// Scores with many ties: the rank sums sharing the control are more closely
// correlated than without ties (a = 3 (1 - q) / (1 - tau) = 2.4514 here, not
// 3). Reference: z from scipy.stats.rankdata with the tied variance, p from
// the one-factor integral of the joint normal by scipy.integrate.quad
// (scipy 1.10.1); the correlation of the rank sums was checked against
// 30000 random permutations of tied designs.
TEST(ManyToOne, SteelCorrelationAllowsForTies)
{
    const std::vector<double> control = {0, 0, 1, 1, 2};
    const Groups treated = {{0, 1, 1, 2, 2}, {1, 2, 2, 3, 3}, {0, 0, 0, 1, 1, 1}};
    const ManyToOne r = steel_many_one(control, treated);
    // For the first dose the control's rank sum is 24 against an expected 27.5. Ties lower the
    // variance from 22.917 to 20.417, so z = -3.5 / 4.5185 = -0.7746; the untied variance would
    // give -0.731.
    const double z[] = {-0.7745966692414834, -2.0475004431052337, 0.6055300708194983};
    const double p[] = {0.7800151880945214, 0.10369598212601705, 0.8779004566232083};
    ASSERT_EQ(3u, r.p_value.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(z[i], r.statistic[i], 1e-12) << i;
        EXPECT_NEAR(p[i], r.p_value[i], 1e-9) << i;
    }
    // Every value tied: no dose differs.
    const ManyToOne same = steel_many_one({2, 2, 2}, {{2, 2}, {2, 2, 2}});
    ASSERT_EQ(2u, same.p_value.size());
    // With no variation in the ranks the statistics and the correlations have zero denominators,
    // so the routine must handle this case apart from the usual formula and still return one
    // p-value per dose.
    for (double v : same.p_value) EXPECT_NEAR(1.0, v, 1e-12);
}
