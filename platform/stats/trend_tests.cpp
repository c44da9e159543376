/*
 * Three trend tests over ordered groups, each a single pass from raw data to a filled result
 * struct. Each first gathers totals over the groups, then derives the statistic and its variance,
 * and last turns them into a two-sided P. The rank test and the proportion test share the normal
 * tail, while the contrast goes through the F tail. The tests share no state, and a result that
 * returns early keeps its struct defaults for whatever was not yet set.
 */
#include "platform/stats/trend_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <boost/math/distributions/fisher_f.hpp>

namespace ostrivan::stats {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Relative size below which a spread or a contrast is rounding noise.
constexpr double kRoundingNoise = 1e-12;

// 2 (1 - Phi(|z|)).
double normal_two_sided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double f_upper_tail(double f, double df1, double df2)
{
    // The special values are answered before the library call, since Boost's distribution
    // functions reject NaN and infinite arguments. The complement form computes the upper tail
    // directly, so very small P-values are not lost as they would be in 1 - cdf.
    if (std::isnan(f)) return kNaN;
    if (f == kInf) return 0.0;
    if (f <= 0.0) return 1.0;
    return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(df1, df2), f));
}

}  // namespace

JonckheereResult jonckheere_terpstra(const std::vector<std::vector<double>>& ordered_groups)
{
    JonckheereResult r;
    r.groups = ordered_groups.size();
    // The groups are sorted in copies because the binary search below needs order within each
    // group. Worked case {1, 2}, {2, 3}: y = 2 scores 1.5 and y = 3 scores 2, so T = 3.5 against E
    // = (16 - 8) / 4 = 2; the variance is 102/72 + 8/96 = 1.5 and z = 1.22.
    std::vector<std::vector<double>> sorted = ordered_groups;
    std::vector<double> all;
    double sum_sq = 0.0, g1 = 0.0, g2 = 0.0, g3 = 0.0;
    for (auto& g : sorted) {
        std::sort(g.begin(), g.end());
        all.insert(all.end(), g.begin(), g.end());
        const double n = static_cast<double>(g.size());
        r.n_total += g.size();
        sum_sq += n * n;
        g1 += n * (n - 1.0) * (2.0 * n + 5.0);
        g2 += n * (n - 1.0) * (n - 2.0);
        g3 += n * (n - 1.0);
    }
    // The tie blocks of all values.
    std::sort(all.begin(), all.end());
    double t1 = 0.0, t2 = 0.0, t3 = 0.0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        // A value that occurs once has t = 1 and adds nothing to the three sums, so without ties
        // all of them stay 0.
        const double t = static_cast<double>(j - i);
        t1 += t * (t - 1.0) * (2.0 * t + 5.0);
        t2 += t * (t - 1.0) * (t - 2.0);
        t3 += t * (t - 1.0);
        i = j;
    }
    // For each y of a higher group: the values of each lower group below y
    // count 1, those equal to y count 1/2.
    double t = 0.0;
    for (std::size_t j = 1; j < sorted.size(); ++j)
        for (double y : sorted[j])
            for (std::size_t i = 0; i < j; ++i) {
                const auto range = std::equal_range(sorted[i].begin(), sorted[i].end(), y);
                t += static_cast<double>(range.first - sorted[i].begin()) +
                     0.5 * static_cast<double>(range.second - range.first);
            }
    const double nn = static_cast<double>(r.n_total);
    r.statistic = t;
    r.expected = (nn * nn - sum_sq) / 4.0;
    r.variance = (nn * (nn - 1.0) * (2.0 * nn + 5.0) - g1 - t1) / 72.0;
    // The guards keep N = 1 and N = 2 from dividing by zero.
    if (nn > 2.0) r.variance += g2 * t2 / (36.0 * nn * (nn - 1.0) * (nn - 2.0));
    if (nn > 1.0) r.variance += g3 * t3 / (8.0 * nn * (nn - 1.0));
    if (r.variance > 0.0) {
        r.z = (r.statistic - r.expected) / std::sqrt(r.variance);
        r.p_two_sided = normal_two_sided(r.z);
    }
    return r;
}

