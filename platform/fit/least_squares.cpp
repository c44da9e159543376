#include "platform/fit/least_squares.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ostrivan::fit {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Counts evaluations and hands the solver's Eigen vectors to the residual
// function as spans.
struct Objective {
    const ResidualFunction& fun;
    int m;
    int evaluations = 0;

    // Fills f (already of size m) with the residuals at x.
    void operator()(const VectorXd& x, VectorXd& f, bool count = true) {
        fun(std::span<const double>(x.data(), static_cast<std::size_t>(x.size())),
            std::span<double>(f.data(), static_cast<std::size_t>(m)));
        if (count) ++evaluations;
    }
};

// Everything one trust-region fit works in, sized once for m residuals and
// n parameters: an iteration of the solver allocates nothing.
struct TrfWorkspace {
    TrfWorkspace(Eigen::Index m, Eigen::Index n)
        : v(n), dv(n), d(n), diag_h(n), g_h(n), uf(n), suf(n), denom(n), coeff(n), p_h(n), p(n), r_h(n), r(n),
          ag_h(n), ag(n), x_on_bound(n), steps(n), x_new(n), jacobian_x(n), f_new(m), jacobian_f(m), js(m), ju(m),
          J_h(m, n), J_aug(m + n, n), f_aug(VectorXd::Zero(m + n)), hits(n),
          svd(m + n, n, Eigen::ComputeThinU | Eigen::ComputeThinV) {}

    VectorXd v, dv, d, diag_h, g_h, uf, suf, denom, coeff;
    VectorXd p_h, p, r_h, r, ag_h, ag, x_on_bound, steps, x_new, jacobian_x;  // n
    VectorXd f_new, jacobian_f, js, ju;                                     // m
    MatrixXd J_h;                                                           // m x n
    MatrixXd J_aug;                                                         // (m + n) x n
    VectorXd f_aug;                                                         // m + n
    Eigen::VectorXi hits;
    Eigen::JacobiSVD<MatrixXd> svd;
};

// No NaN and no infinity, as Eigen's allFinite() but one plain pass over the
// storage (Eigen's form, x - x == x - x per entry, is several times slower
// and ran on every iteration's system).
template <class Dense>
bool all_finite(const Dense& a) {
    return std::all_of(a.data(), a.data() + a.size(), [](double v) { return std::isfinite(v); });
}

// -1 where x_i sits on (or within rtol of) its lower bound, +1 on the upper, 0 elsewhere.
int active_constraint(double x, double lb, double ub, double rtol) {
    int active = 0;
    if (rtol == 0.0) {
        if (x <= lb) active = -1;
        if (x >= ub) active = 1;
        return active;
    }
    const double lower_dist = x - lb;
    const double upper_dist = ub - x;
    const double lower_thr = rtol * std::max(1.0, std::abs(lb));
    const double upper_thr = rtol * std::max(1.0, std::abs(ub));
    if (std::isfinite(lb) && lower_dist <= std::min(upper_dist, lower_thr)) active = -1;
    if (std::isfinite(ub) && upper_dist <= std::min(lower_dist, upper_thr)) active = 1;
    return active;
}

// Moves components on or next to a bound strictly inside, in place.
// rstep == 0 moves them by one representable number, otherwise by
// rstep * max(1, |bound|).
void make_strictly_feasible(VectorXd& x, const VectorXd& lb, const VectorXd& ub, double rstep) {
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const int active = active_constraint(x[i], lb[i], ub[i], rstep);
        if (active == -1) {
            x[i] = rstep == 0.0 ? std::nextafter(lb[i], ub[i]) : lb[i] + rstep * std::max(1.0, std::abs(lb[i]));
        } else if (active == 1) {
            x[i] = rstep == 0.0 ? std::nextafter(ub[i], lb[i]) : ub[i] - rstep * std::max(1.0, std::abs(ub[i]));
        }
        if (x[i] < lb[i] || x[i] > ub[i]) x[i] = 0.5 * (lb[i] + ub[i]);
    }
}

