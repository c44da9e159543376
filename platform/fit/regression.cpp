/*
 * Fits linear regressions (ordinary or weighted) and binomial models with a logit or probit link,
 * and lays the results out as tables of text. Both fits build their design matrix with the same
 * helper, check the input, and solve through a pseudo-inverse whose product with its own transpose
 * gives the unscaled covariance. The linear fit solves once, while the binomial fit repeats a
 * weighted solve until the deviance settles. Rejected input comes back as a result with a message
 * and without ok set, and the summary functions return nothing for such a result.
 */
#include "platform/fit/regression.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ostrivan::fit {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Marks a statistic that is undefined for the data; format_number prints it as "nan".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Keeps probabilities away from 0 and 1, and ratios away from 0, before a logarithm or a division.
constexpr double kFloatEps = std::numeric_limits<double>::epsilon();

// Puts the constant in column 0 and the predictors after it in the given order, and appends a name
// per column, so coefficient i and name i belong together. out_names should be empty on entry, and
// may be partly filled when the function fails.
bool build_design(const std::vector<std::vector<double>>& predictors, const std::vector<std::string>& names,
                  bool add_constant, std::size_t n, MatrixXd& X, std::vector<std::string>& out_names,
                  std::string& message) {
    const std::size_t k = predictors.size() + (add_constant ? 1 : 0);
    // A model with the constant alone is accepted; only no constant and no predictors is refused.
    if (k == 0) {
        message = "No predictors.";
        return false;
    }
    X.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(k));
    std::size_t col = 0;
    if (add_constant) {
        X.col(0).setOnes();
        out_names.push_back("const");
        col = 1;
    }
    for (std::size_t j = 0; j < predictors.size(); ++j, ++col) {
        if (predictors[j].size() != n) {
            message = "A predictor differs in length from the response.";
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) X(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(col)) = predictors[j][i];
        // Default names count predictors from 1 and ignore the constant, so the third unnamed
        // predictor is "x3" either way.
        out_names.push_back(j < names.size() ? names[j] : "x" + std::to_string(j + 1));
    }
    if (!X.allFinite()) {
        message = "The predictors hold values that are not finite.";
        return false;
    }
    return true;
}

// Moore-Penrose pseudo-inverse by SVD (singular values below
// 1e-15 * s_max treated as zero, the usual cut-off).
MatrixXd pseudo_inverse(const MatrixXd& A) {
    // With A = U S V', the pseudo-inverse is V S^-1 U'. The thin factors are enough because the
    // omitted columns of U and V would only meet zeros.
    Eigen::JacobiSVD<MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const VectorXd s = svd.singularValues();
    // Eigen sorts singular values in decreasing order, so s[0] is the largest. With values 1000
    // and 1e-13 the cutoff is 1e-12 and the second is dropped.
    const double cutoff = 1e-15 * (s.size() ? s[0] : 0.0);
    VectorXd inv = VectorXd::Zero(s.size());
    // A dropped direction keeps a zero inverse, which yields the minimum-norm solution for
    // collinear columns instead of huge coefficients. The strict comparison also keeps a zero
    // matrix from dividing by zero.
    for (Eigen::Index i = 0; i < s.size(); ++i)
        if (s[i] > cutoff) inv[i] = 1.0 / s[i];
    return svd.matrixV() * inv.asDiagonal() * svd.matrixU().transpose();
}

std::vector<double> to_std(const VectorXd& v) { return std::vector<double>(v.data(), v.data() + v.size()); }

// Writes row by row. Eigen stores this matrix by columns, so a plain copy of its memory would
// transpose it. In a 2 x 3 matrix, element (1, 0) goes to index 3.
std::vector<double> to_std(const MatrixXd& m) {
    std::vector<double> out(static_cast<std::size_t>(m.size()));
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j) out[static_cast<std::size_t>(i * m.cols() + j)] = m(i, j);
    return out;
}

// Upper tail of the chi-squared distribution. NaN is returned before Boost sees it, since Boost's
// default policy throws on a NaN argument.
double chi2_sf(double x, double df) {
    if (std::isnan(x)) return kNaN;
    if (x <= 0) return 1.0;
    return boost::math::cdf(boost::math::complement(boost::math::chi_squared(df), x));
}

