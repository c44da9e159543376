#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app_models_v1.h"
#include "platform/fit/roots.h"

using namespace ostrivan::engine;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

ModelFitResults single(const std::string& model, std::vector<double> params, std::vector<double> covariance, int n,
                       double r2 = 0.99) {
    ModelFitRecord rec;
    rec.params = std::move(params);
    rec.covariance = std::move(covariance);
    rec.n = n;
    rec.num_params = static_cast<int>(rec.params.size());
    rec.r2 = r2;
    rec.aic = 10.0;
    ModelFitResults res;
    res.results.emplace_back(model, rec);
    res.best_model = model;
    return res;
}

const EndpointEstimate& at(const EndpointEstimates& e, int level) {
    for (const auto& x : e)
        if (x.level == level) return x;
    throw std::runtime_error("no level");
}

std::vector<DoseGroupRow> groups(const std::vector<double>& doses, const std::vector<std::vector<double>>& values) {
    std::vector<DoseGroupRow> rows;
    for (std::size_t i = 0; i < doses.size(); ++i) {
        DoseGroupRow r;
        r.dose = doses[i] == 0 ? "Control" : std::to_string(doses[i]);
        r.dose_numeric = doses[i];
        double sum = 0;
        for (double v : values[i]) {
            r.values.push_back(v);
            sum += v;
        }
        if (!values[i].empty()) r.mean = sum / static_cast<double>(values[i].size());
        rows.push_back(r);
    }
    return rows;
}

std::vector<DoseGroupRow> means_only(const std::vector<double>& doses, const std::vector<double>& means) {
    std::vector<std::vector<double>> v;
    for (double m : means) v.push_back({m});
    return groups(doses, v);
}

}  // namespace

TEST(EndpointsFromModel, WithoutABestModelEveryValueIsMissing) {
    const EndpointEstimates e = calculate_point(ModelFitResults{}, 10.0);
    const auto keyed = keyed_estimates(e);
    ASSERT_EQ(keyed.size(), 33u);
    EXPECT_EQ(keyed[0].first, "IC10");
    EXPECT_EQ(keyed[1].first, "IC10_LCL");
    EXPECT_EQ(keyed[32].first, "IC90_UCL");
    for (const auto& [k, v] : keyed) EXPECT_FALSE(v.has_value()) << k;
    for (const auto& x : e) EXPECT_EQ(x.estimate_gap, Gap::NotCalculable);
}

TEST(EndpointsFromModel, InversionOfClosedFormModels) {
    struct Case {
        const char* model;
        std::vector<double> params;
        double x_max;
        int level;
        double expected;
        bool extrapolated;
    };
    const std::vector<Case> cases = {
        {"Linear", {100, -2}, 40, 50, 25.0, false},      // decreasing, target 50
        {"Linear", {100, -2}, 40, 90, 45.0, true},       // beyond the highest dose, kept
        {"Linear", {0, 1}, 100, 50, 50.0, false},        // increasing: halfway to f(x_max)
        {"Exponential", {100, 0.1}, 50, 50, std::log(2.0) / 0.1, false},
        {"Log-Logistic", {100, 2, 5}, 50, 50, 5.0, false},   // f(0) = a at dose 0 itself
        {"Log-Logistic", {100, 2, 5}, 50, 90, 15.0, false},  // 5 * 9^(1/2)
        {"Weibull", {100, 1.5, 8}, 50, 50, 8 * std::pow(-std::log(0.5 * (1 + 0)), 1 / 1.5), false},
        {"Gompertz", {100, 0.3, 4}, 30, 50, 0, false},  // expected from the closed form below
        {"Logistic", {100, -0.5, 10}, 40, 50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " level " + std::to_string(c.level));
        const EndpointEstimates e = calculate_point(single(c.model, c.params, {}, 12), c.x_max);
        const EndpointEstimate& x = at(e, c.level);
        ASSERT_TRUE(x.estimate.has_value());
        // The model at the estimate gives the level's target response.
        const double base = model_value(c.model, 0.0, c.params, true);
        const double top = model_value(c.model, c.x_max, c.params, true);
        const double target = top > base ? base + (top - base) * c.level / 100.0 : base * (1 - c.level / 100.0);
        // (Weibull's inverse leaves out the 1e-6 dose shift of the fitted form.)
        EXPECT_NEAR(model_value(c.model, *x.estimate, c.params, true), target, 1e-6 * std::max(1.0, std::abs(target)));
        if (c.expected != 0) EXPECT_NEAR(*x.estimate, c.expected, 1e-9 * std::max(1.0, c.expected));
        EXPECT_EQ(x.extrapolated, c.extrapolated);
        EXPECT_FALSE(x.lcl.has_value());  // no covariance given
    }
}