// Whether lb <= x + s <= ub.
bool in_bounds_after(const VectorXd& x, const VectorXd& s, const VectorXd& lb, const VectorXd& ub) {
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double xi = x[i] + s[i];
        if (!(xi >= lb[i] && xi <= ub[i])) return false;
    }
    return true;
}

// Largest t with lb <= x + t * s <= ub, and which components reach a bound
// at that t (sign of s there, 0 elsewhere). `steps` is scratch of size n.
double step_to_bound(const VectorXd& x, const VectorXd& s, const VectorXd& lb, const VectorXd& ub, VectorXd& steps,
                     Eigen::VectorXi* hits = nullptr) {
    const Eigen::Index n = x.size();
    steps.setConstant(kInf);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (s[i] != 0.0) steps[i] = std::max((lb[i] - x[i]) / s[i], (ub[i] - x[i]) / s[i]);
    }
    const double min_step = steps.minCoeff();
    if (hits) {
        hits->setZero();
        for (Eigen::Index i = 0; i < n; ++i) {
            if (steps[i] == min_step) (*hits)[i] = s[i] > 0 ? 1 : (s[i] < 0 ? -1 : 0);
        }
    }
    return min_step;
}

// Both roots t of ||x + t s|| = Delta, smaller first (x inside the region).
std::pair<double, double> trust_region_intersection(const VectorXd& x, const VectorXd& s, double delta) {
    const double a = s.dot(s);
    const double b = x.dot(s);
    const double c = x.dot(x) - delta * delta;
    const double d = std::sqrt(std::max(0.0, b * b - a * c));
    const double q = -(b + std::copysign(d, b));
    const double t1 = q / a;
    const double t2 = c / q;
    return t1 < t2 ? std::pair{t1, t2} : std::pair{t2, t1};
}

// Value of 0.5 s'(J'J + diag)s + g's; `js` is scratch of size m.
double quadratic_value(const MatrixXd& J, const VectorXd& g, const VectorXd& s, const VectorXd& diag, VectorXd& js) {
    js.noalias() = J * s;
    return 0.5 * (js.squaredNorm() + s.cwiseProduct(diag).dot(s)) + g.dot(s);
}

// Coefficients of the quadratic t -> a t^2 + b t + c along s0 + t s.
struct Quadratic1d {
    double a, b, c;
};

// `v` and `u` are scratch of size m.
Quadratic1d quadratic_along(const MatrixXd& J, const VectorXd& g, const VectorXd& s, const VectorXd& diag,
                            const VectorXd* s0, VectorXd& v, VectorXd& u) {
    v.noalias() = J * s;
    double a = 0.5 * (v.squaredNorm() + s.cwiseProduct(diag).dot(s));
    double b = g.dot(s);
    double c = 0.0;
    if (s0) {
        u.noalias() = J * (*s0);
        b += u.dot(v) + s0->cwiseProduct(diag).dot(s);
        c = 0.5 * u.squaredNorm() + g.dot(*s0) + 0.5 * s0->cwiseProduct(diag).dot(*s0);
    }
    return {a, b, c};
}

// Minimum of the quadratic over [lo, hi]: the ends and, when inside, the vertex.
std::pair<double, double> minimise_on_interval(const Quadratic1d& q, double lo, double hi) {
    double candidates[3] = {lo, hi, 0.0};
    int count = 2;
    if (q.a != 0.0) {
        const double vertex = -0.5 * q.b / q.a;
        if (lo < vertex && vertex < hi) candidates[count++] = vertex;
    }
    double best_t = candidates[0];
    double best_y = kInf;
    for (int i = 0; i < count; ++i) {
        const double t = candidates[i];
        const double y = t * (q.a * t + q.b) + q.c;
        if (i == 0 || y < best_y) {
            best_t = t;
            best_y = y;
        }
    }
    return {best_t, best_y};
}