// Uses the complement rather than 1 - cdf, which would lose its digits for large z. An infinite z,
// as from a zero standard error, gives 0.
double normal_two_sided_p(double z) {
    if (!std::isfinite(z)) return std::isnan(z) ? kNaN : 0.0;
    return 2.0 * boost::math::cdf(boost::math::complement(boost::math::normal(), std::abs(z)));
}

// An infinite t gives 0; NaN, or degrees of freedom that are not positive, gives NaN.
double t_two_sided_p(double t, double df) {
    if (!std::isfinite(t) || !(df > 0)) return std::isinf(t) ? 0.0 : kNaN;
    return 2.0 * boost::math::cdf(boost::math::complement(boost::math::students_t(df), std::abs(t)));
}

// D'Agostino's skewness test statistic (n >= 8).
double skew_z(double b2, double n) {
    // Scales the sample skewness by its standard deviation under normality; the rest maps that
    // value to a nearly standard normal one. The divisor n - 2 is one reason the caller must keep
    // to the minimum n.
    const double y0 = b2 * std::sqrt(((n + 1) * (n + 3)) / (6.0 * (n - 2)));
    const double beta2 = (3.0 * (n * n + 27 * n - 70) * (n + 1) * (n + 3)) / ((n - 2.0) * (n + 5) * (n + 7) * (n + 9));
    const double w2 = -1 + std::sqrt(2 * (beta2 - 1));
    const double delta = 1 / std::sqrt(0.5 * std::log(w2));
    const double alpha = std::sqrt(2.0 / (w2 - 1));
    const double y = y0 == 0 ? 1.0 : y0;
    // log(t + sqrt(t^2 + 1)) is the inverse hyperbolic sine of t = y / alpha.
    return delta * std::log(y / alpha + std::sqrt((y / alpha) * (y / alpha) + 1));
}

// Anscombe and Glynn's kurtosis test statistic.
double kurtosis_z(double b2, double n) {
    // Expected kurtosis of a normal sample of size n, slightly under 3: 57 / 21 = 2.714 for n =
    // 20.
    const double e = 3.0 * (n - 1) / (n + 1);
    const double varb2 = 24.0 * n * (n - 2) * (n - 3) / ((n + 1) * (n + 1) * (n + 3) * (n + 5));
    const double x = (b2 - e) / std::sqrt(varb2);
    const double sqrtbeta1 =
        6.0 * (n * n - 5 * n + 2) / ((n + 7) * (n + 9)) * std::sqrt((6.0 * (n + 3) * (n + 5)) / (n * (n - 2) * (n - 3)));
    // For the sizes used here (n >= 8) sqrtbeta1 is positive, so a exceeds 6 and the square root
    // of 2 / (a - 4) below is defined.
    const double a = 6.0 + 8.0 / sqrtbeta1 * (2.0 / sqrtbeta1 + std::sqrt(1 + 4.0 / (sqrtbeta1 * sqrtbeta1)));
    const double term1 = 1 - 2 / (9.0 * a);
    const double denom = 1 + x * std::sqrt(2 / (a - 4.0));
    if (denom == 0.0) return kNaN;
    // The cube root is taken of a positive number and the sign of denom is put back afterwards.
    const double term2 = (denom > 0 ? 1.0 : -1.0) * std::cbrt((1 - 2.0 / a) / std::abs(denom));
    return (term1 - term2) / std::sqrt(2 / (9.0 * a));
}

