#pragma once
// Dose-response model fitting for continuous endpoints: the seven models,
// their comparison by AIC, effect concentrations by inverting the chosen
// model with delta-method limits, and the fallback of linear interpolation
// between pooled dose means with bootstrap limits.
//
// Inputs are plain dose-group rows (one per row of the prepared analysis
// table), so the Statistics facade can forward from its own table types.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::engine {

// One dose group of the prepared analysis data.
struct DoseGroupRow {
    std::string dose;                          // the `Dose` label as shown
    std::optional<double> dose_numeric;        // `Dose_Numeric` (0 for controls)
    std::optional<double> mean;                // `Mean`
    std::vector<std::optional<double>> values; // the replicate columns, missing values as nullopt
};

// The names, in fitting order.
const std::vector<std::string>& model_names();

// exp(u) with u clipped to [-700, 700].
double safe_exp(double u);

// The model's value at dose x, as fitted ("Log-Logistic" replaces a dose
// <= 0 by 1e-6 during fitting; `for_inversion` evaluates it at the dose
// itself, as the effect-concentration targets use).
double model_value(const std::string& model, double x, const std::vector<double>& params, bool for_inversion = false);

// A model's formula, looked up once by name (nullptr for an unknown name)
// and then evaluated at every point without a lookup or a copy of the
// parameters: formula(x, params, for_inversion) is model_value.
using ModelFormula = double (*)(double x, std::span<const double> params, bool for_inversion);
ModelFormula bind_model(const std::string& model);

struct StartAndBounds {
    std::vector<double> start;
    std::vector<double> lower;  // empty for the unbounded Linear model
    std::vector<double> upper;
};

// Start values and bounds for one model from the points (x dose, y value).
StartAndBounds bounds_and_start(const std::string& model, const std::vector<double>& x, const std::vector<double>& y);

struct ModelFitRecord {
    bool failed = false;                 // fit failed: every value below is empty
    // Empty on a fit that did not fail when R-squared is not defined: the
    // response has no variance (every value the same).
    std::optional<double> r2;
    std::optional<double> mse;
    std::vector<double> params;
    std::vector<double> covariance;      // k x k row-major; +inf where not estimable
    std::optional<double> residual_std;
    std::optional<double> aic;           // +inf when R2 < -0.5
    std::optional<int> n;
    std::optional<int> num_params;
    std::optional<double> shapiro_p;
    std::string failure;                 // why the fit failed (for the log)
};

struct ModelFitResults {
    std::vector<std::pair<std::string, ModelFitRecord>> results;  // fitting order
    std::optional<std::string> best_model;
    // Every response value is the same (zero total variance): R-squared is
    // not defined, so no record has one and no model is chosen.
    bool response_constant = false;

    const ModelFitRecord* find(const std::string& model) const;
    bool empty() const { return results.empty(); }
};

// The normality p-value stored as `Shapiro_P`: Shapiro-Wilk on the
// residuals unless replaced (an empty function leaves it without value);
// a test that throws leaves it without value.
using ResidualNormalityTest = std::function<std::optional<double>(const std::vector<double>& residuals)>;
void set_residual_normality_test(ResidualNormalityTest test);
void restore_shapiro_wilk_normality_test();

struct ModelFitSettings {
    int max_evaluations = 3000;
    double ftol = 1e-5;
    double xtol = 1e-5;
};

// Fits every model to all replicate values against `dose_numeric`.
// Nothing is fitted (empty result) with fewer than 5 points or fewer than
// 3 distinct dose labels that have a mean. A model with fewer points than
// parameters is skipped; a failed fit gets a failed record; a fit whose R2
// or any parameter is not finite gets no entry. The best model is the one
// with the strictly lowest finite AIC, the earlier on ties. A response that
// does not vary leaves every R2 empty and chooses no model
// (`response_constant`): every model fits a constant perfectly, so neither
// R2 nor the AIC ranking says anything about the dose-response.
ModelFitResults fit_and_compare_models(const std::vector<DoseGroupRow>& rows, const ModelFitSettings& settings = {});

// The same on plain points; `valid_doses` is the number of distinct dose
// labels with a mean.
ModelFitResults fit_points(const std::vector<double>& x, const std::vector<double>& y, int valid_doses,
                           const ModelFitSettings& settings = {});

// Effect levels 10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90 (percent).
const std::vector<int>& effect_levels();

// Why a value of an estimate is missing.
enum class Gap {
    None,              // the value is present
    AboveTestedRange,  // the effect is not reached within the tested doses
    BelowTestedRange,  // the level lies below the lowest dose (or the model's control value)
    NotCalculable,     // anything else: no model, no crossing between missing values, no SE, ...
};

struct EndpointEstimate {
    int level = 0;
    std::optional<double> estimate;
    std::optional<double> lcl;
    std::optional<double> ucl;
    Gap estimate_gap = Gap::NotCalculable;
    Gap lcl_gap = Gap::NotCalculable;
    Gap ucl_gap = Gap::NotCalculable;
    // A value present but outside the tested doses (above the highest or
    // below the lowest treatment dose): the tables mark it as extrapolated.
    bool extrapolated = false;  // the estimate
    bool lcl_extrapolated = false;
    bool ucl_extrapolated = false;
};

