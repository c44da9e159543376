/*
 * Fits straight lines by plain and weighted least squares and dose-response curves by a binomial
 * GLM, then holds the results against fixed numbers. Data goes from constant vectors into a fit
 * function, whose result carries ok and message; summarize turns that result into tables of padded
 * strings, which expect_cells compares. Fields are checked within small tolerances and cells
 * exactly, so both the arithmetic and the print formats are pinned. Further tests feed input that
 * must be refused, rebuild one covariance by hand and print NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "platform/fit/regression.h"

using namespace ostrivan::fit;

namespace {

std::vector<double> log10_of(std::vector<double> v) {
    for (double& d : v) d = std::log10(d);
    return v;
}

// Every cell except the Date and Time rows, which hold the clock.
void expect_cells(const SummaryTable& got, const SummaryTable& want) {
    // ASSERT_EQ returns from this helper only, so the calling test goes on. The size checks keep
    // the indexing below in range.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t r = 0; r < want.size(); ++r) {
        ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r;
        for (std::size_t c = 0; c < want[r].size(); ++c) {
            // Only column 1 is skipped. The right-hand pair of the same row is still compared, for
            // example "Prob (F-statistic):" beside the date, so the expected rows hold "" in just
            // that place.
            if (c == 1 && (want[r][0] == "Date:" || want[r][0] == "Time:")) continue;
            EXPECT_EQ(got[r][c], want[r][c]) << "row " << r << " col " << c;
        }
    }
}

// Doses from 1 to 180 become 0 to about 2.255. kProbitY and kWeights pair with them by position,
// so the three must keep equal lengths.
const std::vector<double> kProbitX = log10_of({1.0, 1.8, 3.2, 5.6, 10, 18, 32, 56, 100, 180});
const std::vector<double> kProbitY = {3.61, 3.92, 4.38, 4.51, 4.97, 5.40, 5.46, 6.02, 6.35, 6.41};
const std::vector<double> kWeights = {10, 12, 15, 20, 22, 25, 21, 18, 14, 11};

}  // namespace

// regression_oracle.py: statsmodels 0.13.5 OLS(...).fit().summary(yname=
// "Empirical Probit", xname=["const", "log10 Dose"]).tables[i].data
TEST(LinearRegressionSummary, OlsCellsMatchTheReferencePrintout) {
    // Only the dose column is passed in. The constant comes first in the result, so params[0] and
    // bse[0] belong to "const" and index 1 to the slope.
    const LinearRegressionResult fit = fit_linear_regression(kProbitY, {kProbitX}, {"log10 Dose"});
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_NEAR(fit.params[0], 3.63601569, 1e-8);
    EXPECT_NEAR(fit.params[1], 1.30138403, 1e-8);
    EXPECT_NEAR(fit.bse[0], 0.06801208, 1e-8);
    EXPECT_NEAR(fit.bse[1], 0.0508862, 1e-8);
    EXPECT_NEAR(fit.r2, 0.9879163191815219, 1e-12);
    EXPECT_NEAR(fit.llf, 8.506371001459666, 1e-10);
    EXPECT_NEAR(fit.condition_number, 3.6025692428413443, 1e-10);
    const RegressionSummary s = summarize(fit, {"Empirical Probit", std::time_t{0}});
    ASSERT_EQ(s.size(), 3u);
    // AIC is -2 * 8.5064 + 2 * 2 = -13.01; BIC puts 2 * ln 10 in place of the 4, giving -12.41.
    // With one predictor F is the square of the slope's t: 25.574 squared is about 654.0.
    expect_cells(s[0], {{"Dep. Variable:", "Empirical Probit", "  R-squared:         ", "   0.988"},
                        {"Model:", "OLS", "  Adj. R-squared:    ", "   0.986"},
                        {"Method:", "Least Squares", "  F-statistic:       ", "   654.0"},
                        {"Date:", "", "  Prob (F-statistic):", "5.86e-09"},
                        {"Time:", "", "  Log-Likelihood:    ", "  8.5064"},
                        {"No. Observations:", "    10", "  AIC:               ", "  -13.01"},
                        {"Df Residuals:", "     8", "  BIC:               ", "  -12.41"},
                        {"Df Model:", "     1", "                     ", " "},
                        {"Covariance Type:", "nonrobust", "                     ", " "}});
    // t is coef / std err. The interval uses the t quantile for 8 residual degrees of freedom,
    // about 2.306: 1.3014 minus and plus 0.1173 gives 1.184 and 1.419.
    expect_cells(s[1], {{"", "coef", "std err", "t", "P>|t|", "[0.025", "0.975]"},
                        {"const", "    3.6360", "    0.068", "   53.461", " 0.000", "    3.479", "    3.793"},
                        {"log10 Dose", "    1.3014", "    0.051", "   25.574", " 0.000", "    1.184", "    1.419"}});
    // Jarque-Bera is n / 6 * (skew^2 + (kurtosis - 3)^2 / 4), here 10 / 6 * (0.039 + 0.539) =
    // 0.964, so the kurtosis cell is the plain one, without 3 taken off.
    expect_cells(s[2], {{"Omnibus:", " 2.635", "  Durbin-Watson:     ", "   2.661"},
                        {"Prob(Omnibus):", " 0.268", "  Jarque-Bera (JB):  ", "   0.964"},
                        {"Skew:", "-0.197", "  Prob(JB):          ", "   0.617"},
                        {"Kurtosis:", " 1.531", "  Cond. No.          ", "    3.60"}});
}

TEST(LinearRegressionSummary, WlsUsesWeightedResidualsThroughout) {
    const LinearRegressionResult fit = fit_linear_regression(kProbitY, {kProbitX}, {"log10 Dose"}, true, kWeights);
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_NEAR(fit.params[0], 3.63463775, 1e-8);
    EXPECT_NEAR(fit.bse[1], 0.05904606, 1e-8);
    EXPECT_NEAR(fit.llf, 8.182034808673714, 1e-10);
    const RegressionSummary s = summarize(fit, {"Empirical Probit", std::time_t{0}});
    // The degrees of freedom still count ten rows and not the sum of the weights: 10 - 2 = 8.
    expect_cells(s[0], {{"Dep. Variable:", "Empirical Probit", "  R-squared:         ", "   0.984"},
                        {"Model:", "WLS", "  Adj. R-squared:    ", "   0.982"},
                        {"Method:", "Least Squares", "  F-statistic:       ", "   491.9"},
                        {"Date:", "", "  Prob (F-statistic):", "1.81e-08"},
                        {"Time:", "", "  Log-Likelihood:    ", "  8.1820"},
                        {"No. Observations:", "    10", "  AIC:               ", "  -12.36"},
                        {"Df Residuals:", "     8", "  BIC:               ", "  -11.76"},
                        {"Df Model:", "     1", "                     ", " "},
                        {"Covariance Type:", "nonrobust", "                     ", " "}});
    expect_cells(s[1], {{"", "coef", "std err", "t", "P>|t|", "[0.025", "0.975]"},
                        {"const", "    3.6346", "    0.078", "   46.712", " 0.000", "    3.455", "    3.814"},
                        {"log10 Dose", "    1.3095", "    0.059", "   22.178", " 0.000", "    1.173", "    1.446"}});
    // These figures come from data scaled by the square root of the weights. Durbin-Watson goes
    // from 2.661 to 2.811 and the condition number from 3.60 to 4.13.
    expect_cells(s[2], {{"Omnibus:", " 1.827", "  Durbin-Watson:     ", "   2.811"},
                        {"Prob(Omnibus):", " 0.401", "  Jarque-Bera (JB):  ", "   0.835"},
                        {"Skew:", "-0.195", "  Prob(JB):          ", "   0.659"},
                        {"Kurtosis:", " 1.639", "  Cond. No.          ", "    4.13"}});
}

// Five points are too few for the omnibus statistic, which must print as nan in its usual width
// while the other diagnostics still get numbers.
TEST(LinearRegressionSummary, FewObservationsLeaveTheOmnibusTestOut) {
    // statsmodels 0.13.5 OLS on five points (it warns and prints nan).
    const LinearRegressionResult fit =
        fit_linear_regression({6.2, 5.9, 5.1, 4.6, 3.8}, {log10_of({10.2, 7.7, 5.1, 3.8, 2.6})}, {});
    const RegressionSummary s = summarize(fit, {"y", std::time_t{0}});
    expect_cells(s[1], {{"", "coef", "std err", "t", "P>|t|", "[0.025", "0.975]"},
                        {"const", "    2.1717", "    0.156", "   13.957", " 0.001", "    1.677", "    2.667"},
                        {"x1", "    4.0978", "    0.207", "   19.750", " 0.000", "    3.437", "    4.758"}});
    expect_cells(s[2], {{"Omnibus:", "   nan", "  Durbin-Watson:     ", "   2.100"},
                        {"Prob(Omnibus):", "   nan", "  Jarque-Bera (JB):  ", "   0.552"},
                        {"Skew:", "-0.219", "  Prob(JB):          ", "   0.759"},
                        {"Kurtosis:", " 1.432", "  Cond. No.          ", "    7.25"}});
    // Row 3 has the date on the left and the F-test probability on the right. A %g format stays
    // fixed down to exponent -4, so 2.84e-4 prints as 0.000284, whereas 5.86e-09 keeps its
    // exponent.
    EXPECT_EQ(s[0][3][3], "0.000284");
    // Date and Time in the printout's form.
    EXPECT_TRUE(std::regex_match(s[0][3][1], std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4}")));
    EXPECT_TRUE(std::regex_match(s[0][4][1], std::regex("\\d{2}:\\d{2}:\\d{2}")));
}

TEST(LinearRegression, RejectsInputItCannotFit) {
    // A constant and a slope are two parameters, so two rows leave no residual degrees of freedom
    // to estimate an error from.
    EXPECT_FALSE(fit_linear_regression({1, 2}, {{1, 2}}, {}).ok);                 // n <= k
    EXPECT_FALSE(fit_linear_regression({1, 2, 3}, {{1, 2}}, {}).ok);              // lengths
    EXPECT_FALSE(fit_linear_regression({1, NAN, 3}, {{1, 2, 3}}, {}).ok);         // missing value
    // The weights have the right length, so the zero itself must cause the refusal.
    EXPECT_FALSE(fit_linear_regression({1, 2, 3}, {{1, 2, 3}}, {}, true, {1, 0, 1}).ok);  // zero weight
    EXPECT_TRUE(summarize(LinearRegressionResult{}).empty());
}

namespace {

// Finney (1971) rotenone on Macrosiphoniella sanborni.
const std::vector<double> kDose = {10.2, 7.7, 5.1, 3.8, 2.6};
const std::vector<double> kExposed = {50, 49, 46, 48, 50};
const std::vector<double> kResponding = {44, 42, 24, 16, 6};

// The counts are doubles, so 44 / 50 gives 0.88 and not an integer 0. The index runs over kDose,
// so both count vectors must be at least as long.
std::vector<double> proportions() {
    std::vector<double> p;
    for (std::size_t i = 0; i < kDose.size(); ++i) p.push_back(kResponding[i] / kExposed[i]);
    return p;
}

// Cases are filled by position, so the nine doubles must keep this order; swapping two would still
// compile and compare the wrong fields.
struct GlmCase {
    BinomialLink link;
    double b0, b1, se0, se1, cov01, deviance, chi2, llf, ed50;
    const char* link_name;
    SummaryTable top;
    SummaryTable coef;
};

}  // namespace

// glm_oracle.py: statsmodels 0.13.5 GLM(p, const + log10 dose,
// Binomial(link), freq_weights=exposed).fit().
TEST(BinomialGlm, ProbitAndLogitMatchTheReferenceFit) {
    // "No. Observations" counts the 5 dose groups, but "Df Residuals" starts from the 243 exposed
    // individuals and takes off 2 parameters, giving 241.
    const std::vector<GlmCase> cases = {
        {BinomialLink::Probit, -2.88746328, 4.21319679, 0.35103978, 0.48056159, -0.16273245, 1.738968595,
         1.728875058, -82.31511784, 4.845492, "probit",
         {{"Dep. Variable:", "y", "  No. Observations:  ", "     5"},
          {"Model:", "GLM", "  Df Residuals:      ", "   241"},
          {"Model Family:", "Binomial", "  Df Model:          ", "     1"},
          {"Link Function:", "probit", "  Scale:             ", "  1.0000"},
          {"Method:", "IRLS", "  Log-Likelihood:    ", " -82.315"},
          {"Date:", "", "  Deviance:          ", "  1.7390"},
          {"Time:", "", "  Pearson chi2:      ", "  1.73"},
          {"No. Iterations:", "5", "  Pseudo R-squ. (CS):", " 1.000"},
          {"Covariance Type:", "nonrobust", "                     ", " "}},
         {{"", "coef", "std err", "z", "P>|z|", "[0.025", "0.975]"},
          {"const", "   -2.8875", "    0.351", "   -8.225", " 0.000", "   -3.575", "   -2.199"},
          {"x1", "    4.2132", "    0.481", "    8.767", " 0.000", "    3.271", "    5.155"}}},
        {BinomialLink::Logit, -4.88691228, 7.14617756, 0.64292722, 0.8927533, -0.55593109, 1.424056585,
         1.421794878, -82.15766184, 4.828918, "logit",
         {{"Dep. Variable:", "y", "  No. Observations:  ", "     5"},
          {"Model:", "GLM", "  Df Residuals:      ", "   241"},
          {"Model Family:", "Binomial", "  Df Model:          ", "     1"},
          {"Link Function:", "logit", "  Scale:             ", "  1.0000"},
          {"Method:", "IRLS", "  Log-Likelihood:    ", " -82.158"},
          {"Date:", "", "  Deviance:          ", "  1.4241"},
          {"Time:", "", "  Pearson chi2:      ", "  1.42"},
          {"No. Iterations:", "5", "  Pseudo R-squ. (CS):", " 1.000"},
          {"Covariance Type:", "nonrobust", "                     ", " "}},
         {{"", "coef", "std err", "z", "P>|z|", "[0.025", "0.975]"},
          {"const", "   -4.8869", "    0.643", "   -7.601", " 0.000", "   -6.147", "   -3.627"},
          {"x1", "    7.1462", "    0.893", "    8.005", " 0.000", "    5.396", "    8.896"}}},
    };
    for (const GlmCase& c : cases) {
        SCOPED_TRACE(c.link_name);
        const BinomialGlmResult fit = fit_binomial_glm(proportions(), {log10_of(kDose)}, {}, kExposed, c.link);
        ASSERT_TRUE(fit.ok) << fit.message;
        EXPECT_NEAR(fit.params[0], c.b0, 1e-6);
        EXPECT_NEAR(fit.params[1], c.b1, 1e-6);
        EXPECT_NEAR(fit.bse[0], c.se0, 1e-5);
        EXPECT_NEAR(fit.bse[1], c.se1, 1e-5);
        // The 2 by 2 covariance is stored flat: index 1 pairs constant and slope, index 3 is the
        // slope's variance.
        EXPECT_NEAR(fit.covariance[1], c.cov01, 1e-5);
        EXPECT_NEAR(fit.deviance, c.deviance, 1e-6);
        EXPECT_NEAR(fit.pearson_chi2, c.chi2, 1e-6);
        EXPECT_NEAR(fit.llf, c.llf, 1e-6);
        EXPECT_DOUBLE_EQ(fit.df_resid, 241.0);
        // Under both links half respond where b0 + b1 * x = 0, so the log10 dose is -b0 / b1. For
        // probit 2.88746 / 4.21320 = 0.68534, and 10^0.68534 = 4.8455.
        EXPECT_NEAR(std::pow(10.0, -fit.params[0] / fit.params[1]), c.ed50, 5e-6);
        const RegressionSummary s = summarize(fit, {"y", std::time_t{0}});
        ASSERT_EQ(s.size(), 2u);
        expect_cells(s[0], c.top);
        expect_cells(s[1], c.coef);
    }
}

// The covariance is the inverse information at the final estimate (the
// loop's last one belongs to the weights of the step before).
TEST(BinomialGlm, CovarianceIsThatOfTheFinalEstimate) {
    {
        const std::vector<double> x = log10_of(kDose);
        // The weight n mu (1 - mu) used below is the information weight of the logit link; a
        // probit fit would need another formula.
        const BinomialGlmResult fit = fit_binomial_glm(proportions(), {x}, {}, kExposed, BinomialLink::Logit);
        ASSERT_TRUE(fit.ok) << fit.message;
        // Logit information: sum n mu (1 - mu) [1 x; x x^2] at the fitted mu.
        double a = 0, b = 0, c = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double w = kExposed[i] * fit.mu[i] * (1 - fit.mu[i]);
            a += w;
            b += w * x[i];
            c += w * x[i] * x[i];
        }
        // The inverse of [a b; b c] is [c -b; -b a] / det. det is above zero because the weights
        // are positive and the doses differ.
        const double det = a * c - b * b;
        EXPECT_NEAR(fit.covariance[0], c / det, 1e-9 * c / det);
        // The tolerance is relative, 1e-9 of the value, and far tighter than the 1e-5 of the
        // reference test. abs keeps it positive whatever the sign of b.
        EXPECT_NEAR(fit.covariance[1], -b / det, 1e-9 * std::abs(b / det));
        EXPECT_NEAR(fit.covariance[3], a / det, 1e-9 * a / det);
        EXPECT_NEAR(fit.bse[1], std::sqrt(a / det), 1e-9);
    }
}

// The faults are a fraction above 1, a negative count and a count vector of another length.
// Exactly 0 and 1 stay legal, as NoneAndAllRespondingGroups shows.
TEST(BinomialGlm, RejectsProportionsOutsideZeroToOne) {
    EXPECT_FALSE(fit_binomial_glm({0.1, 1.2, 0.5}, {{1, 2, 3}}, {}, {10, 10, 10}, BinomialLink::Logit).ok);
    EXPECT_FALSE(fit_binomial_glm({0.1, 0.2, 0.5}, {{1, 2, 3}}, {}, {10, -1, 10}, BinomialLink::Logit).ok);
    EXPECT_FALSE(fit_binomial_glm({0.1, 0.2}, {{1, 2}}, {}, {10, 10, 10}, BinomialLink::Probit).ok);
}

// A C library may print a negative NaN as "-nan"; the sign must go while three spaces still fill
// the width of 6.
TEST(FormatNumber, NotANumberPrintsWithoutSign) {
    EXPECT_EQ(format_number("%#6.3f", -NAN), "   nan");
    // The # flag keeps the trailing zero; without it this would print 654.
    EXPECT_EQ(format_number("%#8.4g", 654.0), "   654.0");
    EXPECT_EQ(format_number("%#6.3g", 5.86e-9), "5.86e-09");
}

// Fractions of 0 and 1 have no finite probit or logit, and their deviance terms contain 0 * log 0,
// which must count as 0. A NaN from either would fail the EXPECT_NEAR checks.
TEST(BinomialGlm, NoneAndAllRespondingGroups) {
    // statsmodels 0.13.5: doses 1, 2, 4, 8, 16 with 0, 3, 9, 16, 20 of 20.
    struct Case {
        BinomialLink link;
        double b0, b1, se0, se1, deviance, chi2, llf;
        // Compared exactly, so another starting point or stopping rule can fail the test even when
        // the estimates agree.
        int iterations;
    };
    const std::vector<double> x = log10_of({1, 2, 4, 8, 16});
    const std::vector<double> p = {0, 0.15, 0.45, 0.8, 1.0};
    for (const Case& c : {Case{BinomialLink::Probit, -2.31349883, 3.66746162, 0.41675828, 0.60113996, 1.6208280479148325,
                               1.0962238190539653, -22.6171261252489, 7},
                          Case{BinomialLink::Logit, -4.00517555, 6.33154569, 0.80741379, 1.18292798, 2.411201045249724,
                               1.5878819422415014, -23.012312623916337, 6}}) {
        const BinomialGlmResult fit = fit_binomial_glm(p, {x}, {}, {20, 20, 20, 20, 20}, c.link);
        ASSERT_TRUE(fit.ok) << fit.message;
        EXPECT_NEAR(fit.params[0], c.b0, 1e-7);
        EXPECT_NEAR(fit.params[1], c.b1, 1e-7);
        EXPECT_NEAR(fit.bse[0], c.se0, 1e-6);
        EXPECT_NEAR(fit.bse[1], c.se1, 1e-6);
        EXPECT_NEAR(fit.deviance, c.deviance, 1e-7);
        EXPECT_NEAR(fit.pearson_chi2, c.chi2, 1e-7);
        EXPECT_NEAR(fit.llf, c.llf, 1e-7);
        EXPECT_EQ(fit.iterations, c.iterations);
    }
}
