#include "point/probit_computations.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace ostrivan::point {

using table::Cell;
using table::Label;
using table::StorageType;
using table::Table;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kZeroSlope = 1e-9;
constexpr int kGridPoints = 300;

double number_or_nan(const Cell& cell)
{
    if (cell.is_real())
        return cell.as_real();
    const auto v = cell.to_number();
    return v ? *v : kNaN;
}

double normal_quantile(double q)
{
    if (std::isnan(q))
        return kNaN;
    if (q <= 0)
        return -kInf;
    if (q >= 1)
        return kInf;
    return boost::math::quantile(boost::math::normal(), q);
}

double normal_cdf(double z)
{
    if (std::isnan(z))
        return kNaN;
    if (std::isinf(z))
        return z > 0 ? 1.0 : 0.0;
    return boost::math::cdf(boost::math::normal(), z);
}

double inverse_link(QuantalLink link, double eta)
{
    if (link == QuantalLink::Probit)
        return normal_cdf(eta);
    eta = std::clamp(eta, -500.0, 500.0);
    return std::clamp(1.0 / (1.0 + std::exp(-eta)), 0.0, 1.0);
}

std::string fixed4(double v) { return text::format_fixed(v, 4); }

// Dose, No. Exposed and No. Responding by name; the column positions of
// the engine's log10/proportion step follow from them.
Table base_derived_table(const Table& analysis)
{
    Table t;
    const std::size_t dose = analysis.column_position("Dose");
    const std::size_t exposed = analysis.column_position("No. Exposed");
    const std::size_t responding = analysis.column_position("No. Responding");
    t = analysis.select_columns({dose, exposed, responding});
    for (std::size_t c = 1; c < 3; ++c)
        t.coerce_to_numbers(c);
    // Dose, log10 Dose, No. Exposed, No. Responding, Proportion.
    return engine::insert_log10_proportion(std::move(t));
}

bool is_control(const std::string& label) { return engine::is_control_dose_label(label); }