using EndpointEstimates = std::vector<EndpointEstimate>;  // one per effect level, in order

// Marks every estimate and limit that lies above `highest` or below
// `lowest` (the highest and lowest treatment doses) as extrapolated; marks
// already set stay.
void mark_extrapolated(EndpointEstimates& estimates, double lowest, double highest);

// The keyed form of the reports: "IC10", "IC10_LCL", "IC10_UCL", ... (33 keys).
std::vector<std::pair<std::string, std::optional<double>>> keyed_estimates(const EndpointEstimates& estimates);

// The inverse of a model at response y; none where it is not defined.
// "Logistic with Hormesis" is solved numerically, started at x_max / 2.
std::optional<double> inverse_model(const std::string& model, const std::vector<double>& params, double y,
                                    double x_max);

// How an effect level p becomes the response at which the best model is
// inverted.
enum class EffectScale {
    // The fitted response itself (a growth, a weight, a count): a falling
    // curve is inverted at f(0) (1 - p / 100), a rising one at
    // f(0) + (f(x_max) - f(0)) p / 100.
    Response,
    // The response is already an effect in percent of the control (an
    // inhibition, 0 in the control by construction): level p is the dose at
    // which the fitted effect reaches p itself, whatever the curve does at
    // the highest dose. The algae ErCx and EyCx are read this way.
    PercentEffect,
};

// Effect concentrations from the best model with 95 % delta-method limits.
// `x_max` is the largest dose of the data (1.0 when there is none).
EndpointEstimates calculate_point(const ModelFitResults& results, double x_max,
                                  EffectScale scale = EffectScale::Response);
// x_max taken from the rows' `dose_numeric`.
EndpointEstimates calculate_point(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results);

// Pairwise pooling of rising neighbours into a non-increasing sequence
// (at most 1000 passes) and interpolation of each level's target
// reference * (1 - p / 100) between the doses.
struct PooledInterpolation {
    std::vector<std::optional<double>> dose_at_level;  // per level of `levels`
    std::vector<Gap> gaps;                             // why a level has no dose
    std::vector<std::optional<double>> smoothed;       // the pooled work values
};
PooledInterpolation pool_and_interpolate(const std::vector<double>& doses,
                                         const std::vector<std::optional<double>>& work_values, double reference,
                                         const std::vector<int>& levels);

// Linear interpolation between the pooled dose means with percentile
// bootstrap limits (`n_boot` draws, the generator seeded with 42 on every
// call). None when fewer than 3 rows have both a mean and a dose number.
std::optional<EndpointEstimates> calculate_linear_interpolation(const std::vector<DoseGroupRow>& rows,
                                                                int n_boot = 1000);

// The R2 thresholds of the two endpoint policies (EndpointPolicy below).
inline constexpr double point_estimation_r2_threshold = 0.9;
inline constexpr double algae_r2_threshold = 0.9;

// The decision the reports print, draw and explain with one threshold:
// the best model's inverse when its R2 reaches `r2_threshold`, otherwise
// linear interpolation. Made by EndpointPolicy; the estimates table, its
// note, the interpretation guide and the figure all read it.
struct EndpointDecision {
    double r2_threshold = point_estimation_r2_threshold;
    std::optional<std::string> best_model;  // the AIC choice (may have failed the threshold)
    double best_r2 = -1.0;                  // -1 without a best model
    bool uses_model = false;                // estimates come from the best model
    std::optional<EndpointEstimates> estimates;
};
EndpointDecision decide_endpoints(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results,
                                  double r2_threshold, int n_boot = 1000);

// The one rule a report chooses its effect concentrations by: the best
// model (by AIC) when its R2 reaches `r2_threshold`, else linear
// interpolation. A report builds its policy once and hands the decision to
// every section that shows or explains it.
struct EndpointPolicy {
    double r2_threshold = point_estimation_r2_threshold;

    // The point estimates of count and continuous data (ICp).
    static constexpr EndpointPolicy point_estimation() { return EndpointPolicy{point_estimation_r2_threshold}; }
    // The algae growth-rate and yield estimates.
    static constexpr EndpointPolicy algae() { return EndpointPolicy{algae_r2_threshold}; }

    // Which way the policy goes for `results` (the AIC choice, or
    // `best_model` when given), without estimates.
    EndpointDecision judge(const ModelFitResults& results,
                           const std::optional<std::string>& best_model = std::nullopt) const;
    // The decision with its estimates.
    EndpointDecision decide(const std::vector<DoseGroupRow>& rows, const ModelFitResults& results,
                            int n_boot = 1000) const;
    // The threshold as printed in notes and the guide ("0.9").
    std::string threshold_text() const;
};

}  // namespace ostrivan::engine
