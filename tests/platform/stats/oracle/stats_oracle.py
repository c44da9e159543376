# Expected values for tests/platform/stats/test_stats.cpp.
# Run with /usr/bin/python3 (scipy 1.10.1); prints C++ initialisers.
import numpy as np
from scipy import stats

def arr(v): return "{" + ", ".join(repr(float(x)) for x in v) + "}"

rng = np.random.default_rng(20261221)
sw = {
 "n3": [1.0, 2.0, 4.0],
 "n3_even": [1.0, 2.0, 3.0],
 "n4": [2.1, 3.4, 1.9, 8.0],
 "n5": [10.0, 12.0, 11.5, 30.0, 10.2],
 "n6": [5.1, 4.9, 5.3, 5.0, 5.2, 4.8],
 "n8_ties": [3.0, 3.0, 4.0, 4.0, 4.0, 5.0, 9.0, 3.0],
 "n11": list(np.round(rng.normal(10, 2, 11), 3)),
 "n12": list(np.round(rng.exponential(1, 12), 3)),
 "n30": list(np.round(rng.normal(0, 1, 30), 4)),
 "n200": list(np.round(rng.gamma(2.0, 1.0, 200), 4)),
}
print("// shapiro_wilk: scipy.stats.shapiro (scipy 1.10.1)")
for k, v in sw.items():
    r = stats.shapiro(v)
    print(f'{{"{k}", {arr(v)}, {r.statistic!r}, {r.pvalue!r}}},')

groups_sets = {
 "balanced": [[10.0, 11.0, 12.0, 13.0], [9.0, 15.0, 12.0, 14.0], [20.0, 22.0, 19.0, 30.0]],
 "unequal_ties": [[1.0, 2.0, 2.0, 3.0, 3.0], [2.0, 2.0, 5.0], [1.0, 1.0, 1.0, 4.0, 6.0, 7.0], [3.0, 3.0]],
 "small": [[1.2, 1.4, 1.1], [1.3, 2.9, 2.2], [0.5, 3.5, 2.0]],
 "five": [list(np.round(rng.normal(m, s, n), 3)) for m, s, n in [(10,1,6),(10.5,1.5,5),(11,2,7),(12,1,6),(9,3,4)]],
}
print("// levene: scipy.stats.levene(center='median'); anova: scipy.stats.f_oneway;")
print("// kruskal: scipy.stats.kruskal (scipy 1.10.1)")
for k, g in groups_sets.items():
    lv = stats.levene(*g, center='median'); fo = stats.f_oneway(*g); kw = stats.kruskal(*g)
    gs = "{" + ", ".join(arr(x) for x in g) + "}"
    print(f'{{"{k}", {gs}, {lv.statistic!r}, {lv.pvalue!r}, {fo.statistic!r}, {fo.pvalue!r}, {kw.statistic!r}, {kw.pvalue!r}}},')

print("// boxcox lambda: scipy.stats.boxcox(x)[1]; llf at lambda 0.5: scipy.stats.boxcox_llf (scipy 1.10.1)")
for k, v in {"skewed": [1.0, 2.0, 2.5, 3.0, 7.0, 12.0, 30.0],
             "near_normal": [10.1, 9.8, 10.4, 10.0, 9.7, 10.6, 10.2],
             "counts_plus1": [1.0, 1.0, 2.0, 4.0, 5.0, 9.0, 17.0, 33.0, 2.0],
             "two_values": [1.0, 3.0]}.items():
    lam = stats.boxcox(v)[1]
    print(f'{{"{k}", {arr(v)}, {lam!r}, {stats.boxcox_llf(0.5, v)!r}}},')

pairs = {
 "small_exact": ([1.1, 2.3, 3.5, 4.2], [5.0, 6.1, 2.0, 7.7, 8.8]),
 "exact_8": ([12.0, 15.5, 11.1, 19.0, 13.3, 14.4, 10.9, 16.6], [20.1, 18.2, 17.7, 25.0, 21.3, 16.0, 22.2, 19.5, 23.9, 24.4]),
 "ties": ([1.0, 2.0, 2.0, 3.0], [2.0, 3.0, 3.0, 4.0, 5.0]),
 "large": (list(np.round(rng.normal(0, 1, 12), 3)), list(np.round(rng.normal(0.8, 1, 10), 3))),
 "n1": ([5.0], [1.0, 2.0, 3.0]),
 "separated": ([1.0, 2.0, 3.0], [4.0, 5.0, 6.0]),
}
print("// student t: scipy.stats.ttest_ind; U: scipy.stats.mannwhitneyu(method='auto', alternative='two-sided');")
print("// z: scipy.stats.ranksums, with ties the tie-corrected z of mannwhitneyu(method='asymptotic',")
print("// use_continuity=False) (scipy 1.10.1)")
for k, (x, y) in pairs.items():
    t = stats.ttest_ind(x, y) if len(x) + len(y) > 2 else None
    u = stats.mannwhitneyu(x, y, alternative='two-sided', method='auto')
    z = stats.ranksums(x, y)
    if len(set(x + y)) < len(x + y):
        mw = stats.mannwhitneyu(x, y, alternative='two-sided', method='asymptotic', use_continuity=False)
        z = type(z)(np.sign(z.statistic) * stats.norm.isf(mw.pvalue / 2), mw.pvalue)
    print(f'{{"{k}", {arr(x)}, {arr(y)}, {t.statistic!r}, {t.pvalue!r}, {u.statistic!r}, {u.pvalue!r}, {z.statistic!r}, {z.pvalue!r}}},')

print("// chi2: scipy.stats.chi2_contingency(correction=False); fisher: scipy.stats.fisher_exact (scipy 1.10.1)")
for t in [(10, 0, 3, 7), (5, 5, 5, 5), (12, 8, 2, 18), (1, 9, 11, 3), (20, 0, 0, 20), (3, 17, 15, 5), (7, 13, 9, 11)]:
    a, b, c, d = t
    ch = stats.chi2_contingency([[a, b], [c, d]], correction=False)
    f = stats.fisher_exact([[a, b], [c, d]])
    print(f'{{{a}, {b}, {c}, {d}, {ch[0]!r}, {ch[1]!r}, {f[0]!r}, {f[1]!r}}},')

print("// quantile: numpy.quantile (numpy %s)" % np.__version__)
qv = [3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0]
for q in [0.0, 0.25, 0.5, 0.75, 0.9, 1.0]:
    print(f'{{{q!r}, {np.quantile(qv, q)!r}}},')
