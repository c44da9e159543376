#include "algae/algae_effects.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::algae {

using table::Cell;
using table::Table;

EffectConcentrations estimate_effects(const MetricTable& table, const std::string& unit, int n_boot)
{
    EffectConcentrations out;
    out.metric = table.metric;
    const bool growth = table.metric == Metric::GrowthRate;
    out.prefix = growth ? "ErC" : "EyC";
    out.response_name = growth ? "Average Growth Inhibition (%)" : "Yield Inhibition (%)";
    out.unit = unit.empty() ? std::string("mg/L") : unit;

    std::vector<engine::DoseGroupRow> relative;  // 100 - inhibition: the response in percent of the control
    for (const MetricGroup& g : table.groups) {
        if (!g.control && !g.concentration) {
            out.excluded_doses.push_back(g.dose);
            continue;
        }
        engine::DoseGroupRow row;
        row.dose = g.dose;
        row.dose_numeric = g.control ? 0.0 : *g.concentration;
        row.mean = g.mean_inhibition;
        engine::DoseGroupRow rel = row;
        rel.mean = 100.0 - g.mean_inhibition;
        for (const auto& r : g.replicates) {
            row.values.emplace_back(r.inhibition);
            rel.values.emplace_back(100.0 - r.inhibition);
        }
        out.rows.push_back(std::move(row));
        relative.push_back(std::move(rel));
    }
    // The engine's control check on the replicate values in long form
    // (`Dose`, one value per row): it finds the control rows itself.
    {
        std::vector<std::vector<Cell>> long_rows;
        for (const MetricGroup& g : table.groups)
            for (const auto& r : g.replicates)
                long_rows.push_back({Cell(g.dose), Cell(r.value)});
        out.qa_qc = engine::check_control_validity(
            Table::from_rows({"Dose", std::string(metric_name(table.metric))}, long_rows));
    }

    out.fits = engine::fit_and_compare_models(out.rows);
    out.fitted = !out.fits.empty();
    out.decision = out.policy.judge(out.fits);
    if (!out.fitted) {
        std::size_t values = 0;
        for (const auto& r : out.rows)
            values += r.values.size();
        out.not_fitted_reason = "The dose-response models need at least 5 values in at least 3 doses; the " +
                                std::string(metric_name(table.metric)) + " data hold " + std::to_string(values) +
                                " values in " + std::to_string(out.rows.size()) + " doses.";
        return out;
    }
    out.best_model = out.decision.best_model;
    out.best_r2 = out.decision.best_r2;
    out.uses_model = out.decision.uses_model;
    if (out.uses_model) {
        double x_max = 0;
        for (const auto& r : out.rows)
            x_max = std::max(x_max, *r.dose_numeric);
        out.estimates = engine::calculate_point(out.fits, x_max > 0 ? x_max : 1.0, engine::EffectScale::PercentEffect);
    } else {
        out.estimates = engine::calculate_linear_interpolation(relative, n_boot);
    }
    out.decision.estimates = out.estimates;
    if (out.estimates)
        out.any_above_max = std::any_of(out.estimates->begin(), out.estimates->end(),
                                        [](const engine::EndpointEstimate& e) { return !e.estimate; });

    const std::string r2 = text::format_fixed(out.best_r2, 4);
    const std::string threshold = out.policy.threshold_text();
    if (out.uses_model) {
        out.note = growth ? "Note: " + *out.best_model + " Model R2 = " + r2 + " (>= " + threshold +
                                "). Estimates based on non-linear regression model."
                          : "Note:  " + *out.best_model + " Model R2 = " + r2 + " (>= " + threshold +
                                "). Estimates based on non-linear regression model. Unit: " + out.unit;
    } else {
        const std::string reason = out.best_model ? "Nonlinear Model R2 (" + r2 + ") < " + threshold
                                   : out.fits.response_constant
                                       ? "Nonlinear Model R2 not computable (the " + out.response_name +
                                             " does not vary over the doses)"
                                       : std::string("Nonlinear fitting skipped");
        out.note = growth ? "Note: " + reason + ". Estimates based on Linear Interpolation."
                          : "Note: " + reason + ". Estimates based on Linear Interpolation. Unit: " + out.unit + ".";
    }
    return out;
}

Table effect_figure_table(const EffectConcentrations& effects)
{
    std::size_t width = 0;
    for (const auto& r : effects.rows)
        width = std::max(width, r.values.size());
    std::vector<table::Label> labels{"Dose"};
    for (std::size_t i = 0; i < width; ++i)
        labels.emplace_back(std::to_string(i + 1));
    for (const char* l : {"Mean", "SD", "Dose_Numeric"})
        labels.emplace_back(l);
    std::vector<std::vector<Cell>> rows;
    for (const auto& r : effects.rows) {
        std::vector<Cell> row{Cell(*r.dose_numeric == 0 ? std::string("Control") : r.dose)};
        std::vector<double> v;
        for (std::size_t i = 0; i < width; ++i) {
            if (i < r.values.size() && r.values[i]) {
                row.emplace_back(*r.values[i]);
                v.push_back(*r.values[i]);
            } else {
                row.emplace_back();
            }
        }
        row.emplace_back(*r.mean);
        if (v.size() > 1) {
            double ss = 0;
            for (double x : v)
                ss += (x - *r.mean) * (x - *r.mean);
            row.emplace_back(std::sqrt(ss / static_cast<double>(v.size() - 1)));
        } else {
            row.emplace_back();
        }
        row.emplace_back(*r.dose_numeric);
        rows.push_back(std::move(row));
    }
    return Table::from_rows(labels, rows);
}

}  // namespace ostrivan::algae