std::vector<QuantalRow> rows_from_derived(const Table& derived, bool probit)
{
    const std::size_t log_col = derived.column_position("log10 Dose");
    const std::size_t exp_col = derived.column_position("No. Exposed");
    const std::size_t resp_col = derived.column_position("No. Responding");
    const std::size_t prop_col = derived.column_position(probit ? "Corrected Prop." : "Proportion");
    const std::optional<std::size_t> ep_col = probit ? derived.find_column("Empirical Probit") : std::nullopt;
    const std::size_t dose_col = derived.column_position("Dose");
    std::vector<QuantalRow> rows;
    for (std::size_t r = 0; r < derived.row_count(); ++r) {
        QuantalRow row;
        const Cell& dose = derived.at(r, dose_col);
        row.label = dose.display_text();
        row.control = is_control(row.label);
        row.dose = row.control ? 0.0 : number_or_nan(dose);
        const Cell& log_cell = derived.at(r, log_col);
        row.log10_dose = log_cell.is_text() ? kNaN : number_or_nan(log_cell);
        row.exposed = number_or_nan(derived.at(r, exp_col));
        row.responding = number_or_nan(derived.at(r, resp_col));
        row.proportion = number_or_nan(derived.at(r, prop_col));
        row.empirical_probit = ep_col ? number_or_nan(derived.at(r, *ep_col)) : kNaN;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> common_validation(const std::vector<QuantalRow>& rows, const char* proportion_message)
{
    if (rows.empty())
        return std::string("Dataset is empty");
    for (const QuantalRow& r : rows)
        if (r.dose < 0)
            return std::string("Dose values must be non-negative");
    for (const QuantalRow& r : rows)
        if (std::isnan(r.proportion) || r.proportion < 0 || r.proportion > 1)
            return std::string(proportion_message);
    return std::nullopt;
}

struct Line {
    double intercept = 0, slope = 0, r_squared = 0;
};

// The weighted least-squares line through exactly two points of different
// x: it passes through both, whatever the weights.
Line line_through_two(const std::vector<double>& x, const std::vector<double>& y)
{
    Line l;
    l.slope = (y[1] - y[0]) / (x[1] - x[0]);
    l.intercept = y[0] - l.slope * x[0];
    l.r_squared = 1.0;
    return l;
}

bool spread(const std::vector<double>& x)
{
    return !x.empty() && std::any_of(x.begin(), x.end(), [&](double v) { return v != x.front(); });
}

table::Table one_row_table(const std::vector<std::string>& names, const std::vector<std::string>& values)
{
    std::vector<Label> labels(names.begin(), names.end());
    std::vector<Cell> cells(values.begin(), values.end());
    return Table::from_rows(std::move(labels), {cells});
}

}  // namespace

// ---------------------------------------------------------------- derived table

Table logit_derived_table(const Table& analysis) { return base_derived_table(analysis); }

Table probit_derived_table(const Table& analysis)
{
    Table t = base_derived_table(analysis);
    const std::vector<double> p = t.numeric_column_nan(t.column_position("Proportion"));
    std::vector<Cell> corrected, probits;
    for (double v : p) {
        corrected.emplace_back(v);
        probits.emplace_back(5.0 + normal_quantile(v));
    }
    t.append_column("Corrected Prop.", std::move(corrected), StorageType::Float64);
    t.append_column("Empirical Probit", std::move(probits), StorageType::Float64);
    return t;
}

SummaryTableText summary_table_text(const Table& derived)
{
    SummaryTableText out;
    bool missing = false, infinite = false;
    for (std::size_t c = 0; c < derived.column_count(); ++c) {
        for (const Cell& cell : derived.cells(c)) {
            if (cell.is_missing() || (cell.is_real() && std::isnan(cell.as_real())))
                missing = true;
            else if (cell.is_real() && std::isinf(cell.as_real()))
                infinite = true;
        }
    }
    std::vector<std::string> parts;
    if (missing)
        parts.emplace_back("nan: not-a-number");
    if (infinite)
        parts.emplace_back("inf or -inf: positive or negative infinity");
    if (!parts.empty()) {
        out.note = "(" + parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i)
            out.note += ", " + parts[i];
        out.note += ")";
    }

    std::vector<std::size_t> order(derived.row_count());
    std::iota(order.begin(), order.end(), 0);
    if (derived.has_column("Dose")) {
        // Controls, then numeric doses ascending, then other labels.
        const std::size_t dose_col = derived.column_position("Dose");
        std::vector<dose::DoseLabel> labels;
        for (std::size_t r = 0; r < derived.row_count(); ++r)
            labels.push_back(dose::DoseLabel::from_cell(derived.at(r, dose_col)));
        order = dose::dose_order(labels);
    }
    out.cells = engine::df_format_decimal(derived.take_rows(order), 4, {"Dose"});
    out.cells.renumber_rows();
    return out;
}

// ---------------------------------------------------------------- prepared rows

PreparedRows prepare_probit_rows(const Table& derived)
{
    PreparedRows out;
    out.rows = rows_from_derived(derived, true);
    if (auto error = common_validation(out.rows, "Corrected Proportion values must be between 0 and 1")) {
        out.message = *error;
        out.rows.clear();
        return out;
    }
    out.status = PreparationStatus::Ready;
    return out;
}

PreparedRows prepare_logit_rows(const Table& derived)
{
    PreparedRows out;
    std::vector<QuantalRow> rows = rows_from_derived(derived, false);
    if (rows.size() < 2) {
        out.status = PreparationStatus::Refused;
        out.message = "Not enough data points to perform Logit Analysis: the data hold fewer than two dose groups.";
        return out;
    }
    for (const QuantalRow& r : rows) {
        if (r.control && r.proportion >= 0.1) {
            out.status = PreparationStatus::Refused;
            out.message = "The control group proportion is 10% or more (" + r.label + ": " +
                          text::format_fixed(r.proportion * 100.0, 1) +
                          "% responding), so the Logit Analysis was not performed.";
            return out;
        }
    }
    if (auto error = common_validation(rows, "Proportion values must be between 0 and 1")) {
        out.message = *error;
        return out;
    }
    if (rows.size() < 3) {
        out.message = "At least 3 data points required for reliable analysis";
        return out;
    }
    out.status = PreparationStatus::Ready;
    out.rows = std::move(rows);
    return out;
}

