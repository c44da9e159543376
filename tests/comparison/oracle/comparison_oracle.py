# Oracle of test_comparison_reports.cpp: Debian 12 /usr/bin/python3 with
# python3-scipy 1.10.1 (python3 comparison_oracle.py).
import numpy as np
import scipy.stats as st

def show(name, *values):
    print(name, *values)

# Student (1908), the sleep data as R ships them (extra hours of sleep, drug 1 / drug 2).
d1 = [0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0]
d2 = [1.9, 0.8, 1.1, 0.1, -0.1, 4.4, 5.5, 1.6, 4.6, 3.4]
show("sleep t", st.ttest_ind(d1, d2))
show("sleep shapiro", st.shapiro(d1), st.shapiro(d2))
show("sleep levene", st.levene(d1, d2, center="median"))

# Hollander & Wolfe (1973), p. 69f: permeability constants at term (x) and 12-26 weeks (y).
x = [0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46]
y = [1.15, 0.88, 0.90, 0.74, 1.21]
show("permeability mw", st.mannwhitneyu(x, y, alternative="two-sided", method="exact"))
show("permeability t", st.ttest_ind(x, y))
show("permeability shapiro", st.shapiro(x), st.shapiro(y), "levene", st.levene(x, y, center="median"))

# A count endpoint with a tied control (mostly 1): the report's rank path.
c = [1, 1, 1, 1, 1, 1, 1, 1, 2, 1]
t = [3, 1, 5, 8, 2, 9, 4, 1, 6, 7]
show("tied mw", st.mannwhitneyu(c, t, alternative="two-sided", method="asymptotic", use_continuity=True))

# Montgomery, plasma etching (control 160 W).
etch = [[575, 542, 530, 539, 570], [565, 593, 590, 579, 610], [600, 651, 610, 637, 629], [725, 700, 715, 685, 710]]
show("etch anova", st.f_oneway(*etch))
show("etch shapiro", [st.shapiro(g) for g in etch])
show("etch levene", st.levene(*etch, center="median"))

# Dunnett (1955), blood counts (control, drug A, drug B): unbalanced.
bc = [[7.40, 8.50, 7.20, 8.24, 9.84, 8.32], [9.76, 8.80, 7.68, 9.36], [12.80, 9.68, 12.16, 9.20, 10.55]]
show("blood anova", st.f_oneway(*bc))
show("blood t", st.ttest_ind(bc[0], bc[1], alternative="two-sided"), st.ttest_ind(bc[0], bc[2]))

# US EPA Ceriodaphnia reproduction: balanced (Steel) and with the last 1.56 %
# replicate left out (unbalanced: Wilcoxon rank sums, Bonferroni over 4 doses).
cer = [[27, 30, 29, 31, 16, 15, 18, 17, 14, 27], [32, 35, 32, 26, 18, 29, 27, 16, 35, 13],
       [39, 30, 33, 33, 36, 33, 33, 27, 38, 44], [27, 34, 36, 34, 31, 27, 33, 31, 33, 31],
       [10, 13, 7, 7, 7, 10, 10, 16, 12, 2]]
show("cer kruskal", st.kruskal(*cer))
unbal = [cer[0], cer[1][:-1]] + cer[2:]
show("cer unbalanced kruskal", st.kruskal(*unbal))
# Rank-sum z with the variance allowing for ties: the z of the asymptotic
# Mann-Whitney test without continuity correction, signed as ranksums'.
def ranksum_tied(x, y):
    mw = st.mannwhitneyu(x, y, alternative="two-sided", method="asymptotic", use_continuity=False)
    return (np.sign(st.ranksums(x, y).statistic) * st.norm.isf(mw.pvalue / 2), mw.pvalue)
show("cer unbalanced ranksums", [ranksum_tied(unbal[0], g) for g in unbal[1:]])

# Revertant counts (control, 10, 20), variances growing with the mean: the
# whole report's tables, raw and after the log transformation (ln(x + 1)).
import numpy as np
rev = [[3, 5, 4, 6, 2], [10, 14, 12, 18, 9], [30, 42, 36, 50, 27]]
for g in rev:
    a = np.array(g, float)
    show("revertants describe", a.mean(), a.std(ddof=1), a.std(ddof=1) / np.sqrt(len(a)),
         100 * a.std(ddof=1) / a.mean(), np.median(a))
show("revertants shapiro", [st.shapiro(g) for g in rev])
show("revertants levene", st.levene(*rev, center="median"))
logs = [np.log1p(np.array(g, float)) for g in rev]
show("revertants log rows", [list(np.round(l, 4)) for l in logs], [(round(l.mean(), 4), round(l.std(ddof=1), 4)) for l in logs])
show("revertants log shapiro", [st.shapiro(l) for l in logs])
show("revertants log levene", st.levene(*logs, center="median"))
show("revertants log anova", st.f_oneway(*logs))
