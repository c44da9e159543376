/*
 * Computes the statistics behind group comparisons: descriptive values, normality and
 * equal-variance tests, Box-Cox fitting, omnibus and two-sample tests, 2x2 tables, and comparisons
 * of several doses with one control. A test builds its statistic from sums or midranks and turns
 * it into a p value through the tail helpers or by exact counting. Tied values go through midranks
 * and tie_sum, data without spread through every_group_constant. dunnett and steel_many_one reduce
 * their design to one correlation factor per dose, which max_abs_exceedances integrates over.
 * Input a test cannot use raises std::invalid_argument.
 */
#include "platform/stats/stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/erf.hpp>

namespace ostrivan::stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Goes through erfc instead of 1 - cdf, so far tails keep their digits: z = 10 gives about
// 7.6e-24, where the subtraction would give 0.
double normal_sf(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// Needs p strictly between 0 and 1, as the quantile is infinite at both ends.
double normal_quantile(double p)
{
    return boost::math::quantile(boost::math::normal_distribution<double>(0.0, 1.0), p);
}

// Upper tail of the F distribution. NaN, infinity and values up to zero are settled before Boost
// is called, so a statistic divided by a zero variance still yields a p value: infinity gives 0,
// and 0/0 stays NaN.
double f_sf(double f, double df1, double df2)
{
    if (std::isnan(f)) return kNaN;
    if (f == kInf) return 0.0;
    if (f <= 0.0) return 1.0;
    return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(df1, df2), f));
}

// Settles the special values as f_sf does. The x <= 0 case also takes a statistic that rounding
// pushed just below zero, which gets p = 1.
double chi2_sf(double x, double df)
{
    if (std::isnan(x)) return kNaN;
    if (x == kInf) return 0.0;
    if (x <= 0.0) return 1.0;
    return boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(df), x));
}

// The t distribution is symmetric, so the upper tail beyond |t| is doubled and the sign of t has
// no effect.
double t_two_sided(double t, double df)
{
    if (std::isnan(t)) return kNaN;
    if (std::isinf(t)) return 0.0;
    return 2.0 * boost::math::cdf(boost::math::complement(boost::math::students_t_distribution<double>(df), std::fabs(t)));
}

// Horner's scheme with the coefficients in ascending order, c[0] being the constant term: {1, 2,
// 3} at x = 2 runs 3, 8, 17.
double poly(const double* c, int n, double x)
{
    double r = 0.0;
    for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
    return r;
}

// Shared entry check of the tests over several groups. It must run before their loops, which
// divide by group sizes and by the number of groups less one; `what` names the test in the
// message.
void require_groups(const Groups& groups, const char* what)
{
    if (groups.size() < 2) throw std::invalid_argument(std::string(what) + ": at least two groups are needed");
    for (const auto& g : groups)
        if (g.empty()) throw std::invalid_argument(std::string(what) + ": a group is empty");
}

double sum(const std::vector<double>& x) { return std::accumulate(x.begin(), x.end(), 0.0); }

// Sum over tie blocks of t^3 - t, from sorted values.
double tie_sum(std::vector<double> x)
{
    // Works on its own copy, so the caller's order, which the rank sums rely on, is left alone.
    // The values must be free of NaN, because sorting and the equality that delimits a block both
    // need ordered values.
    std::sort(x.begin(), x.end());
    double s = 0.0;
    for (std::size_t i = 0; i < x.size();) {
        std::size_t j = i;
        while (j < x.size() && x[j] == x[i]) ++j;
        double t = static_cast<double>(j - i);
        // A value that occurs once adds 1 - 1 = 0, so data without ties sum to exactly 0, which
        // mann_whitney_u tests for. The values 5, 5, 5, 7 give 27 - 3 = 24.
        s += t * t * t - t;
        i = j;
    }
    return s;
}

}  // namespace

// ------------------------------------------------------------ descriptive

double mean(const std::vector<double>& x)
{
    if (x.empty()) return kNaN;
    return sum(x) / static_cast<double>(x.size());
}

// `ddof` is subtracted from the divisor: 1 gives the sample variance, 0 the variance of the values
// themselves. With no more values than `ddof` the result is NaN. The sizes are compared as signed
// integers, so the difference cannot wrap round.
double variance(const std::vector<double>& x, int ddof)
{
    if (static_cast<int>(x.size()) <= ddof) return kNaN;
    double m = mean(x);
    double ss = 0.0;
    for (double v : x) ss += (v - m) * (v - m);
    return ss / static_cast<double>(static_cast<int>(x.size()) - ddof);
}

double median(std::vector<double> x) { return quantile(std::move(x), 0.5); }

// Interpolates linearly between the two sorted values around position (n - 1) q. q must lie in
// 0..1, since the position becomes an index.
double quantile(std::vector<double> x, double q)
{
    if (x.empty()) return kNaN;
    std::sort(x.begin(), x.end());
    // For 1, 2, 3, 4 and q = 0.25 the position is 0.75, so the result lies three quarters of the
    // way from 1 to 2: 1.75.
    double pos = (static_cast<double>(x.size()) - 1.0) * q;
    std::size_t lo = static_cast<std::size_t>(std::floor(pos));
    // At q = 1 the position is the last element and there is no next one; the cap makes both ends
    // the same value.
    std::size_t hi = std::min(lo + 1, x.size() - 1);
    double frac = pos - static_cast<double>(lo);
    return x[lo] + (x[hi] - x[lo]) * frac;
}

// Ranks start at 1 and come back in the order of the input, not sorted. The rank tests join their
// groups end to end and rely on this to find each group's ranks by position.
std::vector<double> midranks(const std::vector<double>& x)
{
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> ranks(x.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && x[order[j]] == x[order[i]]) ++j;
        // The block holds the sorted positions i to j - 1, which are the ranks i + 1 to j, and
        // every member gets their average. For 10, 20, 20, 30 the two 20s have i = 1 and j = 3, so
        // both get (2 + 3) / 2 = 2.5.
        double r = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (std::size_t k = i; k < j; ++k) ranks[order[k]] = r;
        i = j;
    }
    return ranks;
}

// ------------------------------------------------------------ degenerate data

double largest_magnitude(const Groups& groups)
{
    double largest = 0.0;
    for (const auto& g : groups)
        for (double v : g) largest = std::max(largest, std::fabs(v));
    return largest;
}