std::vector<QuantalRow> least_squares_rows(const std::vector<QuantalRow>& prepared)
{
    std::vector<QuantalRow> out;
    for (const QuantalRow& r : prepared)
        if (!std::isnan(r.proportion) && std::isfinite(r.log10_dose) && std::isfinite(r.empirical_probit) &&
            r.empirical_probit >= 1.0 && r.empirical_probit <= 7.0)
            out.push_back(r);
    return out;
}

std::vector<QuantalRow> likelihood_rows(const std::vector<QuantalRow>& prepared)
{
    std::vector<QuantalRow> out;
    for (const QuantalRow& r : prepared)
        if (std::isfinite(r.log10_dose) && !std::isnan(r.proportion) && !std::isnan(r.exposed))
            out.push_back(r);
    return out;
}

// ---------------------------------------------------------------- least squares

EmpiricalProbitLine empirical_probit_line(const std::vector<QuantalRow>& ls_rows, std::optional<std::time_t> when)
{
    EmpiricalProbitLine out;
    if (ls_rows.size() < 2) {
        out.message = "Fewer than two dose groups have an empirical probit between 1 and 7.";
        return out;
    }
    std::vector<double> x, y;
    for (const QuantalRow& r : ls_rows) {
        x.push_back(r.log10_dose);
        y.push_back(r.empirical_probit);
    }
    if (!spread(x)) {
        out.message = "The least-squares line needs at least two different doses.";
        return out;
    }
    if (ls_rows.size() == 2) {
        const Line l = line_through_two(x, y);
        out.intercept = l.intercept;
        out.slope = l.slope;
    } else {
        fit::LinearRegressionResult fitted = fit::fit_linear_regression(y, {x}, {"log10 Dose"});
        if (!fitted.ok) {
            out.message = fitted.message;
            return out;
        }
        out.intercept = fitted.params[0];
        out.slope = fitted.params[1];
        fit::SummaryOptions options;
        options.dependent = "Empirical Probit";
        options.when = when;
        out.summary = fit::summarize(fitted, options);
        out.fit = std::move(fitted);
    }
    out.ok = true;
    if (std::abs(out.slope) < kZeroSlope) {
        // mu and sigma would be infinite; the line is still printed.
        out.mu = out.sigma = kNaN;
        out.message = "The least-squares slope is zero, so the empirical probits do not change with dose.";
        return out;
    }
    out.mu = -out.intercept / out.slope;
    out.sigma = 1.0 / out.slope;
    return out;
}

