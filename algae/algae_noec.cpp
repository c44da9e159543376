/*
 * Takes one endpoint's replicate values through assumption checks, test choice, group comparison
 * and verdicts per dose, and collects each stage in one EndpointTests. The data travel as (dose,
 * values) pairs; wide_table and rows_of turn them into tables and back, while engine_groups and
 * with_control_label swap the control's label for the engine's key before the tests and back after
 * them. The stages depend on their order: the raw checks decide whether a transformation is tried,
 * that settles the values and the test, and the hormesis rule must have changed the verdicts
 * before NOEC and LOEC are read from them.
 */
#include "algae/algae_noec.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::algae {

using table::Cell;
using table::Label;
using table::Table;

namespace {

std::shared_ptr<spdlog::logger> log() { return setup_module_logger("algae_analysis", "algae_analysis.log"); }

// The control's key in the engine's tests: a label every test reads as the
// control, whatever the sheet calls it.
const char* const kEngineControl = "Control";

// One row per dose and one column per replicate position; the largest group sets the width. Groups
// of 6 and 3 values give 7 columns, or 9 with the summary, and the second row has three blank
// replicate cells.
Table wide_table(const std::vector<std::pair<std::string, std::vector<double>>>& groups, bool with_summary)
{
    std::size_t width = 0;
    for (const auto& g : groups)
        width = std::max(width, g.second.size());
    std::vector<Label> labels{"Dose"};
    for (std::size_t i = 0; i < width; ++i)
        labels.emplace_back(std::to_string(i + 1));
    if (with_summary) {
        labels.emplace_back("Mean");
        labels.emplace_back("SD");
    }
    std::vector<std::vector<Cell>> rows;
    for (const auto& [dose, values] : groups) {
        std::vector<Cell> row{Cell(dose)};
        for (std::size_t i = 0; i < width; ++i) {
            if (i < values.size())
                row.emplace_back(values[i]);
            else
                row.emplace_back();
        }
        if (with_summary) {
            double m = 0;
            for (double v : values)
                m += v;
            m /= static_cast<double>(values.size());
            row.emplace_back(m);
            // Sample standard deviation with n - 1 as divisor: 1, 2 and 3 have mean 2 and squares
            // summing to 2, so SD = sqrt(2 / 2) = 1. A single value would divide by zero, so its
            // SD cell stays blank.
            if (values.size() > 1) {
                double ss = 0;
                for (double v : values)
                    ss += (v - m) * (v - m);
                row.emplace_back(std::sqrt(ss / static_cast<double>(values.size() - 1)));
            } else {
                row.emplace_back();
            }
        }
        rows.push_back(std::move(row));
    }
    Table t = Table::from_rows(labels, rows);
    for (std::size_t c = 1; c < t.column_count(); ++c)
        t.set_storage_type(c, table::StorageType::Float64);
    return t;
}

// Rows of a wide table as (dose, values) in row order.
std::vector<std::pair<std::string, std::vector<double>>> rows_of(const Table& wide)
{
    std::vector<std::pair<std::string, std::vector<double>>> out;
    const std::size_t dose = wide.column_position("Dose");
    for (std::size_t r = 0; r < wide.row_count(); ++r) {
        std::vector<double> v;
        for (std::size_t c = 0; c < wide.column_count(); ++c) {
            const std::string name = wide.column_label(c).text();
            // Mean and SD are skipped by name, so a table with the summary and one without give
            // the same replicates; read as values they would add two false replicates per dose.
            if (c == dose || name == "Mean" || name == "SD")
                continue;
            // Blank and non-finite cells are dropped and the rest close up, so a value's index
            // here need not be its replicate column.
            if (auto x = wide.at(r, c).to_number(); x && std::isfinite(*x))
                v.push_back(*x);
        }
        out.emplace_back(dose::cell_label(wide.at(r, dose)), std::move(v));
    }
    return out;
}

// Groups without values are left out, so the tests may see fewer groups than the sheet has. The
// control goes in under kEngineControl, whatever its own label is.
engine::NumericDataGroup engine_groups(const std::vector<std::pair<std::string, std::vector<double>>>& rows,
                                       const std::string& control_label)
{
    engine::NumericDataGroup out;
    for (const auto& [dose, values] : rows)
        if (!values.empty())
            out.emplace_back(Label(dose == control_label ? std::string(kEngineControl) : dose), values);
    return out;
}

AssumptionResults assumptions(const engine::Statistics& s, const Table& wide, const std::string& subject)
{
    AssumptionResults a;
    a.normality = s.normality_test(wide);
    a.homogeneity = s.homogeneity_test(wide);
    a.normality_passed = normality_established(a.normality);
    a.homogeneity_passed = homogeneity_established(a.homogeneity);
    if (!subject.empty()) {
        // The decision texts name the endpoint.
        for (std::string* t : {&a.normality.text, &a.homogeneity.text}) {
            // The eight characters replaced are "The data" without the space after it, so that
            // space still parts the endpoint name from the rest of the sentence.
            const auto at = t->find("The data ");
            if (at != std::string::npos)
                t->replace(at, 8, "The " + subject);
        }
    }
    return a;
}

// The control of the engine's table back under its own label.
Table with_control_label(Table t, const std::string& control_label)
{
    if (auto c = t.find_column("Control"))
        for (std::size_t r = 0; r < t.row_count(); ++r)
            if (t.at(r, *c).display_text() == kEngineControl)
                t.set(r, *c, Cell(control_label));
    if (auto c = t.find_column("Control vs Dose"))
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            // Only a control at the start of the pair is renamed. With the label "Blank", "Control
            // vs 10" loses its 11-character prefix and becomes "Blank vs 10".
            const std::string text = t.at(r, *c).display_text();
            const std::string prefix = std::string(kEngineControl) + " vs ";
            if (text.rfind(prefix, 0) == 0)
                t.set(r, *c, Cell(control_label + " vs " + text.substr(prefix.size())));
        }
    return t;
}

}  // namespace