// Trust-region subproblem min ||J p + f|| subject to ||p|| <= Delta, from
// the SVD of J (singular values s, right vectors V, ws.uf = U'f); Moré's
// safeguarded Newton iteration on the Levenberg-Marquardt parameter. The
// step is left in ws.p_h.
void trust_region_step(TrfWorkspace& ws, const VectorXd& s, const MatrixXd& V, double delta, double& alpha,
                       Eigen::Index rows) {
    const Eigen::Index n = s.size();
    const VectorXd& uf = ws.uf;
    VectorXd& suf = ws.suf;
    VectorXd& p = ws.p_h;
    suf = s.cwiseProduct(uf);
    const bool full_rank = rows >= n && s[n - 1] > kEps * static_cast<double>(rows) * s[0];
    if (full_rank) {
        ws.coeff = uf.cwiseQuotient(s);
        p.noalias() = -V * ws.coeff;
        if (p.norm() <= delta) {
            alpha = 0.0;
            return;
        }
    }
    auto phi_and_derivative = [&](double a, double& phi, double& dphi) {
        VectorXd& denom = ws.denom;
        denom = s.array().square() + a;
        const double p_norm = suf.cwiseQuotient(denom).norm();
        phi = p_norm - delta;
        dphi = -(suf.array().square() / denom.array().cube()).sum() / p_norm;
    };
    double alpha_upper = suf.norm() / delta;
    double alpha_lower = 0.0;
    if (full_rank) {
        double phi, dphi;
        phi_and_derivative(0.0, phi, dphi);
        alpha_lower = -phi / dphi;
    }
    double a = alpha;
    if (!full_rank && a == 0.0) a = std::max(0.001 * alpha_upper, std::sqrt(alpha_lower * alpha_upper));
    constexpr int kMaxIter = 10;
    constexpr double kRtol = 0.01;
    for (int it = 0; it < kMaxIter; ++it) {
        if (a < alpha_lower || a > alpha_upper) a = std::max(0.001 * alpha_upper, std::sqrt(alpha_lower * alpha_upper));
        double phi, dphi;
        phi_and_derivative(a, phi, dphi);
        if (phi < 0) alpha_upper = a;
        const double ratio = phi / dphi;
        alpha_lower = std::max(alpha_lower, a - ratio);
        a -= (phi + delta) * ratio / delta;
        if (std::abs(phi) < kRtol * delta) break;
    }
    // As in Moré's iteration alpha may end below zero when J is rank
    // deficient; directions with s_i^2 + alpha == 0 get no component
    // (0 / 0 would poison the whole step).
    VectorXd& coeff = ws.coeff;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double denom = s[i] * s[i] + a;
        coeff[i] = denom != 0 ? suf[i] / denom : 0.0;
    }
    p.noalias() = -V * coeff;
    if (p.norm() == 0.0) {
        alpha = a;
        return;
    }
    p *= delta / p.norm();  // lie on the boundary exactly
    alpha = a;
}

// Coleman-Li scaling: v_i is the distance to the bound the negative
// gradient points at (1 when that bound is infinite); dv_i its derivative.
void coleman_li_scaling(const VectorXd& x, const VectorXd& g, const VectorXd& lb, const VectorXd& ub, VectorXd& v,
                        VectorXd& dv) {
    const Eigen::Index n = x.size();
    v.setOnes(n);
    dv.setZero(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (g[i] < 0 && std::isfinite(ub[i])) {
            v[i] = ub[i] - x[i];
            dv[i] = -1;
        } else if (g[i] > 0 && std::isfinite(lb[i])) {
            v[i] = x[i] - lb[i];
            dv[i] = 1;
        }
    }
}

// One of the workspace's step pairs.
struct SelectedStep {
    const VectorXd* step;    // in x space
    const VectorXd* step_h;  // in the scaled space
    double predicted_reduction;
};

