#include "comparison/hypothesis_engine_outcomes.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <cmath>

namespace ostrivan::comparison::detail {

using table::Cell;
using table::Label;
using table::Table;

namespace {

std::optional<double> number_in(const Cell& cell)
{
    const auto v = cell.to_number();
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

std::string lowered(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

NormalityCheck read_normality(const engine::NormalityResult& result, const std::string& control_label)
{
    NormalityCheck check;
    check.table = result.table;
    const Table& t = check.table;
    const auto dose = t.find_column(Label("Dose"));
    const auto stat = t.find_column(Label("Statistic"));
    const auto p = t.find_column(Label("P-value"));
    const auto res = t.find_column(Label("Result"));
    bool rejected = false, untested = t.row_count() == 0;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        GroupNormality g;
        if (dose) {
            if (t.at(r, *dose).is_text() && t.at(r, *dose).as_text() == "Control")
                check.table.set(r, *dose, Cell(control_label));
            g.dose = dose::cell_label(check.table.at(r, *dose));
        }
        if (stat) g.statistic = number_in(t.at(r, *stat));
        if (p) g.p_value = number_in(t.at(r, *p));
        g.result = res ? t.at(r, *res).display_text() : std::string();
        if (g.result == "Normal Distribution" && g.p_value)
            g.outcome = AssumptionOutcome::Met;
        else if (g.result == "Reject Normal Distribution" && g.p_value)
            g.outcome = AssumptionOutcome::NotMet;
        else
            g.outcome = AssumptionOutcome::NotTested;
        rejected = rejected || g.outcome == AssumptionOutcome::NotMet;
        untested = untested || g.outcome == AssumptionOutcome::NotTested;
        check.groups.push_back(std::move(g));
    }
    check.outcome = rejected ? AssumptionOutcome::NotMet
                             : (untested ? AssumptionOutcome::NotTested : AssumptionOutcome::Met);
    return check;
}

HomogeneityCheck read_homogeneity(const engine::HomogeneityResult& result)
{
    HomogeneityCheck check;
    check.table = result.table;
    const Table& t = check.table;
    if (t.row_count() == 0 || t.column_count() < 3) return check;
    check.statistic = number_in(t.at(0, 0));
    check.p_value = number_in(t.at(0, 1));
    check.result = t.at(0, 2).display_text();
    const std::string key = lowered(check.result);
    if (key == "equal variances" && check.p_value)
        check.outcome = AssumptionOutcome::Met;
    else if (key == "unequal variances" && check.p_value)
        check.outcome = AssumptionOutcome::NotMet;
    else
        check.outcome = AssumptionOutcome::NotTested;
    return check;
}

OmnibusOutcome read_omnibus(const std::string& name, const Table& result)
{
    OmnibusOutcome o;
    o.name = name;
    o.table = result;
    if (result.row_count() == 0 || result.column_count() < 3) {
        o.reason = "the test gave no result";
        return o;
    }
    o.statistic = number_in(result.at(0, 0));
    o.p_value = number_in(result.at(0, 1));
    const std::string text = result.at(0, 2).display_text();
    if (o.p_value && text == "Significant differences among doses")
        o.verdict = Verdict::Significant;
    else if (o.p_value && text == "No significant differences among doses")
        o.verdict = Verdict::NotSignificant;
    else
        o.reason = text == "Insufficient" ? "fewer than two groups hold values" : "the test could not be computed";
    return o;
}

std::vector<DoseVerdict> read_post_hoc(const Table& result)
{
    std::vector<DoseVerdict> out;
    const auto dose = result.find_column(Label("Dose"));
    const auto res = result.find_column(Label("Result"));
    auto p = result.find_column(Label("Adjusted P-value"));
    if (!p) p = result.find_column(Label("P-value"));
    if (!dose || !res) return out;
    for (std::size_t r = 0; r < result.row_count(); ++r) {
        DoseVerdict v;
        v.dose = dose::cell_label(result.at(r, *dose));
        if (p) v.p_value = number_in(result.at(r, *p));
        const std::string text = result.at(r, *res).display_text();
        if (!v.p_value) {
            v.reason = text == engine::kSignificantDifference || text == engine::kNoSignificantDifference
                           ? std::string("the test gave no P-value")
                           : text;
        } else if (text == engine::kSignificantDifference) {
            v.verdict = Verdict::Significant;
        } else if (text == engine::kNoSignificantDifference) {
            v.verdict = Verdict::NotSignificant;
        } else {
            v.reason = text;
        }
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace ostrivan::comparison::detail
