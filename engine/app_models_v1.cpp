#include "engine/app_models_v1.h"

#include <locale>
#include <sstream>

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>

#include "platform/fit/curve_fit.h"
#include "platform/fit/roots.h"
#include "platform/stats/stats.h"

namespace ostrivan::engine {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::mutex& normality_mutex() {
    static std::mutex m;
    return m;
}

std::optional<double> shapiro_wilk_p(const std::vector<double>& residuals) {
    const double p = stats::shapiro_wilk(residuals).p_value;
    if (std::isfinite(p)) return p;
    return std::nullopt;
}

ResidualNormalityTest& normality_test() {
    static ResidualNormalityTest test = shapiro_wilk_p;
    return test;
}

std::optional<double> shapiro_p_of(const std::vector<double>& residuals) {
    ResidualNormalityTest test;
    {
        std::lock_guard lock(normality_mutex());
        test = normality_test();
    }
    if (!test) return std::nullopt;
    try {
        return test(residuals);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int parameter_count(const std::string& model) {
    if (model == "Exponential" || model == "Linear") return 2;
    if (model == "Logistic with Hormesis") return 6;
    return 3;
}

double mean_of(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

ModelFitRecord failed_record(std::string why) {
    ModelFitRecord r;
    r.failed = true;
    r.failure = std::move(why);
    return r;
}

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

double max_dose(const std::vector<DoseGroupRow>& rows) {
    std::optional<double> best;
    for (const auto& r : rows)
        if (r.dose_numeric && (!best || *r.dose_numeric > *best)) best = r.dose_numeric;
    return best.value_or(1.0);
}

}  // namespace

const std::vector<std::string>& model_names() {
    static const std::vector<std::string> names = {"Exponential", "Gompertz", "Logistic", "Log-Logistic",
                                                   "Weibull",     "Linear",   "Logistic with Hormesis"};
    return names;
}

const std::vector<int>& effect_levels() {
    static const std::vector<int> levels = {10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90};
    return levels;
}

double safe_exp(double u) { return std::exp(std::clamp(u, -700.0, 700.0)); }

namespace {

double exponential(double x, std::span<const double> p, bool) { return p[0] * safe_exp(-p[1] * x); }
double gompertz(double x, std::span<const double> p, bool) { return p[0] * safe_exp(-safe_exp(-p[1] * (x - p[2]))); }
double logistic(double x, std::span<const double> p, bool) { return p[0] / (1.0 + safe_exp(-p[1] * (x - p[2]))); }
double log_logistic(double x, std::span<const double> p, bool for_inversion) {
    const double xx = for_inversion ? x : (x > 0 ? x : 1e-6);
    return p[0] / (1.0 + std::pow(xx / p[2], p[1]));
}
double weibull(double x, std::span<const double> p, bool) {
    return p[0] * safe_exp(-safe_exp(p[1] * (std::log(x + 1e-6) - std::log(p[2]))));
}
double linear(double x, std::span<const double> p, bool) { return p[0] + p[1] * x; }
double logistic_with_hormesis(double x, std::span<const double> p, bool) {
    return p[0] + (p[1] - p[0]) / (1.0 + safe_exp(-p[2] * (x - p[3]))) + p[4] * x * safe_exp(-p[5] * x);
}

// A formula evaluated at every dose of a fit in one call, inlined.
template <double (*Formula)(double, std::span<const double>, bool)>
void at_every_dose(std::span<const double> x, std::span<const double> p, std::span<double> out) {
    for (std::size_t j = 0; j < x.size(); ++j) out[j] = Formula(x[j], p, false);
}

using ModelBatch = void (*)(std::span<const double> x, std::span<const double> p, std::span<double> out);

// The batch form of bind_model (nullptr for an unknown name).
ModelBatch bind_model_batch(const std::string& model) {
    if (model == "Exponential") return at_every_dose<exponential>;
    if (model == "Gompertz") return at_every_dose<gompertz>;
    if (model == "Logistic") return at_every_dose<logistic>;
    if (model == "Log-Logistic") return at_every_dose<log_logistic>;
    if (model == "Weibull") return at_every_dose<weibull>;
    if (model == "Linear") return at_every_dose<linear>;
    if (model == "Logistic with Hormesis") return at_every_dose<logistic_with_hormesis>;
    return nullptr;
}

}  // namespace

ModelFormula bind_model(const std::string& model) {
    if (model == "Exponential") return exponential;
    if (model == "Gompertz") return gompertz;
    if (model == "Logistic") return logistic;
    if (model == "Log-Logistic") return log_logistic;
    if (model == "Weibull") return weibull;
    if (model == "Linear") return linear;
    if (model == "Logistic with Hormesis") return logistic_with_hormesis;
    return nullptr;
}

double model_value(const std::string& model, double x, const std::vector<double>& p, bool for_inversion) {
    const ModelFormula formula = bind_model(model);
    return formula ? formula(x, p, for_inversion) : std::numeric_limits<double>::quiet_NaN();
}

StartAndBounds bounds_and_start(const std::string& model, const std::vector<double>& x, const std::vector<double>& y) {
    double x_max = 1.0, y_max = 1.0, y_min = 0.0;
    if (!x.empty()) {
        x_max = *std::max_element(x.begin(), x.end());
        y_max = *std::max_element(y.begin(), y.end());
        y_min = *std::min_element(y.begin(), y.end());
    }
    std::vector<double> at_zero, at_max, positive_doses;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0) at_zero.push_back(y[i]);
        if (x[i] == x_max) at_max.push_back(y[i]);
        if (x[i] > 0.0) positive_doses.push_back(x[i]);
    }
    const double top = at_zero.empty() ? y_max : mean_of(at_zero);
    const double safe_top = top > 0 ? top : 1.0;
    const double median_x = positive_doses.empty() ? 1.0 : median_of(positive_doses);
    const bool increasing = !at_zero.empty() && !at_max.empty() && mean_of(at_max) > mean_of(at_zero);

    StartAndBounds s;
    if (model == "Exponential") {
        s.start = {safe_top, increasing ? -1.0 / median_x : 1.0 / median_x};
        s.lower = {0, -kInf};
        s.upper = {kInf, kInf};
    } else if (model == "Gompertz") {
        s.start = {safe_top, 1.0 / x_max, median_x};
        s.lower = {0, -kInf, -kInf};
        s.upper = {kInf, kInf, kInf};
    } else if (model == "Logistic") {
        s.start = increasing ? std::vector<double>{y_max, 1.0, median_x} : std::vector<double>{safe_top, -1.0, median_x};
        s.lower = {0, -kInf, -kInf};
        s.upper = {kInf, kInf, kInf};
    } else if (model == "Log-Logistic") {
        s.start = {safe_top, 2.0, median_x};
        s.lower = {0, -kInf, 0};
        s.upper = {kInf, 30, 10 * x_max};
    } else if (model == "Weibull") {
        s.start = {safe_top, 1.0, median_x};
        s.lower = {0, -kInf, 1e-9};
        s.upper = {kInf, kInf, kInf};
    } else if (model == "Linear") {
        s.start = {safe_top, increasing ? (y_max - y_min) / x_max : (y_min - safe_top) / x_max};
    } else if (model == "Logistic with Hormesis") {
        s.start = {0, safe_top, 1.0, median_x, 0.05, 0.1};
        s.lower = {0, 0, -kInf, -kInf, 0, 0};
        s.upper = {increasing ? 2 * safe_top : safe_top, kInf, kInf, 3 * x_max, 100, 100};
    }
    return s;
}

const ModelFitRecord* ModelFitResults::find(const std::string& model) const {
    for (const auto& [name, rec] : results)
        if (name == model) return &rec;
    return nullptr;
}

void set_residual_normality_test(ResidualNormalityTest test) {
    std::lock_guard lock(normality_mutex());
    normality_test() = std::move(test);
}

void restore_shapiro_wilk_normality_test() { set_residual_normality_test(shapiro_wilk_p); }

ModelFitResults fit_points(const std::vector<double>& x, const std::vector<double>& y, int valid_doses,
                           const ModelFitSettings& settings) {
    ModelFitResults out;
    const int n = static_cast<int>(x.size());
    if (n < 5 || valid_doses < 3 || x.size() != y.size()) return out;

    const double y_mean = mean_of(y);
    double sst = 0.0, y_scale = 1.0;
    for (double v : y) {
        sst += (v - y_mean) * (v - y_mean);
        y_scale = std::max(y_scale, std::abs(v));
    }
    // No variance beyond rounding (identical values whose mean is off by
    // an ulp): R2 = 1 - SSR / SST has no meaning.
    out.response_constant = std::sqrt(sst / n) <= 1e-10 * y_scale;

    fit::CurveFitOptions options;
    options.solver.max_evaluations = settings.max_evaluations;
    options.solver.ftol = settings.ftol;
    options.solver.xtol = settings.xtol;

    double best_aic = kInf;
    for (const std::string& name : model_names()) {
        const int k = parameter_count(name);
        if (n < k) continue;
        const StartAndBounds sb = bounds_and_start(name, x, y);
        // The formula is looked up once; each evaluation runs it over all
        // doses on the solver's parameters in place.
        const fit::BatchModelFunction f = bind_model_batch(name);
        fit::CurveFitResult fit = fit::curve_fit(f, x, y, sb.start, sb.lower, sb.upper, options);
        if (!fit.ok || !std::isfinite(fit.ssr)) {
            out.results.emplace_back(name, failed_record(fit.ok ? "Residuals are not finite." : fit.message));
            continue;
        }
        ModelFitRecord rec;
        const double ssr = fit.ssr;
        std::optional<double> r2;
        if (!out.response_constant) r2 = 1.0 - ssr / sst;
        if ((r2 && !std::isfinite(*r2)) || !all_finite(fit.params)) continue;
        const double ssr_floor = std::max(ssr, 1e-10);
        const double log_l = -0.5 * n * (std::log(2.0 * M_PI) + std::log(ssr_floor / n) + 1.0);
        rec.r2 = r2;
        rec.mse = ssr / n;
        rec.params = std::move(fit.params);
        rec.covariance = std::move(fit.covariance);
        const double res_mean = mean_of(fit.residuals);
        double var = 0.0;
        for (double r : fit.residuals) var += (r - res_mean) * (r - res_mean);
        rec.residual_std = std::sqrt(var / n);
        rec.aic = r2 && *r2 < -0.5 ? kInf : -2.0 * log_l + 2.0 * k;
        rec.n = n;
        rec.num_params = k;
        rec.shapiro_p = shapiro_p_of(fit.residuals);
        if (rec.r2 && *rec.aic < best_aic) {
            best_aic = *rec.aic;
            out.best_model = name;
        }
        out.results.emplace_back(name, std::move(rec));
    }
    return out;
}

ModelFitResults fit_and_compare_models(const std::vector<DoseGroupRow>& rows, const ModelFitSettings& settings) {
    std::vector<double> x, y;
    for (const auto& row : rows) {
        if (!row.dose_numeric || !std::isfinite(*row.dose_numeric)) continue;
        for (const auto& v : row.values)
            if (v && std::isfinite(*v)) {
                x.push_back(*row.dose_numeric);
                y.push_back(*v);
            }
    }
    std::set<std::string> labels;
    for (const auto& row : rows)
        if (row.mean && std::isfinite(*row.mean)) labels.insert(row.dose);
    return fit_points(x, y, static_cast<int>(labels.size()), settings);
}

std::vector<std::pair<std::string, std::optional<double>>> keyed_estimates(const EndpointEstimates& estimates) {
    std::vector<std::pair<std::string, std::optional<double>>> out;
    for (const auto& e : estimates) {
        const std::string key = "IC" + std::to_string(e.level);
        out.emplace_back(key, e.estimate);
        out.emplace_back(key + "_LCL", e.lcl);
        out.emplace_back(key + "_UCL", e.ucl);
    }
    return out;
}

namespace {

std::optional<double> finite_or_none(double v) {
    if (std::isfinite(v)) return v;
    return std::nullopt;
}

std::optional<double> hormesis_dose(const std::vector<double>& p, double target, double x_max) {
    const auto g = [&p, target](double x) { return logistic_with_hormesis(x, p, false) - target; };
    const fit::HybridRootResult r = fit::hybrid_root(g, x_max / 2.0);
    if (!r.converged || r.x.empty()) return std::nullopt;
    const double root = r.x[0];
    const double residual = g(root);
    if (!std::isfinite(residual) || std::abs(residual) >= 0.01 || !(root > 0)) return std::nullopt;
    return root;
}

EndpointEstimates empty_estimates() {
    EndpointEstimates out;
    for (int level : effect_levels()) {
        EndpointEstimate e;
        e.level = level;
        out.push_back(e);
    }
    return out;
}

}  // namespace

std::optional<double> inverse_model(const std::string& model, const std::vector<double>& p, double y, double x_max) {
    if (model == "Exponential") {
        const double a = p[0], b = p[1];
        if (a == 0 || b == 0 || y / a <= 0) return std::nullopt;
        return finite_or_none(-std::log(y / a) / b);
    }
    if (model == "Gompertz") {
        const double a = p[0], b = p[1], c = p[2];
        if (a == 0 || y / a <= 0 || -std::log(y / a) <= 0 || b == 0) return std::nullopt;
        return finite_or_none(c - std::log(-std::log(y / a)) / b);
    }
    if (model == "Logistic") {
        const double a = p[0], b = p[1], c = p[2];
        if (y == 0 || a / y - 1 <= 0 || b == 0) return std::nullopt;
        return finite_or_none(c - std::log(a / y - 1) / b);
    }
    if (model == "Log-Logistic") {
        const double a = p[0], b = p[1], c = p[2];
        if (y <= 0 || a / y - 1 < 0 || b == 0) return std::nullopt;
        return finite_or_none(c * std::pow(a / y - 1, 1.0 / b));
    }
    if (model == "Weibull") {
        const double a = p[0], b = p[1], c = p[2];
        if (a == 0 || y / a <= 0 || -std::log(y / a) <= 0 || b == 0) return std::nullopt;
        return finite_or_none(c * std::pow(-std::log(y / a), 1.0 / b));
    }
    if (model == "Linear") {
        const double a = p[0], b = p[1];
        if (std::abs(b) < 1e-9) return std::nullopt;
        return finite_or_none((y - a) / b);
    }
    if (model == "Logistic with Hormesis") return hormesis_dose(p, y, x_max);
    return std::nullopt;
}

void mark_extrapolated(EndpointEstimates& estimates, double lowest, double highest)
{
    const auto outside = [&](const std::optional<double>& v) {
        return v && std::isfinite(*v) && (*v > highest || *v < lowest);
    };
    for (EndpointEstimate& e : estimates) {
        e.extrapolated = e.extrapolated || outside(e.estimate);
        e.lcl_extrapolated = e.lcl_extrapolated || outside(e.lcl);
        e.ucl_extrapolated = e.ucl_extrapolated || outside(e.ucl);
    }
}

EndpointEstimates calculate_point(const ModelFitResults& results, double x_max, EffectScale scale) {
    EndpointEstimates out = empty_estimates();
    if (!results.best_model) return out;
    const ModelFitRecord* rec = results.find(*results.best_model);
    if (!rec || rec->failed || rec->params.empty()) return out;
    const std::string& model = *results.best_model;
    const std::vector<double>& params = rec->params;
    const std::size_t k = params.size();
    const int n = rec->n.value_or(0);
    const int num_params = rec->num_params.value_or(static_cast<int>(k));
    const double dof = std::max(1, n - num_params);
    const double t = boost::math::quantile(boost::math::students_t(dof), 0.975);

    const double baseline = model_value(model, 0.0, params, true);
    const double top = model_value(model, x_max, params, true);
    const bool increasing = top > baseline;

    const bool covariance_usable = rec->covariance.size() == k * k && all_finite(rec->covariance);

    for (auto& e : out) {
        const double p = e.level / 100.0;
        const double target = scale == EffectScale::PercentEffect ? static_cast<double>(e.level)
                              : increasing                        ? baseline + (top - baseline) * p
                                                                  : baseline * (1.0 - p);
        std::optional<double> est = inverse_model(model, params, target, x_max);
        if (est && *est > 1000.0 * x_max) {
            e.estimate_gap = Gap::AboveTestedRange;
            continue;
        }
        if (est && *est < 0) {
            e.estimate_gap = Gap::NotCalculable;
            continue;
        }
        if (!est) {
            // Only an effect that the model does not reach by the highest
            // dose is said to lie above the tested range.
            const bool rises_to_target = scale == EffectScale::PercentEffect || increasing;
            const bool not_reached = rises_to_target ? top < target : top > target;
            e.estimate_gap = not_reached ? Gap::AboveTestedRange : Gap::NotCalculable;
            continue;
        }
        e.estimate = est;
        e.estimate_gap = Gap::None;
        e.extrapolated = *est > x_max;

        if (!covariance_usable) continue;
        std::vector<double> grad(k, 0.0);
        for (std::size_t i = 0; i < k; ++i) {
            const double h = std::max(std::abs(params[i]) * 1e-4, 1e-8);
            std::vector<double> up = params, down = params;
            up[i] += h;
            down[i] -= h;
            const auto f_up = inverse_model(model, up, target, x_max);
            const auto f_down = inverse_model(model, down, target, x_max);
            grad[i] = (f_up && f_down) ? (*f_up - *f_down) / (2.0 * h) : 0.0;
        }
        double var = 0.0;
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j) var += grad[i] * rec->covariance[i * k + j] * grad[j];
        if (!(var >= 0) || !std::isfinite(var)) continue;
        const double se = std::sqrt(var);
        e.lcl = std::max(0.0, *est - t * se);
        e.ucl = *est + t * se;
        e.lcl_gap = e.ucl_gap = Gap::None;
    }
    return out;
}

