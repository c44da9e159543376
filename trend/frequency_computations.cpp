#include "trend/frequency_computations.h"

#include "platform/dose/dose_label.h"
#include "platform/stats/stats.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::trend {

namespace {

constexpr double kSmallExpected = 5.0;

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? separator : std::string()) + items[i];
    return s;
}

std::int64_t count(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

const char* test_name(FrequencyTest test)
{
    switch (test) {
    case FrequencyTest::ChiSquare: return "Chi-square Test";
    case FrequencyTest::FisherExact: return "Fisher's Exact Test";
    case FrequencyTest::NotApplicable: break;
    }
    return "Not Applicable";
}

std::string statistic_name(const FrequencyDoseResult& r)
{
    switch (r.test) {
    case FrequencyTest::ChiSquare: return "Chi-square";
    case FrequencyTest::FisherExact: return "Odds Ratio";
    case FrequencyTest::NotApplicable: break;
    }
    return "N/A";
}

std::string justification(const FrequencyDoseResult& r)
{
    const std::string m = r.min_expected ? text::format_fixed(*r.min_expected, 3) : std::string();
    switch (r.test) {
    case FrequencyTest::ChiSquare: return "Chi-square test applied (Min expected: " + m + ").";
    case FrequencyTest::FisherExact: return "Fisher's test selected (Min expected: " + m + ").";
    case FrequencyTest::NotApplicable: break;
    }
    return r.not_applicable == NotApplicableReason::NoOrganisms ? "No organisms exposed." : "No variation.";
}

FrequencyDoseResult test_dose(const std::string& dose, double control_initial, double control_affected,
                              double treated_initial, double treated_affected)
{
    FrequencyDoseResult r;
    r.dose = dose;
    r.initial = treated_initial;
    r.affected = treated_affected;
    const std::int64_t a = count(control_affected), b = count(control_initial - control_affected);
    const std::int64_t c = count(treated_affected), d = count(treated_initial - treated_affected);
    r.table = {a, b, c, d};

    // Incidences compared exactly, as fractions.
    if (a + b > 0 && c + d > 0) {
        const std::int64_t treated = c * (a + b), control = a * (c + d);
        r.change = treated > control ? IncidenceChange::Increase
                                     : (treated < control ? IncidenceChange::Decrease : IncidenceChange::NoChange);
    }
    if (c + d == 0 || a + b == 0) {
        r.not_applicable = NotApplicableReason::NoOrganisms;
        return r;
    }
    if (a + c == 0 || b + d == 0) {
        r.not_applicable = NotApplicableReason::NoVariation;
        return r;
    }
    const double n = static_cast<double>(a + b + c + d);
    const double rows[2] = {static_cast<double>(a + b), static_cast<double>(c + d)};
    const double cols[2] = {static_cast<double>(a + c), static_cast<double>(b + d)};
    std::array<double, 4> e{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) e[2 * i + j] = rows[i] * cols[j] / n;
    r.expected = e;
    r.min_expected = *std::min_element(e.begin(), e.end());
    if (*r.min_expected < kSmallExpected) {
        const stats::FisherResult f = stats::fisher_exact(a, b, c, d);
        r.test = FrequencyTest::FisherExact;
        r.p_value = f.p_value;
        r.statistic = f.odds_ratio;
    } else {
        const stats::TestResult t =
            stats::chi_square_2x2(static_cast<double>(a), static_cast<double>(b), static_cast<double>(c),
                                  static_cast<double>(d));
        r.test = FrequencyTest::ChiSquare;
        r.p_value = t.p_value;
        r.statistic = t.statistic;
    }
    return r;
}

bool FrequencyAnalysis::used(FrequencyTest test) const
{
    return std::any_of(doses.begin(), doses.end(), [&](const FrequencyDoseResult& d) { return d.test == test; });
}

std::string FrequencyAnalysis::tests_used_text() const
{
    std::vector<std::string> names;
    for (FrequencyTest t : {FrequencyTest::ChiSquare, FrequencyTest::FisherExact})
        if (used(t)) names.push_back(test_name(t));
    return names.empty() ? std::string(test_name(FrequencyTest::NotApplicable)) : joined(names, " / ");
}

std::vector<std::string> FrequencyAnalysis::increased() const
{
    std::vector<std::string> out;
    for (const auto& d : doses)
        if (d.significant() && d.change == IncidenceChange::Increase) out.push_back(d.dose);
    return out;
}

std::vector<std::string> FrequencyAnalysis::decreased() const
{
    std::vector<std::string> out;
    for (const auto& d : doses)
        if (d.significant() && d.change == IncidenceChange::Decrease) out.push_back(d.dose);
    return out;
}

FrequencyAnalysis analyse_frequency(const table::Table& analysis, const std::string& header)
{
    if (!analysis.has_column(table::Label("Dose"))) throw AnalysisDataError("Data must contain a 'Dose' column");
    const auto control = first_control_label(analysis);
    if (!control) throw AnalysisDataError(kNoControlMessage);
    FrequencyAnalysis a;
    a.header = header;
    a.control_name = *control;
    a.groups = prepare_dose_groups(analysis, DataKind::Quantal);
    const DoseGroups& g = a.groups;
    std::vector<std::size_t> treated;
    for (std::size_t i = 0; i < g.doses.size(); ++i) {
        if (dose::is_control_label(g.doses[i])) {
            a.control_labels.push_back(g.doses[i]);
            a.control_initial += g.initials[i];
            a.control_affected += g.affecteds[i];
        } else {
            treated.push_back(i);
        }
    }
    if (treated.empty())
        throw AnalysisDataError("Only control groups (" + joined(a.control_labels, ", ") +
                                ") are selected: there is no treated dose to compare with the control.");
    if (a.control_initial <= 0.0)
        throw AnalysisDataError("The control (" + joined(a.control_labels, ", ") +
                                ") has no exposed organisms: there is nothing to compare the doses with.");
    for (std::size_t i : treated)
        a.doses.push_back(test_dose(g.doses[i], a.control_initial, a.control_affected, g.initials[i], g.affecteds[i]));
    return a;
}

std::string p_value_text(double p) { return p < 0.0001 ? std::string("< 0.0001") : text::format_fixed(p, 4); }

DoseResultLines result_lines(const FrequencyAnalysis& a, const FrequencyDoseResult& r, ReportForm form)
{
    DoseResultLines lines;
    const std::string& ini = a.groups.initial_column;
    const std::string& aff = a.groups.affected_column;
    lines.note = "Note: 'Affected' corresponds to the count of '" + aff + "'; 'Unaffected' is calculated as ('" + ini +
                 "' - '" + aff + "').";
    lines.method = std::string("Selected Method: ") + test_name(r.test);
    lines.rationale = "Rationale: " + justification(r);
    if (r.statistic) {
        std::string s = statistic_name(r) + ": " + text::format_fixed(*r.statistic, 4);
        if (r.test == FrequencyTest::FisherExact && (*r.statistic == 0.0 || std::isinf(*r.statistic)))
            s += form == ReportForm::Pdf ? " (Note: An odds ratio of 0 or infinity occurs when there is a zero count "
                                           "in one of the cells of the 2x2 table.)"
                                         : " (Note: An odds ratio of 0 or infinity occurs when there is a zero count "
                                           "in one of the cells.)";
        lines.statistic = s;
    }
    lines.p_value = "Two-sided P-value: " + p_value_text(r.p_value) + " (The result is considered " +
                    (r.significant() ? "Statistically Significant" : "Not Statistically Significant") +
                    " at alpha=0.05).";
    return lines;
}

std::vector<SummaryRow> summary_rows(const FrequencyAnalysis& a)
{
    std::vector<SummaryRow> rows;
    for (const auto& d : a.doses)
        rows.push_back({a.control_name, d.dose, test_name(d.test), text::format_fixed(d.p_value, 4),
                        (d.significant() ? "Significant difference from " : "No significant difference from ") +
                            a.control_name});
    return rows;
}

std::string conclusion_text(const FrequencyAnalysis& a)
{
    const std::vector<std::string> up = a.increased(), down = a.decreased();
    if (up.empty() && down.empty())
        return "No significant increase or decrease in '" + a.header + "' incidence was observed.";
    std::vector<std::string> parts;
    if (!up.empty())
        parts.push_back("Significant increase in '" + a.header + "' incidence observed in: " + joined(up, ", ") +
                        " (p < 0.05).");
    if (!down.empty())
        parts.push_back("Significant decrease in '" + a.header + "' incidence observed in: " + joined(down, ", ") +
                        " (p < 0.05).");
    return joined(parts, " ");
}

}  // namespace ostrivan::trend
