# Oracle for tests/platform/fit/test_regression.cpp: statsmodels 0.13.5
# (/usr/bin/python3) GLM Binomial with probit and logit links and frequency
# weights on Finney's (1971) rotenone data, log10 dose. Run by hand.
import numpy as np, statsmodels.api as sm
dose=np.array([10.2,7.7,5.1,3.8,2.6]); n=np.array([50,49,46,48,50]); r=np.array([44,42,24,16,6])
X=sm.add_constant(np.log10(dose)); p=r/n
for link in (sm.families.links.probit(), sm.families.links.logit()):
    m=sm.GLM(p,X,family=sm.families.Binomial(link=link),freq_weights=n).fit()
    print(type(link).__name__, repr(m.params), repr(m.bse), repr(m.cov_params()))
    print(' dev %.10g chi2 %.10g llf %.10g dfr %s dfm %s nobs %s it %s aic %.10g ps %.10g' % (m.deviance, m.pearson_chi2, m.llf, m.df_resid, m.df_model, m.nobs, m.fit_history['iteration'], m.aic, m.pseudo_rsquared()))
    print(' ED50 %.6f' % 10**(-m.params[0]/m.params[1]), repr(m.tvalues), repr(m.pvalues), repr(m.conf_int()))
    s=m.summary()
    for t in s.tables: print(t.data)
