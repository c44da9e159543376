# Oracle for test_algae_reference.cpp: every expected number of the
# 72-hour reference data set data/algae_reference_72h.csv, computed with
# numpy and scipy 1.10.1 (/usr/bin/python3) straight from the file. Run by
# hand (python3 algae_oracle.py); the printed values are committed in the
# test. The dose-response models, start values and bounds are those of
# tests/engine/models_oracle.py (scipy.optimize.curve_fit, maxfev=3000,
# ftol=xtol=1e-5, "trf" for the bounded models, Levenberg-Marquardt for
# Linear); an ErCx / EyCx is the dose at which the best model's fitted
# inhibition equals x %.
import csv, math
import numpy as np
from scipy import stats
from scipy.optimize import curve_fit
import warnings
warnings.simplefilter("ignore")

rows = list(csv.DictReader(open("data/algae_reference_72h.csv")))
doses = []
for r in rows:
    if r["Dose"] not in doses: doses.append(r["Dose"])
B = {d: [[float(r[c]) for c in ("0-hours", "24-hours", "48-hours", "72-hours")] for r in rows if r["Dose"] == d] for d in doses}
rate = {d: [(math.log(b[3]) - math.log(b[0])) / 3 for b in B[d]] for d in doses}
yld = {d: [b[3] - b[0] for b in B[d]] for d in doses}
def inhib(m):
    c = np.mean(m["Control"])
    return {d: ([0.0] * len(m[d]) if d == "Control" else [(c - v) / c * 100 for v in m[d]]) for d in doses}
ri, yi = inhib(rate), inhib(yld)
print("control mean rate %.10f, yield %.6f" % (np.mean(rate["Control"]), np.mean(yld["Control"])))
for d in doses:
    print("%-8s rate mean %.10f sd %.10f inh %.8f | yield mean %.4f inh %.8f" % (
        d, np.mean(rate[d]), np.std(rate[d], ddof=1), np.mean(ri[d]), np.mean(yld[d]), np.mean(yi[d])))
# Control cultures.
fac = [b[3] / b[0] for b in B["Control"]]
sec = [[math.log(b[i + 1]) - math.log(b[i]) for i in range(3)] for b in B["Control"]]
cvs = [np.std(s, ddof=1) / np.mean(s) * 100 for s in sec]
print("mean factor %.8f" % np.mean(fac))
print("section CVs", ["%.8f" % v for v in cvs], "mean %.8f" % np.mean(cvs))
print("CV average rate %.8f" % (np.std(rate["Control"], ddof=1) / np.mean(rate["Control"]) * 100))

def E(u): return np.exp(np.clip(u, -700, 700))
M = {
 "Exponential": (lambda x,a,b: a*E(-b*x)),
 "Gompertz": (lambda x,a,b,c: a*E(-E(-b*(x-c)))),
 "Logistic": (lambda x,a,b,c: a/(1+E(-b*(x-c)))),
 "Log-Logistic": (lambda x,a,b,c: a/(1+(np.where(x>0,x,1e-6)/c)**b)),
 "Weibull": (lambda x,a,b,c: a*E(-E(b*(np.log(x+1e-6)-np.log(c))))),
 "Linear": (lambda x,a,b: a+b*x),
 "Logistic with Hormesis": (lambda x,a,b,c,d,f,g: a+(b-a)/(1+E(-c*(x-d)))+f*x*E(-g*x)),
}
inf = np.inf
def p0b(name,x,y):
    xmax=x.max(); ymax=y.max(); ymin=y.min()
    top=y[x==0].mean() if (x==0).any() else ymax
    st=top if top>0 else 1.0
    med=np.median(x[x>0]) if (x>0).any() else 1.0
    inc=(x==0).any() and (x==xmax).any() and y[x==xmax].mean()>y[x==0].mean()
    if name=="Exponential": return [st,-1/med if inc else 1/med],([0,-inf],[inf,inf])
    if name=="Gompertz": return [st,1/xmax,med],([0,-inf,-inf],[inf,inf,inf])
    if name=="Logistic": return ([ymax,1.0,med] if inc else [st,-1.0,med]),([0,-inf,-inf],[inf,inf,inf])
    if name=="Log-Logistic": return [st,2.0,med],([0,-inf,0],[inf,30,10*xmax])
    if name=="Weibull": return [st,1.0,med],([0,-inf,1e-9],[inf,inf,inf])
    if name=="Linear": return [st,(ymax-ymin)/xmax if inc else (ymin-st)/xmax],None
    return [0,st,1.0,med,0.05,0.1],([0,0,-inf,-inf,0,0],[2*st if inc else st,inf,inf,3*xmax,100,100])