// Fills the diagnostic fields from the residuals in their given order, which matters for
// Durbin-Watson. The linear fit passes the weighted residuals.
void residual_diagnostics(const VectorXd& e, LinearRegressionResult& r) {
    const double n = static_cast<double>(e.size());
    const double mean = e.mean();
    double m2 = 0, m3 = 0, m4 = 0;
    for (Eigen::Index i = 0; i < e.size(); ++i) {
        const double d = e[i] - mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    m2 /= n;
    m3 /= n;
    m4 /= n;
    // Moments divide by n, not n - 1, and the kurtosis is not reduced by 3, so a normal sample
    // gives about 3. Residuals without any spread give NaN, which carries on into the Jarque-Bera
    // value and its p-value.
    r.skew = m2 > 0 ? m3 / std::pow(m2, 1.5) : kNaN;
    r.kurtosis = m2 > 0 ? m4 / (m2 * m2) : kNaN;
    // With n = 60, skew 0.5 and kurtosis 4 this is 10 * (0.25 + 0.25) = 5, and the p-value with 2
    // degrees of freedom is exp(-2.5) = 0.082.
    r.jarque_bera = n / 6.0 * (r.skew * r.skew + 0.25 * (r.kurtosis - 3) * (r.kurtosis - 3));
    r.jarque_bera_p = chi2_sf(r.jarque_bera, 2);
    double num = 0;
    for (Eigen::Index i = 1; i < e.size(); ++i) num += (e[i] - e[i - 1]) * (e[i] - e[i - 1]);
    // Lies between 0 and 4; values near 2 mean little correlation between neighbouring residuals.
    r.durbin_watson = num / e.squaredNorm();
    if (e.size() < 8) {
        r.omnibus = r.omnibus_p = kNaN;  // the skewness test needs 8 observations
    } else {
        const double zs = skew_z(r.skew, n);
        const double zk = kurtosis_z(r.kurtosis, n);
        // The sum of two squared, roughly standard normal scores is compared with chi-squared on 2
        // degrees of freedom.
        r.omnibus = zs * zs + zk * zk;
        r.omnibus_p = chi2_sf(r.omnibus, 2);
    }
}

// Link function g, its inverse and derivative g'(mu).
double clean_p(double p) { return std::clamp(p, kFloatEps, 1.0 - kFloatEps); }

// Clamping first keeps the result finite at mu = 0 or 1. For the logit, mu = 0.75 gives log(3) =
// 1.0986.
double link_value(BinomialLink link, double mu) {
    mu = clean_p(mu);
    if (link == BinomialLink::Logit) return std::log(mu / (1 - mu));
    return boost::math::quantile(boost::math::normal(), mu);
}

// The result is not clamped and can round to exactly 1, for example with the logit at eta = 40;
// users of mu that divide by it have to allow for this.
double link_inverse(BinomialLink link, double eta) {
    if (link == BinomialLink::Logit) return 1.0 / (1.0 + std::exp(-eta));
    return boost::math::cdf(boost::math::normal(), eta);
}

// Uses the same clamp as link_value. The logit gives 4 at mu = 0.5; the probit uses the inverse
// function rule, one over the normal density at the quantile.
double link_derivative(BinomialLink link, double mu) {
    mu = clean_p(mu);
    if (link == BinomialLink::Logit) return 1.0 / (mu * (1 - mu));
    const double z = boost::math::quantile(boost::math::normal(), mu);
    return 1.0 / boost::math::pdf(boost::math::normal(), z);
}

// The zero case returns the limit of y * log(y) and also discards a 0 / 0 ratio, which arises when
// y and mu are both 0 or both 1.
double xlogy_ratio(double y, double ratio) { return y == 0 ? 0.0 : y * std::log(std::max(ratio, kFloatEps)); }

// Twice the weighted log-likelihood gap between a perfect fit and mu: 0 when mu equals y, and 2 *
// log(2) = 1.386 for y = 1, mu = 0.5 and weight 1.
double binomial_deviance(const VectorXd& y, const VectorXd& mu, const VectorXd& fw) {
    double d = 0;
    for (Eigen::Index i = 0; i < y.size(); ++i)
        d += fw[i] * (xlogy_ratio(y[i], y[i] / mu[i]) + xlogy_ratio(1 - y[i], (1 - y[i]) / (1 - mu[i])));
    return 2.0 * d;
}

// Binomial log-likelihood of proportions with one trial per unit of
// frequency weight (the gamma terms generalise the binomial coefficient).
double binomial_loglike(const VectorXd& y, const VectorXd& mu, const VectorXd& fw) {
    double ll = 0;
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        const double m = mu[i];
        // The gamma terms vanish for y = 0 or 1 and add 0.2416 for y = 0.5. The 1e-200 keeps both
        // logarithms finite at m = 1, where for y = 1 they cancel to 0.
        const double obs = std::lgamma(2.0) - std::lgamma(y[i] + 1) - std::lgamma(2 - y[i]) +
                           y[i] * std::log(m / (1 - m + 1e-200)) + std::log(1 - m + 1e-200);
        ll += fw[i] * obs;
    }
    return ll;
}

// Text already wider than the field is returned whole, never cut.
std::string left_pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The 21 characters match the blank label that two_columns inserts, so the right half stays
// aligned.
std::string right_label(const std::string& label) {
    std::string s = "  " + label;
    if (s.size() < 21) s += std::string(21 - s.size(), ' ');
    return s;
}