EndpointTests run_endpoint_tests(const MetricTable& table, bool limit_test)
{
    const engine::Statistics stats;
    EndpointTests out;
    out.metric = table.metric;
    out.endpoint_name = table.name;

    std::vector<std::pair<std::string, std::vector<double>>> raw_rows;
    std::vector<std::vector<Cell>> long_rows;
    double control_mean = table.control_mean;
    for (const MetricGroup& g : table.groups) {
        if (g.control)
            out.control_label = g.dose;
        std::vector<double> v;
        for (const auto& r : g.replicates) {
            v.push_back(r.value);
            long_rows.push_back({Cell(g.dose), Cell(r.replicate), Cell(r.value)});
        }
        raw_rows.emplace_back(g.dose, std::move(v));
    }
    out.replicate_table = Table::from_rows({"Dose", "Replicate No.", Label(out.endpoint_name)}, long_rows);
    out.summary = wide_table(raw_rows, true);
    // Taking 3 off the column count removes Dose, Mean and SD and leaves the size of the largest
    // group: 9 columns mean 6 replicates, so a group of 3 counts as having missing values. A lone
    // value counts too, since it has no SD.
    for (const auto& [dose, values] : raw_rows)
        out.summary_has_missing = out.summary_has_missing || values.size() < 2 ||
                                  values.size() < out.summary.column_count() - 3;
    for (const auto& [dose, values] : raw_rows)
        out.groups.emplace_back(Label(dose), values);

    // Assumptions on the untransformed values.
    const Table raw_replicates = wide_table(raw_rows, false);
    out.raw = assumptions(stats, raw_replicates, out.endpoint_name);

    TestChoice& choice = out.choice;
    choice.two_groups = raw_rows.size() == 2;
    choice.balanced = std::all_of(raw_rows.begin(), raw_rows.end(), [&](const auto& r) {
        return r.second.size() == raw_rows.front().second.size();
    });
    choice.parametric = out.raw.passed();
    std::vector<std::pair<std::string, std::vector<double>>> test_rows = raw_rows;
    if (!out.raw.passed()) {
        OST_LOG_INFO(log(), "Performing Data Transformation ({})...", out.endpoint_name);
        choice.transformation_tried = true;
        // The transformation acts on the values the untransformed tests
        // used, not on values rounded to the decimals a table prints.
        const engine::TransformationResult tr = stats.transformation_data(wide_table(raw_rows, true));
        choice.transformation = tr.method;
        // With "none" or no method there is nothing new to test, so the raw values stay and the
        // choice stays non-parametric.
        if (dose::trimmed(tr.method) != "none" && !tr.method.empty()) {
            out.transformed_summary = tr.table;
            const auto t_rows = rows_of(tr.table);
            out.transformed = assumptions(stats, wide_table(t_rows, false), {});
            // Transformed values replace the raw ones only when they pass both checks. If they
            // fail, their summary and checks are kept for the report, but the rank test runs on
            // the untransformed values.
            if (out.transformed->passed()) {
                choice.parametric = true;
                choice.use_transformed = true;
                test_rows = t_rows;
            }
        }
    }
    // Parametric covers raw values that passed and transformed ones that did. With passed
    // assumptions, replicate counts of 3, 3, 3 give Dunnett and 6, 3, 3 give Bonferroni; with two
    // groups the counts do not matter.
    if (choice.two_groups)
        choice.test_name = choice.parametric ? kStudentT : kMannWhitney;
    else if (choice.parametric)
        choice.test_name = choice.balanced ? kDunnett : kBonferroni;
    else
        choice.test_name = choice.balanced ? kSteel : kWilcoxon;
    OST_LOG_INFO(log(), "Decision: {}, Transformed={}", choice.test_name, choice.use_transformed);

    out.flags.normality_passed = out.raw.normality_passed;
    out.flags.homogeneity_passed = out.raw.homogeneity_passed;
    out.flags.transformation_used = choice.transformation_tried && choice.transformation != "none";
    if (out.flags.transformation_used)
        out.flags.transformation = choice.transformation;
    out.flags.transformed_passed = choice.use_transformed;
    out.flags.final_test = choice.test_name;

    out.test_groups = engine_groups(test_rows, out.control_label);
    engine::ComparisonResult result;
    bool tested = false;
    // This branch leaves out.omnibus empty, which the report's comparison tables take as the sign
    // to print the test's table alone.
    if (limit_test || choice.two_groups) {
        result = choice.parametric ? stats.ttest_result(out.test_groups) : stats.mann_whitney_result(out.test_groups);
        out.comparison_test = choice.test_name;
        out.table_type = choice.parametric ? "Student's T-Test" : "mann_whitney";
        tested = true;
    } else {
        const engine::OmnibusResult omnibus = choice.parametric ? stats.one_way_anova_result(out.test_groups)
                                                                : stats.kruskal_wallis_result(out.test_groups);
        out.omnibus = read_omnibus(omnibus, choice.parametric ? kAnova : kKruskal);
        const std::string& name = choice.test_name;
        out.table_type = name == kDunnett ? "dunnett" : name == kSteel ? "steel" : name == kWilcoxon ? "wilcoxon" : "ttest";
        if (out.omnibus->significant) {
            if (name == kDunnett)
                result = stats.dunnett_result(out.test_groups);
            else if (name == kBonferroni)
                result = stats.ttest_bonferroni_result(out.test_groups);
            else if (name == kSteel)
                result = stats.steel_result(out.test_groups);
            else
                result = stats.wilcoxon_result(out.test_groups);
            out.comparison_test = name;
            tested = true;
        } else {
            // The headings stay although there are no rows, so the steps below can handle this
            // table like a filled one; comparison_test stays empty as the sign that no test
            // followed.
            result.table = Table::from_rows({"Control", "Dose", "P-value", "Result"}, {});
        }
    }
    out.result_table = with_control_label(result.table, out.control_label);

    // Verdicts per treatment dose.
    const std::vector<DoseComparison> comparisons = read_comparisons(result);
    for (const MetricGroup& g : table.groups) {
        if (g.control)
            continue;
        DoseVerdict v;
        v.dose = g.dose;
        v.concentration = g.concentration;
        v.mean = g.mean;
        v.tested = tested;
        // Labels are compared as text, then as numbers, so a dose written 10 in one place and 10.0
        // in the other still finds its row. The numbers must be exactly equal, and a label that is
        // no number can match as text only.
        const auto it = std::find_if(comparisons.begin(), comparisons.end(), [&](const DoseComparison& c) {
            if (c.dose == g.dose)
                return true;
            const auto a = dose::label_number(c.dose);
            return a && g.concentration && *a == *g.concentration;
        });
        if (it != comparisons.end())
            v.comparison = *it;
        else
            v.comparison.dose = g.dose;
        // Without a many-to-one test no dose differs when the omnibus test
        // found no difference; when it could not be computed, no dose has a
        // verdict. A dose the test left out has none either.
        if (tested)
            v.outcome = v.comparison.outcome;
        else
            v.outcome = out.omnibus && out.omnibus->computed ? ComparisonOutcome::NotSignificant
                                                             : ComparisonOutcome::NotComputed;
        // Only v.outcome changes; v.comparison keeps the test's own result. Against a control mean
        // of 1.5, a significant dose with mean 1.6 becomes not significant, while one with mean
        // 1.2 stays significant, as does one at exactly 1.5, because the comparison is strict.
        if (v.outcome == ComparisonOutcome::Significant && v.mean > control_mean) {
            v.hormesis = true;
            v.outcome = ComparisonOutcome::NotSignificant;
            out.hormesis_doses.push_back(v.dose);
            OST_LOG_INFO(log(), "Algae Hormesis Correction: Overriding Dose '{}' to non-significant as growth > control.",
                         v.dose);
        }
        out.verdicts.push_back(std::move(v));
    }

    if (!limit_test) {
        std::vector<std::vector<Cell>> rows;
        engine::NOEC_LOEC_Result determined;
        for (const DoseVerdict& v : out.verdicts) {
            const bool significant = v.outcome == ComparisonOutcome::Significant;
            const bool not_significant = v.outcome == ComparisonOutcome::NotSignificant;
            rows.push_back({Cell(v.dose), Cell(significant       ? engine::kSignificantDifference
                                               : not_significant ? engine::kNoSignificantDifference
                                                                 : "Error in Calculation")});
            // One verdict is pushed per table row in the same pass, so row i and verdict i are the
            // same dose.
            determined.verdicts.push_back(significant       ? engine::Significance::Significant
                                          : not_significant ? engine::Significance::NotSignificant
                                                            : engine::Significance::NotComputed);
        }
        determined.table = Table::from_rows({"Dose", "Result"}, rows);
        const engine::NoecLoecValues values = engine::decide_noec_loec(determined);
        NoecLoec n;
        n.noec = values.noec;
        n.loec = values.loec;
        n.calculable = values.noec != engine::kNoecNotCalculable;
        // Only a "< " at the very start counts. A NOEC such as "< 10" is a bound and not a tested
        // dose, so its concentration stays empty instead of being given as 10.
        n.noec_below_lowest = values.noec.rfind("< ", 0) == 0;
        n.noec_concentration = n.noec_below_lowest ? std::nullopt : dose::label_number(values.noec);
        n.loec_concentration = dose::label_number(values.loec);
        out.noec_loec = n;
    }
    return out;
}

}  // namespace ostrivan::algae