// Tells spread from rounding noise by comparing each group's standard deviation with the size of
// the data. The values 0.1 + 0.2 and 0.3 differ by about 6e-17, far below the limit of about
// 3e-13, and count as constant. If all values are zero the limit is zero too, and the comparison
// still holds because it includes equality.
bool every_group_constant(const Groups& groups)
{
    const double noise = 1e-12 * largest_magnitude(groups);
    return std::all_of(groups.begin(), groups.end(), [&](const std::vector<double>& g) {
        return g.empty() || std::sqrt(variance(g, 0)) <= noise;
    });
}

// The tolerance is relative to the data's largest magnitude, not to the means, so means near zero
// in data of large values are still compared sensibly. A magnitude of zero demands exact equality.
bool means_agree(double a, double b, double magnitude) { return std::fabs(a - b) <= 1e-9 * magnitude; }

// ------------------------------------------------------------ Shapiro-Wilk

namespace {

// Coefficients a_1 .. a_{n/2} of the lower half of a Shapiro-Wilk sample of
// n values (the upper half mirrors them with the opposite sign).
std::vector<double> shapiro_wilk_coefficients(std::size_t n)
{
    const std::size_t half = n / 2;
    std::vector<double> a(half);
    const double an = static_cast<double>(n);
    if (n == 3) {
        // For three values the weights are known exactly: -0.7071, 0 and 0.7071, whose squares sum
        // to 1.
        a[0] = std::sqrt(0.5);
    } else {
        static const double c1[6] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
        static const double c2[6] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
        std::vector<double> m(half);
        double summ2 = 0.0;
        for (std::size_t i = 0; i < half; ++i) {
            // Approximate expected value of the i-th smallest of n standard normal values. For n =
            // 10 the first probability is 0.625 / 10.25 = 0.061. The lower half lies below the
            // median, so these values are negative.
            m[i] = normal_quantile((static_cast<double>(i + 1) - 0.375) / (an + 0.25));
            summ2 += m[i] * m[i];
        }
        // The upper half has the same squares, and the middle value of an odd sample adds zero, so
        // doubling gives the sum over the whole sample.
        summ2 *= 2.0;
        const double ssumm2 = std::sqrt(summ2);
        const double rsn = 1.0 / std::sqrt(an);
        // The outermost weight is the normalised expected value plus a correction polynomial in 1
        // / sqrt(n). As m[0] is negative, subtracting it makes the weight positive.
        const double a1 = poly(c1, 6, rsn) - m[0] / ssumm2;
        std::size_t first;
        double fac;
        // From six values on, the second weight gets a correction of its own; with four or five,
        // just the outermost is corrected and the second is scaled like the rest.
        if (n > 5) {
            const double a2 = -m[1] / ssumm2 + poly(c2, 6, rsn);
            // Scales the remaining weights so that the squares of all n weights sum to 1: the
            // numerator is what the corrected positions leave of the squared expected values, the
            // denominator what their weights leave of 1.
            fac = std::sqrt((summ2 - 2.0 * m[0] * m[0] - 2.0 * m[1] * m[1]) / (1.0 - 2.0 * a1 * a1 - 2.0 * a2 * a2));
            a[1] = a2;
            first = 2;
        } else {
            fac = std::sqrt((summ2 - 2.0 * m[0] * m[0]) / (1.0 - 2.0 * a1 * a1));
            first = 1;
        }
        a[0] = a1;
        for (std::size_t i = first; i < half; ++i) a[i] = -m[i] / fac;
    }
    return a;
}

}  // namespace

// Small W speaks against normality. The p value takes one of three routes by sample size: an exact
// formula for 3, and two different normalising transformations for 4 to 11 and from 12 up.
TestResult shapiro_wilk(const std::vector<double>& input)
{
    const std::size_t n = input.size();
    if (n < 3) throw std::invalid_argument("Shapiro-Wilk: at least 3 values are needed");
    if (n > 5000) throw std::invalid_argument("Shapiro-Wilk: at most 5000 values are supported");
    std::vector<double> x(input);
    std::sort(x.begin(), x.end());
    const double range = x.back() - x.front();
    // Written as a negated comparison so that a NaN range is rejected along with a zero one; the
    // range is a divisor below.
    if (!(range > 1e-19)) throw std::invalid_argument("Shapiro-Wilk: all values are identical");

    // The coefficients depend on n alone: the last n's are kept per thread
    // (model comparisons test many residual sets of one size in a row).
    thread_local std::size_t coefficients_n = 0;
    thread_local std::vector<double> coefficients;
    if (coefficients_n != n) {
        coefficients = shapiro_wilk_coefficients(n);
        // Set after the coefficients have been stored, so an exception while computing them leaves
        // the old size with its matching old set. The initial 0 matches no sample, as n is at
        // least 3 here.
        coefficients_n = n;
    }
    const std::vector<double>& a = coefficients;
    const std::size_t half = n / 2;
    const double an = static_cast<double>(n);

    // W as the squared correlation of the coefficients with the ordered,
    // range-scaled sample (the numerically careful form of AS R94).
    std::vector<double> coef(n, 0.0);
    // Spreads the half set over the sample with opposite signs. With an odd n the middle weight
    // stays 0.
    for (std::size_t i = 0; i < half; ++i) {
        coef[i] = -a[i];
        coef[n - 1 - i] = a[i];
    }
    double sx = 0.0, sa = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by the range keeps the squares below from overflowing or vanishing for very
        // large or very small data, and W does not depend on the scale.
        sx += x[i] / range;
        sa += coef[i];
    }
    sx /= an;
    sa /= an;
    double ssa = 0.0, ssx = 0.0, sax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double asa = coef[i] - sa;
        const double xsx = x[i] / range - sx;
        ssa += asa * asa;
        ssx += xsx * xsx;
        sax += asa * xsx;
    }
    const double ssassx = std::sqrt(ssa * ssx);
    // Computes 1 - W directly as (A - B)(A + B) / A^2. For nearly normal data W is close to 1, and
    // subtracting it from 1 would lose the digits the logarithm below depends on.
    const double w1 = (ssassx - sax) * (ssassx + sax) / (ssa * ssx);
    const double w = 1.0 - w1;

    if (n == 3) {
        const double pi6 = 6.0 / M_PI;
        const double stqr = M_PI / 3.0;
        // W of three values runs from 0.75 to 1. At 0.75 the arcsine is pi/3 and p is 0; at 1 it
        // is pi/2 and p is 6/pi times pi/6 = 1. The min and max keep rounding from leaving the
        // arcsine's domain or giving a negative p.
        double p = pi6 * (std::asin(std::sqrt(std::min(w, 1.0))) - stqr);
        return {w, std::max(p, 0.0)};
    }
    static const double g[2] = {-2.273, 0.459};
    static const double c3[4] = {0.544, -0.39978, 0.025054, -6.714e-4};
    static const double c4[4] = {1.3822, -0.77857, 0.062767, -0.0020322};
    static const double c5[4] = {-1.5861, -0.31082, -0.083751, 0.0038915};
    static const double c6[3] = {-0.4803, -0.082676, 0.0030302};
    double y = std::log(w1);
    const double xx = std::log(an);
    double mu, sigma;
    if (n <= 11) {
        const double gamma = poly(g, 2, an);
        // The next logarithm needs y below gamma. For n = 4 gamma is -2.273 + 4 x 0.459 = -0.437,
        // which a very small W can reach; the p value is then given as practically zero. From n =
        // 5 gamma is positive while ln(1 - W) is not.
        if (y >= gamma) return {w, 1e-99};
        y = -std::log(gamma - y);
        mu = poly(c3, 4, an);
        sigma = std::exp(poly(c4, 4, an));
    } else {
        // For larger samples ln(1 - W) itself is treated as normal, with mean and log standard
        // deviation as polynomials in ln n, not in n as above.
        mu = poly(c5, 4, xx);
        sigma = std::exp(poly(c6, 3, xx));
    }
    // A poor fit makes 1 - W and so y large, which is why the upper tail is the p value.
    return {w, normal_sf((y - mu) / sigma)};
}

