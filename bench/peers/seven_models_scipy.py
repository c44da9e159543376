"""The peer of the seven-model comparison: scipy's curve_fit of the seven
dose-response models (same formulas, start values and bounds; the trust-region
reflective method where bounds are finite, Levenberg-Marquardt otherwise) to
6 doses x 4 replicates, with R2, AIC and the Shapiro-Wilk p of each fit's
residuals, as the program's fit_and_compare_models does.

Prints one JSON line: {"name": ..., "seconds": median of the runs}.
"""
import argparse
import json
import statistics
import time
import warnings

import numpy as np
from scipy import stats
from scipy.optimize import curve_fit

inf = np.inf
DOSES = [0, 1, 2, 4, 8, 16]
VALUES = [[98, 102, 101, 99], [97, 95, 99, 96], [88, 84, 90, 86],
          [70, 66, 73, 69], [41, 45, 38, 44], [15, 12, 18, 14]]


def se(u):
    return np.exp(np.clip(u, -700, 700))


MODELS = {
    "Exponential": lambda x, a, b: a * se(-b * x),
    "Gompertz": lambda x, a, b, c: a * se(-se(-b * (x - c))),
    "Logistic": lambda x, a, b, c: a / (1 + se(-b * (x - c))),
    "Log-Logistic": lambda x, a, b, c: a / (1 + (np.where(x > 0, x, 1e-6) / c) ** b),
    "Weibull": lambda x, a, b, c: a * se(-se(b * (np.log(x + 1e-6) - np.log(c)))),
    "Linear": lambda x, a, b: a + b * x,
    "Logistic with Hormesis": lambda x, a, b, c, d, f, g: a + (b - a) / (1 + se(-c * (x - d))) + f * x * se(-g * x),
}


def start_and_bounds(name, x, y):
    x_max, y_max, y_min = x.max(), y.max(), y.min()
    top = y[x == 0].mean()
    median_x = float(np.median(x[x > 0]))
    increasing = y[x == x_max].mean() > top
    return {
        "Exponential": ([top, -1 / median_x if increasing else 1 / median_x], ([0, -inf], [inf, inf])),
        "Gompertz": ([top, 1 / x_max, median_x], ([0, -inf, -inf], [inf] * 3)),
        "Logistic": ([top, -1.0, median_x], ([0, -inf, -inf], [inf] * 3)),
        "Log-Logistic": ([top, 2.0, median_x], ([0, -inf, 0], [inf, 30, 10 * x_max])),
        "Weibull": ([top, 1.0, median_x], ([0, -inf, 1e-9], [inf] * 3)),
        "Linear": ([top, (y_min - top) / x_max], (-inf, inf)),
        "Logistic with Hormesis": ([0, top, 1.0, median_x, 0.05, 0.1],
                                   ([0, 0, -inf, -inf, 0, 0], [top, inf, inf, 3 * x_max, 100, 100])),
    }[name]


def seven_fits(x, y):
    sst = ((y - y.mean()) ** 2).sum()
    n = len(x)
    best, best_aic = None, inf
    for name, f in MODELS.items():
        p0, bounds = start_and_bounds(name, x, y)
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                p, cov = curve_fit(f, x, y, p0=p0, bounds=bounds, maxfev=10000)
        except Exception:
            continue
        res = y - f(x, *p)
        ssr = (res ** 2).sum()
        r2 = 1 - ssr / sst
        log_l = -0.5 * n * (np.log(2 * np.pi) + np.log(max(ssr, 1e-10) / n) + 1)
        aic = -2 * log_l + 2 * len(p)
        stats.shapiro(res)
        if aic < best_aic:
            best, best_aic = name, aic
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=30)
    a = ap.parse_args()
    x = np.array([d for d, vs in zip(DOSES, VALUES) for _ in vs], dtype=float)
    y = np.array([v for vs in VALUES for v in vs], dtype=float)
    seven_fits(x, y)
    times = []
    for _ in range(a.runs):
        t = time.perf_counter()
        seven_fits(x, y)
        times.append(time.perf_counter() - t)
    print(json.dumps({"name": "scipy_seven_fits", "seconds": statistics.median(times)}))


if __name__ == "__main__":
    main()
