#include <gtest/gtest.h>

#include <cmath>

#include "platform/fit/curve_fit.h"

using namespace ostrivan::fit;

namespace {

double log_logistic(double x, std::span<const double> p) {
    const double xx = x > 0 ? x : 1e-6;
    return p[0] / (1.0 + std::pow(xx / p[2], p[1]));
}

const std::vector<double> kAlgaeDose = {0, 0, 0.89, 0.89, 8.94, 8.94, 40, 40, 78.61, 78.61, 98.11, 98.11, 196.22, 196.22};
const std::vector<double> kAlgaeVolume = {100.91, 111.22, 101.48, 90.78, 43.72, 35.84, 3.81,
                                          7.01,   3.81,   3.61,   0.91,  1.54,  0.65,  0.19};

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
    EXPECT_NEAR(std::sqrt(r.cov(0, 0)), 2.49308945, 1e-6);
    EXPECT_NEAR(std::sqrt(r.cov(1, 1)), 0.1555145, 1e-6);
    EXPECT_NEAR(std::sqrt(r.cov(2, 2)), 0.64692412, 1e-6);
    EXPECT_EQ(r.evaluations, 8);
    EXPECT_EQ(r.status, LeastSquaresStatus::Ftol);
}
