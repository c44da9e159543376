# Oracle for tests/platform/fit/test_regression.cpp: statsmodels 0.13.5 OLS
# and WLS summaries (/usr/bin/python3). Run by hand; cells are committed.
import numpy as np, statsmodels.api as sm, warnings
warnings.simplefilter("ignore")
x = np.log10([1.0, 1.8, 3.2, 5.6, 10, 18, 32, 56, 100, 180])
y = np.array([3.61, 3.92, 4.38, 4.51, 4.97, 5.40, 5.46, 6.02, 6.35, 6.41])
w = np.array([10, 12, 15, 20, 22, 25, 21, 18, 14, 11], float)
for name, res in (("ols", sm.OLS(y, sm.add_constant(x)).fit()), ("wls", sm.WLS(y, sm.add_constant(x), weights=w).fit())):
    s = res.summary(yname="Empirical Probit", xname=["const", "log10 Dose"])
    print(name)
    for t in s.tables:
        print(t.data)
    print(repr(res.params), repr(res.bse), res.rsquared, res.llf, res.condition_number)
