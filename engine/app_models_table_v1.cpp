#include "engine/app_models_table_v1.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>

#include "platform/dose/dose_label.h"
#include "platform/stats/stats.h"
#include "platform/text/number_text.h"

namespace ostrivan::engine {

namespace {

bool numeric_storage(table::StorageType t) {
    return t == table::StorageType::Float64 || t == table::StorageType::Float32 || t == table::StorageType::Int64;
}

std::optional<double> finite_number(const table::Cell& c) {
    const auto v = c.to_number();
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

}  // namespace

std::vector<DoseGroupRow> dose_group_rows(const table::Table& prepared) {
    const auto dose_col = prepared.find_column("Dose");
    const auto mean_col = prepared.find_column("Mean");
    if (!dose_col) throw std::invalid_argument("The analysis data have no 'Dose' column.");
    if (!mean_col) throw std::invalid_argument("The analysis data have no 'Mean' column.");
    const auto numeric_col = prepared.find_column("Dose_Numeric");
    static const std::set<std::string> not_replicates = {"SD",         "Dose",         "Mean",         "Dose_Sort",
                                                         "Is_Control", "Dose_Numeric", "Replicate No."};
    std::vector<std::size_t> replicate_cols;
    for (std::size_t c = 0; c < prepared.column_count(); ++c) {
        if (not_replicates.count(prepared.column_label(c).text())) continue;
        if (numeric_storage(prepared.storage_type(c))) replicate_cols.push_back(c);
    }
    std::vector<DoseGroupRow> rows;
    for (std::size_t r = 0; r < prepared.row_count(); ++r) {
        DoseGroupRow row;
        row.dose = prepared.at(r, *dose_col).display_text();
        row.dose_numeric = finite_number(prepared.at(r, numeric_col ? *numeric_col : *dose_col));
        row.mean = finite_number(prepared.at(r, *mean_col));
        for (std::size_t c : replicate_cols) row.values.push_back(finite_number(prepared.at(r, c)));
        rows.push_back(std::move(row));
    }
    return rows;
}

ModelFitResults fit_and_compare_models(const std::optional<table::Table>& prepared, const ModelFitSettings& settings) {
    if (!prepared) return {};
    return fit_and_compare_models(dose_group_rows(*prepared), settings);
}

EndpointEstimates calculate_point(const table::Table& data, const ModelFitResults& results) {
    auto col = data.find_column("Dose_Numeric");
    if (!col) {
        spdlog::warn("'Dose_Numeric' column not found in calculate_point. Falling back to 'Dose'.");
        col = data.find_column("Dose");
    }
    std::optional<double> x_max;
    if (col)
        for (std::size_t r = 0; r < data.row_count(); ++r)
            if (const auto v = finite_number(data.at(r, *col)); v && (!x_max || *v > *x_max)) x_max = v;
    return calculate_point(results, x_max.value_or(1.0));
}

std::optional<EndpointEstimates> calculate_linear_interpolation(const table::Table& prepared, int n_boot) {
    return calculate_linear_interpolation(dose_group_rows(prepared), n_boot);
}

EndpointDecision decide_endpoints(const table::Table& prepared, const ModelFitResults& results, double r2_threshold,
                                  int n_boot) {
    return decide_endpoints(dose_group_rows(prepared), results, r2_threshold, n_boot);
}

QaQcResult control_validity_of(const std::vector<double>& values) {
    QaQcResult out;
    out.control_n = static_cast<int>(values.size());
    out.has_warning_field = true;
    if (values.size() < 2) {
        out.warning = "Insufficient Control Replicates (N<2).";
        return out;
    }
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double ss = 0;
    for (double v : values) ss += (v - mean) * (v - mean);
    const double sd = std::sqrt(ss / static_cast<double>(values.size() - 1));
    out.control_mean = mean;
    // A control mean of 0 (to rounding, relative to the values) leaves the
    // CV undefined, with or without spread: no CV, never 0.
    if (stats::means_agree(mean, 0.0, stats::largest_magnitude({values}))) {
        out.warning = "Control CV undefined (control mean is 0); control variability not assessed.";
        return out;
    }
    const double cv = sd / mean * 100.0;
    out.control_cv = std::abs(cv);
    if (std::abs(cv) > 30.0)
        out.warning = "High Control Variability (CV=" + text::format_fixed(cv, 1) + "%). Results may be unreliable.";
    return out;
}

QaQcResult check_control_validity(const std::optional<table::Table>& data) {
    QaQcResult out;
    if (!data) return out;
    try {
        const auto dose_col = data->find_column("Dose");
        if (!dose_col) return out;
        static const std::set<std::string> skipped = {"Dose", "Replicate No.", "Dose_Sort", "N",
                                                      "CV",   "Mean",          "SD",        "Warning"};
        std::vector<double> values;
        bool any_control = false;
        for (std::size_t r = 0; r < data->row_count(); ++r) {
            const table::Cell& dose = data->at(r, *dose_col);
            if (!dose::is_control_label(dose.display_text())) continue;
            any_control = true;
            for (std::size_t c = 0; c < data->column_count(); ++c) {
                if (skipped.count(data->column_label(c).text())) continue;
                if (const auto v = finite_number(data->at(r, c))) values.push_back(*v);
            }
        }
        if (!any_control) return out;
        return control_validity_of(values);
    } catch (const std::exception& e) {
        spdlog::warn("QA/QC Check failed: {}", e.what());
        out.error = e.what();
        return out;
    }
}

}  // namespace ostrivan::engine