WorkingProbitRegression working_probit_regression(const std::vector<QuantalRow>& ls_rows,
                                                  const EmpiricalProbitLine& line)
{
    WorkingProbitRegression out;
    if (!line.ok) {
        out.message = line.message;
        return out;
    }
    if (!std::isfinite(line.mu) || !std::isfinite(line.sigma)) {
        out.message = "The working probits cannot be computed: the least-squares slope is zero.";
        return out;
    }
    std::vector<double> x, y, w;
    for (const QuantalRow& r : ls_rows) {
        WorkingProbitRow row;
        row.log10_dose = r.log10_dose;
        row.proportion = r.proportion;
        row.exposed = r.exposed;
        row.expected_probit = (r.log10_dose - line.mu) / line.sigma;
        row.expected_response = normal_cdf(row.expected_probit - 5.0);
        const double d = row.expected_probit - 5.0;
        row.z = std::exp(-d * d / 2.0) / std::sqrt(2.0 * M_PI);
        row.p = row.expected_response;
        row.q = 1.0 - row.p;
        row.w = row.z * row.z / (row.p * row.q + 1e-10);
        row.working_probit = row.expected_probit - (row.p - row.proportion) / row.z;
        out.rows.push_back(row);
        const double weight = r.exposed * row.w;
        // A group whose expected response is 0 or 1 to machine precision has
        // no weight and no finite working probit: it adds nothing.
        if (std::isfinite(row.working_probit) && std::isfinite(weight) && weight > 0) {
            x.push_back(row.log10_dose);
            y.push_back(row.working_probit);
            w.push_back(weight);
        }
    }
    if (x.size() < 2 || !spread(x)) {
        out.message = "Fewer than two dose groups carry weight in the working-probit regression.";
        return out;
    }
    if (x.size() == 2) {
        const Line l = line_through_two(x, y);
        out.intercept = l.intercept;
        out.slope = l.slope;
        out.r_squared = l.r_squared;
    } else {
        const fit::LinearRegressionResult fitted = fit::fit_linear_regression(y, {x}, {"log10 Dose"}, true, w);
        if (!fitted.ok) {
            out.message = fitted.message;
            return out;
        }
        out.intercept = fitted.params[0];
        out.slope = fitted.params[1];
        out.r_squared = fitted.r2;
    }
    out.ok = true;
    out.text = one_row_table({"Intercept", "Slope", "R-squared"},
                             {fixed4(out.intercept), fixed4(out.slope), fixed4(out.r_squared)});
    return out;
}

// ---------------------------------------------------------------- maximum likelihood

QuantalModel fit_quantal_model(const std::vector<QuantalRow>& ml_rows, QuantalLink link,
                               std::optional<std::time_t> when)
{
    QuantalModel out;
    out.link = link;
    out.rows = ml_rows;
    std::vector<double> x, p, n;
    for (const QuantalRow& r : ml_rows) {
        x.push_back(r.log10_dose);
        p.push_back(r.proportion);
        n.push_back(r.exposed);
    }
    if (ml_rows.size() < 2) {
        out.message = link == QuantalLink::Logit
                          ? "Not enough valid data points (Dose > 0) to fit the Logit model."
                          : "Not enough valid data points (Dose > 0) to fit the Probit model.";
        return out;
    }
    if (!spread(x)) {
        out.message = "Every dose group of the fit has the same dose; no slope can be estimated.";
        return out;
    }
    out.glm = fit::fit_binomial_glm(p, {x}, {"log10 Dose"}, n,
                                    link == QuantalLink::Probit ? fit::BinomialLink::Probit
                                                                : fit::BinomialLink::Logit);
    if (!out.glm.ok) {
        out.message = out.glm.message;
        return out;
    }
    LinearPredictor& lp = out.predictor;
    lp.b0 = out.glm.params[0];
    lp.b1 = out.glm.params[1];
    lp.va = out.glm.covariance[0];
    lp.vab = out.glm.covariance[1];
    lp.vb = out.glm.covariance[3];
    lp.pearson_chi2 = out.glm.pearson_chi2;
    lp.heterogeneity_df = static_cast<double>(ml_rows.size()) - 2.0;
    out.overdispersed = out.glm.deviance > 1.5 * out.glm.pearson_chi2;
    fit::SummaryOptions options;
    options.dependent = link == QuantalLink::Probit ? "Corrected Prop." : "Proportion";
    options.when = when;
    // The printed summary counts the dose groups as the observations, as
    // the probit report's line does: its residual degrees of freedom are the
    // groups less the two coefficients, never the organisms.
    fit::BinomialGlmResult shown = out.glm;
    shown.df_resid = shown.nobs - static_cast<double>(shown.params.size());
    out.summary = fit::summarize(shown, options);
    out.ok = true;
    return out;
}

// ---------------------------------------------------------------- heterogeneity

