#pragma once
// The one place where the algae analysis takes over what the engine's
// assumption and group tests found, from their typed outcomes: whether an
// assumption held, whether the omnibus test or a dose comparison was
// significant, and why a test gave no verdict. Nothing here reads the text
// a result table prints to decide anything.

#include "engine/app_statistics_v1.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

// Normality is established when the engine found every dose group normal;
// homogeneity when Levene's test found equal variances (a test that could
// not run: not established).
bool normality_established(const engine::NormalityResult& result);
bool homogeneity_established(const engine::HomogeneityResult& result);

struct OmnibusOutcome {
    std::string test_name;        // "One-Way ANOVA" or "Kruskal-Wallis Test"
    std::string statistic_name;   // "F-statistic" or "H-statistic"
    std::optional<double> statistic;
    std::optional<double> p_value;
    bool computed = false;        // the test gave a verdict
    bool significant = false;     // p < 0.05
    std::string problem;          // why the test gave no verdict (empty when computed)
    table::Table table;           // the engine's table as it is drawn
};
OmnibusOutcome read_omnibus(const engine::OmnibusResult& result, const std::string& test_name);

enum class ComparisonOutcome { Significant, NotSignificant, NotComputed };

struct DoseComparison {
    std::string dose;
    std::optional<double> statistic;     // t, U or the rank-sum statistic where the table gives one
    std::optional<double> p_value;       // as the table shows it
    std::optional<double> adjusted_p;    // Bonferroni-adjusted p
    ComparisonOutcome outcome = ComparisonOutcome::NotComputed;  // the engine's verdict
    std::string problem;                 // why there is no verdict
};
// One entry per dose the many-to-one or two-group test compared, in the
// order of its table.
std::vector<DoseComparison> read_comparisons(const engine::ComparisonResult& result);

}  // namespace ostrivan::algae
