"""The peer of the probit fit with Fieller's limits: statsmodels' binomial GLM
with the probit link on log10 dose (the five dosed groups of 10 organisms;
the control's log dose is -inf and stays out of the fit, as in the program),
Pearson's chi-square, the heterogeneity factor and Fieller's fiducial limits
at the eleven effect levels 10 ... 90 %.

Prints one JSON line: {"name": ..., "seconds": median of the runs}.
"""
import argparse
import json
import statistics
import time
import warnings

import numpy as np
import statsmodels.api as sm
from scipy import stats

DOSES = [1, 2, 4, 8, 16]
EXPOSED = [10, 10, 10, 10, 10]
RESPONDING = [0, 1, 4, 8, 10]
LEVELS = [10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90]


def probit_with_fieller():
    x = np.log10(np.array(DOSES, dtype=float))
    n = np.array(EXPOSED, dtype=float)
    r = np.array(RESPONDING, dtype=float)
    endog = np.column_stack([r, n - r])
    exog = sm.add_constant(x)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = sm.GLM(endog, exog, family=sm.families.Binomial(link=sm.families.links.probit())).fit()
    b0, b1 = fit.params
    cov = fit.cov_params()
    k = len(x)
    df = max(k - 2, 1)
    h = fit.pearson_chi2 / df
    scale, t = (h, stats.t.ppf(0.975, df)) if h > 1 else (1.0, stats.norm.ppf(0.975))
    va, vb, vab = cov[0, 0] * scale, cov[1, 1] * scale, cov[0, 1] * scale
    g = t * t * vb / (b1 * b1)
    out = []
    for level in LEVELS:
        y = stats.norm.ppf(level / 100.0)
        m = (y - b0) / b1
        if g >= 1:
            out.append((10 ** m, np.nan, np.inf))
            continue
        c = m + g * vab / vb
        root = va + 2 * m * vab + m * m * vb - g * (va - vab * vab / vb)
        s = t / abs(b1) * np.sqrt(max(root, 0.0))
        out.append((10 ** m, 10 ** ((c - s) / (1 - g)), 10 ** ((c + s) / (1 - g))))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=200)
    a = ap.parse_args()
    probit_with_fieller()
    times = []
    for _ in range(a.runs):
        t0 = time.perf_counter()
        probit_with_fieller()
        times.append(time.perf_counter() - t0)
    print(json.dumps({"name": "statsmodels_probit_fieller", "seconds": statistics.median(times)}))


if __name__ == "__main__":
    main()