TEST(EndpointsFromModel, OnlyAnEffectNotReachedIsAboveTheTestedRange) {
    // Exponential with almost no decline: IC50 = ln 2 / 1e-6 is beyond
    // 1000 x the highest dose.
    const EndpointEstimates slow = calculate_point(single("Exponential", {100, 1e-6}, {}, 12), 10.0);
    EXPECT_FALSE(at(slow, 50).estimate.has_value());
    EXPECT_EQ(at(slow, 50).estimate_gap, Gap::AboveTestedRange);
    // Logistic levelling off at 30 % of its control value: IC90 is not
    // reached, while an undefined inverse of a reached level is not
    // called "above".
    const std::vector<double> p = {100, -1, 5};
    const EndpointEstimates lvl = calculate_point(single("Logistic", p, {}, 12), 100.0);
    EXPECT_TRUE(at(lvl, 50).estimate.has_value());
    EXPECT_EQ(at(lvl, 50).estimate_gap, Gap::None);
    // A Weibull with a = 0 has no inverse anywhere: not calculable.
    const EndpointEstimates zero = calculate_point(single("Weibull", {0, 1, 5}, {}, 12), 10.0);
    for (const auto& x : zero) EXPECT_EQ(x.estimate_gap, Gap::NotCalculable);
}

TEST(EndpointsFromModel, DeltaMethodLimits) {
    // IC50 = (50 - a) / b with the target held at 50: dIC/da = -1/b = 0.5.
    // var(a) = 900 gives SE 15; n = 11, k = 2: t(9) = 2.2621571628.
    const EndpointEstimates e = calculate_point(single("Linear", {100, -2}, {900, 0, 0, 0}, 11), 40.0);
    const EndpointEstimate& x = at(e, 50);
    ASSERT_TRUE(x.lcl && x.ucl);
    EXPECT_DOUBLE_EQ(*x.lcl, 0.0);  // 25 - 2.262 * 15 < 0
    EXPECT_NEAR(*x.ucl, 25.0 + 2.2621571628 * 15.0, 1e-6);
    // An infinite covariance entry: estimates stay, limits go.
    const EndpointEstimates inf = calculate_point(single("Linear", {100, -2}, {900, kInf, kInf, 1}, 11), 40.0);
    EXPECT_TRUE(at(inf, 50).estimate.has_value());
    EXPECT_FALSE(at(inf, 50).lcl.has_value());
    EXPECT_FALSE(at(inf, 50).ucl.has_value());
}

