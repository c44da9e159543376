#pragma once
// The one place where the algae analysis reads the result tables of the
// engine's assumption and group tests into typed outcomes. Everything the
// analysis decides (assumptions met, omnibus significant, a dose different
// from the control) is read here and nowhere else.

#include "engine/app_statistics_v1.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

inline constexpr double kAlpha = 0.05;

// Normality is established when no dose group rejects it; homogeneity when
// Levene's test found equal variances (an empty or failed table: not
// established).
bool normality_established(const engine::NormalityResult& result);
bool homogeneity_established(const engine::HomogeneityResult& result);

struct OmnibusOutcome {
    std::string test_name;        // "One-Way ANOVA" or "Kruskal-Wallis Test"
    std::string statistic_name;   // "F-statistic" or "H-statistic"
    std::optional<double> statistic;
    std::optional<double> p_value;
    bool significant = false;     // p < 0.05
    table::Table table;           // the engine's table as it is drawn
};
OmnibusOutcome read_omnibus(const table::Table& result, const std::string& test_name);

enum class ComparisonOutcome { Significant, NotSignificant, NotComputed };

struct DoseComparison {
    std::string dose;
    std::optional<double> statistic;     // t, U or the rank-sum statistic where the test gives one
    std::optional<double> p_value;
    std::optional<double> adjusted_p;    // Bonferroni-adjusted p
    ComparisonOutcome outcome = ComparisonOutcome::NotComputed;  // from the (adjusted) p-value
};
// One entry per row of a many-to-one or two-group result table, `Dose` as
// the row shows it.
std::vector<DoseComparison> read_comparisons(const table::Table& result);

}  // namespace ostrivan::algae