EndpointEstimates calculate_point(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results) {
    return calculate_point(results, max_dose(rows));
}

PooledInterpolation pool_and_interpolate(const std::vector<double>& doses,
                                         const std::vector<std::optional<double>>& work_values, double reference,
                                         const std::vector<int>& levels) {
    PooledInterpolation out;
    std::vector<std::optional<double>> s = work_values;
    const std::size_t m = s.size();
    for (int pass = 0; pass < 1000; ++pass) {
        bool changed = false;
        for (std::size_t i = 1; i < m; ++i) {
            if (s[i] && s[i - 1] && *s[i] > *s[i - 1]) {
                const double avg = (*s[i] + *s[i - 1]) / 2.0;
                s[i] = avg;
                s[i - 1] = avg;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (int level : levels) {
        const double target = reference * (1.0 - level / 100.0);
        std::optional<double> dose;
        for (std::size_t i = 0; i + 1 < m; ++i) {
            if (!s[i] || !s[i + 1]) continue;
            const double a = *s[i], b = *s[i + 1];
            if (a >= target && target >= b) {
                dose = a == b ? (doses[i] + doses[i + 1]) / 2.0
                              : doses[i] + (target - a) * (doses[i + 1] - doses[i]) / (b - a);
                break;
            }
        }
        Gap gap = Gap::None;
        if (!dose) {
            if (m > 0 && s[m - 1] && target < *s[m - 1]) gap = Gap::AboveTestedRange;
            else if (m > 0 && s[0] && target > *s[0]) gap = Gap::BelowTestedRange;
            else gap = Gap::NotCalculable;
        }
        out.dose_at_level.push_back(dose);
        out.gaps.push_back(gap);
    }
    out.smoothed = std::move(s);
    return out;
}

namespace {

// Percentile by linear interpolation at position (count - 1) * q of the
// sorted draws. Draws that did not reach the level within the tested doses
// are kept as +inf (or -inf below the range): a percentile that falls on
// them was not reached and has no value.
std::pair<std::optional<double>, Gap> censored_percentile(const std::vector<double>& sorted, double q) {
    const double pos = (static_cast<double>(sorted.size()) - 1.0) * q;
    const std::size_t lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double frac = pos - static_cast<double>(lo);
    const double a = sorted[lo];
    const double b = sorted[hi];
    const auto gap_of = [](double v) { return v > 0 ? Gap::AboveTestedRange : Gap::BelowTestedRange; };
    if (std::isinf(a)) return {std::nullopt, gap_of(a)};
    if (frac > 0 && std::isinf(b)) return {std::nullopt, gap_of(b)};
    return {frac > 0 ? a + (b - a) * frac : a, Gap::None};
}

}  // namespace

std::optional<EndpointEstimates> calculate_linear_interpolation(const std::vector<DoseGroupRow>& rows, int n_boot) {
    struct Point {
        double dose;
        std::string label;
        double mean;
    };
    std::vector<Point> pts;
    for (const auto& r : rows)
        if (r.mean && r.dose_numeric && std::isfinite(*r.mean) && std::isfinite(*r.dose_numeric))
            pts.push_back({*r.dose_numeric, r.dose, *r.mean});
    if (pts.size() < 3) return std::nullopt;
    std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.dose < b.dose; });

    const std::size_t m = pts.size();
    const bool inhibition = pts.front().mean < 20 && pts.back().mean > pts.front().mean;
    const auto work = [inhibition](double mean) { return inhibition ? 100.0 - mean : mean; };
    std::vector<double> doses(m);
    std::vector<std::optional<double>> v(m);
    for (std::size_t i = 0; i < m; ++i) {
        doses[i] = pts[i].dose;
        v[i] = work(pts[i].mean);
    }
    const double reference = *v[0];
    const std::vector<int>& levels = effect_levels();
    const PooledInterpolation point = pool_and_interpolate(doses, v, reference, levels);

    // Replicate values per dose: the present values of the first row with that label.
    std::vector<std::vector<double>> replicates(m);
    for (std::size_t i = 0; i < m; ++i) {
        for (const auto& r : rows) {
            if (r.dose != pts[i].label) continue;
            for (const auto& val : r.values)
                if (val && std::isfinite(*val)) replicates[i].push_back(*val);
            break;
        }
    }

    std::mt19937 rng(42);
    std::vector<std::vector<double>> draws(levels.size());
    std::vector<int> crossing(levels.size(), 0);
    std::vector<std::optional<double>> bv(m);
    for (int b = 0; b < n_boot; ++b) {
        for (std::size_t i = 0; i < m; ++i) {
            const auto& reps = replicates[i];
            if (reps.empty()) {
                bv[i].reset();
                continue;
            }
            std::uniform_int_distribution<std::size_t> pick(0, reps.size() - 1);
            double sum = 0.0;
            for (std::size_t j = 0; j < reps.size(); ++j) sum += reps[pick(rng)];
            bv[i] = work(sum / static_cast<double>(reps.size()));
        }
        const double ref = bv[0] ? *bv[0] : reference;
        const PooledInterpolation d = pool_and_interpolate(doses, bv, ref, levels);
        for (std::size_t l = 0; l < levels.size(); ++l) {
            if (d.dose_at_level[l]) {
                draws[l].push_back(*d.dose_at_level[l]);
                ++crossing[l];
            } else if (d.gaps[l] == Gap::AboveTestedRange) {
                draws[l].push_back(kInf);
            } else if (d.gaps[l] == Gap::BelowTestedRange) {
                draws[l].push_back(-kInf);
            }
        }
    }

    EndpointEstimates out;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        EndpointEstimate e;
        e.level = levels[l];
        e.estimate = point.dose_at_level[l];
        e.estimate_gap = point.gaps[l];
        e.extrapolated = false;
        if (crossing[l] > 0 && crossing[l] >= n_boot * 0.5) {
            std::sort(draws[l].begin(), draws[l].end());
            std::tie(e.lcl, e.lcl_gap) = censored_percentile(draws[l], 0.025);
            std::tie(e.ucl, e.ucl_gap) = censored_percentile(draws[l], 0.975);
        }
        out.push_back(e);
    }
    return out;
}

EndpointDecision decide_endpoints(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results,
                                  double r2_threshold, int n_boot) {
    return EndpointPolicy{r2_threshold}.decide(rows, results, n_boot);
}

EndpointDecision EndpointPolicy::judge(const ModelFitResults& results,
                                       const std::optional<std::string>& best_model) const {
    EndpointDecision d;
    d.r2_threshold = r2_threshold;
    d.best_model = best_model ? best_model : results.best_model;
    if (d.best_model) {
        const ModelFitRecord* rec = results.find(*d.best_model);
        if (rec && rec->r2) d.best_r2 = *rec->r2;
    }
    d.uses_model = d.best_model.has_value() && d.best_r2 >= r2_threshold;
    return d;
}

EndpointDecision EndpointPolicy::decide(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results,
                                        int n_boot) const {
    EndpointDecision d = judge(results);
    if (d.uses_model) d.estimates = calculate_point(rows, results);
    else d.estimates = calculate_linear_interpolation(rows, n_boot);
    return d;
}

std::string EndpointPolicy::threshold_text() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << r2_threshold;
    return out.str();
}

}  // namespace ostrivan::engine
