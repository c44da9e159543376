#pragma once
// Root finding: MINPACK's hybrid Powell method for one or more equations,
// and a bracketing scalar root finder.

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ostrivan::fit {

using EquationSystem = std::function<void(std::span<const double> x, std::span<double> values)>;

struct HybridRootResult {
    std::vector<double> x;
    std::vector<double> values;  // the equations at x
    int evaluations = 0;
    int info = 0;                // MINPACK's info code; 1 means converged
    bool converged = false;
};

// hybrd with a forward-difference Jacobian; xtol is the relative error
// between two iterates, max_evaluations 0 means 200 * (n + 1).
HybridRootResult hybrid_root(const EquationSystem& fun, std::vector<double> start, double xtol = 1.49012e-08,
                             int max_evaluations = 0);

// Scalar convenience form of hybrid_root.
HybridRootResult hybrid_root(const std::function<double(double)>& fun, double start, double xtol = 1.49012e-08,
                             int max_evaluations = 0);

// A root of f within [lo, hi] where f(lo) and f(hi) differ in sign (or one
// is 0), by TOMS 748; none when the bracket does not hold or f is not
// finite at the ends. The result is within `tolerance` (absolute) of a
// root or after `max_iterations`.
std::optional<double> bracketed_root(const std::function<double(double)>& fun, double lo, double hi,
                                     double tolerance = 1e-12, int max_iterations = 200);

}  // namespace ostrivan::fit