// Choice between the trust-region step ws.p (ws.p_h scaled by d; cut back
// to stay strictly feasible), its reflection off the first bound it meets,
// and the scaled steepest-descent (Cauchy-like) step: the one whose
// quadratic model value is lowest.
SelectedStep select_step(TrfWorkspace& ws, const VectorXd& x, const VectorXd& d, double delta, const VectorXd& lb,
                         const VectorXd& ub, double theta) {
    const MatrixXd& J_h = ws.J_h;
    const VectorXd& diag_h = ws.diag_h;
    const VectorXd& g_h = ws.g_h;
    VectorXd& p = ws.p;
    VectorXd& p_h = ws.p_h;
    if (in_bounds_after(x, p, lb, ub)) {
        return {&p, &p_h, -quadratic_value(J_h, g_h, p_h, diag_h, ws.js)};
    }
    const double p_stride = step_to_bound(x, p, lb, ub, ws.steps, &ws.hits);

    VectorXd& r_h = ws.r_h;
    VectorXd& r = ws.r;
    r_h = p_h;
    for (Eigen::Index i = 0; i < r_h.size(); ++i)
        if (ws.hits[i] != 0) r_h[i] = -r_h[i];
    r = d.cwiseProduct(r_h);

    p *= p_stride;
    p_h *= p_stride;
    ws.x_on_bound = x + p;

    const double to_tr = trust_region_intersection(p_h, r_h, delta).second;
    const double to_bound = step_to_bound(ws.x_on_bound, r, lb, ub, ws.steps);

    double r_stride = std::min(to_bound, to_tr);
    double r_stride_l, r_stride_u;
    if (r_stride > 0) {
        r_stride_l = (1 - theta) * p_stride / r_stride;
        r_stride_u = r_stride == to_bound ? theta * to_bound : to_tr;
    } else {
        r_stride_l = 0;
        r_stride_u = -1;
    }
    double r_value = kInf;
    if (r_stride_l <= r_stride_u) {
        const Quadratic1d q = quadratic_along(J_h, g_h, r_h, diag_h, &p_h, ws.js, ws.ju);
        const auto [t, value] = minimise_on_interval(q, r_stride_l, r_stride_u);
        r_value = value;
        r_h = r_h * t + p_h;
        r = r_h.cwiseProduct(d);
    }

    p *= theta;
    p_h *= theta;
    const double p_value = quadratic_value(J_h, g_h, p_h, diag_h, ws.js);

    VectorXd& ag_h = ws.ag_h;
    VectorXd& ag = ws.ag;
    ag_h = -g_h;
    ag = d.cwiseProduct(ag_h);
    const double ag_to_tr = delta / ag_h.norm();
    const double ag_to_bound = step_to_bound(x, ag, lb, ub, ws.steps);
    const double ag_max = ag_to_bound < ag_to_tr ? theta * ag_to_bound : ag_to_tr;
    const Quadratic1d qa = quadratic_along(J_h, g_h, ag_h, diag_h, nullptr, ws.js, ws.ju);
    const auto [ag_stride, ag_value] = minimise_on_interval(qa, 0.0, ag_max);
    ag_h *= ag_stride;
    ag *= ag_stride;

    if (p_value < r_value && p_value < ag_value) return {&p, &p_h, -p_value};
    if (r_value < p_value && r_value < ag_value) return {&r, &r_h, -r_value};
    return {&ag, &ag_h, -ag_value};
}

// Trust-radius update from the agreement between actual and predicted reduction.
double update_radius(double delta, double actual, double predicted, double step_norm, bool bound_hit,
                     double& ratio) {
    if (predicted > 0) ratio = actual / predicted;
    else if (predicted == actual && actual == 0) ratio = 1;
    else ratio = 0;
    if (ratio < 0.25) delta = 0.25 * step_norm;
    else if (ratio > 0.75 && bound_hit) delta *= 2.0;
    return delta;
}

std::optional<LeastSquaresStatus> check_termination(double dF, double F, double dx_norm, double x_norm, double ratio,
                                                    double ftol, double xtol) {
    const bool f_ok = dF < ftol * F && ratio > 0.25;
    const bool x_ok = dx_norm < xtol * (xtol + x_norm);
    if (f_ok && x_ok) return LeastSquaresStatus::FtolAndXtol;
    if (f_ok) return LeastSquaresStatus::Ftol;
    if (x_ok) return LeastSquaresStatus::Xtol;
    return std::nullopt;
}