std::string format_int(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6lld", static_cast<long long>(std::llround(v)));
    return buf;
}

// statsmodels' forg: fixed decimals unless the magnitude is very large or small.
std::string forg(double x, int prec) {
    // Zero counts as very small and takes the general format. With prec 4, 12345.6 becomes
    // "1.235e+04" padded to 10; any other prec uses the 3-digit formats. NaN fails both
    // comparisons and takes the fixed format, whose width format_number then reads.
    const bool general = std::abs(x) >= 1e4 || std::abs(x) < 1e-4;
    if (prec == 4) return format_number(general ? "%10.4g" : "%10.4f", x);
    return format_number(general ? "%9.3g" : "%9.3f", x);
}

struct TimeTexts {
    std::string date, time;
};

// Uses the time given in the options, or the current time if there is none, in the local time
// zone. Setting options.when makes a summary repeatable.
TimeTexts time_texts(const SummaryOptions& options) {
    const std::time_t t = options.when.value_or(std::time(nullptr));
    std::tm tm{};
    // Fills a local structure instead of the shared one that localtime returns, so simultaneous
    // summaries do not overwrite each other's time.
    localtime_r(&t, &tm);
    // Fixed English names keep the date text independent of the process locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[64], clock[32];
    std::snprintf(date, sizeof date, "%s, %02d %s %04d", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return {date, clock};
}

// Joins two lists of label and value into rows of four cells. The shorter list is filled up with
// blanks, so every row has the same shape; 9 left and 7 right entries give 9 rows, the last two
// blank on the right.
SummaryTable two_columns(const std::vector<std::pair<std::string, std::string>>& left,
                         const std::vector<std::pair<std::string, std::string>>& right) {
    SummaryTable t;
    const std::size_t rows = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<std::string> row;
        if (i < left.size()) {
            row.push_back(left[i].first);
            row.push_back(left[i].second);
        } else {
            row.push_back(std::string(21, ' '));
            row.push_back(" ");
        }
        if (i < right.size()) {
            row.push_back(right_label(right[i].first));
            row.push_back(right[i].second);
        } else {
            row.push_back(std::string(21, ' '));
            row.push_back(" ");
        }
        t.push_back(std::move(row));
    }
    return t;
}

// The number of rows follows params, and the other vectors are indexed without a check, so each
// needs at least as many entries. The flag z changes only the headings, not the numbers.
SummaryTable coefficient_table(const std::vector<std::string>& names, const std::vector<double>& params,
                               const std::vector<double>& bse, const std::vector<double>& stat,
                               const std::vector<double>& p, const std::vector<double>& lo,
                               const std::vector<double>& hi, bool z) {
    SummaryTable t;
    t.push_back({"", "coef", "std err", z ? "z" : "t", z ? "P>|z|" : "P>|t|", "[0.025", "0.975]"});
    for (std::size_t i = 0; i < params.size(); ++i) {
        t.push_back({names[i], forg(params[i], 4), forg(bse[i], 3), forg(stat[i], 3), format_number("%#6.3f", p[i]),
                     forg(lo[i], 3), forg(hi[i], 3)});
    }
    return t;
}

}  // namespace

