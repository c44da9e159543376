#pragma once
// Effect concentrations of the algae test: ErCx from the inhibition of the
// average growth rate and EyCx from the inhibition of the yield, at 10, 20,
// 25, 30, 40, 50, 60, 70, 75, 80 and 90 %, with 95 % limits.
//
// The seven models of the engine are fitted to the replicate inhibitions
// against the concentration (the control, whatever its control label, at
// 0; labels that are no number stay out). When the best model (lowest AIC)
// reaches R2 >= 0.9 the estimates are its inverse at an inhibition of x %
// with delta-method limits; otherwise linear interpolation between the
// pooled dose means with bootstrap limits (seed 42). One policy, the
// engine's algae endpoint policy, decides the estimates; its decision is
// what the note, the figure and the methodology text of the report read.

#include "algae/algae_growth.h"
#include "engine/app_models_table_v1.h"
#include "engine/app_models_v1.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

// The endpoint policy of the algae estimates, the one the report reads.
inline constexpr engine::EndpointPolicy kEffectPolicy = engine::EndpointPolicy::algae();
inline constexpr double kEffectR2Threshold = kEffectPolicy.r2_threshold;

struct EffectConcentrations {
    Metric metric = Metric::GrowthRate;
    std::string prefix;          // "ErC" or "EyC"
    std::string response_name;   // "Average Growth Inhibition (%)" or "Yield Inhibition (%)"
    std::string unit;            // the record's concentration unit ("mg/L" when empty)
    // One row per dose with a concentration (the control at 0): the
    // replicate inhibitions, their mean.
    std::vector<engine::DoseGroupRow> rows;
    std::vector<std::string> excluded_doses;  // labels that are no number
    engine::ModelFitResults fits;
    // False when nothing could be fitted (fewer than 5 values or 3 doses):
    // the report's section is then left out, and `not_fitted_reason` says why.
    bool fitted = false;
    std::string not_fitted_reason;
    engine::EndpointPolicy policy = kEffectPolicy;
    double r2_threshold = kEffectPolicy.r2_threshold;
    std::optional<std::string> best_model;  // the AIC choice, also when it fails the threshold
    double best_r2 = -1;                    // -1 without a best model
    bool uses_model = false;                // estimates from the best model's inverse
    std::optional<engine::EndpointEstimates> estimates;  // none when interpolation has fewer than 3 doses
    // The same choice as the policy's decision (threshold, best model, R2,
    // model or interpolation, the estimates), for the figure and the guide.
    engine::EndpointDecision decision;
    bool any_above_max = false;             // some level has no estimate ("> Max")
    std::string note;                       // the point-estimate note
    // The control check on the control's growth rates or yields (never on
    // their inhibitions, which are 0 by construction).
    engine::QaQcResult qa_qc;
};

EffectConcentrations estimate_effects(const MetricTable& table, const std::string& unit, int n_boot = 1000);

// The wide table of the dose-response figure and of the interpretation
// guide: Dose, one column per replicate position ("1", "2", ...), Mean, SD,
// Dose_Numeric; the control row labelled "Control" so that every drawing
// routine places it at 0.
table::Table effect_figure_table(const EffectConcentrations& effects);

}  // namespace ostrivan::algae
