/*
 * Copies the engine's typed results into the records the analysis decides from, one reader per
 * kind of result. Outcomes, verdicts, statistics and P values pass through unchanged; what is
 * added is text for the report, such as the control's own label and the reason a test gave no
 * verdict. The readers share no state and can be called in any order.
 */
#include "comparison/hypothesis_engine_outcomes.h"

#include "platform/dose/dose_label.h"

namespace ostrivan::comparison::detail {

using table::Cell;
using table::Label;
using table::Table;

// An empty engine text is replaced by a general sentence, because an empty reason in the records
// means that there is nothing to explain.
std::string problem_reason(engine::TestProblem problem)
{
    const std::string text = engine::test_problem_text(problem);
    return text.empty() ? std::string("the test gave no verdict") : text;
}

NormalityCheck read_normality(const engine::NormalityResult& result, const std::string& control_label)
{
    NormalityCheck check;
    check.table = result.table;
    check.outcome = result.outcome;
    const auto dose = check.table.find_column(Label("Dose"));
    const auto res = check.table.find_column(Label("Result"));
    // Only a text cell reading exactly "Control" is renamed; other cells keep what the engine
    // wrote.
    if (dose)
        for (std::size_t r = 0; r < check.table.row_count(); ++r)
            if (check.table.at(r, *dose).is_text() && check.table.at(r, *dose).as_text() == "Control")
                check.table.set(r, *dose, Cell(control_label));
    for (std::size_t i = 0; i < result.groups.size(); ++i) {
        const engine::GroupNormality& g = result.groups[i];
        GroupNormality out;
        out.dose = dose::cell_label(g.dose);
        if (out.dose == "Control") out.dose = control_label;
        out.statistic = g.statistic;
        out.p_value = g.p_value;
        out.outcome = g.outcome;
        // Group i is paired with table row i by position. Without a Result column, or with fewer
        // rows than groups, the text stays empty and the typed outcome still counts.
        if (res && i < check.table.row_count()) out.result = check.table.at(i, *res).display_text();
        out.problem = g.outcome == AssumptionOutcome::NotTested ? problem_reason(g.problem) : std::string();
        check.groups.push_back(std::move(out));
    }
    return check;
}

HomogeneityCheck read_homogeneity(const engine::HomogeneityResult& result)
{
    HomogeneityCheck check;
    check.table = result.table;
    check.outcome = result.outcome;
    check.statistic = result.statistic;
    check.p_value = result.p_value;
    // The result text is read by position from the third column (index 2) of the first row, so an
    // empty or narrower table leaves it empty.
    if (check.table.row_count() > 0 && check.table.column_count() >= 3)
        check.result = check.table.at(0, 2).display_text();
    if (result.outcome == AssumptionOutcome::NotTested) check.reason = problem_reason(result.problem);
    return check;
}

OmnibusOutcome read_omnibus(const std::string& name, const engine::OmnibusResult& result)
{
    OmnibusOutcome o;
    o.name = name;
    o.table = result.table;
    o.verdict = result.verdict;
    o.statistic = result.statistic;
    o.p_value = result.p_value;
    if (result.verdict == Verdict::NotComputed) o.reason = problem_reason(result.problem);
    return o;
}

// The direction of each verdict keeps its default NoChange here, since it is decided from the
// group means in run_group_test.
std::vector<DoseVerdict> read_post_hoc(const engine::ComparisonResult& result)
{
    std::vector<DoseVerdict> out;
    for (const engine::DoseComparison& row : result.rows) {
        DoseVerdict v;
        v.dose = dose::trimmed(row.dose.text());
        v.verdict = row.verdict;
        v.p_value = row.p_value;
        if (row.verdict == Verdict::NotComputed) v.reason = problem_reason(row.problem);
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace ostrivan::comparison::detail