HeterogeneityCorrection heterogeneity_correction(const LinearPredictor& predictor, double alpha)
{
    HeterogeneityCorrection h;
    h.df = predictor.heterogeneity_df > 0 ? predictor.heterogeneity_df : 1.0;
    h.factor = predictor.pearson_chi2 / h.df;
    h.applied = h.factor > 1.0;
    h.critical = h.applied ? boost::math::quantile(boost::math::students_t(h.df), 1.0 - alpha / 2.0)
                           : boost::math::quantile(boost::math::normal(), 1.0 - alpha / 2.0);
    return h;
}

GoodnessOfFit goodness_of_fit(const QuantalModel& model)
{
    GoodnessOfFit out;
    if (!model.ok) {
        out.statement = model.message;
        return out;
    }
    out.chi_square = model.predictor.pearson_chi2;
    out.df = static_cast<int>(model.rows.size()) - 2;
    if (out.df <= 0 || !std::isfinite(out.chi_square)) {
        out.df = std::max(out.df, 0);
        out.p_value = kNaN;
        out.statement = "The goodness-of-fit test needs at least three dose groups in the fit; a two-parameter "
                        "model passes through two groups exactly.";
        return out;
    }
    out.p_value = boost::math::cdf(boost::math::complement(boost::math::chi_squared(out.df), out.chi_square));
    out.testable = true;
    out.conclusion = out.p_value >= 0.05 ? kGoodFit : kPoorFit;
    out.text = one_row_table({"Chi-Square", "Degrees of Freedom", "p-value", "Conclusion"},
                             {fixed4(out.chi_square), std::to_string(out.df), fixed4(out.p_value), out.conclusion});
    return out;
}

// ---------------------------------------------------------------- Fieller

double link_quantile(QuantalLink link, double q)
{
    if (link == QuantalLink::Probit)
        return normal_quantile(q);
    return std::log(q / (1.0 - q));
}

FiducialLimits fieller_limits(const LinearPredictor& predictor, double y, double alpha)
{
    FiducialLimits out;
    const HeterogeneityCorrection h = heterogeneity_correction(predictor, alpha);
    const double scale = h.applied ? h.factor : 1.0;
    const double va = predictor.va * scale, vb = predictor.vb * scale, vab = predictor.vab * scale;
    const double b1 = predictor.b1;
    const double t = h.critical;
    out.lower = out.upper = kNaN;
    if (!(vb > 0) || !std::isfinite(vb) || b1 == 0 || !std::isfinite(b1)) {
        out.status = FiducialStatus::Undefined;
        return out;
    }
    const double m = (y - predictor.b0) / b1;
    const double g = t * t * vb / (b1 * b1);
    out.g = g;
    if (g >= 1.0) {
        out.status = FiducialStatus::Unbounded;
        if (b1 > 0)
            out.upper = kInf;
        else
            out.lower = kInf;
        return out;
    }
    const double c = m + g * vab / vb;
    const double r = va + 2.0 * m * vab + m * m * vb - g * (va - vab * vab / vb);
    if (r < 0 || std::isnan(r)) {
        out.status = FiducialStatus::Undefined;
        out.negative_root = r < 0;
        return out;
    }
    const double s = t / std::abs(b1) * std::sqrt(r);
    const double lo = std::pow(10.0, (c - s) / (1.0 - g));
    const double hi = std::pow(10.0, (c + s) / (1.0 - g));
    out.lower = std::isfinite(lo) ? lo : kNaN;
    out.upper = std::isfinite(hi) ? hi : kInf;
    out.status = std::isfinite(out.lower) && std::isfinite(out.upper) ? FiducialStatus::Bounded : FiducialStatus::Undefined;
    return out;
}

// ---------------------------------------------------------------- endpoints