TEST(EndpointsFromModel, DeltaMethodOnFittedModelsMatchesTheReferenceComputation) {
    // models_oracle.py: the inverse's central differences at scipy's popt
    // and pcov, t = scipy.stats.t.ppf(0.975, n - 3).
    struct Case {
        std::vector<double> x, y;
        const char* model;
        int level;
        double est, lcl, ucl;
    };
    const std::vector<double> ax = {0, 0, 0.89, 0.89, 8.94, 8.94, 40, 40, 78.61, 78.61, 98.11, 98.11, 196.22, 196.22};
    const std::vector<double> ay = {100.91, 111.22, 101.48, 90.78, 43.72, 35.84, 3.81, 7.01, 3.81, 3.61, 0.91, 1.54, 0.65, 0.19};
    std::vector<double> dx;
    for (double d : {0, 1, 2, 4, 8, 16})
        for (int i = 0; i < 4; ++i) dx.push_back(d);
    const std::vector<double> dy = {98, 102, 101, 99, 97, 95, 99, 96, 88, 84, 90, 86,
                                    70, 66, 73, 69, 41, 45, 38, 44, 15, 12, 18, 14};
    const std::vector<Case> cases = {
        {ax, ay, "Log-Logistic", 10, 1.204067, 0.64012202, 1.768012},
        {ax, ay, "Log-Logistic", 50, 6.0404455, 4.8353631, 7.2455279},
        {ax, ay, "Log-Logistic", 90, 30.303116, 20.279024, 40.327207},
        {dx, dy, "Weibull", 10, 1.4330548, 1.2504478, 1.6156617},
        {dx, dy, "Weibull", 50, 6.6962077, 6.4079331, 6.9844822},
        {dx, dy, "Weibull", 90, 17.88673, 16.548137, 19.225323},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.level));
        ModelFitResults res = fit_points(c.x, c.y, 6);
        res.best_model = c.model;
        const double x_max = *std::max_element(c.x.begin(), c.x.end());
        const EndpointEstimates all = calculate_point(res, x_max);
        const EndpointEstimate& e = at(all, c.level);
        ASSERT_TRUE(e.estimate && e.lcl && e.ucl);
        EXPECT_NEAR(*e.estimate, c.est, 2e-5 * c.est);
        EXPECT_NEAR(*e.lcl, c.lcl, 2e-4 * c.est);
        EXPECT_NEAR(*e.ucl, c.ucl, 2e-4 * c.est);
    }
}

TEST(EndpointsFromModel, HormesisRootIsSearchedAndChecked) {
    const std::vector<double> p = {0, 100, -0.5, 10, 2, 0.2};  // falls from 100 near dose 10, small hump
    const double target = 50.0;
    const auto root = inverse_model("Logistic with Hormesis", p, target, 24.0);  // started at 12
    ASSERT_TRUE(root.has_value());
    const auto g = [&](double x) { return model_value("Logistic with Hormesis", x, p) - target; };
    const auto bracket = ostrivan::fit::bracketed_root(g, 5.0, 30.0);
    ASSERT_TRUE(bracket.has_value());
    EXPECT_NEAR(*root, *bracket, 1e-6);
    // A response the model never reaches: no root accepted.
    EXPECT_FALSE(inverse_model("Logistic with Hormesis", p, -20.0, 24.0).has_value());
}

TEST(Interpolation, PoolingAndCrossings) {
    struct Case {
        std::vector<double> doses, means;
        int level;
        std::optional<double> expected;
        Gap gap;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {100, 80, 60, 40}, 50, 2.5, Gap::None},
        {{0, 1, 2, 3}, {100, 80, 60, 40}, 90, std::nullopt, Gap::AboveTestedRange},  // only 60 % reached
        {{0, 10, 20}, {100, 110, 60}, 10, 10 + (90.0 - 105) * 10 / (60.0 - 105), Gap::None},
        {{0, 1, 2, 4}, {2, 30, 60, 90}, 50, 1.7, Gap::None},  // inhibition in percent
        {{0, 1, 2}, {-10, 0, -20}, 50, 0.5, Gap::None},      // two pooled values equal to the target: midpoint
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level));
        const auto e = calculate_linear_interpolation(means_only(c.doses, c.means), 50);
        ASSERT_TRUE(e.has_value());
        const EndpointEstimate& x = at(*e, c.level);
        ASSERT_EQ(x.estimate.has_value(), c.expected.has_value());
        if (c.expected) EXPECT_NEAR(*x.estimate, *c.expected, 1e-12);
        EXPECT_EQ(x.estimate_gap, c.gap);
    }
    EXPECT_FALSE(calculate_linear_interpolation(means_only({0, 1}, {100, 50})).has_value());
    const PooledInterpolation pooled = pool_and_interpolate({0, 10, 20}, {100, 110, 60}, 100, {10});
    EXPECT_EQ(pooled.smoothed, (std::vector<std::optional<double>>{105, 105, 60}));
}

