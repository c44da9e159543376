# Oracle for tests/range/test_range_fits.cpp: scipy.optimize.curve_fit
# (scipy 1.10.1, /usr/bin/python3), method 'trf' (chosen by the bounds),
# default tolerances ftol = xtol = gtol = 1e-8, on the four-parameter
# logistic bottom + (top - bottom) / (1 + (lc50 / dose)^slope) with the
# start values and bounds of the range-finding fits. Run by hand; the
# printed values are committed in the test.
import warnings
import numpy as np
from scipy.optimize import curve_fit
warnings.simplefilter("ignore")

def f(x, b, t, c, h):
    x = np.asarray(x, float)
    safe = np.where(x > 0, x, 1.0)
    return np.where(x > 0, b + (t - b) / (1 + (c / safe) ** h), b)

def standard(x, y, s):
    x = np.array(x, float); y = np.array(y, float)
    lo = x[x > 0].min(); hi = x.max()
    p, _ = curve_fit(f, x, y, p0=[0.0, 1.0, s, 1.0],
                     bounds=([0.0, 0.9, lo / 10, 0.5], [0.1, 1.0, hi * 10, 5.0]))
    return p

def chronic(x, y, s):
    x = np.array(x, float); y = np.array(y, float)
    p, _ = curve_fit(f, x, y, p0=[0.0, 1.0, s, 1.5],
                     bounds=([0.0, 0.8, x.min() / 100, 0.5], [0.3, 1.2, x.max() * 100, 8.0]),
                     maxfev=10000)
    return p

cases = {
    "acute_typical": ([0, 1, 2.2, 4.6, 10, 22], [0, 0.05, 0.2, 0.55, 0.85, 1.0], 5.0),
    "acute_bracketed": ([0, 6.25, 12.5, 25, 50, 100], [0, 0, 0.1, 0.4, 0.9, 1.0], 25.0),
    "shallow": ([0, 10, 32, 100, 320, 1000], [0.05, 0.1, 0.25, 0.5, 0.7, 0.85], 100.0),
    "no_control": ([1, 2, 4, 8, 16], [0.1, 0.3, 0.45, 0.7, 0.95], 4.0),
}
for name, (x, y, s) in cases.items():
    p = standard(x, y, s)
    print(name, "standard", " ".join(repr(float(v)) for v in p))
p = chronic([1, 3.2, 10, 32, 100], [0.02, 0.15, 0.45, 0.8, 1.0], 10.0)
print("chronic_prediction", " ".join(repr(float(v)) for v in p))
