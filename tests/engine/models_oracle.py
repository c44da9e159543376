# Oracle for tests/engine/test_app_models.cpp: scipy.optimize.curve_fit
# (scipy 1.10.1, /usr/bin/python3) with maxfev=3000, ftol=xtol=1e-5, the
# trust-region reflective method for the bounded models and
# Levenberg-Marquardt for Linear. Run by hand; the values are committed.
import json, sys, warnings
import numpy as np
from scipy.optimize import curve_fit
from scipy import stats
warnings.simplefilter("ignore")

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
inf=np.inf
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

def fit(x,y):
    out={}
    for name,f in M.items():
        p0,b=p0b(name,x,y)
        try:
            if b is None: p,c=curve_fit(f,x,y,p0=p0,maxfev=3000,ftol=1e-5,xtol=1e-5)
            else: p,c=curve_fit(f,x,y,p0=p0,bounds=b,maxfev=3000,ftol=1e-5,xtol=1e-5,method="trf")
        except Exception as e:
            out[name]={"failed":str(e)[:60]}; continue
        r=y-f(x,*p); ssr=float(np.sum(r**2)); sst=float(np.sum((y-y.mean())**2))
        r2=1-ssr/sst; n=len(y); k=len(p)
        ll=-n/2*(np.log(2*np.pi)+np.log(max(ssr,1e-10)/n)+1)
        aic=-2*ll+2*k if r2>=-0.5 else inf
        out[name]={"p":list(map(float,p)),"se":list(map(float,np.sqrt(np.diag(c)))),"r2":r2,"mse":ssr/n,"aic":float(aic),"sd":float(np.std(r)),"sw":float(stats.shapiro(r).pvalue)}
    return out

sets = {
 "algae": ([0,0,0.89,0.89,8.94,8.94,40,40,78.61,78.61,98.11,98.11,196.22,196.22],
           [100.91,111.22,101.48,90.78,43.72,35.84,3.81,7.01,3.81,3.61,0.91,1.54,0.65,0.19]),
 "decline24": (np.repeat([0,1,2,4,8,16],4).tolist(),
           [98,102,101,99, 97,95,99,96, 88,84,90,86, 70,66,73,69, 41,45,38,44, 15,12,18,14]),
 "increase": (np.repeat([0,5,10,20,40],3).tolist(),
           [10,12,11, 14,15,13, 22,20,21, 35,37,36, 52,50,55]),
 "steep": (np.repeat([0,1,2,3,4,5],3).tolist(),
           [100,100,100, 100,100,100, 100,99.9,100, 0.1,0,0, 0,0,0, 0,0,0]),
 "flat": (np.repeat([0,10,20,30],3).tolist(), [50,52,48, 51,49,50, 50,48,52, 49,51,50]),
 "hormesis": (np.repeat([0,1,3,10,30,100],3).tolist(),
           [100,98,102, 118,121,116, 125,122,128, 90,94,88, 40,44,38, 8,10,6]),
}
res={k:fit(np.array(v[0],float),np.array(v[1],float)) for k,v in sets.items()}
json.dump(res,sys.stdout,indent=1)

# Evaluation limit: which models stop at maxfev=12 on "decline24".
def fit_limited(x, y, limit):
    out = {}
    for name, f in M.items():
        p0, b = p0b(name, x, y)
        try:
            if b is None: curve_fit(f, x, y, p0=p0, maxfev=limit, ftol=1e-5, xtol=1e-5)
            else: curve_fit(f, x, y, p0=p0, bounds=b, maxfev=limit, ftol=1e-5, xtol=1e-5, method="trf")
            out[name] = "ok"
        except Exception as e:
            out[name] = str(e)[:50]
    return out
x24 = np.array(sets["decline24"][0], float); y24 = np.array(sets["decline24"][1], float)
print(file=sys.stderr)
print("limit 12:", fit_limited(x24, y24, 12), file=sys.stderr)

# Delta-method limits of the best model (central differences of the
# inverse with the target fixed, step max(|p|*1e-4, 1e-8); t quantile from
# scipy.stats.t.ppf(0.975, n - k)).
def inv(name, p, y):
    a = p[0]
    if name == "Log-Logistic": return p[2] * (a / y - 1) ** (1 / p[1])
    if name == "Weibull": return p[2] * (-np.log(y / a)) ** (1 / p[1])
for setname, name in (("algae", "Log-Logistic"), ("decline24", "Weibull")):
    x = np.array(sets[setname][0], float); y = np.array(sets[setname][1], float)
    p0, b = p0b(name, x, y)
    p, c = curve_fit(M[name], x, y, p0=p0, bounds=b, maxfev=3000, ftol=1e-5, xtol=1e-5, method="trf")
    base = M[name](0.0, *p) if name != "Log-Logistic" else p[0]
    t = stats.t.ppf(0.975, len(x) - 3)
    for lev in (10, 50, 90):
        tgt = base * (1 - lev / 100)
        est = inv(name, p, tgt)
        g = []
        for i in range(3):
            h = max(abs(p[i]) * 1e-4, 1e-8); up = p.copy(); dn = p.copy(); up[i] += h; dn[i] -= h
            g.append((inv(name, up, tgt) - inv(name, dn, tgt)) / (2 * h))
        g = np.array(g); se = np.sqrt(g @ c @ g)
        print(setname, name, lev, "%.8g %.8g %.8g" % (est, max(0, est - t * se), est + t * se), file=sys.stderr)