QuantalEndpoints effect_concentrations(const QuantalModel& model, const std::string& prefix)
{
    QuantalEndpoints out;
    if (!model.ok) {
        out.statement = model.message;
        return out;
    }
    out.available = true;
    out.correction = heterogeneity_correction(model.predictor);
    const std::string p = prefix.empty() ? "LC" : prefix;
    const LinearPredictor& lp = model.predictor;
    out.lowest_dose = kNaN;
    for (const QuantalRow& r : model.rows) {
        out.highest_dose = std::max(out.highest_dose, r.dose);
        if (r.dose > 0 && !(r.dose >= out.lowest_dose))
            out.lowest_dose = r.dose;
    }
    out.estimable = std::isfinite(lp.b1) && std::abs(lp.b1) >= kZeroSlope;
    if (!out.estimable)
        out.statement = kSlopeZeroStatement;
    for (int level : engine::effect_levels()) {
        QuantalEndpointRow row;
        row.level = level;
        row.name = p + std::to_string(level);
        const double y = link_quantile(model.link, level / 100.0);
        if (out.estimable) {
            const double m = (y - lp.b0) / lp.b1;
            const double e = std::pow(10.0, m);
            row.estimate = std::isfinite(m) && std::isfinite(e) ? e : kNaN;
            row.limits = fieller_limits(lp, y);
            row.estimate_text = std::isfinite(row.estimate) ? fixed4(row.estimate) : "> Max";
            row.extrapolated = std::isfinite(row.estimate) &&
                               (row.estimate > out.highest_dose || row.estimate < out.lowest_dose);
        } else {
            row.estimate = kNaN;
            row.limits = FiducialLimits{kNaN, kNaN, FiducialStatus::Undefined};
            row.estimate_text = kNotEstimable;
        }
        row.lower_text = std::isfinite(row.limits.lower) ? fixed4(row.limits.lower) : "-";
        row.upper_text = std::isfinite(row.limits.upper) ? fixed4(row.limits.upper) : "-";
        out.rows.push_back(std::move(row));
    }
    return out;
}

engine::EndpointEstimates to_endpoint_estimates(const QuantalEndpoints& endpoints)
{
    engine::EndpointEstimates out;
    for (const QuantalEndpointRow& row : endpoints.rows) {
        engine::EndpointEstimate e;
        e.level = row.level;
        auto value = [](double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; };
        e.estimate = value(row.estimate);
        e.extrapolated = e.estimate && row.extrapolated;
        e.lcl = value(row.limits.lower);
        e.ucl = value(row.limits.upper);
        using engine::Gap;
        e.estimate_gap = e.estimate ? Gap::None : (endpoints.estimable ? Gap::AboveTestedRange : Gap::NotCalculable);
        e.lcl_gap = e.lcl ? Gap::None : Gap::NotCalculable;
        e.ucl_gap = e.ucl ? Gap::None : Gap::NotCalculable;
        out.push_back(e);
    }
    if (std::isfinite(endpoints.lowest_dose))
        engine::mark_extrapolated(out, endpoints.lowest_dose, endpoints.highest_dose);
    return out;
}

// ---------------------------------------------------------------- figure