// ------------------------------------------------------------ Levene

TestResult levene_median(const Groups& groups)
{
    // An analysis of variance on the absolute distances from each group's median: the group 1, 2,
    // 9 becomes 1, 0, 7. Groups that scatter more have larger mean distances.
    require_groups(groups, "Levene");
    Groups dev;
    std::size_t total = 0;
    for (const auto& g : groups) {
        const double med = median(g);
        std::vector<double> d;
        d.reserve(g.size());
        for (double v : g) d.push_back(std::fabs(v - med));
        dev.push_back(std::move(d));
        total += g.size();
    }
    const double k = static_cast<double>(groups.size());
    const double nn = static_cast<double>(total);
    if (nn <= k) throw std::invalid_argument("Levene: more values than groups are needed");
    double grand = 0.0;
    for (const auto& d : dev) grand += sum(d);
    grand /= nn;
    double between = 0.0, within = 0.0;
    for (const auto& d : dev) {
        const double m = mean(d);
        between += static_cast<double>(d.size()) * (m - grand) * (m - grand);
        for (double v : d) within += (v - m) * (v - m);
    }
    // Without variation inside the groups the divisor is zero: the statistic is then infinite with
    // p = 0, or NaN with p NaN if the mean distances agree as well.
    const double stat = (nn - k) * between / ((k - 1.0) * within);
    return {stat, f_sf(stat, k - 1.0, nn - k)};
}

// ------------------------------------------------------------ Box-Cox

std::vector<double> boxcox_transform(const std::vector<double>& x, double lambda)
{
    std::vector<double> y;
    y.reserve(x.size());
    for (double v : x) {
        // The negated comparison rejects NaN together with zero and negative values.
        if (!(v > 0.0)) throw std::invalid_argument("Box-Cox: data must be positive");
        // Uses expm1 because v^lambda - 1 loses its digits when lambda is near 0, where the result
        // must run smoothly into ln v. For v = 4 and lambda = 0.5 it gives (2 - 1) / 0.5 = 2.
        y.push_back(lambda == 0.0 ? std::log(v) : std::expm1(lambda * std::log(v)) / lambda);
    }
    return y;
}

// Log-likelihood of lambda without the terms that do not depend on it, so values compare between
// lambdas for the same data and mean nothing alone. The data must be positive; boxcox_lambda
// checks this before it starts the search.
double boxcox_llf(double lambda, const std::vector<double>& x)
{
    const double n = static_cast<double>(x.size());
    std::vector<double> logx;
    logx.reserve(x.size());
    for (double v : x) logx.push_back(std::log(v));
    // var(y) computed on lambda * ln x to avoid overflow of x^lambda: for
    // lambda != 0, var((x^l - 1)/l) = var(exp(l ln x)) / l^2.
    double var;
    if (lambda == 0.0) {
        var = variance(logx, 0);
    } else {
        std::vector<double> z;
        z.reserve(x.size());
        double zmax = -kInf;
        // The largest exponent is subtracted from all, so the largest z is 1. With lambda ln x =
        // 800, exp would overflow, while the scaled values stay within 0..1 and the shift returns
        // as 2 zmax in the logarithm.
        for (double lv : logx) zmax = std::max(zmax, lambda * lv);
        for (double lv : logx) z.push_back(std::exp(lambda * lv - zmax));
        // var(exp(l ln x)) = exp(2 zmax) var(z)
        double vz = variance(z, 0);
        double logvar = std::log(vz) + 2.0 * zmax - 2.0 * std::log(std::fabs(lambda));
        return (lambda - 1.0) * sum(logx) - n / 2.0 * logvar;
    }
    return (lambda - 1.0) * sum(logx) - n / 2.0 * std::log(var);
}

