#pragma once
// Non-linear least squares: the bounded trust-region reflective method
// (Branch, Coleman and Li, 1999) and the unbounded Levenberg-Marquardt
// method of MINPACK. Both minimise 0.5 * sum(r_i(p)^2) for a residual
// function r given by the caller.

#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace ostrivan::fit {

// Fills `residuals` (already sized to the number of observations) for the
// parameters `params`. Non-finite residuals are allowed: the solver treats
// a step that produces them as a failed step.
using ResidualFunction = std::function<void(std::span<const double> params, std::span<double> residuals)>;

inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct LeastSquaresOptions {
    // Largest number of residual evaluations. For the trust-region method
    // the evaluations made for the finite-difference Jacobian are not
    // counted; for Levenberg-Marquardt (MINPACK's count) they are.
    // 0 means 100 * number of parameters (trust region) or
    // 200 * (number of parameters + 1) (Levenberg-Marquardt).
    int max_evaluations = 0;
    double ftol = 1e-8;  // relative reduction of the cost
    double xtol = 1e-8;  // relative change of the parameters
    double gtol = 1e-8;  // scaled gradient (trust region); 0 for MINPACK
};

enum class LeastSquaresStatus {
    InvalidInput = -1,   // bad sizes, infeasible start, non-finite start residuals
    MaxEvaluations = 0,  // evaluation limit reached before convergence
    Gtol = 1,
    Ftol = 2,
    Xtol = 3,
    FtolAndXtol = 4,
};

struct LeastSquaresResult {
    std::vector<double> params;
    std::vector<double> residuals;          // at `params`
    std::vector<double> jacobian;           // m x n, row-major, at `params`
    int rows = 0;                           // m
    int cols = 0;                           // n
    double cost = 0.0;                      // 0.5 * sum of squared residuals
    int evaluations = 0;
    int iterations = 0;
    LeastSquaresStatus status = LeastSquaresStatus::InvalidInput;
    bool success = false;                   // converged by one of the tolerances
    std::string message;
};

// Trust-region reflective method for bounds lower <= p <= upper (use kInf /
// -kInf for a free side). The start is moved strictly inside the bounds
// first; a start outside them is an error. The Jacobian is a forward
// difference whose step is turned round or shortened so that it never
// leaves the bounds.
LeastSquaresResult least_squares_trf(const ResidualFunction& fun, int num_residuals,
                                     std::vector<double> start, const std::vector<double>& lower,
                                     const std::vector<double>& upper,
                                     const LeastSquaresOptions& options = {});

// Unconstrained Levenberg-Marquardt (MINPACK lmdif, forward-difference
// Jacobian with step sqrt(machine epsilon)).
LeastSquaresResult least_squares_lm(const ResidualFunction& fun, int num_residuals,
                                    std::vector<double> start, const LeastSquaresOptions& options = {});

// Forward-difference Jacobian (m x n, row-major) of `fun` at `params`, where
// `f0` holds the residuals at `params`; with bounds given (same size as
// params) every step stays within them.
std::vector<double> forward_difference_jacobian(const ResidualFunction& fun, std::span<const double> params,
                                                std::span<const double> f0,
                                                std::span<const double> lower = {},
                                                std::span<const double> upper = {});

// Covariance of the parameters from the Jacobian at the solution: the
// pseudo-inverse of J'J through the singular value decomposition of J
// (singular values below eps * max(m, n) * s_max dropped), times
// 2 * cost / (m - n). All entries are +infinity when m <= n or the
// product is not finite. Returned row-major, n x n.
std::vector<double> covariance_from_jacobian(const std::vector<double>& jacobian, int rows, int cols,
                                             double cost);

}  // namespace ostrivan::fit
