/*
 * Fits a model to data points by turning it into a residual function for the least-squares
 * solvers, then repackages the solver's answer with covariance, fitted values and residuals. A
 * point-by-point model is wrapped as a batch model, so both entry points share one path. That path
 * checks sizes, picks a solver from the bounds and collapses replicate doses before solving; the
 * dose index spreads model values back over the points. Failures return early with ok still false
 * and a message.
 */
#include "platform/fit/curve_fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ostrivan::fit {

namespace {

// The distinct doses of the points and, for every point, the index of its
// dose. Doses are told apart by their bit pattern, so that the model sees
// exactly the values it would see point by point (0 and -0 stay apart, a NaN
// dose is kept as it is).
struct DistinctDoses {
    // Ascending by unsigned bit pattern, not by number: doses 1, -1, 0 come out as 0, 1, -1, since
    // the sign bit is the highest.
    std::vector<double> values;
    std::vector<std::size_t> index;  // per point
};

// Doses {10, 0, 10} give values {0, 10} and index {1, 0, 1}. Sorting the bits instead of the
// doubles keeps the order well defined when a dose is NaN.
DistinctDoses distinct_doses(const std::vector<double>& x) {
    std::vector<std::uint64_t> bits(x.size());
    std::transform(x.begin(), x.end(), bits.begin(), [](double v) { return std::bit_cast<std::uint64_t>(v); });
    std::vector<std::uint64_t> sorted = bits;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    DistinctDoses out;
    out.values.resize(sorted.size());
    std::transform(sorted.begin(), sorted.end(), out.values.begin(),
                   [](std::uint64_t b) { return std::bit_cast<double>(b); });
    out.index.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out.index[i] = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), bits[i]) - sorted.begin());
    return out;
}

}  // namespace

CurveFitResult curve_fit(const ModelFunction& model, const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& start, const std::vector<double>& lower,
                         const std::vector<double>& upper, const CurveFitOptions& options) {
    const BatchModelFunction at_every_dose = [&model](std::span<const double> xs, std::span<const double> p,
                                                      std::span<double> out) {
        for (std::size_t j = 0; j < xs.size(); ++j) out[j] = model(xs[j], p);
    };
    return curve_fit(at_every_dose, x, y, start, lower, upper, options);
}

CurveFitResult curve_fit(const BatchModelFunction& model, const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& start, const std::vector<double>& lower,
                         const std::vector<double>& upper, const CurveFitOptions& options) {
    CurveFitResult out;
    if (x.size() != y.size()) {
        out.message = "x and y differ in length.";
        return out;
    }
    if (x.empty() || start.empty()) {
        out.message = "No data points or no parameters.";
        return out;
    }
    // Either side may be left empty and becomes infinite, which allows one-sided bounds.
    const bool has_bounds = !lower.empty() || !upper.empty();
    std::vector<double> lb = lower.empty() ? std::vector<double>(start.size(), -kInf) : lower;
    std::vector<double> ub = upper.empty() ? std::vector<double>(start.size(), kInf) : upper;
    if (lb.size() != start.size() || ub.size() != start.size()) {
        out.message = "Bounds do not match the parameters.";
        return out;
    }
    // Infinite bounds count as no bounds, so a fully infinite pair still goes to
    // Levenberg-Marquardt under Automatic.
    bool any_finite_bound = false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::isfinite(lb[i]) || std::isfinite(ub[i])) any_finite_bound = true;

    FitMethod method = options.method;
    if (method == FitMethod::Automatic)
        method = (has_bounds && any_finite_bound) ? FitMethod::TrustRegionReflective : FitMethod::LevenbergMarquardt;
    // Reached only by an explicit choice of method, as Automatic takes the other solver whenever a
    // bound is finite.
    if (method == FitMethod::LevenbergMarquardt && any_finite_bound) {
        out.message = "Levenberg-Marquardt cannot handle bounds.";
        return out;
    }

    // Residuals as model minus data (the sign does not change the fit), the
    // model evaluated once per distinct dose.
    const DistinctDoses doses = distinct_doses(x);
    // Scratch that every residual call overwrites.
    std::vector<double> at_dose(doses.values.size());
    const ResidualFunction residual = [&](std::span<const double> p, std::span<double> r) {
        model(doses.values, p, at_dose);
        for (std::size_t i = 0; i < x.size(); ++i) r[i] = at_dose[doses.index[i]] - y[i];
    };
    const int m = static_cast<int>(x.size());
    const LeastSquaresResult res = method == FitMethod::LevenbergMarquardt
                                       ? least_squares_lm(residual, m, start, options.solver)
                                       : least_squares_trf(residual, m, start, lb, ub, options.solver);
    out.status = res.status;
    out.evaluations = res.evaluations;
    out.message = res.message;
    // On failure status and evaluations are set but params and covariance stay empty, so cov()
    // must not be called.
    if (!res.success) {
        out.message = "Optimal parameters not found: " + res.message;
        return out;
    }
    out.ok = true;
    out.params = res.params;
    // Replicates count as separate rows: 5 points and 2 parameters leave 3 degrees of freedom.
    // With no more points than parameters every entry is infinite, yet ok stays true.
    out.covariance = covariance_from_jacobian(res.jacobian, res.rows, res.cols, res.cost);
    out.fitted.resize(x.size());
    out.residuals.resize(x.size());
    out.ssr = 0.0;
    // Evaluated again because at_dose may hold a rejected step or a shifted parameter from the
    // Jacobian.
    model(doses.values, out.params, at_dose);
    for (std::size_t i = 0; i < x.size(); ++i) {
        out.fitted[i] = at_dose[doses.index[i]];
        out.residuals[i] = y[i] - out.fitted[i];
        out.ssr += out.residuals[i] * out.residuals[i];
    }
    return out;
}

}  // namespace ostrivan::fit