// The forward-difference Jacobian of `fun` at `params` (residuals f0 there):
// `store(r, i, value)` receives entry (r, i). `x` (n) and `f` (m) are
// scratch; x must hold `params` on entry and holds them again on return.
template <class Store>
void forward_differences(const ResidualFunction& fun, std::span<const double> params, std::span<const double> f0,
                         std::span<const double> lower, std::span<const double> upper, std::span<double> x,
                         std::span<double> f, Store&& store) {
    const std::size_t n = params.size();
    const std::size_t m = f0.size();
    const bool bounded = lower.size() == n && upper.size() == n;
    const double rstep = std::sqrt(kEps);
    for (std::size_t i = 0; i < n; ++i) {
        const double x0 = params[i];
        const double sign = x0 >= 0 ? 1.0 : -1.0;
        double h = rstep * sign * std::max(1.0, std::abs(x0));
        if ((x0 + h) - x0 == 0.0) h = kEps * sign * std::max(1.0, std::abs(x0));
        if (bounded) {
            const double lo = lower[i], hi = upper[i];
            if (!(std::isinf(lo) && lo < 0 && std::isinf(hi) && hi > 0)) {
                const double lower_dist = x0 - lo;
                const double upper_dist = hi - x0;
                const double xt = x0 + h;
                const bool violated = xt < lo || xt > hi;
                const bool fits = std::abs(h) <= std::max(lower_dist, upper_dist);
                if (violated && fits) h = -h;
                else if (!fits) h = upper_dist >= lower_dist ? upper_dist : -lower_dist;
            }
        }
        x[i] = x0 + h;
        const double dx = x[i] - x0;
        fun(std::span<const double>(x.data(), n), f);
        for (std::size_t r = 0; r < m; ++r) store(r, i, (f[r] - f0[r]) / dx);
        x[i] = x0;
    }
}

std::span<const double> as_span(const VectorXd& v) {
    return {v.data(), static_cast<std::size_t>(v.size())};
}

std::span<double> as_span(VectorXd& v) { return {v.data(), static_cast<std::size_t>(v.size())}; }

// The Jacobian at x (residuals f there) into J, without counting evaluations.
void jacobian_at(Objective& obj, TrfWorkspace& ws, const VectorXd& x, const VectorXd& f, const VectorXd& lb,
                 const VectorXd& ub, MatrixXd& J) {
    ws.jacobian_x = x;
    forward_differences(obj.fun, as_span(x), as_span(f), as_span(lb), as_span(ub), as_span(ws.jacobian_x),
                        as_span(ws.jacobian_f),
                        [&J](std::size_t r, std::size_t i, double value) {
                            J(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(i)) = value;
                        });
}

void store(LeastSquaresResult& out, const VectorXd& x, const VectorXd& f, const MatrixXd& J) {
    out.params.assign(x.data(), x.data() + x.size());
    out.residuals.assign(f.data(), f.data() + f.size());
    out.rows = static_cast<int>(J.rows());
    out.cols = static_cast<int>(J.cols());
    out.jacobian.resize(static_cast<std::size_t>(J.rows() * J.cols()));
    for (Eigen::Index i = 0; i < J.rows(); ++i)
        for (Eigen::Index k = 0; k < J.cols(); ++k) out.jacobian[static_cast<std::size_t>(i * J.cols() + k)] = J(i, k);
}

const char* status_message(LeastSquaresStatus s) {
    switch (s) {
        case LeastSquaresStatus::MaxEvaluations: return "The maximum number of function evaluations is exceeded.";
        case LeastSquaresStatus::Gtol: return "`gtol` termination condition is satisfied.";
        case LeastSquaresStatus::Ftol: return "`ftol` termination condition is satisfied.";
        case LeastSquaresStatus::Xtol: return "`xtol` termination condition is satisfied.";
        case LeastSquaresStatus::FtolAndXtol: return "Both `ftol` and `xtol` termination conditions are satisfied.";
        default: return "Invalid input.";
    }
}