LinearContrastResult linear_trend_contrast(const std::vector<std::vector<double>>& groups,
                                           const std::vector<double>& scores)
{
    if (scores.size() != groups.size())
        throw std::invalid_argument("linear contrast: one score per group is needed");
    LinearContrastResult r;
    r.groups = groups.size();
    std::vector<double> means;
    double ss_within = 0.0, scale = 0.0, weighted_scores = 0.0;
    // Worked case {1, 3}, {2, 4}, {6, 8} with scores 0, 1, 2: the means are 2, 3, 7, MSE = 6 / 3 =
    // 2, the coefficients -1, 0, 1, so L = 5, SE = sqrt(2) and F = 12.5.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& g = groups[i];
        if (g.empty()) throw std::invalid_argument("linear contrast: a group has no values");
        double sum = 0.0;
        for (double v : g) {
            sum += v;
            scale = std::max(scale, std::fabs(v));
        }
        const double m = sum / static_cast<double>(g.size());
        for (double v : g) ss_within += (v - m) * (v - m);
        means.push_back(m);
        r.n_total += g.size();
        weighted_scores += static_cast<double>(g.size()) * scores[i];
    }
    const double nn = static_cast<double>(r.n_total);
    const double k = static_cast<double>(r.groups);
    r.df_within = nn - k;
    r.mse = r.df_within > 0.0 ? ss_within / r.df_within : 0.0;

    const double d_bar = weighted_scores / nn;
    const double n_bar = nn / k;
    double var_factor = 0.0, abs_coefficients = 0.0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const double ni = static_cast<double>(groups[i].size());
        const double a = ni / n_bar * (scores[i] - d_bar);
        r.coefficients.push_back(a);
        r.contrast += a * means[i];
        var_factor += a * a / ni;
        abs_coefficients += std::fabs(a);
    }

    // One value per group ends here. The coefficients and the contrast are already filled in and
    // remain usable, only the test itself is NaN.
    if (r.df_within <= 0.0) {
        r.computable = false;
        r.standard_error = kNaN;
        r.t = r.f = r.p_two_sided = kNaN;
        return r;
    }
    // Relative to the largest absolute value, so a change of unit does not change the branch.
    // All-zero data also land here, as 0 <= 0 holds.
    const bool no_spread = std::sqrt(r.mse) <= kRoundingNoise * scale;
    if (no_spread) {
        r.mse = 0.0;
        r.standard_error = 0.0;
        // Rounding errors in the means enter L multiplied by the coefficients, so the limit grows
        // with the sum of their absolute values.
        if (std::fabs(r.contrast) <= kRoundingNoise * scale * abs_coefficients) {
            r.contrast = 0.0;
            r.t = r.f = 0.0;
            r.p_two_sided = 1.0;
        } else {
            r.t = r.contrast > 0.0 ? kInf : -kInf;
            r.f = kInf;
            r.p_two_sided = 0.0;
        }
        return r;
    }
    r.standard_error = std::sqrt(r.mse * var_factor);
    // The standard error is zero here when all coefficients are, as with equal scores; then t = 0
    // and P = 1.
    r.t = r.standard_error > 0.0 ? r.contrast / r.standard_error : 0.0;
    r.f = r.t * r.t;
    r.p_two_sided = f_upper_tail(r.f, 1.0, r.df_within);
    return r;
}

CochranArmitageResult cochran_armitage(const std::vector<double>& affected, const std::vector<double>& totals,
                                       const std::vector<double>& scores)
{
    if (affected.size() != totals.size() || scores.size() != totals.size())
        throw std::invalid_argument("Cochran-Armitage: one affected count, total and score per group are needed");
    CochranArmitageResult r;
    r.groups = totals.size();
    double x_total = 0.0, weighted_scores = 0.0;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        // Written as negated comparisons so that NaN counts are rejected too.
        if (!(affected[i] >= 0.0) || !(totals[i] >= 0.0) || affected[i] > totals[i])
            throw std::invalid_argument("Cochran-Armitage: counts must satisfy 0 <= affected <= total");
        r.n_total += totals[i];
        x_total += affected[i];
        weighted_scores += totals[i] * scores[i];
    }
    if (r.n_total <= 0.0) return r;
    r.proportion = x_total / r.n_total;
    const double d_bar = weighted_scores / r.n_total;
    double spread = 0.0;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const double c = scores[i] - d_bar;
        // No expected count is subtracted, because the centred scores weighted by the totals sum
        // to zero. With 1, 3, 5 affected of 10 each and scores 0, 1, 2: U = 4, variance = 0.21 *
        // 20 = 4.2, z = 1.95.
        r.statistic_u += c * affected[i];
        spread += c * c * totals[i];
    }
    r.variance = r.proportion * (1.0 - r.proportion) * spread;
    // Nobody affected, everybody affected or equal scores give zero variance, and the defaults z =
    // 0 and P = 1 stand.
    if (r.variance > 0.0) {
        r.z = r.statistic_u / std::sqrt(r.variance);
        r.p_two_sided = normal_two_sided(r.z);
    }
    return r;
}

}  // namespace ostrivan::stats
