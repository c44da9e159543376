#!/usr/bin/python3
"""Independent check of the trimmed Spearman-Karber figures used in the tests.

The estimate is the mean of the log dose over the trimmed window of the
linearly interpolated response curve, integrated numerically with
scipy.integrate.quad; its variance is the delta-method variance with the
derivatives taken by central finite differences of that numerical estimate
(not the closed-form hat areas of the C++ code). Run with /usr/bin/python3
(scipy 1.10); the printed values are committed in test_sk_computations.cpp.
"""
import math
import numpy as np
from scipy.integrate import quad


def smooth(p):
    # pool adjacent violators, equal weights
    blocks = []
    for v in p:
        blocks.append([v, 1])
        while len(blocks) > 1 and blocks[-2][0] / blocks[-2][1] > blocks[-1][0] / blocks[-1][1]:
            s, c = blocks.pop()
            blocks[-1][0] += s
            blocks[-1][1] += c
    out = []
    for s, c in blocks:
        out += [s / c] * c
    return out


def estimate(x, a, trim):
    lo, hi = trim, 1 - trim

    def inv(q):
        # inverse of the piecewise linear curve through (x, a)
        for j in range(len(a) - 1):
            if a[j] <= q <= a[j + 1] and a[j + 1] > a[j]:
                return x[j] + (q - a[j]) / (a[j + 1] - a[j]) * (x[j + 1] - x[j])
        # beyond the ends (only reached by the finite differences): the end
        # segments extended
        rising = [j for j in range(len(a) - 1) if a[j + 1] > a[j]]
        j = rising[0] if q < a[0] + 1e-9 else rising[-1]
        return x[j] + (q - a[j]) / (a[j + 1] - a[j]) * (x[j + 1] - x[j])

    pts = sorted(set([v for v in a if lo < v < hi]))
    val, _ = quad(inv, lo, hi, points=pts or None, limit=200, epsabs=1e-13, epsrel=1e-13)
    return val / (1 - 2 * trim)


def tsk(doses, exposed, responding, control_exposed, control_responding, minus_one=True, z=2.0, fixed=None):
    p = [control_responding / control_exposed] + [r / n for r, n in zip(responding, exposed)]
    s = smooth(p)
    c = s[0]
    a = [(v - c) / (1 - c) for v in s[1:]]
    x = [math.log10(d) for d in doses]
    trim = max(a[0], 1 - a[-1]) if fixed is None else fixed
    m = estimate(x, a, trim)
    var = 0.0
    h = 1e-6
    for i in range(len(a)):
        if a[i] * (1 - a[i]) == 0:
            continue
        up = list(a); dn = list(a)
        up[i] += h; dn[i] -= h
        # the trim points stay where they are: the trim level is fixed. A
        # proportion standing at a trim level is a kink of the estimate; it
        # is moved outwards only (the window is the smallest one: a flat
        # stretch at a trim level lies outside it).
        if abs(a[i] - trim) < 1e-12:
            g = (estimate(x, a, trim) - estimate(x, dn, trim)) / h
        elif abs(a[i] - (1 - trim)) < 1e-12:
            g = (estimate(x, up, trim) - estimate(x, a, trim)) / h
        else:
            g = (estimate(x, up, trim) - estimate(x, dn, trim)) / (2 * h)
        d = exposed[i] - 1 if minus_one else exposed[i]
        var += g * g * a[i] * (1 - a[i]) / d
    se = math.sqrt(var)
    return trim, 10 ** m, 10 ** (m - z * se), 10 ** (m + z * se), var


cases = {
    "worked 10% (1,2,5,9 of 10)": ([1, 2, 4, 8], [10] * 4, [1, 2, 5, 9], 10, 0),
    "worked 0% (0,0,5,10 of 10)": ([1, 2, 4, 8], [10] * 4, [0, 0, 5, 10], 10, 0),
    "pooled 25% (3,2,6,10 of 10)": ([1, 2, 4, 8], [10] * 4, [3, 2, 6, 10], 10, 0),
    "Hamilton Table I (0,0,0,1,20)": ([15.54, 20.47, 27.92, 35.98, 55.52], [20, 20, 20, 19, 20], [0, 0, 0, 1, 20], 20, 0),
    "control 1 of 10, 2,3,6,10": ([1, 2, 4, 8, 16], [10] * 5, [2, 3, 6, 8, 10], 10, 1),
}
for name, (d, n, r, cn, cr) in cases.items():
    for mo in (True, False):
        t, e, lo, up, v = tsk(d, n, r, cn, cr, minus_one=mo)
        print(f"{name:32s} n{'-1' if mo else '  '} trim={t:.6f} est={e:.6f} lcl={lo:.6f} ucl={up:.6f} var={v:.10g}")

table_i = ([15.54, 20.47, 27.92, 35.98, 55.52], [20, 20, 20, 19, 20], [0, 0, 0, 1, 20], 20, 0)
for fixed in (0.05, 0.10, 0.20):
    for mo in (True, False):
        t, e, lo, up, v = tsk(*table_i, minus_one=mo, fixed=fixed)
        print(f"Hamilton Table I at {fixed:.2f}        n{'-1' if mo else '  '} est={e:.6f} lcl={lo:.6f} ucl={up:.6f} var={v:.10g}")