namespace {

// Golden-section bracket expansion and Brent's parabolic minimiser.
template <typename F>
double brent_minimise(F f, double xa, double xb)
{
    const double gold = 1.618034;
    const double grow_limit = 110.0;
    double fa = f(xa), fb = f(xb);
    // Orders the two starting points so that the function falls from xa to xb; the search then
    // goes on past xb, to the left or to the right.
    if (fa < fb) {
        std::swap(xa, xb);
        std::swap(fa, fb);
    }
    // From -2 and 2 the third point is 8.47, or -8.47 after a swap. The starting values are thus
    // no limits for the result, which can lie outside them.
    double xc = xb + gold * (xb - xa);
    double fc = f(xc);
    int iter = 0;
    // Moves downhill until the middle point is no higher than either outer one, which encloses a
    // minimum.
    while (fc < fb) {
        const double tmp1 = (xb - xa) * (fb - fc);
        const double tmp2 = (xb - xc) * (fb - fa);
        const double val = tmp2 - tmp1;
        // Keeps the parabola's divisor away from zero when the three points lie almost on a
        // straight line.
        const double denom = std::fabs(val) < 1e-21 ? 2.0 * 1e-21 : 2.0 * val;
        // Vertex of the parabola through the three points, the first guess for where the function
        // turns.
        double w = xb - ((xb - xc) * tmp2 - (xb - xa) * tmp1) / denom;
        // Bounds a single parabolic jump to 110 times the last interval, since a nearly flat
        // parabola can put its vertex arbitrarily far away.
        const double wlim = xb + grow_limit * (xc - xb);
        if (++iter > 1000) throw std::runtime_error("Box-Cox: no bracket for the maximum likelihood");
        double fw;
        // The vertex lies between xb and xc. If it is lower than xc, then xb, w, xc is a bracket;
        // if it is higher than xb, then xa, xb, w is one. Otherwise the vertex was no help and a
        // golden step beyond xc follows.
        if ((w - xc) * (xb - w) > 0.0) {
            fw = f(w);
            if (fw < fc) {
                xa = xb; xb = w; fa = fb; fb = fw;
                break;
            } else if (fw > fb) {
                xc = w; fc = fw;
                break;
            }
            w = xc + gold * (xc - xb);
            fw = f(w);
        } else if ((w - wlim) * (wlim - xc) >= 0.0) {
            w = wlim;
            // The vertex lies past the limit, so the limit itself is tried.
            fw = f(w);
        } else if ((w - wlim) * (xc - w) > 0.0) {
            // The vertex lies between xc and the limit. If it is lower than xc the points move on
            // by one and a further golden step is taken, as the function is still falling.
            fw = f(w);
            if (fw < fc) {
                xb = xc; xc = w; w = xc + gold * (xc - xb);
                fb = fc; fc = fw; fw = f(w);
            }
        } else {
            w = xc + gold * (xc - xb);
            fw = f(w);
        }
        // Drops the oldest point. The two breaks above skip this shift because they have already
        // arranged their bracket.
        xa = xb; xb = xc; xc = w;
        fa = fb; fb = fc; fc = fw;
    }
    // An infinite or NaN likelihood would make the comparisons below meaningless, so the search
    // ends with an error instead of a number.
    if (!std::isfinite(fb)) throw std::runtime_error("Box-Cox: log-likelihood is not finite");

    // Brent on the bracket (xa, xb, xc).
    const double tol = 1.48e-8;
    const double cg = 0.3819660;
    // The downhill walk can run to the left, so the ends are put in ascending order here.
    double a = std::min(xa, xc), b = std::max(xa, xc);
    // x is the best point so far, w the second best and v the previous w; the parabola is laid
    // through these three. d is the latest step and e the one before it.
    double x = xb, w = xb, v = xb;
    double fx = fb, fw = fb, fv = fb;
    double d = 0.0, e = 0.0;
    for (int it = 0; it < 500; ++it) {
        const double tol1 = tol * std::fabs(x) + 1e-11;
        const double tol2 = 2.0 * tol1;
        const double xmid = 0.5 * (a + b);
        // Stops when x is within the tolerance of both ends of the interval. After 500 rounds the
        // best point found so far is returned as it is.
        if (std::fabs(x - xmid) < (tol2 - 0.5 * (b - a))) break;
        double u;
        // No useful earlier step, as in the first round: take the golden section of the larger
        // side.
        if (std::fabs(e) <= tol1) {
            e = (x >= xmid) ? a - x : b - x;
            d = cg * e;
        } else {
            // Step to the vertex of the parabola through x, w and v as the fraction p / q. The
            // sign is moved into p so that q is not negative and the tests below need no division.
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // The parabolic step is taken if it stays inside the interval and is shorter than half
            // the step before last. The second condition forces the steps to shrink; otherwise a
            // golden section step is used, which always narrows the interval.
            if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
                e = (x >= xmid) ? a - x : b - x;
                d = cg * e;
            } else {
                d = p / q;
                u = x + d;
                // Too close to an end, the step becomes the smallest allowed one towards the
                // middle.
                if ((u - a) < tol2 || (b - u) < tol2) d = (xmid - x >= 0.0) ? tol1 : -tol1;
            }
        }
        // Never evaluates closer to x than the tolerance, where differences in the function would
        // be rounding noise.
        u = (std::fabs(d) >= tol1) ? x + d : x + ((d >= 0.0) ? tol1 : -tol1);
        const double fu = f(u);
        if (fu > fx) {
            // The new point is worse than x, so it becomes the end of the interval on its side; it
            // may still replace w or v as second or third best.
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; w = u; fv = fw; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        } else {
            // The new point is at least as good: the old x becomes an interval end and the three
            // points move down by one.
            if (u >= x) a = x; else b = x;
            v = w; w = x; x = u;
            fv = fw; fw = fx; fx = fu;
        }
    }
    return x;
}

}  // namespace

double boxcox_lambda(const std::vector<double>& x)
{
    if (x.empty()) throw std::invalid_argument("Box-Cox: no data");
    for (double v : x)
        if (!(v > 0.0)) throw std::invalid_argument("Box-Cox: data must be positive");
    // Constant data have zero variance for any lambda, so the likelihood would be infinite
    // everywhere and have no maximum.
    if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); }))
        throw std::invalid_argument("Box-Cox: data must not be constant");
    // The minimiser gets the negated log-likelihood, so its minimum is the maximum likelihood.
    return brent_minimise([&](double l) { return -boxcox_llf(l, x); }, -2.0, 2.0);
}

// ------------------------------------------------------------ omnibus

