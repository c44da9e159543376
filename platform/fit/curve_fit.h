#pragma once
// Fitting a model y = f(x; p) to data points by least squares: the
// trust-region reflective method when any bound is finite, otherwise
// Levenberg-Marquardt; the covariance of the parameters from the Jacobian
// at the solution.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/fit/least_squares.h"

namespace ostrivan::fit {

using ModelFunction = std::function<double(double x, std::span<const double> params)>;

// The model at many doses at once: out[j] = f(x[j]; params) for every j
// (out has the size of x). One call per evaluation of the residuals, so a
// model can look up its formula and read its parameters once for all points.
using BatchModelFunction =
    std::function<void(std::span<const double> x, std::span<const double> params, std::span<double> out)>;

enum class FitMethod { Automatic, TrustRegionReflective, LevenbergMarquardt };

struct CurveFitOptions {
    FitMethod method = FitMethod::Automatic;
    LeastSquaresOptions solver;
};

struct CurveFitResult {
    bool ok = false;                 // converged; otherwise `message` says why
    std::string message;
    std::vector<double> params;
    std::vector<double> covariance;  // k x k row-major; +inf entries where not estimable
    std::vector<double> fitted;      // f(x_i; params)
    std::vector<double> residuals;   // y_i - f(x_i; params)
    double ssr = 0.0;
    int evaluations = 0;
    LeastSquaresStatus status = LeastSquaresStatus::InvalidInput;

    double cov(int i, int j) const { return covariance[static_cast<std::size_t>(i) * params.size() + static_cast<std::size_t>(j)]; }
};

// `lower` and `upper` empty means unbounded. A start outside the bounds,
// mismatched sizes, residuals that are not finite at the start or a solver
// that stops at the evaluation limit give ok = false.
// The model must be a function of x and the parameters alone: points that
// share a dose (replicates) are evaluated once per dose and the value used
// for each of them.
CurveFitResult curve_fit(const BatchModelFunction& model, const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& start, const std::vector<double>& lower = {},
                         const std::vector<double>& upper = {}, const CurveFitOptions& options = {});

// The same for a model given point by point.
CurveFitResult curve_fit(const ModelFunction& model, const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& start, const std::vector<double>& lower = {},
                         const std::vector<double>& upper = {}, const CurveFitOptions& options = {});

}  // namespace ostrivan::fit