// The format must hold exactly one conversion for a double. NaN takes a path of its own because
// the C library may print it with a sign.
std::string format_number(const char* format, double value) {
    char buf[128];
    if (std::isnan(value)) {
        // Width of the format, "nan" right-aligned, never "-nan".
        int width = 0;
        // Looks for the first digit from 1 to 9 after the percent sign, which skips flags such as
        // '#', and stops at the point so that a precision is not taken for a width: "%#8.3f" gives
        // 8, "%.3f" gives 0.
        for (const char* c = format + 1; *c; ++c) {
            if (*c >= '1' && *c <= '9') {
                width = std::atoi(c);
                break;
            }
            if (*c == '.') break;
        }
        return left_pad("nan", static_cast<std::size_t>(width));
    }
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Weighted least squares is solved as an ordinary problem after multiplying each row by the square
// root of its weight; without weights these factors are all 1. The function returns early with a
// message on bad input, and ok is set only at the end.
LinearRegressionResult fit_linear_regression(const std::vector<double>& y,
                                             const std::vector<std::vector<double>>& predictors,
                                             const std::vector<std::string>& predictor_names, bool add_constant,
                                             const std::vector<double>& weights) {
    LinearRegressionResult r;
    const std::size_t n = y.size();
    r.weighted = !weights.empty();
    r.has_constant = add_constant;
    MatrixXd X;
    if (!build_design(predictors, predictor_names, add_constant, n, X, r.names, r.message)) return r;
    const Eigen::Index k = X.cols();
    // Needing more rows than columns keeps df_resid at 1 or more, because the rank cannot exceed
    // k. The scale and the t and F distributions below depend on that.
    if (static_cast<Eigen::Index>(n) <= k) {
        r.message = "Too few observations for the number of coefficients.";
        return r;
    }
    if (r.weighted && weights.size() != n) {
        r.message = "Weights differ in length from the response.";
        return r;
    }
    VectorXd Y = Eigen::Map<const VectorXd>(y.data(), static_cast<Eigen::Index>(n));
    VectorXd W = r.weighted ? VectorXd(Eigen::Map<const VectorXd>(weights.data(), static_cast<Eigen::Index>(n)))
                            : VectorXd::Ones(static_cast<Eigen::Index>(n));
    // Zero weights are refused too, since the log-likelihood takes the logarithm of each weight.
    if (!Y.allFinite() || !W.allFinite() || (W.array() <= 0).any()) {
        r.message = "The response or the weights hold values that are not finite or weights that are not positive.";
        return r;
    }
    const VectorXd sw = W.cwiseSqrt();
    const MatrixXd wX = sw.asDiagonal() * X;
    const VectorXd wY = sw.cwiseProduct(Y);
    const MatrixXd pinv = pseudo_inverse(wX);
    const VectorXd beta = pinv * wY;
    // For full column rank this equals the inverse of X'WX; it still has to be multiplied by the
    // residual variance.
    const MatrixXd normalized_cov = pinv * pinv.transpose();
    // A second decomposition, for singular values only. Its rank cutoff must stay equal to the one
    // in pseudo_inverse, so that the degrees of freedom match the directions used for beta.
    Eigen::JacobiSVD<MatrixXd> svd(wX);
    const VectorXd s = svd.singularValues();
    int rank = 0;
    for (Eigen::Index i = 0; i < s.size(); ++i)
        if (s[i] > 1e-15 * s[0]) ++rank;
    r.condition_number = s[s.size() - 1] > 0 ? s[0] / s[s.size() - 1] : std::numeric_limits<double>::infinity();

    const VectorXd fitted = X * beta;
    const VectorXd resid = Y - fitted;
    const VectorXd wresid = sw.cwiseProduct(resid);
    r.nobs = static_cast<double>(n);
    // Degrees of freedom follow the numerical rank rather than the column count, so a redundant
    // predictor that is dropped does not use one up.
    r.df_model = rank - (add_constant ? 1 : 0);
    r.df_resid = r.nobs - rank;
    r.ssr = wresid.squaredNorm();
    // Without a constant the total sum of squares is taken about zero: the responses 1, 2, 3 then
    // give 14 instead of 2, and r2 is measured against that.
    const double ybar = add_constant ? (W.cwiseProduct(Y)).sum() / W.sum() : 0.0;
    r.centered_tss = (W.array() * (Y.array() - ybar).square()).sum();
    r.ess = r.centered_tss - r.ssr;
    r.r2 = 1.0 - r.ssr / r.centered_tss;
    // With 10 rows, a constant, rank 3 and r2 = 0.8 this is 1 - 9 / 7 * 0.2 = 0.743.
    r.adj_r2 = 1.0 - (r.nobs - (add_constant ? 1 : 0)) / r.df_resid * (1.0 - r.r2);
    const double scale = r.ssr / r.df_resid;
    r.fvalue = (r.ess / r.df_model) / scale;
    // A model with only a constant has df_model 0, so no F test exists and the p-value is NaN. The
    // maximum guards against a slightly negative F from rounding.
    r.f_pvalue = (r.df_model > 0 && std::isfinite(r.fvalue))
                     ? boost::math::cdf(boost::math::complement(boost::math::fisher_f(r.df_model, r.df_resid), std::max(0.0, r.fvalue)))
                     : kNaN;
    const double nobs2 = r.nobs / 2.0;
    // Gaussian log-likelihood at its maximum, where the variance is ssr / n and not the scale with
    // df_resid used for standard errors.
    r.llf = -nobs2 * std::log(2 * M_PI) - nobs2 * std::log(r.ssr / r.nobs) - nobs2;
    if (r.weighted) r.llf += 0.5 * W.array().log().sum();
    // Equals the rank; the estimated variance is not counted as a parameter in either criterion.
    const double k_params = r.df_model + (add_constant ? 1 : 0);
    r.aic = -2 * r.llf + 2 * k_params;
    r.bic = -2 * r.llf + std::log(r.nobs) * k_params;

    const MatrixXd cov = normalized_cov * scale;
    // The 0.975 quantile leaves 2.5 percent in each tail, so the limits below form a 95 percent
    // interval.
    const double tq = boost::math::quantile(boost::math::students_t(r.df_resid), 0.975);
    r.params = to_std(beta);
    r.covariance = to_std(cov);
    for (Eigen::Index i = 0; i < k; ++i) {
        const double se = std::sqrt(cov(i, i));
        r.bse.push_back(se);
        r.tvalues.push_back(beta[i] / se);
        r.pvalues.push_back(t_two_sided_p(beta[i] / se, r.df_resid));
        r.conf_lower.push_back(beta[i] - tq * se);
        r.conf_upper.push_back(beta[i] + tq * se);
    }
    r.fitted = to_std(fitted);
    r.residuals = to_std(resid);
    r.wresid = to_std(wresid);
    residual_diagnostics(wresid, r);
    r.ok = true;
    return r;
}

// Fits by iteratively reweighted least squares: each pass replaces the link by its tangent at the
// current mu, solves a weighted linear problem for beta, and derives eta and mu from it. A
// negative or non-finite weight, a proportion outside 0 to 1, or too few rows end the call with a
// message.
BinomialGlmResult fit_binomial_glm(const std::vector<double>& proportions,
                                   const std::vector<std::vector<double>>& predictors,
                                   const std::vector<std::string>& predictor_names,
                                   const std::vector<double>& freq_weights, BinomialLink link, bool add_constant,
                                   int max_iterations) {
    BinomialGlmResult r;
    r.link = link;
    const std::size_t n = proportions.size();
    MatrixXd X;
    if (!build_design(predictors, predictor_names, add_constant, n, X, r.names, r.message)) return r;
    if (freq_weights.size() != n) {
        r.message = "Frequency weights differ in length from the response.";
        return r;
    }
    const Eigen::Index k = X.cols();
    const VectorXd y = Eigen::Map<const VectorXd>(proportions.data(), static_cast<Eigen::Index>(n));
    const VectorXd fw = Eigen::Map<const VectorXd>(freq_weights.data(), static_cast<Eigen::Index>(n));
    // As many rows as coefficients is allowed here, unlike in the linear fit: df_resid comes from
    // the sum of the weights, not the number of rows.
    if (static_cast<Eigen::Index>(n) < k) {
        r.message = "Too few observations for the number of coefficients.";
        return r;
    }
    if (!y.allFinite() || (y.array() < 0).any() || (y.array() > 1).any()) {
        r.message = "Proportions must lie between 0 and 1.";
        return r;
    }
    if (!fw.allFinite() || (fw.array() < 0).any()) {
        r.message = "Frequency weights must be finite and not negative.";
        return r;
    }

    // IRLS from mu = (y + 1/2) / 2; stop when the deviance changes by at
    // most 1e-8.
    VectorXd mu = (y.array() + 0.5) / 2.0;
    VectorXd eta(mu.size());
    for (Eigen::Index i = 0; i < mu.size(); ++i) eta[i] = link_value(link, mu[i]);
    double dev = binomial_deviance(y, mu, fw);
    VectorXd beta = VectorXd::Zero(k);
    MatrixXd normalized_cov = MatrixXd::Zero(k, k);
    int iteration = 0;
    bool converged = false;
    for (; iteration < max_iterations; ++iteration) {
        VectorXd w(mu.size()), z(mu.size());
        for (Eigen::Index i = 0; i < mu.size(); ++i) {
            const double d = link_derivative(link, mu[i]);
            const double m = clean_p(mu[i]);
            // Frequency over squared link slope times variance. For the logit this reduces to fw *
            // m * (1 - m): with fw = 10 and m = 0.5, 10 / (16 * 0.25) = 2.5. A row of zero
            // frequency gets weight 0 and does not affect the solve.
            w[i] = fw[i] / (d * d * m * (1 - m));
            // Working response: the observation carried to the scale of eta along the tangent. For
            // the logit with y = 1 and mu = 0.75 it is 1.0986 + 5.3333 * 0.25 = 2.432.
            z[i] = eta[i] + d * (y[i] - mu[i]);
        }
        const VectorXd sw = w.cwiseSqrt();
        const MatrixXd pinv = pseudo_inverse(sw.asDiagonal() * X);
        beta = pinv * sw.cwiseProduct(z);
        normalized_cov = pinv * pinv.transpose();
        // beta, eta and mu must be renewed in this order, because the next pass linearises around
        // the new eta and mu together.
        eta = X * beta;
        for (Eigen::Index i = 0; i < mu.size(); ++i) mu[i] = link_inverse(link, eta[i]);
        const double dev_new = binomial_deviance(y, mu, fw);
        // Stops before a bad value can enter the next pass. The returned result has no
        // coefficients, only the message and the column names.
        if (!std::isfinite(dev_new) || !beta.allFinite()) {
            r.message = "The fit diverged (non-finite deviance).";
            return r;
        }
        // The test is on the absolute change of the deviance, so it does not scale with the size
        // of the data.
        const bool done = std::abs(dev_new - dev) <= 1e-8;
        dev = dev_new;
        if (done) {
            converged = true;
            // The break skips the loop's own increment, so this counts the final pass: converging
            // in the third pass reports 3.
            ++iteration;
            break;
        }
    }
    // The covariance of the final estimate: the inverse information at the
    // fitted proportions (the loop's last one belongs to the weights of the
    // step before).
    {
        VectorXd w(mu.size());
        for (Eigen::Index i = 0; i < mu.size(); ++i) {
            const double d = link_derivative(link, mu[i]);
            const double m = clean_p(mu[i]);
            w[i] = fw[i] / (d * d * m * (1 - m));
        }
        const MatrixXd pinv = pseudo_inverse(w.cwiseSqrt().asDiagonal() * X);
        // If the recomputed inverse is not finite, the covariance from the last pass is kept.
        if (pinv.allFinite())
            normalized_cov = pinv * pinv.transpose();
    }
    r.iterations = iteration;
    r.converged = converged;
    r.params = to_std(beta);
    r.covariance = to_std(normalized_cov);
    r.mu = to_std(mu);
    r.nobs = static_cast<double>(n);
    r.df_model = static_cast<double>(k - (add_constant ? 1 : 0));
    // Each unit of frequency weight counts as one observation: three rows of weight 10 and two
    // coefficients give 28.
    r.df_resid = fw.sum() - static_cast<double>(k);
    r.deviance = dev;
    double chi2 = 0;
    for (Eigen::Index i = 0; i < y.size(); ++i) chi2 += fw[i] * (y[i] - mu[i]) * (y[i] - mu[i]) / (mu[i] * (1 - mu[i]));
    r.pearson_chi2 = chi2;
    r.llf = binomial_loglike(y, mu, fw);
    r.aic = -2 * r.llf + 2 * static_cast<double>(k);
    // Intercept-only model: its fitted proportion is the weighted mean.
    const double p_null = (fw.cwiseProduct(y)).sum() / fw.sum();
    const VectorXd mu_null = VectorXd::Constant(y.size(), p_null);
    r.null_deviance = binomial_deviance(y, mu_null, fw);
    r.llnull = binomial_loglike(y, mu_null, fw);
    // Cox and Snell's measure, with nobs as the number of rows: llnull = -12, llf = -7 and 10 rows
    // give 1 - exp(-1) = 0.632.
    r.pseudo_r2_cs = 1.0 - std::exp((r.llnull - r.llf) * (2.0 / r.nobs));
    for (Eigen::Index i = 0; i < k; ++i) {
        // No dispersion factor is applied, as the binomial scale is fixed at 1; that is also why
        // the normal distribution replaces t below.
        const double se = std::sqrt(normalized_cov(i, i));
        r.bse.push_back(se);
        r.zvalues.push_back(beta[i] / se);
        r.pvalues.push_back(normal_two_sided_p(beta[i] / se));
        const double q = boost::math::quantile(boost::math::normal(), 0.975);
        r.conf_lower.push_back(beta[i] - q * se);
        r.conf_upper.push_back(beta[i] + q * se);
    }
    // A fit that runs out of passes still returns its last estimates and statistics, but with ok
    // false, so summarize gives an empty summary for it.
    r.ok = converged;
    if (!converged) r.message = "IRLS did not converge.";
    return r;
}

// Produces three tables in a fixed order: model facts, coefficients, residual diagnostics. A fit
// that is not ok gives an empty summary, which callers must expect before indexing into it.
RegressionSummary summarize(const LinearRegressionResult& fit, const SummaryOptions& options) {
    RegressionSummary out;
    if (!fit.ok) return out;
    const TimeTexts tt = time_texts(options);
    // The '#' flag keeps trailing zeros in the general formats, so 12.5 under "%#8.4g" prints as
    // "12.50", padded to 8.
    out.push_back(two_columns(
        {{"Dep. Variable:", options.dependent},
         {"Model:", fit.weighted ? "WLS" : "OLS"},
         {"Method:", "Least Squares"},
         {"Date:", tt.date},
         {"Time:", tt.time},
         {"No. Observations:", format_int(fit.nobs)},
         {"Df Residuals:", format_int(fit.df_resid)},
         {"Df Model:", format_int(fit.df_model)},
         {"Covariance Type:", "nonrobust"}},
        {{"R-squared:", format_number("%#8.3f", fit.r2)},
         {"Adj. R-squared:", format_number("%#8.3f", fit.adj_r2)},
         {"F-statistic:", format_number("%#8.4g", fit.fvalue)},
         {"Prob (F-statistic):", format_number("%#6.3g", fit.f_pvalue)},
         {"Log-Likelihood:", format_number("%#8.5g", fit.llf)},
         {"AIC:", format_number("%#8.4g", fit.aic)},
         {"BIC:", format_number("%#8.4g", fit.bic)}}));
    out.push_back(coefficient_table(fit.names, fit.params, fit.bse, fit.tvalues, fit.pvalues, fit.conf_lower,
                                    fit.conf_upper, false));
    out.push_back(two_columns({{"Omnibus:", format_number("%#6.3f", fit.omnibus)},
                               {"Prob(Omnibus):", format_number("%#6.3f", fit.omnibus_p)},
                               {"Skew:", format_number("%#6.3f", fit.skew)},
                               {"Kurtosis:", format_number("%#6.3f", fit.kurtosis)}},
                              {{"Durbin-Watson:", format_number("%#8.3f", fit.durbin_watson)},
                               {"Jarque-Bera (JB):", format_number("%#8.3f", fit.jarque_bera)},
                               {"Prob(JB):", format_number("%#8.3g", fit.jarque_bera_p)},
                               {"Cond. No.", format_number("%#8.3g", fit.condition_number)}}));
    return out;
}

// Gives two tables only, since the binomial fit computes no residual diagnostics. The same rule
// for a fit that is not ok applies.
RegressionSummary summarize(const BinomialGlmResult& fit, const SummaryOptions& options) {
    RegressionSummary out;
    if (!fit.ok) return out;
    const TimeTexts tt = time_texts(options);
    // The scale is printed as a constant 1, in keeping with the covariance, which the fit leaves
    // unscaled.
    out.push_back(two_columns(
        {{"Dep. Variable:", options.dependent},
         {"Model:", "GLM"},
         {"Model Family:", "Binomial"},
         {"Link Function:", fit.link == BinomialLink::Probit ? "probit" : "logit"},
         {"Method:", "IRLS"},
         {"Date:", tt.date},
         {"Time:", tt.time},
         {"No. Iterations:", std::to_string(fit.iterations)},
         {"Covariance Type:", "nonrobust"}},
        {{"No. Observations:", format_int(fit.nobs)},
         {"Df Residuals:", format_int(fit.df_resid)},
         {"Df Model:", format_int(fit.df_model)},
         {"Scale:", format_number("%#8.5g", 1.0)},
         {"Log-Likelihood:", format_number("%#8.5g", fit.llf)},
         {"Deviance:", format_number("%#8.5g", fit.deviance)},
         {"Pearson chi2:", format_number("%#6.3g", fit.pearson_chi2)},
         {"Pseudo R-squ. (CS):", format_number("%#6.4g", fit.pseudo_r2_cs)}}));
    out.push_back(coefficient_table(fit.names, fit.params, fit.bse, fit.zvalues, fit.pvalues, fit.conf_lower,
                                    fit.conf_upper, true));
    return out;
}

}  // namespace ostrivan::fit
