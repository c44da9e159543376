#pragma once
// The model-fitting entry points on the engine's tables: reading the
// prepared analysis data into dose-group rows, and the QA/QC check of the
// control replicates.

#include <optional>
#include <string>
#include <vector>

#include "engine/app_models_v1.h"
#include "platform/table/table.h"

namespace ostrivan::engine {

// One row per table row: `Dose` as shown, `Dose_Numeric` (or, without that
// column, `Dose` read as a number), `Mean`, and the numeric columns other
// than SD, Dose, Mean, Dose_Sort, Is_Control, Dose_Numeric and
// Replicate No. as the replicate values. Throws std::invalid_argument
// when the table has no `Dose` or no `Mean` column.
std::vector<DoseGroupRow> dose_group_rows(const table::Table& prepared);

// fit_and_compare_models on a prepared table; (empty, none) without one.
ModelFitResults fit_and_compare_models(const std::optional<table::Table>& prepared,
                                       const ModelFitSettings& settings = {});

// calculate_point on the fitted table: x_max is the largest `Dose_Numeric`
// (without that column the `Dose` values read as numbers, with a logged
// warning; 1.0 when there is none).
EndpointEstimates calculate_point(const table::Table& data, const ModelFitResults& results);

// calculate_linear_interpolation and decide_endpoints on a prepared table.
std::optional<EndpointEstimates> calculate_linear_interpolation(const table::Table& prepared, int n_boot = 1000);
EndpointDecision decide_endpoints(const table::Table& prepared, const ModelFitResults& results, double r2_threshold,
                                  int n_boot = 1000);

struct QaQcResult {
    std::optional<int> control_n;
    std::optional<double> control_cv;    // |CV| in percent
    std::optional<double> control_mean;
    bool has_warning_field = false;      // `Warning` present (its value may be none)
    std::optional<std::string> warning;
    std::optional<std::string> error;

    bool empty() const { return !control_n && !control_cv && !control_mean && !has_warning_field && !error; }
};

// Control rows: every `Dose` that is a control label (dose::is_control_label).
// Their present values from every column but Dose, Replicate No.,
// Dose_Sort, N, CV, Mean, SD and Warning are pooled. Never throws.
QaQcResult check_control_validity(const std::optional<table::Table>& data);

// The statistics of check_control_validity on values already pooled (the
// step after it has found the control rows). Reports call
// check_control_validity with their table, never this step alone.
QaQcResult control_validity_of(const std::vector<double>& control_values);

}  // namespace ostrivan::engine