QuantalFigure dose_response_figure(const QuantalModel& model, const std::vector<QuantalRow>& prepared,
                                        const std::string& unit)
{
    QuantalFigure out;
    out.x_title = "Dose (" + unit + ")";
    const bool probit = model.link == QuantalLink::Probit;
    out.y_title = probit ? "Response Rate (Probability)" : "Proportion";
    out.curve_legend = probit ? "Probit Regression Curve" : "Logit Regression Curve";
    if (!model.ok || model.rows.empty())
        return out;
    double lo = kInf, hi = -kInf;
    for (const QuantalRow& r : model.rows) {
        lo = std::min(lo, r.dose);
        hi = std::max(hi, r.dose);
    }
    const double start = std::log10(lo / 2.0), stop = std::log10(hi * 1.2);
    const LinearPredictor& lp = model.predictor;
    const HeterogeneityCorrection h = heterogeneity_correction(lp);
    const double scale = h.applied ? h.factor : 1.0;
    for (int i = 0; i < kGridPoints; ++i) {
        const double lx = start + (stop - start) * i / (kGridPoints - 1);
        const double eta = lp.b0 + lp.b1 * lx;
        const double var = scale * (lp.va + 2.0 * lx * lp.vab + lx * lx * lp.vb);
        const double half = h.critical * std::sqrt(std::max(var, 0.0));
        out.grid.push_back(std::pow(10.0, lx));
        out.curve.push_back(inverse_link(model.link, eta));
        out.band_lower.push_back(inverse_link(model.link, eta - half));
        out.band_upper.push_back(inverse_link(model.link, eta + half));
    }
    for (const QuantalRow& r : model.rows)
        out.observed.push_back({r.dose, r.proportion});
    for (const QuantalRow& r : prepared) {
        if (!r.control)
            continue;
        if (out.control.empty())
            out.ticks.push_back({lo / 2.0, r.label});
        out.control.push_back({lo / 2.0, r.proportion});
        if (probit)
            break;  // the probit figure shows the first control group
    }
    for (const QuantalRow& r : model.rows)
        out.ticks.push_back({r.dose, r.label});
    out.available = true;
    return out;
}

// ---------------------------------------------------------------- whole reports

ProbitReportData compute_probit_report(const Table& analysis, const QuantalReportSettings& settings)
{
    ProbitReportData out;
    try {
        out.derived = probit_derived_table(analysis);
    } catch (const std::out_of_range&) {
        out.message = "The analysis table needs the columns Dose, No. Exposed and No. Responding.";
        return out;
    }
    out.summary = summary_table_text(out.derived);
    PreparedRows prepared = prepare_probit_rows(out.derived);
    if (prepared.status != PreparationStatus::Ready) {
        out.message = prepared.message;
        return out;
    }
    out.prepared = std::move(prepared.rows);
    out.ls_rows = least_squares_rows(out.prepared);
    for (std::size_t i = 1; i < out.ls_rows.size(); ++i)
        if (out.ls_rows[i].proportion < out.ls_rows[i - 1].proportion)
            out.ls_proportions_fall = true;
    out.least_squares_warning = out.ls_rows.size() < 2;
    out.least_squares = empirical_probit_line(out.ls_rows, settings.when);
    out.working = working_probit_regression(out.ls_rows, out.least_squares);
    out.model = fit_quantal_model(likelihood_rows(out.prepared), QuantalLink::Probit, settings.when);
    out.fit_test = goodness_of_fit(out.model);
    out.endpoints = effect_concentrations(out.model, settings.endpoint);
    out.figure = dose_response_figure(out.model, out.prepared, settings.unit);
    out.status = QuantalReportStatus::Ready;
    return out;
}

LogitReportData compute_logit_report(const Table& analysis, const QuantalReportSettings& settings)
{
    LogitReportData out;
    try {
        out.derived = logit_derived_table(analysis);
    } catch (const std::out_of_range&) {
        out.message = "The analysis table needs the columns Dose, No. Exposed and No. Responding.";
        return out;
    }
    out.summary = summary_table_text(out.derived);
    PreparedRows prepared = prepare_logit_rows(out.derived);
    if (prepared.status == PreparationStatus::Refused) {
        out.status = QuantalReportStatus::Skipped;
        out.message = prepared.message;
        return out;
    }
    if (prepared.status == PreparationStatus::Invalid) {
        out.message = prepared.message;
        return out;
    }
    out.prepared = std::move(prepared.rows);
    out.model = fit_quantal_model(likelihood_rows(out.prepared), QuantalLink::Logit, settings.when);
    if (!out.model.ok) {
        out.message = "Model fitting failed: " + out.model.message;
        return out;
    }
    out.endpoints = effect_concentrations(out.model, settings.endpoint);
    out.figure = dose_response_figure(out.model, out.prepared, settings.unit);
    out.status = QuantalReportStatus::Ready;
    return out;
}

}  // namespace ostrivan::point