def inverse(name, p, y):
    if name == "Log-Logistic": return p[2] * (p[0] / y - 1) ** (1 / p[1])
    if name == "Weibull": return p[2] * (-np.log(y / p[0])) ** (1 / p[1])
    if name == "Gompertz": return p[2] - np.log(-np.log(y / p[0])) / p[1]
    if name == "Logistic": return p[2] - np.log(p[0] / y - 1) / p[1]
    if name == "Exponential": return -np.log(y / p[0]) / p[1]
    if name == "Linear": return (y - p[0]) / p[1]
    raise ValueError(name)

def effects(inh, label):
    x = np.array([0.0 if d == "Control" else float(d) for d in doses for _ in inh[d]])
    y = np.array([v for d in doses for v in inh[d]])
    best, best_aic, fits = None, inf, {}
    for name, f in M.items():
        p0, b = p0b(name, x, y)
        try:
            if b is None: p, c = curve_fit(f, x, y, p0=p0, maxfev=3000, ftol=1e-5, xtol=1e-5)
            else: p, c = curve_fit(f, x, y, p0=p0, bounds=b, maxfev=3000, ftol=1e-5, xtol=1e-5, method="trf")
        except Exception as e:
            print(label, name, "failed"); continue
        r = y - f(x, *p); ssr = float(np.sum(r ** 2)); sst = float(np.sum((y - y.mean()) ** 2))
        r2 = 1 - ssr / sst; n = len(y); k = len(p)
        aic = -2 * (-n / 2 * (np.log(2 * np.pi) + np.log(max(ssr, 1e-10) / n) + 1)) + 2 * k
        fits[name] = (p, c, r2, aic)
        print("%s %-22s R2 %.8f AIC %.6f" % (label, name, r2, aic))
        if aic < best_aic: best, best_aic = name, aic
    p, c, r2, aic = fits[best]
    print(label, "best", best, "R2 %.8f" % r2)
    t = stats.t.ppf(0.975, len(x) - len(p))
    for lev in (10, 20, 50):
        est = inverse(best, p, lev)
        g = []
        for i in range(len(p)):
            h = max(abs(p[i]) * 1e-4, 1e-8); up = p.copy(); dn = p.copy(); up[i] += h; dn[i] -= h
            g.append((inverse(best, up, lev) - inverse(best, dn, lev)) / (2 * h))
        g = np.array(g); se = math.sqrt(g @ c @ g)
        print(label, "level", lev, "estimate %.8g lcl %.8g ucl %.8g check %.6f" % (est, max(0, est - t * se), est + t * se, M[best](est, *p)))
effects(ri, "ErC"); effects(yi, "EyC")

def tests(m, label):
    g = [m[d] for d in doses]
    print(label, "Shapiro p", ["%.5f" % stats.shapiro(v).pvalue for v in g])
    print(label, "Levene p %.6f" % stats.levene(*g, center="median").pvalue)
    print(label, "ANOVA p %.6g" % stats.f_oneway(*g).pvalue)
    k = len(doses) - 1
    for d in doses[1:]:
        p = stats.ttest_ind(m["Control"], m[d], equal_var=True).pvalue
        print(label, d, "t-test p %.6g adjusted %.6g" % (p, min(1, p * k)))
tests(rate, "rate"); tests(yld, "yield")