TEST(Interpolation, RisingStretchesApproachOneLevelByPairwiseAveraging) {
    // 10, 20, 30 rising: repeated pairwise averages, not one pooled block;
    // after the passes end every value has converged on the same level.
    const PooledInterpolation p = pool_and_interpolate({0, 1, 2}, {10, 20, 30}, 10, {50});
    ASSERT_TRUE(p.smoothed[0] && p.smoothed[2]);
    EXPECT_GE(*p.smoothed[0], *p.smoothed[1]);
    EXPECT_GE(*p.smoothed[1], *p.smoothed[2]);
    EXPECT_NEAR(*p.smoothed[0], *p.smoothed[2], 1e-9);
    // A missing value takes part in no averaging.
    const PooledInterpolation m = pool_and_interpolate({0, 1, 2}, {50, std::nullopt, 60}, 50, {10});
    EXPECT_EQ(m.smoothed, (std::vector<std::optional<double>>{50, std::nullopt, 60}));
    EXPECT_EQ(m.gaps[0], Gap::AboveTestedRange);  // the highest dose stays above the target
    // The target lies between two values that are not neighbours: no crossing.
    const PooledInterpolation gap = pool_and_interpolate({0, 1, 2}, {50, std::nullopt, 30}, 50, {10});
    EXPECT_FALSE(gap.dose_at_level[0].has_value());
    EXPECT_EQ(gap.gaps[0], Gap::NotCalculable);
}

TEST(Interpolation, BootstrapLimitsAreReproducibleAndBracketTheEstimate) {
    const auto rows = groups({0, 1, 2, 4, 8}, {{100, 96, 104, 99}, {92, 88, 95, 90}, {75, 70, 79, 72},
                                                {52, 47, 55, 50}, {21, 18, 25, 20}});
    const auto a = calculate_linear_interpolation(rows);
    const auto b = calculate_linear_interpolation(rows);
    ASSERT_TRUE(a && b);
    for (std::size_t i = 0; i < a->size(); ++i) {
        EXPECT_EQ((*a)[i].lcl, (*b)[i].lcl);
        EXPECT_EQ((*a)[i].ucl, (*b)[i].ucl);
    }
    const EndpointEstimate& ic50 = at(*a, 50);
    ASSERT_TRUE(ic50.estimate && ic50.lcl && ic50.ucl);
    EXPECT_LT(*ic50.lcl, *ic50.estimate);
    EXPECT_GT(*ic50.ucl, *ic50.estimate);
    EXPECT_GT(*ic50.lcl, 2.0);
    EXPECT_LT(*ic50.ucl, 8.0);
}

TEST(Interpolation, ALimitBeyondTheTestedRangeIsNotPrintedAsANumber) {
    // Highest dose mean 9 against an IC90 target of about 10: a good share
    // of the draws never reach 90 % inhibition. The upper limit lies beyond
    // the highest dose and has no value; the lower limit is still found.
    const auto rows = groups({0, 1, 2, 4}, {{100, 98, 102, 100}, {80, 78, 82, 80}, {50, 48, 52, 50}, {5, 8, 11, 12}});
    const auto e = calculate_linear_interpolation(rows);
    ASSERT_TRUE(e.has_value());
    const EndpointEstimate& ic90 = at(*e, 90);
    ASSERT_TRUE(ic90.estimate.has_value());
    EXPECT_TRUE(ic90.lcl.has_value());
    EXPECT_FALSE(ic90.ucl.has_value());
    EXPECT_EQ(ic90.ucl_gap, Gap::AboveTestedRange);
    // Highest dose mean 11.5: the estimate is missing as above the range and
    // fewer than half of the draws cross, so neither limit has a value.
    const auto rows2 = groups({0, 1, 2, 4}, {{100, 98, 102, 100}, {80, 78, 82, 80}, {50, 48, 52, 50}, {10, 11, 12, 13}});
    const auto e2 = calculate_linear_interpolation(rows2);
    ASSERT_TRUE(e2.has_value());
    const EndpointEstimate& none = at(*e2, 90);
    EXPECT_FALSE(none.estimate || none.lcl || none.ucl);
    EXPECT_EQ(none.estimate_gap, Gap::AboveTestedRange);
}

