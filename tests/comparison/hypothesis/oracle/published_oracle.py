# scipy oracle of test_hypothesis_published.cpp (Debian 12: /usr/bin/python3,
# python3-scipy 1.10.1): python3 published_oracle.py
import numpy as np
import scipy.stats as st

print("tea", st.fisher_exact([[1, 3], [3, 1]]))
print("aspirin", st.chi2_contingency(np.array([[189, 10845], [104, 10933]]), correction=False)[:2])

c = [7.40, 8.50, 7.20, 8.24, 9.84, 8.32]
a = [9.76, 8.80, 7.68, 9.36]
b = [12.80, 9.68, 12.16, 9.20, 10.55]
print("dunnett1955 anova", st.f_oneway(c, a, b))
print("dunnett1955 t", st.ttest_ind(c, a), st.ttest_ind(c, b))
print("dunnett1955 shapiro", [st.shapiro(g) for g in (c, a, b)])
print("dunnett1955 levene", st.levene(c, a, b, center="median"))

cer = [[27, 30, 29, 31, 16, 15, 18, 17, 14, 27], [32, 35, 32, 26, 18, 29, 27, 16, 35, 13],
       [39, 30, 33, 33, 36, 33, 33, 27, 38, 44], [27, 34, 36, 34, 31, 27, 33, 31, 33, 31],
       [10, 13, 7, 7, 7, 10, 10, 16, 12, 2]]
print("ceriodaphnia shapiro", [st.shapiro(g) for g in cer])
print("ceriodaphnia levene", st.levene(*cer, center="median"))
