#pragma once
// Linear regression (ordinary and weighted least squares) and the binomial
// generalised linear model (probit and logit links, frequency weights),
// each with its printable summary: an ordered list of sub-tables of cell
// texts laid out as statsmodels' summary() prints them.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::fit {

// One sub-table: rows of cell texts.
using SummaryTable = std::vector<std::vector<std::string>>;
// Model information and fit statistics; coefficients; residual diagnostics
// (linear regression only).
using RegressionSummary = std::vector<SummaryTable>;

struct LinearRegressionResult {
    bool ok = false;
    std::string message;
    bool weighted = false;
    bool has_constant = true;
    std::vector<std::string> names;  // coefficient names ("const" first when added)
    std::vector<double> params, bse, tvalues, pvalues, conf_lower, conf_upper;
    std::vector<double> covariance;  // k x k row-major
    std::vector<double> fitted;      // X b
    std::vector<double> residuals;   // y - X b
    std::vector<double> wresid;      // sqrt(w) * residuals (= residuals without weights)
    double nobs = 0, df_model = 0, df_resid = 0;
    double ssr = 0, ess = 0, centered_tss = 0;
    double r2 = 0, adj_r2 = 0, fvalue = 0, f_pvalue = 0;
    double llf = 0, aic = 0, bic = 0;
    double condition_number = 0;
    double omnibus = 0, omnibus_p = 0;  // NaN below 8 observations
    double skew = 0, kurtosis = 0;      // biased moment estimates, kurtosis not excess
    double durbin_watson = 0, jarque_bera = 0, jarque_bera_p = 0;
};

// y on the predictor columns (each the length of y), with an intercept
// named "const" first when `add_constant`. Weights empty means OLS.
LinearRegressionResult fit_linear_regression(const std::vector<double>& y,
                                             const std::vector<std::vector<double>>& predictors,
                                             const std::vector<std::string>& predictor_names,
                                             bool add_constant = true, const std::vector<double>& weights = {});

enum class BinomialLink { Probit, Logit };

struct BinomialGlmResult {
    bool ok = false;
    std::string message;
    BinomialLink link = BinomialLink::Probit;
    std::vector<std::string> names;
    std::vector<double> params, bse, zvalues, pvalues, conf_lower, conf_upper;
    std::vector<double> covariance;  // k x k row-major (scale 1)
    std::vector<double> mu;          // fitted proportions
    double nobs = 0;                 // number of rows
    double df_model = 0;
    double df_resid = 0;             // sum of frequency weights minus k
    double deviance = 0, null_deviance = 0, pearson_chi2 = 0;
    double llf = 0, llnull = 0, aic = 0;
    double pseudo_r2_cs = 0;         // Cox-Snell
    int iterations = 0;
    bool converged = false;
};

// Maximum likelihood by iteratively reweighted least squares (expected
// information), proportions in [0, 1] with frequency weights (for example
// the number exposed). Standard errors from the inverse information.
BinomialGlmResult fit_binomial_glm(const std::vector<double>& proportions,
                                   const std::vector<std::vector<double>>& predictors,
                                   const std::vector<std::string>& predictor_names,
                                   const std::vector<double>& freq_weights, BinomialLink link,
                                   bool add_constant = true, int max_iterations = 100);

struct SummaryOptions {
    std::string dependent = "y";
    std::optional<std::time_t> when;  // the Date and Time rows; now when empty
};

// Three sub-tables: model and fit statistics, coefficients, residual diagnostics.
RegressionSummary summarize(const LinearRegressionResult& fit, const SummaryOptions& options = {});
// Two sub-tables: model information and coefficients.
RegressionSummary summarize(const BinomialGlmResult& fit, const SummaryOptions& options = {});

// printf-style text of one number (NaN always as "nan", without sign).
std::string format_number(const char* format, double value);

}  // namespace ostrivan::fit