TestResult one_way_anova(const Groups& groups)
{
    require_groups(groups, "ANOVA");
    std::size_t total = 0;
    double grand = 0.0;
    for (const auto& g : groups) {
        total += g.size();
        // Collects the plain total, so the grand mean weights each group by its size; a mean of
        // the group means would differ for unequal groups.
        grand += sum(g);
    }
    const double k = static_cast<double>(groups.size());
    const double nn = static_cast<double>(total);
    if (nn <= k) throw std::invalid_argument("ANOVA: more values than groups are needed");
    grand /= nn;
    double between = 0.0, within = 0.0;
    for (const auto& g : groups) {
        const double m = mean(g);
        between += static_cast<double>(g.size()) * (m - grand) * (m - grand);
        for (double v : g) within += (v - m) * (v - m);
    }
    // Every group constant to rounding: the means alone decide.
    if (every_group_constant(groups)) {
        const double magnitude = largest_magnitude(groups);
        const double m0 = mean(groups.front());
        const bool equal = std::all_of(groups.begin(), groups.end(), [&](const std::vector<double>& g) {
            return means_agree(mean(g), m0, magnitude);
        });
        if (equal) return {0.0, 1.0};
        return {kInf, 0.0};
    }
    const double f = (between / (k - 1.0)) / (within / (nn - k));
    return {f, f_sf(f, k - 1.0, nn - k)};
}

TestResult kruskal_wallis(const Groups& groups)
{
    require_groups(groups, "Kruskal-Wallis");
    std::vector<double> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    const double nn = static_cast<double>(all.size());
    // Ties reduce the variance of the ranks, and this factor makes up for it. It is 1 without ties
    // and 0 when all values are equal, which is refused because h is divided by it.
    const double correction = 1.0 - tie_sum(all) / (nn * nn * nn - nn);
    if (correction == 0.0) throw std::invalid_argument("Kruskal-Wallis: all numbers are identical");
    const std::vector<double> ranks = midranks(all);
    double h = 0.0;
    std::size_t pos = 0;
    for (const auto& g : groups) {
        double r = 0.0;
        // The ranks follow the joined order of the groups, so `pos` marks where the current group
        // starts.
        for (std::size_t i = 0; i < g.size(); ++i) r += ranks[pos + i];
        pos += g.size();
        h += r * r / static_cast<double>(g.size());
    }
    // For the groups 1, 2 and 3, 4 the rank sums are 3 and 7, the sum of squares over sizes is 4.5
    // + 24.5 = 29, and h = 12 / 20 x 29 - 15 = 2.4.
    h = 12.0 / (nn * (nn + 1.0)) * h - 3.0 * (nn + 1.0);
    h /= correction;
    return {h, chi2_sf(h, static_cast<double>(groups.size()) - 1.0)};
}

// ------------------------------------------------------------ two groups

TestResult student_t(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.empty() || y.empty()) throw std::invalid_argument("t-test: a sample is empty");
    const double nx = static_cast<double>(x.size()), ny = static_cast<double>(y.size());
    const double df = nx + ny - 2.0;
    if (df <= 0.0) throw std::invalid_argument("t-test: not enough values");
    // A sample of one value has no variance of its own: variance would return NaN, and 0 times NaN
    // is still NaN, so its share is set to 0. The other sample then supplies the whole pooled
    // variance.
    const double sp2 = ((nx - 1.0) * (x.size() > 1 ? variance(x, 1) : 0.0) +
                        (ny - 1.0) * (y.size() > 1 ? variance(y, 1) : 0.0)) / df;
    const double diff = mean(x) - mean(y);
    const double se = std::sqrt(sp2 * (1.0 / nx + 1.0 / ny));
    // With no spread in either sample, different means give an infinite t and p = 0, equal means
    // NaN for both.
    const double t = diff / se;
    return {t, t_two_sided(t, df)};
}

namespace {

// Number of arrangements giving each U = 0 .. m*n for samples of m and n
// without ties: coefficients of the Gaussian binomial [m+n choose m]_q.
std::vector<long double> mann_whitney_counts(std::size_t m, std::size_t n)
{
    // The counts are symmetric in the two sizes, so the smaller one sets the number of passes.
    if (m > n) std::swap(m, n);
    const std::size_t top = m * n;
    std::vector<long double> c(top + 1, 0.0L);
    c[0] = 1.0L;
    // prod_{i=1..m} (1 - q^{n+i}) / (1 - q^i)
    for (std::size_t i = 1; i <= m; ++i) {
        const std::size_t s = n + i;
        // Multiplies the polynomial by 1 - q^s in place. It runs downwards so that c[u - s] still
        // holds its value from before this factor.
        for (std::size_t u = top; u >= s; --u) {
            c[u] -= c[u - s];
            if (u == s) break;
        }
        // Divides by 1 - q^i, which is a running sum and must run upwards to use entries already
        // updated. For m = n = 2 the counts end as 1, 1, 2, 1, 1, which sum to the 6 possible
        // arrangements.
        for (std::size_t u = i; u <= top; ++u) c[u] += c[u - i];
    }
    return c;
}

}  // namespace

TestResult mann_whitney_u(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.empty() || y.empty()) throw std::invalid_argument("Mann-Whitney: a sample is empty");
    std::vector<double> all(x);
    all.insert(all.end(), y.begin(), y.end());
    const std::vector<double> ranks = midranks(all);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    double r1 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) r1 += ranks[i];
    // Takes off the smallest rank sum the first sample can have, leaving the number of pairs in
    // which x exceeds y, with a tie counting one half.
    const double u1 = r1 - n1 * (n1 + 1.0) / 2.0;
    const double u2 = n1 * n2 - u1;
    const double u = std::max(u1, u2);
    const double ties = tie_sum(all);
    // The counts hold for data without ties. One sample of at most 8 values is enough for the
    // exact route; otherwise the normal approximation is used.
    const bool exact = (x.size() <= 8 || y.size() <= 8) && ties == 0.0;
    double p;
    if (exact) {
        const auto counts = mann_whitney_counts(x.size(), y.size());
        long double total = 0.0L, upper = 0.0L;
        const std::size_t ui = static_cast<std::size_t>(std::llround(u));
        for (std::size_t k = 0; k < counts.size(); ++k) {
            total += counts[k];
            // Sums the arrangements at least as extreme as the larger U. For 1, 2 against 3, 4 U
            // is 4, reached by 1 of 6 arrangements, so p = 2/6. At the centre of the distribution
            // the doubled tail exceeds 1 and is clamped below.
            if (k >= ui) upper += counts[k];
        }
        p = static_cast<double>(2.0L * upper / total);
    } else {
        const double nn = n1 + n2;
        const double mu = n1 * n2 / 2.0;
        const double s = std::sqrt(n1 * n2 / 12.0 * ((nn + 1.0) - ties / (nn * (nn - 1.0))));
        // Takes 0.5 off as continuity correction, because U moves in steps while the normal curve
        // is continuous. As u is the larger of the two counts, the upper tail is the right one.
        const double z = (u - mu - 0.5) / s;
        p = 2.0 * normal_sf(z);
        if (std::isnan(p)) p = 1.0;
    }
    return {u1, std::clamp(p, 0.0, 1.0)};
}