TEST(EndpointDecisionTest, TheCallersThresholdDecidesOnce) {
    const auto rows = groups({0, 1, 2, 4, 8}, {{100, 96, 104, 99}, {92, 88, 95, 90}, {75, 70, 79, 72},
                                                {52, 47, 55, 50}, {21, 18, 25, 20}});
    struct Case {
        double r2, threshold;
        bool model;
    };
    for (const Case& c : {Case{0.85, 0.8, true}, Case{0.85, 0.9, false}, Case{0.9, 0.9, true}}) {
        SCOPED_TRACE(std::to_string(c.r2) + " vs " + std::to_string(c.threshold));
        const ModelFitResults res = single("Linear", {100, -10}, {1, 0, 0, 0.01}, 20, c.r2);
        const EndpointDecision d = decide_endpoints(rows, res, c.threshold, 200);
        EXPECT_EQ(d.uses_model, c.model);
        EXPECT_DOUBLE_EQ(d.best_r2, c.r2);
        EXPECT_DOUBLE_EQ(d.r2_threshold, c.threshold);
        ASSERT_TRUE(d.estimates.has_value());
        // Linear model IC50 = 5 exactly; interpolation gives 4 + (50 - 51)... between doses 4 and 8.
        if (c.model) EXPECT_DOUBLE_EQ(*at(*d.estimates, 50).estimate, 5.0);
        else EXPECT_NE(*at(*d.estimates, 50).estimate, 5.0);
    }
    const EndpointDecision none = decide_endpoints(rows, ModelFitResults{}, 0.9, 100);
    EXPECT_FALSE(none.uses_model);
    EXPECT_DOUBLE_EQ(none.best_r2, -1.0);
    EXPECT_TRUE(none.estimates.has_value());
}

TEST(EndpointsFromModel, APercentEffectIsReadAtTheLevelItself) {
    // Inhibition rising 10 % per unit of dose, tested up to 8 (80 %): read as
    // a response, level p is p % of the course from 0 to 80; read as a
    // percent effect, the 50 % inhibition lies at dose 5 and 90 %, never
    // reached within the tested doses, is above the range.
    const ModelFitResults linear = single("Linear", {0, 10}, {}, 12);
    EXPECT_NEAR(*at(calculate_point(linear, 8.0), 50).estimate, 4.0, 1e-12);
    const EndpointEstimates effect = calculate_point(linear, 8.0, EffectScale::PercentEffect);
    EXPECT_NEAR(*at(effect, 10).estimate, 1.0, 1e-12);
    EXPECT_NEAR(*at(effect, 50).estimate, 5.0, 1e-12);
    EXPECT_NEAR(*at(effect, 80).estimate, 8.0, 1e-12);
    // Linear extrapolates: 90 % at 9, beyond the highest dose and flagged so.
    EXPECT_NEAR(*at(effect, 90).estimate, 9.0, 1e-12);
    EXPECT_TRUE(at(effect, 90).extrapolated);
    // A Weibull inhibition curve levelling off at 60 %: 75 % is not reached.
    const EndpointEstimates capped =
        calculate_point(single("Weibull", {60, -2, 3}, {}, 12), 10.0, EffectScale::PercentEffect);
    EXPECT_TRUE(at(capped, 50).estimate.has_value());
    EXPECT_FALSE(at(capped, 75).estimate.has_value());
    EXPECT_EQ(at(capped, 75).estimate_gap, Gap::AboveTestedRange);
}
