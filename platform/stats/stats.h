#pragma once
// Statistical routines of the engine, on plain vectors of doubles.
//
// Every routine takes finite values (callers drop missing values first) and
// throws std::invalid_argument with a short message when its input is not
// valid for the test (too few values, a zero-size group, ...). Results that
// are mathematically undefined but not invalid input are returned as NaN or
// infinity, as noted per routine.

#include <cstdint>
#include <vector>

namespace ostrivan::stats {

using Groups = std::vector<std::vector<double>>;

struct TestResult {
    double statistic = 0.0;
    double p_value = 0.0;
};

// ------------------------------------------------------------ descriptive

double mean(const std::vector<double>& x);                 // NaN for none
double variance(const std::vector<double>& x, int ddof);   // NaN when n <= ddof
double median(std::vector<double> x);                      // NaN for none
// Quantile by linear interpolation between order statistics at position
// (n - 1) * q, positions counted from 0 (numpy's default "linear").
double quantile(std::vector<double> x, double q);
// Ranks 1..n with ties given the mean of the ranks they span.
std::vector<double> midranks(const std::vector<double>& x);

// ------------------------------------------------------------ degenerate data

// The tests below answer data without spread from the group means instead
// of dividing by a zero variance. Both rules are relative to the size of
// the values (the largest absolute value of all groups), so that entering
// the same data in another unit (ug/L for mg/L, kg for g) never changes a
// verdict.

// The largest absolute value over all groups; 0 for none.
double largest_magnitude(const Groups& groups);
// Every group constant to rounding: its standard deviation (divisor n) is
// at most 1e-12 x largest_magnitude(groups). All-zero data are constant.
bool every_group_constant(const Groups& groups);
// Two group means that agree to rounding: they differ by at most 1e-9 x
// `magnitude` (the largest_magnitude of the data they come from).
bool means_agree(double a, double b, double magnitude);

// ------------------------------------------------------------ assumptions

// Shapiro-Wilk W and p by Royston's algorithm AS R94 (upper-tail p of the
// normalising transform; n = 3 uses the exact formula). Needs 3..5000 values
// that are not all equal.
TestResult shapiro_wilk(const std::vector<double>& x);

// Levene's test with median centring (Brown-Forsythe): one-way ANOVA F on
// |x - group median|, F(k - 1, N - k) upper tail. Needs >= 2 non-empty
// groups and N > k. Zero within-group spread gives +inf (or NaN for 0/0).
TestResult levene_median(const Groups& groups);

// Box-Cox transform y = (x^lambda - 1) / lambda, ln x at lambda = 0; x > 0.
std::vector<double> boxcox_transform(const std::vector<double>& x, double lambda);
// Box-Cox profile log-likelihood (lambda - 1) * sum ln x - n/2 * ln var(y),
// var with divisor n.
double boxcox_llf(double lambda, const std::vector<double>& x);
// Maximum-likelihood lambda: Brent's minimiser on -llf started from the
// bracket (-2, 2). Needs positive values that are not all equal.
double boxcox_lambda(const std::vector<double>& x);

// ------------------------------------------------------------ omnibus

// Classical one-way ANOVA F with (k - 1, N - k) df, upper tail. When every
// group is constant (every_group_constant): F = 0, p = 1 if all means
// agree (means_agree), else F = +inf, p = 0. Needs >= 2 non-empty groups
// and N > k.
TestResult one_way_anova(const Groups& groups);

// Kruskal-Wallis H with the tie correction, chi-square (k - 1) upper tail.
// Throws when all values are identical (H undefined).
TestResult kruskal_wallis(const Groups& groups);

// ------------------------------------------------------------ two groups

// Student's two-sample t with pooled variance, t = (mean x - mean y) / SE,
// df = nx + ny - 2, two-sided. Zero pooled variance gives t = +-inf (p = 0)
// or NaN when the means are equal too.
TestResult student_t(const std::vector<double>& x, const std::vector<double>& y);

// Mann-Whitney U of x (rank sum of x minus nx(nx + 1)/2, midranks), two
// sided. Exact distribution when min(nx, ny) <= 8 and there are no ties,
// else the normal approximation with tie and continuity correction on
// max(U, nx*ny - U); p clipped to [0, 1].
TestResult mann_whitney_u(const std::vector<double>& x, const std::vector<double>& y);

// Wilcoxon rank-sum z of x: (R_x - nx(N + 1)/2) / sqrt(Var), midranks, Var
// the permutation variance with ties, nx ny / 12 (N + 1 - sum(t^3 - t) /
// (N (N - 1))) over the tie blocks t (nx ny (N + 1) / 12 without ties), no
// continuity correction, two-sided normal p. Every value tied: z 0, p 1.
TestResult rank_sum_z(const std::vector<double>& x, const std::vector<double>& y);

// ------------------------------------------------------------ 2x2 tables

// Pearson chi-square of [[a, b], [c, d]] without continuity correction,
// 1 df upper tail. Throws when an expected count is zero.
TestResult chi_square_2x2(double a, double b, double c, double d);

struct FisherResult {
    double odds_ratio = 0.0;  // a*d / (b*c); +inf when b*c = 0
    double p_value = 1.0;
};
// Fisher's exact test of [[a, b], [c, d]] (whole counts), two-sided: the
// sum of the hypergeometric probabilities of every table no more probable
// than the observed one (relative tolerance 1e-7). A zero margin gives
// (NaN, 1).
FisherResult fisher_exact(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

// ------------------------------------------------------------ many-to-one

// P(max_i |T_i| >= c) for T_i = Z_i / S, Z multivariate normal with unit
// variances and correlations lambda_i * lambda_j (0 <= lambda_i < 1), and S
// independent with S^2 ~ chi-square(df) / df. df = +inf gives the normal
// case (S = 1). Computed deterministically: composite Gauss-Legendre over
// the shared normal component, trapezoid rule over ln S; absolute error
// below 1e-9.
double max_abs_exceedance(const std::vector<double>& lambda, double c, double df);
// The same for several critical values at once (NaN stays NaN).
std::vector<double> max_abs_exceedances(const std::vector<double>& lambda, const std::vector<double>& cs, double df);

struct ManyToOne {
    std::vector<double> statistic;  // one per treated group
    std::vector<double> p_value;    // adjusted for all treated groups
    double df = 0.0;
};

// Dunnett's many-to-one test of every treated group against the control,
// two-sided, single-step adjusted p from the multivariate t with
// correlations sqrt(n_i / (n_i + n_c)) * sqrt(n_j / (n_j + n_c)).
// t_i = (mean_i - mean_c) / sqrt(MSE (1/n_c + 1/n_i)), MSE pooled over
// every group, df = N - k. Every group constant (every_group_constant):
// p = 1 where the means agree (means_agree), else 0.
// Throws when df <= 0 or a group is empty.
ManyToOne dunnett(const std::vector<double>& control, const Groups& treated);

// Steel's many-one rank test, two-sided: for each treated group the
// Wilcoxon rank-sum z of the control ranked jointly with that group only
// (rank_sum_z(control, group)); p adjusted through the joint normal
// distribution of the statistics, correlations
// sqrt(n_i / (n_c + n_i - 2 + a)) * sqrt(n_j / (n_c + n_j - 2 + a)), where
// a = 3 (1 - q) / (1 - tau) allows for tied values over all groups (q: the
// share of pairs of observations that tie; tau = sum(t^3 - t) / (N^3 - N));
// a = 3 without ties, giving sqrt(n_i / (n_c + n_i + 1)).
ManyToOne steel_many_one(const std::vector<double>& control, const Groups& treated);

}  // namespace ostrivan::stats
