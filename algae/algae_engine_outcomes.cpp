#include "algae/algae_engine_outcomes.h"

#include "engine/app_test_choice_v1.h"
#include "platform/dose/dose_label.h"

#include <cmath>

namespace ostrivan::algae {

using table::Table;

namespace {

// A number the table shows beside the verdict (a statistic, an unadjusted p).
std::optional<double> number(const Table& t, std::size_t row, const char* column)
{
    const auto c = t.find_column(column);
    if (!c || row >= t.row_count())
        return std::nullopt;
    auto v = t.at(row, *c).to_number();
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

std::string problem_text(engine::TestProblem problem)
{
    const std::string text = engine::test_problem_text(problem);
    return text.empty() ? std::string("the test gave no verdict") : text;
}

ComparisonOutcome outcome_of(engine::Significance s)
{
    switch (s) {
    case engine::Significance::Significant:
        return ComparisonOutcome::Significant;
    case engine::Significance::NotSignificant:
        return ComparisonOutcome::NotSignificant;
    case engine::Significance::NotComputed:
        break;
    }
    return ComparisonOutcome::NotComputed;
}

}  // namespace

bool normality_established(const engine::NormalityResult& result) { return engine::normality_passes(result); }

bool homogeneity_established(const engine::HomogeneityResult& result) { return engine::homogeneity_passes(result); }

OmnibusOutcome read_omnibus(const engine::OmnibusResult& result, const std::string& test_name)
{
    OmnibusOutcome out;
    out.test_name = test_name;
    out.table = result.table;
    if (result.table.column_count() > 0)
        out.statistic_name = result.table.column_label(0).text();
    out.statistic = result.statistic;
    out.p_value = result.p_value;
    out.computed = result.verdict != engine::Significance::NotComputed;
    out.significant = result.significant();
    if (!out.computed)
        out.problem = problem_text(result.problem);
    return out;
}

std::vector<DoseComparison> read_comparisons(const engine::ComparisonResult& result)
{
    std::vector<DoseComparison> out;
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const engine::DoseComparison& row = result.rows[r];
        DoseComparison c;
        c.dose = dose::trimmed(row.dose.text());
        for (const char* s : {"T-statistic", "U-statistic", "Statistic"})
            if (!c.statistic)
                c.statistic = number(result.table, r, s);
        c.p_value = number(result.table, r, "P-value");
        c.adjusted_p = number(result.table, r, "Adjusted P-value");
        if (!c.p_value)
            c.p_value = row.p_value;
        c.outcome = outcome_of(row.verdict);
        if (c.outcome == ComparisonOutcome::NotComputed)
            c.problem = problem_text(row.problem);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace ostrivan::algae