LeastSquaresResult invalid(std::string message) {
    LeastSquaresResult r;
    r.status = LeastSquaresStatus::InvalidInput;
    r.message = std::move(message);
    return r;
}

}  // namespace

std::vector<double> forward_difference_jacobian(const ResidualFunction& fun, std::span<const double> params,
                                                std::span<const double> f0, std::span<const double> lower,
                                                std::span<const double> upper) {
    const std::size_t n = params.size();
    const std::size_t m = f0.size();
    std::vector<double> jac(m * n, 0.0);
    std::vector<double> x(params.begin(), params.end());
    std::vector<double> f(m);
    forward_differences(fun, params, f0, lower, upper, x, f,
                        [&jac, n](std::size_t r, std::size_t i, double value) { jac[r * n + i] = value; });
    return jac;
}

std::vector<double> covariance_from_jacobian(const std::vector<double>& jacobian, int rows, int cols, double cost) {
    const std::size_t n = static_cast<std::size_t>(cols);
    std::vector<double> cov(n * n, kInf);
    if (rows <= cols || cols == 0) return cov;
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> J(jacobian.data(),
                                                                                                    rows, cols);
    if (!J.allFinite()) return cov;
    Eigen::JacobiSVD<MatrixXd> svd(J, Eigen::ComputeThinV);
    const VectorXd s = svd.singularValues();
    const double threshold = kEps * std::max(rows, cols) * s[0];
    MatrixXd pinv = MatrixXd::Zero(cols, cols);
    for (Eigen::Index k = 0; k < s.size(); ++k) {
        if (s[k] > threshold) pinv += svd.matrixV().col(k) * svd.matrixV().col(k).transpose() / (s[k] * s[k]);
    }
    const double s_sq = 2.0 * cost / static_cast<double>(rows - cols);
    pinv *= s_sq;
    if (pinv.hasNaN()) return cov;
    for (int i = 0; i < cols; ++i)
        for (int k = 0; k < cols; ++k) cov[static_cast<std::size_t>(i * cols + k)] = pinv(i, k);
    return cov;
}