TestResult rank_sum_z(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.empty() || y.empty()) throw std::invalid_argument("rank-sum: a sample is empty");
    std::vector<double> all(x);
    all.insert(all.end(), y.begin(), y.end());
    const std::vector<double> ranks = midranks(all);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    const double nn = n1 + n2;
    double r = 0.0;
    // x was put first in the joined values, so its ranks are the first ones. z is positive when x
    // tends to have the larger values.
    for (std::size_t i = 0; i < x.size(); ++i) r += ranks[i];
    // The permutation variance of the rank sum with midranks: tied values
    // lower it (without them it is n1 n2 (N + 1) / 12).
    const double var = n1 * n2 / 12.0 * ((nn + 1.0) - (nn > 1.0 ? tie_sum(all) / (nn * (nn - 1.0)) : 0.0));
    if (!(var > 0.0)) return {0.0, 1.0};  // every value tied: the ranks cannot differ
    const double z = (r - n1 * (nn + 1.0) / 2.0) / std::sqrt(var);
    return {z, 2.0 * normal_sf(std::fabs(z))};
}

// ------------------------------------------------------------ 2x2 tables

TestResult chi_square_2x2(double a, double b, double c, double d)
{
    const double obs[4] = {a, b, c, d};
    for (double o : obs)
        if (!(o >= 0.0) || !std::isfinite(o)) throw std::invalid_argument("chi-square: counts must be non-negative");
    // An empty table needs no check of its own: n = 0 makes the expected count NaN, which the
    // negated comparison in the loop rejects.
    const double n = a + b + c + d;
    const double rows[2] = {a + b, c + d};
    const double cols[2] = {a + c, b + d};
    double chi2 = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Expected count under independence, without a continuity correction later. For 10,
            // 20, 20, 10 every expected count is 15 and the statistic is 4 x 25 / 15 = 6.67.
            const double e = rows[i] * cols[j] / n;
            if (!(e > 0.0)) throw std::invalid_argument("chi-square: an expected frequency is zero");
            const double o = obs[2 * i + j];
            chi2 += (o - e) * (o - e) / e;
        }
    return {chi2, chi2_sf(chi2, 1.0)};
}

