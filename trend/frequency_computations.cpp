/*
 * Compares the incidence of each treated dose with one pooled control and words the results for
 * the reports. analyse_frequency does the computing: it finds the control, groups the table, adds
 * up the control counts and then runs one 2x2 test per treated dose. The remaining functions read
 * the finished FrequencyAnalysis without changing it, so lines, summary, notes and conclusion
 * agree with one another. Data that allow no comparison end in AnalysisDataError before a test is
 * run.
 */
#include "trend/frequency_computations.h"

#include "engine/analysis_counts.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::trend {

namespace {

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? separator : std::string()) + items[i];
    return s;
}

}  // namespace

bool FrequencyAnalysis::used(FrequencyTest test) const
{
    return std::any_of(doses.begin(), doses.end(), [&](const FrequencyDoseResult& d) { return d.test == test; });
}

std::string FrequencyAnalysis::tests_used_text() const { return engine::tests_used_text(doses); }

// Keeps the dose order of the results. A rise that is not significant is left out, so an empty
// list does not mean that the incidences are equal.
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
    // Checked here although the grouping checks it again, because first_control_label also returns
    // nothing for a missing column and the user would be told to check the dose labels instead.
    if (!analysis.has_column(table::Label("Dose"))) throw AnalysisDataError("Data must contain a 'Dose' column");
    const auto control = first_control_label(analysis);
    if (!control) throw AnalysisDataError(kNoControlMessage);
    FrequencyAnalysis a;
    a.header = header;
    // This name is the first control in table order, while control_labels below is filled in dose
    // order, so the name need not be the first entry of that list.
    a.control_name = *control;
    a.groups = prepare_dose_groups(analysis, DataKind::Quantal);
    const DoseGroups& g = a.groups;
    std::vector<std::size_t> treated;
    // Controls are pooled by adding counts: 1 of 10 and 2 of 10 become 3 of 20. Treated doses are
    // only noted by index in this pass, because a test needs the complete control totals.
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
    // Without exposed control organisms there is no control incidence, and that row of each 2x2
    // table would be empty.
    if (a.control_initial <= 0.0)
        throw AnalysisDataError("The control (" + joined(a.control_labels, ", ") +
                                ") has no exposed organisms: there is nothing to compare the doses with.");
    for (std::size_t i : treated)
        a.doses.push_back(test_dose(g.doses[i], a.control_initial, a.control_affected, g.initials[i], g.affecteds[i]));
    return a;
}

DoseResultLines result_lines(const FrequencyAnalysis& a, const FrequencyDoseResult& r, ReportForm form)
{
    DoseResultLines lines;
    const std::string& ini = a.groups.initial_column;
    const std::string& aff = a.groups.affected_column;
    lines.note = "Note: 'Affected' corresponds to the count of '" + aff + "'; 'Unaffected' is calculated as ('" + ini +
                 "' - '" + aff + "').";
    lines.method = std::string("Selected Method: ") + test_name(r.test);
    lines.rationale = "Rationale: " + justification(r);
    // The statistic is optional and its line stays empty without one; the P-value line below is
    // written in either case.
    if (r.statistic) {
        std::string s = statistic_name(r) + ": " + text::format_fixed(*r.statistic, 4);
        // The test uses the unrounded value: an odds ratio of 0.00001 prints as 0.0000 but gets no
        // note, since no cell is zero. A chi-square of 0 gets none either.
        if (r.test == FrequencyTest::FisherExact && (*r.statistic == 0.0 || std::isinf(*r.statistic)))
            s += form == ReportForm::Pdf ? " (Note: An odds ratio of 0 or infinity occurs when there is a zero count "
                                           "in one of the cells of the 2x2 table.)"
                                         : " (Note: An odds ratio of 0 or infinity occurs when there is a zero count "
                                           "in one of the cells.)";
        lines.statistic = s;
    }
    // The verdict comes from the result itself, not from the printed P, so rounding in the text
    // cannot change it.
    lines.p_value = "Two-sided P-value: " + p_value_text(r.p_value) + " (The result is considered " +
                    (r.significant() ? "Statistically Significant" : "Not Statistically Significant") +
                    " at alpha=0.05).";
    return lines;
}

std::vector<SummaryRow> summary_rows(const FrequencyAnalysis& a)
{
    std::vector<SummaryRow> rows;
    for (const auto& d : a.doses)
        rows.push_back({a.control_name, d.dose, test_name(d.test), p_value_text(d.p_value),
                        (d.significant() ? "Significant difference from " : "No significant difference from ") +
                            a.control_name});
    return rows;
}

std::string pooled_control_text(const FrequencyAnalysis& a)
{
    // With a single control nothing was pooled, and the empty text says that there is no note.
    if (a.control_labels.size() < 2) return {};
    std::string labels;
    for (std::size_t i = 0; i < a.control_labels.size(); ++i) {
        // The last label is joined by "and", the earlier ones by commas: A, B and C.
        if (i) labels += i + 1 == a.control_labels.size() ? " and " : ", ";
        labels += a.control_labels[i];
    }
    return "Note: The control groups " + labels + " were pooled into one control group, named '" + a.control_name +
           "' in the tables below (" + engine::count_text(a.control_initial) + " exposed, " +
           engine::count_text(a.control_affected) + " affected).";
}

std::string odds_ratio_text(const FrequencyAnalysis& a)
{
    if (!a.used(FrequencyTest::FisherExact)) return {};
    // The control stands in the numerator, which reverses the usual reading. With 2 of 20 affected
    // in the control and 8 of 20 at the dose, the ratio is (2 x 12) / (18 x 8) = 0.1667, below 1
    // although the dose has the higher incidence.
    return "Note: Odds Ratio = (control affected x dose unaffected) / (control unaffected x dose affected); a value "
           "below 1 means a higher incidence at the dose than in the control.";
}

std::string conclusion_text(const FrequencyAnalysis& a)
{
    // A dose has one direction of change, so it cannot appear in both lists. When both hold doses,
    // the increase sentence comes first and the two are joined by a blank.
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
