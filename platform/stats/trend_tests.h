#pragma once
// Tests for a monotonic trend over ordered groups: the Jonckheere-Terpstra
// rank test, the linear trend contrast of a one-way layout and the
// Cochran-Armitage test for a trend in proportions.
//
// Groups come in their order (lowest dose first); scores are given by the
// caller (the analyses use the positions 0, 1, ..., k - 1). Every P-value
// here is two-sided: a trend in either direction is tested, and the sign of
// the statistic tells its direction. A test whose variance is zero has no
// spread to judge against and gives statistic 0 and P = 1, except the
// contrast with zero within-group spread (see there).

#include <cstddef>
#include <vector>

namespace ostrivan::stats {

struct JonckheereResult {
    std::size_t n_total = 0;   // N
    std::size_t groups = 0;    // k
    double statistic = 0.0;    // T
    double expected = 0.0;     // E(T)
    double variance = 0.0;     // Var(T)
    double z = 0.0;
    double p_two_sided = 1.0;
};

// T counts, over every pair of groups i < j and every x of group i and y of
// group j, 1 when y > x and 1/2 when y = x. Under no trend
// E(T) = (N^2 - sum n_i^2) / 4 and, with t_j the sizes of the tie blocks
// of all values (Hollander & Wolfe's null variance with ties, which is the
// exact permutation variance of T),
// Var(T) = [N(N-1)(2N+5) - sum n_i(n_i-1)(2n_i+5) - sum t_j(t_j-1)(2t_j+5)] / 72
//        + [sum n_i(n_i-1)(n_i-2)] [sum t_j(t_j-1)(t_j-2)] / (36 N(N-1)(N-2))
//        + [sum n_i(n_i-1)] [sum t_j(t_j-1)] / (8 N(N-1)),
// which without ties is (N^2 (2N + 3) - sum n_i^2 (2 n_i + 3)) / 72;
// z = (T - E(T)) / sqrt(Var) with the normal approximation. Jonckheere's S
// equals 2T - sum_{i<j} n_i n_j. Empty groups count as groups of size 0.
JonckheereResult jonckheere_terpstra(const std::vector<std::vector<double>>& ordered_groups);

struct LinearContrastResult {
    std::size_t n_total = 0;          // N
    std::size_t groups = 0;           // k
    double df_within = 0.0;           // N - k
    std::vector<double> coefficients; // a_i, applied to the group means; they sum to zero
    double contrast = 0.0;            // L = sum a_i mean_i
    double standard_error = 0.0;      // sqrt(MSE sum a_i^2 / n_i)
    double mse = 0.0;                 // within-group mean square
    double t = 0.0;
    double f = 0.0;                   // t^2, on 1 and df_within degrees of freedom
    double p_two_sided = 1.0;
    bool computable = true;           // false without within-group degrees of freedom
};

// The linear component of the one-way layout: with the size-weighted mean
// score d_bar = sum n_i d_i / N, the coefficients are
// a_i = (n_i / n_bar) (d_i - d_bar), n_bar = N / k. They sum to zero for any
// group sizes, so L has expectation zero when the group means are equal,
// and with equal sizes they are the centred scores d_i - d_bar. F = t^2 is
// the linear-trend sum of squares (sum n_i c_i mean_i)^2 / sum n_i c_i^2
// over the MSE. Zero within-group spread (MSE zero to rounding): a contrast
// that differs from zero is a certain trend (t = +-inf, P = 0), a zero
// contrast none (t = 0, P = 1). df_within = 0 leaves the test not computable
// (P NaN). Throws std::invalid_argument when a group is empty or the scores
// do not match the groups.
LinearContrastResult linear_trend_contrast(const std::vector<std::vector<double>>& groups,
                                           const std::vector<double>& scores);

struct CochranArmitageResult {
    std::size_t groups = 0;    // k
    double n_total = 0.0;      // N = sum n_i
    double proportion = 0.0;   // p_bar = sum x_i / N
    double statistic_u = 0.0;  // U = sum (d_i - d_bar) x_i
    double variance = 0.0;     // p_bar (1 - p_bar) sum n_i (d_i - d_bar)^2
    double z = 0.0;            // U / sqrt(variance)
    double p_two_sided = 1.0;
};

// Cochran (1954) and Armitage (1955): d_bar = sum n_i d_i / N; the binomial
// variance without an N / (N - 1) factor and without a continuity
// correction, so z^2 is the chi-square for trend of R's prop.trend.test.
// Throws std::invalid_argument when the three lists differ in length, a
// count is negative or an affected count exceeds its total.
CochranArmitageResult cochran_armitage(const std::vector<double>& affected, const std::vector<double>& totals,
                                       const std::vector<double>& scores);

}  // namespace ostrivan::stats
