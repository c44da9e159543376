/*
 * Exercises curve fitting, the least-squares solvers beneath it and two scalar root finders. Fits
 * are held to reference numbers, to hand-computable cases and to a direct run of the solver on
 * point-by-point residuals. With bounds a fit must match the trust-region solver, and with empty
 * bounds the Levenberg-Marquardt one. Failures are checked through the status and, in several
 * cases, through an empty parameter vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "platform/fit/roots.h"

#include "platform/fit/curve_fit.h"
#include "platform/fit/least_squares.h"

using namespace ostrivan::fit;

namespace {

// Falls from p[0] towards zero as x grows when p[1] is positive. At x = p[2] the power is 1, so
// the value is p[0] / 2.
double log_logistic(double x, std::span<const double> p) {
    // A zero dose would make pow infinite for a negative p[1], which the bounds used below allow.
    // With p[1] = 2 and p[2] = 59.305 the replacement adds about 3e-16 to the denominator, so the
    // control still reads p[0].
    const double xx = x > 0 ? x : 1e-6;
    return p[0] / (1.0 + std::pow(xx / p[2], p[1]));
}

// Paired by index with the volumes below: seven distinct doses, two replicates each.
const std::vector<double> kAlgaeDose = {0, 0, 0.89, 0.89, 8.94, 8.94, 40, 40, 78.61, 78.61, 98.11, 98.11, 196.22, 196.22};
const std::vector<double> kAlgaeVolume = {100.91, 111.22, 101.48, 90.78, 43.72, 35.84, 3.81,
                                          7.01,   3.81,   3.61,   0.91,  1.54,  0.65,  0.19};

// Same limits and tolerances as the quoted scipy run. The expected parameters and evaluation count
// depend on where these tolerances stop the solver, so changing them invalidates those numbers.
CurveFitOptions loose() {
    CurveFitOptions o;
    o.solver.max_evaluations = 3000;
    o.solver.ftol = 1e-5;
    o.solver.xtol = 1e-5;
    return o;
}

}  // namespace

// scipy 1.10.1 curve_fit(method="trf", maxfev=3000, ftol=1e-5, xtol=1e-5):
// popt 104.85940908, 1.36238943, 6.04044548; se 2.49308945, 0.1555145, 0.64692412; nfev 8.
TEST(CurveFitTrf, AlgaeVolumeLogLogisticStopsWhereTheReferenceSolverStops) {
    const CurveFitResult r = curve_fit(log_logistic, kAlgaeDose, kAlgaeVolume, {106.065, 2.0, 59.305},
                                       {0, -kInf, 0}, {kInf, 30, 1962.2}, loose());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.params[0], 104.85940908, 1e-6);
    EXPECT_NEAR(r.params[1], 1.36238943, 1e-7);
    EXPECT_NEAR(r.params[2], 6.04044548, 1e-7);
    // Standard errors are the square roots of the covariance diagonal.
    EXPECT_NEAR(std::sqrt(r.cov(0, 0)), 2.49308945, 1e-6);
    EXPECT_NEAR(std::sqrt(r.cov(1, 1)), 0.1555145, 1e-6);
    EXPECT_NEAR(std::sqrt(r.cov(2, 2)), 0.64692412, 1e-6);
    // An equal count shows that the solver took as many trial steps as the reference, not just
    // that it ended nearby. scipy leaves the model calls for finite-difference Jacobians out of
    // nfev, so this count must do so too.
    EXPECT_EQ(r.evaluations, 8);
    EXPECT_EQ(r.status, LeastSquaresStatus::Ftol);
}

TEST(LeastSquaresTrf, StopsAtTheEvaluationLimitAndReportsFailure) {
    CurveFitOptions o = loose();
    // The same fit needs 8 evaluations to converge, so a limit of 3 is reached first.
    o.solver.max_evaluations = 3;
    const CurveFitResult r = curve_fit(log_logistic, kAlgaeDose, kAlgaeVolume, {106.065, 2.0, 59.305},
                                       {0, -kInf, 0}, {kInf, 30, 1962.2}, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, LeastSquaresStatus::MaxEvaluations);
    EXPECT_EQ(r.evaluations, 3);
    // A failed fit hands back no parameters, so a caller cannot mistake the last iterate for a
    // result.
    EXPECT_TRUE(r.params.empty());
}

TEST(LeastSquaresTrf, RejectsStartsOutsideTheBoundsAndBadSizes) {
    const auto cases = std::vector<std::tuple<std::vector<double>, std::vector<double>, std::vector<double>>>{
        {{-1.0, 2.0, 5.0}, {0, -kInf, 0}, {kInf, 30, 100}},  // below a lower bound
        {{100.0, 31.0, 5.0}, {0, -kInf, 0}, {kInf, 30, 100}},  // above an upper bound
        {{100.0, 2.0, 5.0}, {0, -kInf}, {kInf, 30, 100}},    // bounds of the wrong size
        {{100.0, 2.0, 5.0}, {0, 40, 0}, {kInf, 30, 100}},    // lower above upper
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [start, lo, hi] = cases[i];
        const CurveFitResult r = curve_fit(log_logistic, kAlgaeDose, kAlgaeVolume, start, lo, hi, loose());
        EXPECT_FALSE(r.ok) << "case " << i;
        EXPECT_EQ(r.status, LeastSquaresStatus::InvalidInput) << "case " << i;
    }
    // Non-finite residuals at the start.
    const CurveFitResult nan_start = curve_fit([](double, std::span<const double> p) { return std::sqrt(-1.0 - p[0]); },
                                               {1, 2, 3}, {1, 2, 3}, {0.0}, {0.0}, {10.0}, loose());
    // The start 0 lies within [0, 10], so the bounds do not stop this fit; sqrt(-1) makes each
    // residual NaN.
    EXPECT_FALSE(nan_start.ok);
}

TEST(LeastSquaresTrf, ConvergesToABoundWhenTheOptimumLiesBeyondIt) {
    // y = p * x with data on slope 3, p restricted to [0, 2]: the solution
    // is the bound, approached from inside (iterates stay strictly feasible).
    const std::vector<double> x = {1, 2, 3, 4, 5};
    const std::vector<double> y = {3, 6, 9, 12, 15};
    int outside = 0;
    const ModelFunction m = [&outside](double xi, std::span<const double> p) {
        // Counts every model call, including the probes for the Jacobian, so a difference step
        // across a bound would show up as well.
        if (p[0] < 0 || p[0] > 2) ++outside;
        return p[0] * xi;
    };
    const CurveFitResult r = curve_fit(m, x, y, {1.0}, {0.0}, {2.0});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.params[0], 2.0, 1e-6);
    // The tolerance above would accept 2.0000005; this check does not.
    EXPECT_LE(r.params[0], 2.0);
    EXPECT_EQ(outside, 0);
}

TEST(LeastSquaresTrf, OverflowingGradientFailsInsteadOfSteppingOnAFailedDecomposition) {
    // Residuals and Jacobian near 1e200 are finite, but J'r overflows: the
    // scaled system then holds infinities (a finite bound) or NaN (a free
    // side, where inf * 0 enters), and no step can be computed from it.
    const ResidualFunction huge = [](std::span<const double> p, std::span<double> r) {
        // At p = 1 both residuals and both derivatives are about 1e200. Their product, 1e400, is
        // beyond the double range of about 1.8e308.
        r[0] = 1e200 * p[0] - 1.0;
        r[1] = 1e200 * p[0] + 1.0;
    };
    // The gradient is positive, so descent heads for the lower bound. That side is finite in the
    // first pair and free in the other two, which covers both cases described above.
    const std::vector<std::pair<double, double>> bounds = {{0.0, kInf}, {-kInf, kInf}, {-kInf, 10.0}};
    for (const auto& [lo, hi] : bounds) {
        const LeastSquaresResult r = least_squares_trf(huge, 2, {1.0}, {lo}, {hi});
        EXPECT_FALSE(r.success) << "bounds " << lo << ", " << hi;
        EXPECT_EQ(r.status, LeastSquaresStatus::InvalidInput) << "bounds " << lo << ", " << hi;
        EXPECT_TRUE(r.params.empty()) << "bounds " << lo << ", " << hi;
    }
}

TEST(ForwardDifferenceJacobian, StepTurnsRoundAtTheUpperBound) {
    std::vector<double> seen;
    const ResidualFunction f = [&seen](std::span<const double> p, std::span<double> r) {
        seen.push_back(p[0]);
        r[0] = p[0] * p[0];
    };
    const std::vector<double> p = {1.0};
    const std::vector<double> f0 = {1.0};
    const std::vector<double> lo = {0.0}, hi = {1.0};
    // The parameter sits on its upper bound, so a forward step would leave the box. f0 is passed
    // in, which is why a single call to f is enough.
    const std::vector<double> j = forward_difference_jacobian(f, p, f0, lo, hi);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(seen[0], 1.0);
    // With a backward step h the quotient is ((1 - h)^2 - 1) / -h = 2 - h, so the sign of the step
    // must also enter the division.
    EXPECT_NEAR(j[0], 2.0, 1e-6);
}

TEST(Covariance, InfiniteWithoutResidualDegreesOfFreedom) {
    // Two residuals and two parameters leave m - n = 0, so no residual variance can be estimated.
    const std::vector<double> jac = {1, 0, 0, 1};
    for (double c : covariance_from_jacobian(jac, 2, 2, 1.0)) EXPECT_TRUE(std::isinf(c));
    // Full rank: (J'J)^-1 * 2 cost / (m - n).
    const std::vector<double> j3 = {1, 0, 0, 1, 1, 1};
    // The rows are (1,0), (0,1) and (1,1), stored row by row. J'J is [[2,1],[1,2]] with
    // determinant 3, and the factor 2 * 0.5 / (3 - 2) is 1, which gives 2/3 and -1/3.
    const std::vector<double> cov = covariance_from_jacobian(j3, 3, 2, 0.5);
    EXPECT_NEAR(cov[0], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(cov[1], -1.0 / 3.0, 1e-12);
}

TEST(LevenbergMarquardt, FitsALineExactly) {
    const CurveFitResult r = curve_fit([](double x, std::span<const double> p) { return p[0] + p[1] * x; },
                                       {0, 1, 2, 3}, {1, 3, 5, 7.5}, {0.0, 0.0}, {}, {}, loose());
    ASSERT_TRUE(r.ok) << r.message;
    // OLS: slope 2.15, intercept 0.9.
    EXPECT_NEAR(r.params[0], 0.9, 1e-6);
    EXPECT_NEAR(r.params[1], 2.15, 1e-6);
}

// curve_fit evaluates a model once per distinct dose and hands that value
// to every point at the dose. The fit must be exactly the one the solver
// makes on the same model evaluated point by point, whatever the order of
// the doses, with or without replicates; 0 and -0 are different doses.
TEST(CurveFitDistinctDoses, FitEqualsThePointByPointFitExactly) {
    struct Case {
        const char* name;
        ModelFunction model;
        std::vector<double> x, y, start, lower, upper;
    };
    // copysign tells -0.0 from 0.0, giving -p[0] and +p[0]. Grouping doses with == would merge the
    // two and hand one of them the wrong value.
    const ModelFunction signed_step = [](double x, std::span<const double> p) {
        return p[0] * std::copysign(1.0, x) + p[1] * x;
    };
    const std::vector<Case> cases = {
        {"replicates, bounded", log_logistic, kAlgaeDose, kAlgaeVolume, {106.065, 2.0, 59.305}, {0, -kInf, 0},
         {kInf, 30, 1962.2}},
        {"replicates out of order, bounded", log_logistic, {40, 0, 8.94, 196.22, 0.89, 40, 0, 8.94, 196.22, 0.89},
         {3.81, 100.91, 43.72, 0.65, 101.48, 7.01, 111.22, 35.84, 0.19, 90.78}, {106.065, 2.0, 59.305},
         {0, -kInf, 0}, {kInf, 30, 1962.2}},
        {"no replicates, bounded", log_logistic, {0, 0.89, 8.94, 40, 78.61, 98.11, 196.22},
         {100.91, 101.48, 43.72, 3.81, 3.81, 0.91, 0.65}, {106.065, 2.0, 59.305}, {0, -kInf, 0}, {kInf, 30, 1962.2}},
        {"signed zeros, unbounded", signed_step, {-0.0, 0.0, -0.0, 0.0, 1, 1, 2, 2}, {-1, 1, -1.2, 1.1, 3, 3.2, 5, 4.8},
         {0.5, 0.5}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurveFitResult fit = curve_fit(c.model, c.x, c.y, c.start, c.lower, c.upper, loose());
        ASSERT_TRUE(fit.ok) << fit.message;

        // Solver residuals are model minus data, the opposite sign of the residuals that the fit
        // reports, checked below.
        const ResidualFunction point_by_point = [&c](std::span<const double> p, std::span<double> r) {
            for (std::size_t i = 0; i < c.x.size(); ++i) r[i] = c.model(c.x[i], p) - c.y[i];
        };
        const int m = static_cast<int>(c.x.size());
        const LeastSquaresResult reference =
            c.lower.empty() ? least_squares_lm(point_by_point, m, c.start, loose().solver)
                            : least_squares_trf(point_by_point, m, c.start, c.lower, c.upper, loose().solver);
        ASSERT_TRUE(reference.success) << reference.message;
        // Exact comparison is intended: sharing a value among replicates must not change a single
        // bit, so the solver has to see the same residuals in the same order.
        EXPECT_EQ(fit.params, reference.params);
        EXPECT_EQ(fit.evaluations, reference.evaluations);
        EXPECT_EQ(fit.status, reference.status);
        EXPECT_EQ(fit.covariance,
                  covariance_from_jacobian(reference.jacobian, reference.rows, reference.cols, reference.cost));
        // Summed in data order because floating-point addition depends on order, and the total is
        // compared exactly.
        double ssr = 0.0;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(fit.fitted[i], c.model(c.x[i], fit.params)) << "point " << i;
            EXPECT_EQ(fit.residuals[i], c.y[i] - fit.fitted[i]) << "point " << i;
            ssr += fit.residuals[i] * fit.residuals[i];
        }
        EXPECT_EQ(fit.ssr, ssr);
    }
}

// A batch model sees each distinct dose once per evaluation.
TEST(CurveFitDistinctDoses, BatchModelSeesEachDoseOnce) {
    std::vector<std::vector<double>> calls;
    const BatchModelFunction batch = [&calls](std::span<const double> x, std::span<const double> p,
                                              std::span<double> out) {
        // Copies the doses, since a span only views memory owned by the caller.
        calls.emplace_back(x.begin(), x.end());
        for (std::size_t j = 0; j < x.size(); ++j) out[j] = log_logistic(x[j], p);
    };
    const CurveFitResult fit =
        curve_fit(batch, kAlgaeDose, kAlgaeVolume, {106.065, 2.0, 59.305}, {0, -kInf, 0}, {kInf, 30, 1962.2}, loose());
    ASSERT_TRUE(fit.ok) << fit.message;
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(calls.empty());
    const std::vector<double> doses = {0, 0.89, 8.94, 40, 78.61, 98.11, 196.22};
    for (const auto& x : calls) {
        // The order in which doses reach the model is left open, so a sorted copy is compared. A
        // repeated dose would still fail, because the vectors would differ in length.
        std::vector<double> sorted = x;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, doses);
    }
}

TEST(Roots, HybridAndBracketed) {
    const auto f = [](double x) { return x * x * x - 2 * x - 5; };  // Newton's example, root 2.0945514815
    const HybridRootResult h = hybrid_root(f, 2.0);
    ASSERT_TRUE(h.converged);
    EXPECT_NEAR(h.x[0], 2.0945514815423265, 1e-9);
    // f(2) = -1 and f(3) = 16 bracket the root. On [3, 4] the ends are 16 and 51, so there is
    // nothing to bracket and the result is empty.
    const auto b = bracketed_root(f, 2.0, 3.0);
    ASSERT_TRUE(b.has_value());
    EXPECT_NEAR(*b, 2.0945514815423265, 1e-10);
    EXPECT_FALSE(bracketed_root(f, 3.0, 4.0).has_value());  // no sign change
    // x * x + 1 is at least 1 for real x, so the solver must report that it did not converge
    // rather than return its last point as a root.
    EXPECT_FALSE(hybrid_root([](double x) { return x * x + 1; }, 0.5).converged);
}
