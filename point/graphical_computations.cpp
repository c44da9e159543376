/*
 * Estimates a 50% response dose from the counts of each dose group, as the geometric mean of two
 * neighbouring doses where mortality steps from 0% to 100%. The entry, graphical_lc50, runs
 * graphical_calculation and turns an exception into a result with an error. The calculation reads
 * the control first, corrects if that was accepted, then sorts, rounds and judges the treatment
 * doses. The table and label functions read only the finished result, so they may be called in
 * either order.
 */
#include "point/graphical_computations.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrivan::point {

namespace {

// A count that cannot belong to a mortality ends the calculation: it would
// otherwise be read as a mortality beyond 100 % (taken for a complete
// response) or below 0 %.
void check_counts(const QuantalGroup& g)
{
    // Either count may be missing; that is no error here and leaves the mortality at NaN later.
    if ((g.exposed && *g.exposed < 0) || (g.responding && *g.responding < 0))
        throw std::domain_error("the dose '" + g.dose + "' has a negative count.");
    if (g.exposed && g.responding && *g.responding > *g.exposed)
        throw std::domain_error("the dose '" + g.dose + "' has more responding (" + text::count_text(*g.responding) +
                                ") than exposed (" + text::count_text(*g.exposed) + ") organisms.");
}

GraphicalResult graphical_calculation(const std::vector<QuantalGroup>& groups, AbbottChoice abbott)
{
    GraphicalResult out;
    struct Row {
        std::string label;
        std::optional<double> dose;  // 0 for a control group
        double mortality;            // percent; NaN without counts
    };
    std::vector<Row> rows;
    for (const QuantalGroup& g : groups) {
        check_counts(g);
        Row r{g.dose, dose_number(g.dose), std::nan("")};
        // Dose 0 keeps a control group out of the treatments. A label that is neither a control
        // nor a number leaves the row without a dose, and the steps below pass over it.
        if (engine::is_control_dose_label(g.dose))
            r.dose = 0.0;
        if (g.exposed && g.responding && *g.exposed > 0)
            r.mortality = *g.responding / *g.exposed * 100.0;
        rows.push_back(r);
    }
    for (const Row& r : rows)
        if (r.dose && *r.dose == 0) {
            // The first dose-0 row decides; one without usable counts stands for 0%, which also
            // rules out a correction.
            out.control_mortality = std::isnan(r.mortality) ? 0.0 : r.mortality;
            break;
        }
    const double c = out.control_mortality;
    if (abbott == AbbottChoice::Accepted && c > 0) {
        // At 100% the divisor 100 - c below would be zero.
        if (c >= 100) {
            out.note = "The control group responded completely, so Abbott's correction is not defined.";
            return out;
        }
        out.corrected = true;
        // With a control at 20%, 60% becomes (60 - 20) / 80 * 100 = 50%, while 10% would become
        // -12.5% and is raised to 0.
        for (Row& r : rows)
            if (r.dose && *r.dose > 0 && !std::isnan(r.mortality))
                r.mortality = std::max(0.0, (r.mortality - c) / (100.0 - c) * 100.0);
    }

    std::vector<Row> treatments;
    for (const Row& r : rows)
        if (r.dose && *r.dose > 0)
            treatments.push_back(r);
    if (treatments.empty()) {
        out.note = kGraphicalNoTreatmentNote;
        return out;
    }
    // NaN must be caught before the judging loop: it fails each comparison there and would pass as
    // neither partial, zero nor full.
    for (const Row& r : treatments)
        if (std::isnan(r.mortality)) {
            out.note = "The dose '" + r.label + "' has no usable response proportion.";
            return out;
        }
    std::stable_sort(treatments.begin(), treatments.end(),
                     [](const Row& a, const Row& b) { return *a.dose < *b.dose; });
    bool any_zero = false;
    bool any_full = false;
    for (Row& r : treatments) {
        // 99.6 counts as 100 and 0.5 as 0, but 1.4 becomes 1 and is partial.
        r.mortality = text::round_half_even(r.mortality, 0);
        if (r.mortality > 0 && r.mortality < 100) {
            out.note = kGraphicalPartialNote;
            return out;
        }
        any_zero = any_zero || r.mortality == 0;
        any_full = any_full || r.mortality >= 100;
    }
    if (!any_zero || !any_full) {
        out.note = kGraphicalNoSpanNote;
        return out;
    }
    // The order matters: 0% must sit at the lower dose, so a response that falls with the dose
    // finds no pair. Doses 4 and 8 give sqrt(32) = 5.65685.
    for (std::size_t i = 0; i + 1 < treatments.size(); ++i)
        if (treatments[i].mortality == 0 && treatments[i + 1].mortality >= 100) {
            out.lower_dose = treatments[i].dose;
            out.upper_dose = treatments[i + 1].dose;
            out.lc50 = std::sqrt(*out.lower_dose * *out.upper_dose);
            out.note = "NC: Not Calculable";
            return out;
        }
    out.note = kGraphicalNoPairNote;
    return out;
}

}  // namespace

GraphicalResult graphical_lc50(const std::vector<QuantalGroup>& groups, AbbottChoice abbott)
{
    try {
        return graphical_calculation(groups, abbott);
    } catch (const std::exception& e) {
        // Starts from a fresh result, so nothing half computed reaches the caller.
        GraphicalResult out;
        out.error = e.what();
        out.note = std::string("Calculation error: ") + e.what();
        return out;
    }
}

FiftyPercentTable graphical_table(const GraphicalResult& result, const std::string& endpoint)
{
    FiftyPercentTable t;
    if (result.lc50) {
        t.row = FiftyPercentTable::Row{endpoint_prefix(endpoint) + "50", estimate_text(result.lc50), "NC", "NC"};
        t.estimate = result.lc50;  // the method gives no limits
    }
    t.note = result.note;
    return t;
}

std::string graphical_estimate_label(const GraphicalResult& result, const std::string& endpoint)
{
    if (!result.lc50)
        return {};
    return endpoint_prefix(endpoint) + "50 = " + estimate_text(result.lc50);
}

}  // namespace ostrivan::point