LeastSquaresResult least_squares_trf(const ResidualFunction& fun, int num_residuals, std::vector<double> start,
                                     const std::vector<double>& lower, const std::vector<double>& upper,
                                     const LeastSquaresOptions& options) {
    const Eigen::Index n = static_cast<Eigen::Index>(start.size());
    const Eigen::Index m = num_residuals;
    if (n == 0 || m <= 0) return invalid("No parameters or no residuals.");
    if (lower.size() != start.size() || upper.size() != start.size()) return invalid("Bounds do not match the parameters.");
    VectorXd lb = Eigen::Map<const VectorXd>(lower.data(), n);
    VectorXd ub = Eigen::Map<const VectorXd>(upper.data(), n);
    VectorXd x = Eigen::Map<const VectorXd>(start.data(), n);
    if (!x.allFinite()) return invalid("The start values are not finite.");
    if ((lb.array() >= ub.array()).any()) return invalid("Each lower bound must be strictly less than its upper bound.");
    if ((x.array() < lb.array()).any() || (x.array() > ub.array()).any()) return invalid("The start values lie outside the bounds.");
    make_strictly_feasible(x, lb, ub, 1e-10);

    TrfWorkspace ws(m, n);
    Objective obj{fun, static_cast<int>(m)};
    VectorXd f(m);
    obj(x, f);
    if (!all_finite(f)) return invalid("Residuals are not finite in the initial point.");
    MatrixXd J(m, n);
    jacobian_at(obj, ws, x, f, lb, ub, J);
    if (!all_finite(J)) return invalid("The Jacobian is not finite at the initial point.");
    double cost = 0.5 * f.squaredNorm();
    VectorXd g(n);
    g.noalias() = J.transpose() * f;

    const int max_nfev = options.max_evaluations > 0 ? options.max_evaluations : static_cast<int>(100 * n);
    VectorXd& v = ws.v;
    VectorXd& dv = ws.dv;
    coleman_li_scaling(x, g, lb, ub, v, dv);
    double delta = x.cwiseQuotient(v.cwiseSqrt()).norm();
    if (delta == 0.0 || !std::isfinite(delta)) delta = 1.0;

    MatrixXd& J_aug = ws.J_aug;
    VectorXd& f_aug = ws.f_aug;
    VectorXd& d = ws.d;
    double alpha = 0.0;
    std::optional<LeastSquaresStatus> termination;
    int iteration = 0;

    while (true) {
        coleman_li_scaling(x, g, lb, ub, v, dv);
        const double g_norm = g.cwiseProduct(v).lpNorm<Eigen::Infinity>();
        if (g_norm < options.gtol) termination = LeastSquaresStatus::Gtol;
        if (termination || obj.evaluations >= max_nfev) break;

        d = v.cwiseSqrt();
        ws.diag_h = g.cwiseProduct(dv);
        ws.g_h = d.cwiseProduct(g);
        J_aug.topRows(m) = J * d.asDiagonal();
        J_aug.bottomRows(n) = ws.diag_h.cwiseSqrt().asDiagonal();
        f_aug.head(m) = f;
        ws.J_h = J_aug.topRows(m);
        // A gradient J'f that overflows (or J * d overflowing) leaves the
        // scaled system non-finite; Eigen's SVD then refuses it and leaves
        // its factors unset, so no step can be taken from them.
        if (!all_finite(J_aug)) return invalid("The scaled Jacobian or gradient is not finite.");

        ws.svd.compute(J_aug);
        const VectorXd& s = ws.svd.singularValues();
        const MatrixXd& V = ws.svd.matrixV();
        ws.uf.noalias() = ws.svd.matrixU().transpose() * f_aug;
        const double theta = std::max(0.995, 1.0 - g_norm);

        double actual_reduction = -1.0;
        double cost_new = cost;
        while (actual_reduction <= 0 && obj.evaluations < max_nfev) {
            trust_region_step(ws, s, V, delta, alpha, m);
            ws.p = d.cwiseProduct(ws.p_h);
            const SelectedStep sel = select_step(ws, x, d, delta, lb, ub, theta);
            ws.x_new = x + *sel.step;
            make_strictly_feasible(ws.x_new, lb, ub, 0.0);
            obj(ws.x_new, ws.f_new);
            const double step_h_norm = sel.step_h->norm();
            if (!all_finite(ws.f_new)) {
                delta = 0.25 * step_h_norm;
                continue;
            }
            cost_new = 0.5 * ws.f_new.squaredNorm();
            actual_reduction = cost - cost_new;
            double ratio = 0.0;
            const double delta_new = update_radius(delta, actual_reduction, sel.predicted_reduction, step_h_norm,
                                                   step_h_norm > 0.95 * delta, ratio);
            termination = check_termination(actual_reduction, cost, sel.step->norm(), x.norm(), ratio, options.ftol,
                                             options.xtol);
            if (termination) break;
            alpha *= delta / delta_new;
            delta = delta_new;
        }
        if (actual_reduction > 0) {
            // The residuals of the accepted point are the ones just computed.
            x.swap(ws.x_new);
            f.swap(ws.f_new);
            cost = cost_new;
            jacobian_at(obj, ws, x, f, lb, ub, J);
            g.noalias() = J.transpose() * f;
            // An overflowing Jacobian leaves no usable step or covariance.
            if (!all_finite(J)) return invalid("The Jacobian is not finite.");
        }
        ++iteration;
    }

    LeastSquaresResult out;
    store(out, x, f, J);
    out.cost = cost;
    out.evaluations = obj.evaluations;
    out.iterations = iteration;
    out.status = termination.value_or(LeastSquaresStatus::MaxEvaluations);
    out.success = out.status != LeastSquaresStatus::MaxEvaluations;
    out.message = status_message(out.status);
    return out;
}

}  // namespace ostrivan::fit
