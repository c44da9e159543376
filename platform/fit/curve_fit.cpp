#include "platform/fit/curve_fit.h"

#include <cmath>

namespace ostrivan::fit {

CurveFitResult curve_fit(const ModelFunction& model, const std::vector<double>& x, const std::vector<double>& y,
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
    const bool has_bounds = !lower.empty() || !upper.empty();
    std::vector<double> lb = lower.empty() ? std::vector<double>(start.size(), -kInf) : lower;
    std::vector<double> ub = upper.empty() ? std::vector<double>(start.size(), kInf) : upper;
    if (lb.size() != start.size() || ub.size() != start.size()) {
        out.message = "Bounds do not match the parameters.";
        return out;
    }
    bool any_finite_bound = false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::isfinite(lb[i]) || std::isfinite(ub[i])) any_finite_bound = true;

    FitMethod method = options.method;
    if (method == FitMethod::Automatic)
        method = (has_bounds && any_finite_bound) ? FitMethod::TrustRegionReflective : FitMethod::LevenbergMarquardt;
    if (method == FitMethod::LevenbergMarquardt && any_finite_bound) {
        out.message = "Levenberg-Marquardt cannot handle bounds.";
        return out;
    }

    // Residuals as model minus data (the sign does not change the fit).
    const ResidualFunction residual = [&](std::span<const double> p, std::span<double> r) {
        for (std::size_t i = 0; i < x.size(); ++i) r[i] = model(x[i], p) - y[i];
    };
    const int m = static_cast<int>(x.size());
    const LeastSquaresResult res = method == FitMethod::LevenbergMarquardt
                                       ? least_squares_lm(residual, m, start, options.solver)
                                       : least_squares_trf(residual, m, start, lb, ub, options.solver);
    out.status = res.status;
    out.evaluations = res.evaluations;
    out.message = res.message;
    if (!res.success) {
        out.message = "Optimal parameters not found: " + res.message;
        return out;
    }
    out.ok = true;
    out.params = res.params;
    out.covariance = covariance_from_jacobian(res.jacobian, res.rows, res.cols, res.cost);
    out.fitted.resize(x.size());
    out.residuals.resize(x.size());
    out.ssr = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        out.fitted[i] = model(x[i], out.params);
        out.residuals[i] = y[i] - out.fitted[i];
        out.ssr += out.residuals[i] * out.residuals[i];
    }
    return out;
}

}  // namespace ostrivan::fit
