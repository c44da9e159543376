# References for the many-to-one probabilities by plain adaptive quadrature
# of the one-factor form (scipy 1.10.1): /usr/bin/python3 quad_oracle.py
import numpy as np
from scipy import integrate, stats

def normal_exceedance(lam, x):
    lam = np.asarray(lam); sd = np.sqrt(1 - lam ** 2)
    f = lambda u: stats.norm.pdf(u) * (1 - np.prod(stats.norm.cdf((x - lam * u) / sd) - stats.norm.cdf((-x - lam * u) / sd)))
    return 2 * integrate.quad(f, 0, 12, epsabs=1e-15, epsrel=1e-12, limit=500)[0]

def t_exceedance(lam, c, df):
    g = lambda s: stats.chi.pdf(s * np.sqrt(df), df) * np.sqrt(df) * normal_exceedance(lam, c * s)
    return integrate.quad(g, 0, 4, epsabs=1e-14, epsrel=1e-11, limit=500, points=[0.5, 1, 1.5])[0]

lam = [np.sqrt(3 / 7), np.sqrt(5 / 11), np.sqrt(4 / 9)]
for c in [1.5, 2.3, 3.1]:
    print("normal", c, repr(normal_exceedance(lam, c)))
print("lambda near 1", repr(normal_exceedance([np.sqrt(60 / 62), np.sqrt(3 / 5)], 2.2)))
ns = np.array([3, 5, 7]); print("dunnett unbalanced", [repr(t_exceedance(np.sqrt(ns / (ns + 6)), c, 17)) for c in [2.1823660451845321, 5.8978518264839765]])
# Steel on the engine example: nc = 5, n = 5, 5, 6, rank-sum z of the control.
ns = np.array([5, 5, 6]); lam = np.sqrt(ns / (5 + ns + 1.0))
for z in [-0.3133397807202561, -2.6111648393354674, 2.7386127875258306]:
    print("steel", repr(normal_exceedance(lam, abs(z))))
