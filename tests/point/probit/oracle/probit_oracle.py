"""Reference values for tests/point/probit/test_probit_computations.cpp.

Run with /usr/bin/python3 (statsmodels 0.13.5, scipy 1.10.1, Debian 12).
The GLM fits, least-squares fits and distribution quantiles come from
statsmodels and scipy; Fieller's limits are worked out here from the
statsmodels coefficients and covariance (Finney 1971, section 4.5): with
h = X^2 / (k - 2) over the k dose groups of the fit, the covariance is
multiplied by h and Student's t on k - 2 degrees of freedom is used when
h > 1, otherwise the covariance as fitted and the normal deviate.
"""
import collections

import numpy as np
import statsmodels.api as sm
from scipy import stats

LEVELS = [10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90]


def grouped(doses, resp, expo):
    g = collections.OrderedDict()
    for d, r, n in zip(doses, resp, expo):
        a = g.setdefault(d, [0, 0])
        a[0] += r
        a[1] += n
    ds = sorted(g)
    return np.array(ds, float), np.array([g[d][0] for d in ds], float), np.array([g[d][1] for d in ds], float)


def fieller(b0, b1, V, chi2, k, q, link):
    nu = k - 2 if k - 2 > 0 else 1
    h = chi2 / nu
    if h > 1:
        V = V * h
        t = stats.t.ppf(0.975, nu)
    else:
        t = stats.norm.ppf(0.975)
    y = stats.norm.ppf(q) if link == "probit" else np.log(q / (1 - q))
    Va, Vb, Vab = V[0, 0], V[1, 1], V[0, 1]
    m = (y - b0) / b1
    g = t * t * Vb / b1 ** 2
    if g >= 1:
        return 10 ** m, None, None
    c = m + g * Vab / Vb
    R = Va + 2 * m * Vab + m * m * Vb - g * (Va - Vab ** 2 / Vb)
    s = t / abs(b1) * np.sqrt(R)
    return 10 ** m, 10 ** ((c - s) / (1 - g)), 10 ** ((c + s) / (1 - g))


def report(name, doses, resp, expo):
    D, R, N = grouped(doses, resp, expo)
    x = np.log10(D)
    p = R / N
    print("=" * 20, name, "groups", len(D))
    for link in ("probit", "logit"):
        fam = sm.families.Binomial(link=sm.families.links.probit() if link == "probit" else sm.families.links.logit())
        fit = sm.GLM(p, sm.add_constant(x), family=fam, freq_weights=N).fit()
        # The covariance of the final estimate: the inverse information at
        # the fitted proportions (statsmodels' own cov_params() holds the
        # weights of the iteration before the last).
        X = sm.add_constant(x)
        eta = X @ fit.params
        mu = fit.mu
        dmu = stats.norm.pdf(eta) if link == "probit" else mu * (1 - mu)
        V = np.linalg.inv(X.T @ ((N * dmu ** 2 / (mu * (1 - mu)))[:, None] * X))
        chi2 = fit.pearson_chi2
        k = len(D)
        print(link, "params %.10g %.10g" % tuple(fit.params), "bse %.10g %.10g" % tuple(fit.bse))
        print("   chi2 %.10g deviance %.10g df_resid %g  h %.6g  p(k-2) %.10g" % (
            chi2, fit.deviance, fit.df_resid, chi2 / max(k - 2, 1), stats.chi2.sf(chi2, k - 2) if k > 2 else float("nan")))
        for lv in LEVELS:
            e, lo, hi = fieller(fit.params[0], fit.params[1], V, chi2, k, lv / 100, link)
            print("   %d  %.10g  %s  %s" % (lv, e, "-" if lo is None else "%.10g" % lo, "-" if hi is None else "%.10g" % hi))
        # band at the lowest and highest dose
        nu = k - 2 if k > 2 else 1
        h = chi2 / nu
        Vs = V * h if h > 1 else V
        t = stats.t.ppf(0.975, nu) if h > 1 else stats.norm.ppf(0.975)
        for xv in (np.log10(D[0] / 2), np.log10(D[-1] * 1.2)):
            eta = fit.params[0] + fit.params[1] * xv
            se = np.sqrt(Vs[0, 0] + 2 * xv * Vs[0, 1] + xv * xv * Vs[1, 1])
            F = stats.norm.cdf if link == "probit" else (lambda z: 1 / (1 + np.exp(-z)))
            print("   band at log x %.6f: %.10g %.10g %.10g" % (xv, F(eta - t * se), F(eta), F(eta + t * se)))
    # least squares on the empirical probits inside 1..7
    ep = 5 + stats.norm.ppf(p)
    keep = np.isfinite(ep) & (ep >= 1) & (ep <= 7)
    if keep.sum() >= 3:
        ols = sm.OLS(ep[keep], sm.add_constant(x[keep])).fit()
        a, b = ols.params
        print("OLS rows", int(keep.sum()), "params %.10g %.10g" % (a, b), "r2 %.10g" % ols.rsquared,
              "bse %.10g %.10g" % tuple(ols.bse))
        mu, sigma = -a / b, 1 / b
        Y = (x[keep] - mu) / sigma
        P = stats.norm.cdf(Y - 5)
        Z = np.exp(-(Y - 5) ** 2 / 2) / np.sqrt(2 * np.pi)
        W = Z ** 2 / (P * (1 - P) + 1e-10)
        work = Y - (P - p[keep]) / Z
        wls = sm.WLS(work, sm.add_constant(x[keep]), weights=N[keep] * W).fit()
        print("WLS params %.10g %.10g r2 %.10g" % (wls.params[0], wls.params[1], wls.rsquared))
        print("   working probit", " ".join("%.10g" % v for v in work))
        print("   W", " ".join("%.10g" % v for v in W))


report("sea lamprey TFM, May 2011",
       [0.79, 0.80, 0.76, 1.36, 1.22, 1.18, 1.54, 1.44, 1.36, 1.69, 1.66, 1.60, 1.92, 1.86, 1.80, 2.20, 2.18, 2.10],
       [0, 1, 0, 13, 10, 7, 16, 11, 17, 17, 19, 18, 22, 19, 18, 20, 20, 20],
       [20, 20, 20, 21, 19, 18, 20, 21, 20, 20, 20, 20, 22, 20, 20, 20, 20, 20])
# Finney (1971), Probit Analysis, 3rd ed.: Martin's rotenone data (Macrosiphoniella sanborni).
report("Finney rotenone", [10.2, 7.7, 5.1, 3.8, 2.6], [44, 42, 24, 16, 6], [50, 49, 46, 48, 50])
# Bliss (1935): adult flour beetles exposed to gaseous carbon disulphide for five hours,
# doses given as log10 CS2 mg/L.
logd = [1.6907, 1.7242, 1.7552, 1.7842, 1.8113, 1.8369, 1.8610, 1.8839]
report("Bliss beetles", [10 ** v for v in logd], [6, 13, 18, 28, 52, 53, 61, 60], [59, 60, 62, 56, 63, 59, 62, 60])
# Six groups of 20 with two all-or-none groups: four least-squares rows, six
# maximum-likelihood rows.
report("doses 1..32", [1, 2, 4, 8, 16, 32], [0, 2, 6, 12, 18, 20], [20] * 6)
# Responses that zigzag around the line: heterogeneous over 3 df.
report("zigzag", [1, 2, 4, 8, 16], [2, 30, 12, 45, 40], [50] * 5)