FisherResult fisher_exact(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
{
    if (a < 0 || b < 0 || c < 0 || d < 0) throw std::invalid_argument("Fisher: counts must be non-negative");
    const std::int64_t r1 = a + b, r2 = c + d, c1 = a + c, c2 = b + d, n = r1 + r2;
    // With an empty row or column the margins allow a single table, so p is 1 and the odds ratio
    // is undefined.
    if (r1 == 0 || r2 == 0 || c1 == 0 || c2 == 0) return {kNaN, 1.0};
    FisherResult out;
    // No margin is zero here, so a zero in b or c implies that a and d are both positive: the
    // ratio is infinite and not 0/0.
    out.odds_ratio = (b > 0 && c > 0) ? static_cast<double>(a) * static_cast<double>(d) /
                                            (static_cast<double>(b) * static_cast<double>(c))
                                      : kInf;
    // Works with logarithms because the binomial coefficients themselves overflow for large
    // counts.
    auto lchoose = [](std::int64_t nn, std::int64_t k) {
        return std::lgamma(static_cast<double>(nn) + 1.0) - std::lgamma(static_cast<double>(k) + 1.0) -
               std::lgamma(static_cast<double>(nn - k) + 1.0);
    };
    const double lden = lchoose(n, c1);
    auto lpmf = [&](std::int64_t x) { return lchoose(r1, x) + lchoose(r2, c1 - x) - lden; };
    // The values the first cell can take while the margins stay fixed and no cell becomes
    // negative.
    const std::int64_t lo = std::max<std::int64_t>(0, c1 - r2), hi = std::min(r1, c1);
    const double lobs = lpmf(a);
    // Tables exactly as likely as the observed one must count, but rounding can put them slightly
    // above it; the small margin lets them in. For 3, 1, 1, 3 the tables have 1, 16, 36, 16 and 1
    // of 70 chances, so p = (1 + 16 + 16 + 1) / 70 = 0.486.
    const double limit = lobs + std::log1p(1e-7);
    double p = 0.0;
    for (std::int64_t x = lo; x <= hi; ++x) {
        const double l = lpmf(x);
        if (l <= limit) p += std::exp(l);
    }
    out.p_value = std::min(p, 1.0);
    return out;
}

// ------------------------------------------------------------ many-to-one

namespace {

// Gauss-Legendre nodes and weights on [-1, 1] (Newton on P_n).
struct GaussLegendre {
    std::vector<double> x, w;
    explicit GaussLegendre(int n)
    {
        x.resize(n);
        w.resize(n);
        for (int i = 0; i < n; ++i) {
            // Starting guess close to the i-th root, so that Newton's method settles on a
            // different root for each i.
            double z = std::cos(M_PI * (i + 0.75) / (n + 0.5));
            double pp = 0.0;
            for (int it = 0; it < 100; ++it) {
                double p1 = 1.0, p2 = 0.0;
                for (int j = 1; j <= n; ++j) {
                    const double p3 = p2;
                    p2 = p1;
                    // Three-term recurrence of the Legendre polynomials. After the loop p1 is the
                    // polynomial of degree n and p2 that of degree n - 1, from which the
                    // derivative follows.
                    p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
                }
                pp = n * (z * p1 - p2) / (z * z - 1.0);
                const double dz = p1 / pp;
                z -= dz;
                if (std::fabs(dz) < 1e-16) break;
            }
            x[i] = z;
            w[i] = 2.0 / ((1.0 - z * z) * pp * pp);
        }
    }
};

const GaussLegendre& gl20()
{
    // Built on first use and then shared; the language makes this initialisation happen once even
    // when threads meet here.
    static const GaussLegendre rule(20);
    return rule;
}

// Composite 20-point Gauss-Legendre rule over [a, b] in `panels` panels.
template <typename F>
double composite(F f, double a, double b, int panels)
{
    const GaussLegendre& g = gl20();
    const double h = (b - a) / panels;
    double total = 0.0;
    for (int k = 0; k < panels; ++k) {
        const double mid = a + (k + 0.5) * h;
        double part = 0.0;
        for (std::size_t i = 0; i < g.x.size(); ++i) part += g.w[i] * f(mid + 0.5 * h * g.x[i]);
        total += 0.5 * h * part;
    }
    return total;
}

// One-factor form of the equicorrelated-by-product normal vector:
// Z_i = lambda_i U + sigma_i E_i with U, E_i independent standard normal.
struct OneFactor {
    std::vector<double> lambda, inv_sd;
    int panels = 4;
    explicit OneFactor(const std::vector<double>& l) : lambda(l)
    {
        double worst = 0.0;  // largest lambda / sigma: the steepest term in U
        for (double li : l) {
            // Each factor must be below 1, or the standard deviation is zero and its inverse
            // infinite; max_abs_exceedances checks this before it builds the object.
            const double sd = std::sqrt(1.0 - li * li);
            inv_sd.push_back(1.0 / sd);
            worst = std::max(worst, li / sd);
        }
        // Panels narrow enough that each conditional probability changes
        // smoothly across one panel.
        panels = std::clamp(static_cast<int>(std::ceil(kUpper * worst / 2.5)), 4, 400);
    }
    static constexpr double kUpper = 8.5;  // phi(8.5) < 1e-16

    // P(max_i |Z_i| >= x). The integrand is even in U, so [0, 8.5] doubled.
    double exceedance(double x) const
    {
        if (x <= 0.0) return 1.0;
        if (std::isinf(x)) return 0.0;
        const double r2 = 1.0 / std::sqrt(2.0);
        // Once U is fixed the components are independent, so the chance that all stay within x is
        // a plain product. The many-dimensional probability thus becomes one integral over U.
        auto integrand = [&](double u) {
            double inside = 1.0;
            for (std::size_t i = 0; i < lambda.size(); ++i) {
                const double hi = (x - lambda[i] * u) * inv_sd[i];
                const double lo = (x + lambda[i] * u) * inv_sd[i];
                // P(-lo < N < hi) = 1 - sf(hi) - sf(lo)
                inside *= 1.0 - 0.5 * std::erfc(hi * r2) - 0.5 * std::erfc(lo * r2);
            }
            return std::exp(-0.5 * u * u) * (1.0 - inside);
        };
        const double total = 2.0 / std::sqrt(2.0 * M_PI) * composite(integrand, 0.0, kUpper, panels);
        return std::clamp(total, 0.0, 1.0);
    }
};

}  // namespace

// Gives, for each critical value c, the chance that the largest |Z_i| / S is at least |c|, where
// components i and j have correlation lambda_i lambda_j and S is the estimated standard deviation
// with `df` degrees of freedom. Infinite `df` means a known standard deviation and skips the
// averaging over S. A NaN critical value stays NaN in its place.
std::vector<double> max_abs_exceedances(const std::vector<double>& lambda, const std::vector<double>& cs, double df)
{
    if (lambda.empty()) throw std::invalid_argument("many-to-one: no comparison");
    for (double l : lambda)
        if (!(l >= 0.0 && l < 1.0)) throw std::invalid_argument("many-to-one: correlation factor outside [0, 1)");
    if (!std::isinf(df) && !(df > 0.0)) throw std::invalid_argument("many-to-one: degrees of freedom must be positive");
    const OneFactor normal(lambda);
    std::vector<double> out(cs.size(), kNaN);
    if (std::isinf(df)) {
        for (std::size_t j = 0; j < cs.size(); ++j)
            if (!std::isnan(cs[j])) out[j] = normal.exceedance(std::fabs(cs[j]));
        return out;
    }
    // Average over S = sqrt(chi2_df / df) in v = ln S, where the density
    // df^(df/2) / (2^(df/2 - 1) Gamma(df/2)) s^df exp(-df s^2 / 2) is smooth
    // and decays fast on both sides: the trapezoid rule on it converges
    // geometrically. The nodes lie on one grid in ln(c s) shared by every
    // critical value, so each conditional normal probability is computed
    // once for all comparisons.
    boost::math::chi_squared_distribution<double> chi(df);
    // The nodes cover S between its 1e-15 quantiles at both ends, so what is cut off is negligible
    // next to the result's accuracy.
    const double v_lo = 0.5 * std::log(boost::math::quantile(chi, 1e-15) / df);
    const double v_hi = 0.5 * std::log(boost::math::quantile(boost::math::complement(chi, 1e-15)) / df);
    const double log_norm = 0.5 * df * std::log(df) - (0.5 * df - 1.0) * std::log(2.0) - std::lgamma(0.5 * df);
    // The density in ln S is about 1 / sqrt(2 df) wide, so the step is 0.4 of that width, and at
    // most 0.2 for 2 or fewer degrees of freedom.
    const double h = std::min(0.2, 0.4 / std::sqrt(2.0 * df));
    std::vector<std::pair<long, double>> cache;  // node index -> inner exceedance
    auto inner = [&](long k) {
        // The cache stays sorted by node index because new entries go in where the search ended.
        auto it = std::lower_bound(cache.begin(), cache.end(), k,
                                   [](const std::pair<long, double>& e, long key) { return e.first < key; });
        if (it != cache.end() && it->first == k) return it->second;
        const double g = normal.exceedance(std::exp(static_cast<double>(k) * h));
        cache.insert(it, {k, g});
        return g;
    };
    for (std::size_t j = 0; j < cs.size(); ++j) {
        const double c = std::fabs(cs[j]);
        if (std::isnan(c)) continue;
        // Zero and infinity are answered directly, as their logarithms have no place on the grid.
        if (c == 0.0) { out[j] = 1.0; continue; }
        if (std::isinf(c)) { out[j] = 0.0; continue; }
        const double lc = std::log(c);
        const long k_lo = static_cast<long>(std::floor((lc + v_lo) / h));
        const long k_hi = static_cast<long>(std::ceil((lc + v_hi) / h));
        double total = 0.0;
        for (long k = k_lo; k <= k_hi; ++k) {
            // Recovers ln S from the shared node k h = ln(c S). With df = 20 the step is 0.0632;
            // for c = 2 the node 11 stands for c S = 2.005 and ln S = 0.0026.
            const double v = static_cast<double>(k) * h - lc;
            const double dens = std::exp(log_norm + df * v - 0.5 * df * std::exp(2.0 * v));
            // Nodes of negligible density are skipped before the costly inner integral is
            // computed.
            if (dens < 1e-300) continue;
            total += dens * inner(k);
        }
        out[j] = std::clamp(total * h, 0.0, 1.0);
    }
    return out;
}

double max_abs_exceedance(const std::vector<double>& lambda, double c, double df)
{
    return max_abs_exceedances(lambda, {c}, df).front();
}

ManyToOne dunnett(const std::vector<double>& control, const Groups& treated)
{
    if (control.empty()) throw std::invalid_argument("Dunnett: the control group is empty");
    if (treated.empty()) throw std::invalid_argument("Dunnett: no treated group");
    for (const auto& g : treated)
        if (g.empty()) throw std::invalid_argument("Dunnett: a treated group is empty");
    double ss = 0.0;
    std::size_t total = control.size();
    const double mc = mean(control);
    for (double v : control) ss += (v - mc) * (v - mc);
    for (const auto& g : treated) {
        const double m = mean(g);
        for (double v : g) ss += (v - m) * (v - m);
        total += g.size();
    }
    ManyToOne out;
    // One mean is estimated for each treated group and one for the control, and each costs a
    // degree of freedom of the pooled variance.
    out.df = static_cast<double>(total) - static_cast<double>(treated.size() + 1);
    if (out.df <= 0.0) throw std::invalid_argument("Dunnett: no degrees of freedom for the error variance");
    const double mse = ss / out.df;
    const double nc = static_cast<double>(control.size());
    std::vector<double> lambda;
    for (const auto& g : treated) {
        const double ni = static_cast<double>(g.size());
        // Two differences from the same control share its error. Their correlation is the product
        // of their factors: with equal group sizes each factor is 0.7071 and the correlation 0.5.
        lambda.push_back(std::sqrt(ni / (ni + nc)));
    }
    Groups all(treated);
    all.push_back(control);
    // Tests the spread against rounding as well as for zero, since noise in constant groups would
    // otherwise give huge t values. This has to happen before dividing by the variance.
    if (!(mse > 0.0) || every_group_constant(all)) {
        // Constant groups: a dose differs for certain when its mean differs.
        const double magnitude = largest_magnitude(all);
        for (const auto& g : treated) {
            const double diff = mean(g) - mc;
            const bool same = means_agree(mean(g), mc, magnitude);
            out.statistic.push_back(same ? 0.0 : (diff > 0 ? kInf : -kInf));
            out.p_value.push_back(same ? 1.0 : 0.0);
        }
        return out;
    }
    for (const auto& g : treated) {
        const double ni = static_cast<double>(g.size());
        // Positive when the dose lies above the control. The sign stays in the statistic; the p
        // values use its absolute value.
        const double t = (mean(g) - mc) / std::sqrt(mse * (1.0 / nc + 1.0 / ni));
        out.statistic.push_back(t);
    }
    out.p_value = max_abs_exceedances(lambda, out.statistic, out.df);
    return out;
}

ManyToOne steel_many_one(const std::vector<double>& control, const Groups& treated)
{
    if (control.empty()) throw std::invalid_argument("Steel: the control group is empty");
    if (treated.empty()) throw std::invalid_argument("Steel: no treated group");
    const double nc = static_cast<double>(control.size());
    // Two rank sums sharing the control are correlated through it: with
    // U_i the Mann-Whitney count of dose i (ties scoring 1/2), Cov(U_i, U_j)
    // = n_c n_i n_j (1 - tau) / 12 and Var(U_i) = n_c n_i (3 (1 - q) +
    // (n_c + n_i - 2) (1 - tau)) / 12, where q is the chance that two
    // observations tie and tau = sum(t^3 - t) / (N^3 - N) over the tie
    // blocks of all N observations. Hence corr = lambda_i lambda_j with
    // lambda_i = sqrt(n_i / (n_c + n_i - 2 + a)), a = 3 (1 - q) / (1 - tau):
    // a = 3 without ties, the classical sqrt(n_i / (n_c + n_i + 1)).
    std::vector<double> all(control);
    for (const auto& g : treated) {
        if (g.empty()) throw std::invalid_argument("Steel: a treated group is empty");
        all.insert(all.end(), g.begin(), g.end());
    }
    const double nn = static_cast<double>(all.size());
    // Sorting loses the group order, which does no harm: the pooled values serve only to count
    // ties, and each dose is ranked against the control afresh below.
    std::sort(all.begin(), all.end());
    double pairs_tied = 0.0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        const double t = static_cast<double>(j - i);
        pairs_tied += t * (t - 1.0);
        i = j;
    }
    // For the pooled values 1, 1, 2, 2 q is 4/12 and tau is 12/60, so a = 3 x (2/3) / 0.8 = 2.5
    // instead of 3.
    const double q = pairs_tied / (nn * (nn - 1.0));
    const double tau = tie_sum(all) / (nn * nn * nn - nn);
    // Every value tied: every z is 0 and the correlation does not matter.
    const double a = tau < 1.0 ? 3.0 * (1.0 - q) / (1.0 - tau) : 3.0;
    std::vector<double> lambda;
    ManyToOne out;
    out.df = kInf;
    for (const auto& g : treated) {
        const double ni = static_cast<double>(g.size());
        // Without ties, 8 controls and 8 treated values give sqrt(8 / 17) = 0.686, so two such
        // doses have correlation 0.47.
        lambda.push_back(std::sqrt(ni / (nc + ni - 2.0 + a)));
        // The control is the first sample, so z is negative when the dose has the larger values,
        // the opposite of the sign in dunnett.
        out.statistic.push_back(rank_sum_z(control, g).statistic);
    }
    // The variance of a rank sum follows from the ranks and is not estimated, hence the infinite
    // degrees of freedom.
    out.p_value = max_abs_exceedances(lambda, out.statistic, kInf);
    return out;
}

}  // namespace ostrivan::stats
