#include "algae/algae_engine_outcomes.h"

#include "engine/app_test_choice_v1.h"
#include "platform/dose/dose_label.h"

#include <cmath>

namespace ostrivan::algae {

using table::Table;

namespace {

std::optional<double> number(const Table& t, std::size_t row, const char* column)
{
    const auto c = t.find_column(column);
    if (!c)
        return std::nullopt;
    auto v = t.at(row, *c).to_number();
    if (v && std::isfinite(*v))
        return v;
    return std::nullopt;
}

}  // namespace

bool normality_established(const engine::NormalityResult& result) { return engine::normality_passes(result); }

bool homogeneity_established(const engine::HomogeneityResult& result) { return engine::homogeneity_passes(result); }

OmnibusOutcome read_omnibus(const Table& result, const std::string& test_name)
{
    OmnibusOutcome out;
    out.test_name = test_name;
    out.table = result;
    if (result.column_count() > 0)
        out.statistic_name = result.column_label(0).text();
    if (result.row_count() > 0) {
        out.statistic = number(result, 0, out.statistic_name.c_str());
        out.p_value = number(result, 0, "P-value");
    }
    out.significant = out.p_value && *out.p_value < kAlpha;
    return out;
}

std::vector<DoseComparison> read_comparisons(const Table& result)
{
    std::vector<DoseComparison> out;
    const auto dose = result.find_column("Dose");
    for (std::size_t r = 0; r < result.row_count(); ++r) {
        DoseComparison c;
        if (dose) {
            c.dose = dose::cell_label(result.at(r, *dose));
        } else if (auto pair = result.find_column("Control vs Dose")) {
            // "<control> vs <dose>"
            const std::string text = result.at(r, *pair).display_text();
            const auto at = text.find(" vs ");
            c.dose = at == std::string::npos ? text : text.substr(at + 4);
        }
        for (const char* s : {"T-statistic", "U-statistic", "Statistic"})
            if (!c.statistic)
                c.statistic = number(result, r, s);
        c.p_value = number(result, r, "P-value");
        c.adjusted_p = number(result, r, "Adjusted P-value");
        const std::optional<double> decisive = result.has_column("Adjusted P-value") ? c.adjusted_p : c.p_value;
        if (decisive)
            c.outcome = *decisive < kAlpha ? ComparisonOutcome::Significant : ComparisonOutcome::NotSignificant;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace ostrivan::algae
