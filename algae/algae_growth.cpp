/*
 * Turns the biomass readings into the figures of the report: summaries per dose, growth rates or
 * yields with their inhibition, control statistics and validity verdicts. The functions share no
 * state and pass plain structs on: summarise_biomass feeds growth_curve, and analyse_control feeds
 * assess_validity, whose criteria validity_text puts into sentences. compute_metric works from the
 * biomass data alone. Missing readings and statistics that cannot be formed travel as empty
 * optionals, but compute_metric and analyse_control dereference a replicate's first and last
 * reading, so those must be present.
 */
#include "algae/algae_growth.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <regex>
#include <stdexcept>

namespace ostrivan::algae {

namespace {

// An empty list gives no value instead of dividing zero by zero.
std::optional<double> mean_of(const std::vector<double>& v)
{
    if (v.empty())
        return std::nullopt;
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Sample standard deviation with divisor n - 1, hence none below two values. For 1, 2 and 3 the
// squares sum to 2, and the square root of 2 / 2 is 1.
std::optional<double> sd_of(const std::vector<double>& v)
{
    if (v.size() < 2)
        return std::nullopt;
    const double m = *mean_of(v);
    double ss = 0;
    for (double x : v)
        ss += (x - m) * (x - m);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// In percent of the mean: a mean of 1.5 with an SD of 0.03 gives 2. A mean of zero gives none, as
// the ratio does not exist.
std::optional<double> cv_of(std::optional<double> mean, std::optional<double> sd)
{
    if (!mean || !sd || *mean == 0)
        return std::nullopt;
    return *sd / *mean * 100.0;
}

// Dropping the gaps also drops the positions, so the result serves statistics only and can't be
// matched to time points or sections.
std::vector<double> present(const std::vector<std::optional<double>>& v)
{
    std::vector<double> out;
    for (const auto& x : v)
        if (x)
            out.push_back(*x);
    return out;
}

// Growth per day on the natural log scale: from 10000 to 160000 cells in 3 days it is ln 16 / 3,
// about 0.924. Both readings must be above 0 for the logarithms to be finite.
std::optional<double> rate(std::optional<double> start, std::optional<double> end, double days)
{
    if (!start || !end)
        return std::nullopt;
    return (std::log(*end) - std::log(*start)) / days;
}

// Brings typed text to one form for matching: "OECD   201 " becomes "oecd 201". A run of blanks is
// only remembered, and written as one blank when another character follows.
std::string lowered_collapsed(const std::string& s)
{
    std::string out;
    bool space = false;
    // The unsigned type matters: isspace and tolower are undefined for negative char values, which
    // bytes above 127 can be.
    for (unsigned char c : dose::trimmed(s)) {
        if (std::isspace(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

}  // namespace

const char* metric_name(Metric metric) { return metric == Metric::GrowthRate ? "Average Growth Rate" : "Yield"; }

BiomassSummary summarise_biomass(const BiomassData& data)
{
    BiomassSummary out;
    out.times = data.times;
    for (const DoseGroup& g : data.groups) {
        BiomassGroupSummary s;
        s.dose = g.label;
        s.control = g.control;
        s.replicates = g.replicates;
        // Each replicate must hold an entry for every time point, since the index is not checked;
        // a missing reading is an empty optional, not a shorter vector.
        for (std::size_t t = 0; t < data.times.size(); ++t) {
            std::vector<double> v;
            for (const auto& rep : g.replicates) {
                if (rep.biomass[t])
                    v.push_back(*rep.biomass[t]);
                else
                    out.has_missing = true;
            }
            // Pushed even when empty, so that mean and sd keep the same index as times.
            s.mean.push_back(mean_of(v));
            s.sd.push_back(sd_of(v));
        }
        out.groups.push_back(std::move(s));
    }
    return out;
}

MetricComputation compute_metric(const BiomassData& data, Metric metric)
{
    MetricComputation out;
    const std::size_t last = data.final_time();
    const double days = data.test_days;
    // Both ends of the period are dereferenced without a test, so a replicate lacking its first or
    // last reading must not get this far. Readings in between play no part.
    auto value_of = [&](const BiomassReplicate& rep) {
        return metric == Metric::GrowthRate ? *rate(rep.biomass.front(), rep.biomass[last], days)
                                            : *rep.biomass[last] - *rep.biomass.front();
    };
    std::vector<double> control_values;
    for (const auto& rep : data.control().replicates)
        control_values.push_back(value_of(rep));
    // Needs at least one control replicate. It is worked out before the groups because each
    // inhibition of a treated replicate is measured against it.
    const double control_mean = *mean_of(control_values);
    const std::string period = std::to_string(data.times[last].hours) + " hours";
    // Written as a negation so that NaN is caught too. A mean of zero would divide by zero below,
    // and a negative one would turn the sign of the inhibition round.
    if (!(control_mean > 0)) {
        out.problem = std::string("The mean ") + (metric == Metric::GrowthRate ? "average growth rate" : "yield") +
                      " of the control cultures over " + period + " is " + text::shortest_real(control_mean) +
                      ": the control did not grow, so no inhibition can be calculated.";
        return out;
    }
    MetricTable t;
    t.metric = metric;
    t.name = metric_name(metric);
    t.test_days = data.test_days;
    t.control_mean = control_mean;
    for (const DoseGroup& g : data.groups) {
        MetricGroup mg;
        mg.dose = g.label;
        mg.control = g.control;
        mg.concentration = g.concentration;
        std::vector<double> values, inhibitions;
        for (const auto& rep : g.replicates) {
            const double v = value_of(rep);
            // With a control mean of 1.5, a value of 1.2 gives 20 % and a value of 1.8 gives -20
            // %, which is growth above the control; negative results are kept. Control replicates
            // are set to 0 rather than to their own deviation from the mean.
            const double inh = g.control ? 0.0 : (control_mean - v) / control_mean * 100.0;
            mg.replicates.push_back({rep.replicate, v, inh});
            values.push_back(v);
            inhibitions.push_back(inh);
        }
        mg.mean = *mean_of(values);
        mg.sd = sd_of(values);
        mg.mean_inhibition = *mean_of(inhibitions);
        mg.sd_inhibition = sd_of(inhibitions);
        t.groups.push_back(std::move(mg));
    }
    out.table = std::move(t);
    return out;
}

ControlCultures analyse_control(const BiomassData& data)
{
    ControlCultures out;
    const std::size_t last = data.final_time();
    out.period_name = "0-" + std::to_string(data.test_days) + " day";
    // A section runs from one time point to the next, so there is one fewer than time points: days
    // 0, 1, 2 and 3 give "0-1 day", "1-2 day" and "2-3 day".
    for (std::size_t t = 1; t < data.times.size(); ++t)
        out.section_names.push_back(std::to_string(data.times[t - 1].day) + "-" + std::to_string(data.times[t].day) +
                                    " day");
    std::vector<double> factors, cvs, averages;
    // Collects the rates by section across the replicates, while c.section_rates below collects
    // them by section within one replicate.
    std::vector<std::vector<double>> section_values(out.section_names.size());
    for (const auto& rep : data.control().replicates) {
        ControlReplicate c;
        c.replicate = rep.replicate;
        c.biomass = rep.biomass;
        c.factor = *rep.biomass[last] / *rep.biomass.front();
        c.average_rate = rate(rep.biomass.front(), rep.biomass[last], data.test_days);
        for (std::size_t t = 1; t < data.times.size(); ++t) {
            // Uses the real distance between the readings, so a section from 24 to 72 hours counts
            // as 2 days. The divisor 24.0 keeps the division out of integer arithmetic.
            const double days = (data.times[t].hours - data.times[t - 1].hours) / 24.0;
            // A missing reading empties both sections that touch it. The empty rate is still
            // stored to keep the section's position, but stays out of the column statistics.
            c.section_rates.push_back(rate(rep.biomass[t - 1], rep.biomass[t], days));
            if (c.section_rates.back())
                section_values[t - 1].push_back(*c.section_rates.back());
        }
        // The spread within one culture over time: section rates of 1.4, 1.5 and 1.6 have mean 1.5
        // and SD 0.1, a CV of about 6.67 %.
        const std::vector<double> sections = present(c.section_rates);
        c.section_mean = mean_of(sections);
        c.section_sd = sd_of(sections);
        c.section_cv = cv_of(c.section_mean, c.section_sd);
        factors.push_back(*c.factor);
        averages.push_back(*c.average_rate);
        // A replicate with fewer than two section rates has no CV and is left out of the mean
        // instead of counting as 0.
        if (c.section_cv)
            cvs.push_back(*c.section_cv);
        out.replicates.push_back(std::move(c));
    }
    out.mean_factor = mean_of(factors);
    out.mean_section_cv = mean_of(cvs);
    out.average_rate.name = out.period_name;
    out.average_rate.mean = mean_of(averages);
    out.average_rate.sd = sd_of(averages);
    // This CV is the spread between replicates over the whole period, unlike mean_section_cv,
    // which averages the spread inside each replicate.
    out.average_rate.cv = cv_of(out.average_rate.mean, out.average_rate.sd);
    for (std::size_t s = 0; s < out.section_names.size(); ++s) {
        RateColumn col;
        col.name = out.section_names[s];
        col.mean = mean_of(section_values[s]);
        col.sd = sd_of(section_values[s]);
        col.cv = cv_of(col.mean, col.sd);
        out.sections.push_back(std::move(col));
    }
    return out;
}

// Throws when the id was not judged; a default-constructed assessment has no criteria at all. The
// reference lives only as long as the assessment.
const ValidityCriterion& ValidityAssessment::criterion(CriterionId id) const
{
    for (const auto& c : criteria)
        if (c.id == id)
            return c;
    throw std::out_of_range("no such validity criterion");
}

bool species_has_7_percent_limit(const std::string& species)
{
    const std::string s = lowered_collapsed(species);
    // The names must stay in lower case with single blanks, because they are searched for in text
    // brought to that form.
    for (const char* name : {"pseudokirchneriella subcapitata", "pseudokirchneriella subcapita",
                             "raphidocelis subcapitata", "selenastrum capricornutum", "desmodesmus subspicatus"})
        if (s.find(name) != std::string::npos)
            return true;
    return false;
}

std::optional<double> exposure_hours(const std::string& exposure)
{
    const std::string s = lowered_collapsed(exposure);
    // The whole text has to be a number and a unit, so "72 hours static" reads as no duration. The
    // pattern is compiled once, on the first call.
    static const std::regex pattern(R"(^(\d+(?:\.\d+)?)\s*-?\s*(h|hr|hrs|hour|hours|d|day|days)$)");
    std::smatch m;
    if (!std::regex_match(s, m, pattern))
        return std::nullopt;
    const double n = std::stod(m[1].str());
    // The units for days are the ones that begin with 'd', so the first letter decides: "1.5 days"
    // gives 36 and "72 h" stays 72.
    return m[2].str().front() == 'd' ? n * 24.0 : n;
}

bool guideline_is_oecd_201(const std::string& guideline)
{
    const std::string s = lowered_collapsed(guideline);
    // Accepts forms such as "OECD 201", "OECD TG 201" and "OECD Guideline No. 201". Further text
    // after the number makes the match fail.
    static const std::regex pattern(R"(^oecd\s*(tg|test guideline|guideline)?\s*(no\.?)?\s*201$)");
    return std::regex_match(s, pattern);
}

// Collects every reason why the test is not the standard one instead of stopping at the first,
// then judges the three criteria in the order in which they are stored.
ValidityAssessment assess_validity(const ControlCultures& control, const BiomassData& data,
                                   const std::string& guideline, const std::string& exposure,
                                   const std::string& species)
{
    ValidityAssessment out;
    if (!guideline_is_oecd_201(guideline))
        out.not_standard_reasons.push_back("The test guideline is '" + dose::trimmed(guideline) +
                                           "', not OECD 201, whose criteria these are.");
    const auto hours = exposure_hours(exposure);
    // The exact comparison works for days as well, since "3 days" becomes 3 x 24 = 72. Unreadable
    // text counts as not standard.
    if (!hours || *hours != 72)
        out.not_standard_reasons.push_back("The exposure time is '" + dose::trimmed(exposure) +
                                           "', not the 72 hours of the standard OECD 201 test.");
    // The typed exposure and the measured period are separate inputs: a form may say 72 hours
    // while the readings run to 96, and then the rates cover the wrong period.
    if (data.test_days != 3)
        out.not_standard_reasons.push_back("The biomass was measured up to " +
                                           std::to_string(data.times.back().hours) +
                                           " hours, so the growth rates cover that period and not the 72-hour "
                                           "test period of the criteria.");
    out.standard_test = out.not_standard_reasons.empty();
    std::string gate_reason;
    for (const auto& r : out.not_standard_reasons)
        gate_reason += (gate_reason.empty() ? "" : " ") + r;

    // Keeps the computed value even when no verdict is given. The standard-test gate comes first,
    // so its reason takes precedence over a missing value.
    auto judge = [&](ValidityCriterion c, std::optional<double> value, const std::string& data_reason, bool at_least) {
        c.value = value;
        if (!out.standard_test) {
            c.reason = gate_reason;
        } else if (!value) {
            c.reason = data_reason;
        } else {
            // The verdict rests on the rounded figure so that it agrees with the table: a factor
            // of 15.96 is shown as 16.0 and passes, and a CV of 35.00004 becomes 35.0000 and
            // passes.
            c.shown_value = text::round_half_even(*value, c.shown_decimals);
            const bool ok = at_least ? *c.shown_value >= c.limit : *c.shown_value <= c.limit;
            c.verdict = ok ? Verdict::Passed : Verdict::Failed;
        }
        out.criteria.push_back(std::move(c));
    };
    ValidityCriterion factor;
    factor.id = CriterionId::GrowthFactor;
    factor.limit = 16;
    factor.shown_decimals = 1;
    judge(factor, control.mean_factor, "no control replicate has biomass at 0 and 72 hours.", true);

    // This criterion and the next keep the default of 4 decimals and pass at or below their limit,
    // hence the final false.
    ValidityCriterion sections;
    sections.id = CriterionId::SectionRateCv;
    sections.limit = 35;
    judge(sections, control.mean_section_cv,
          "no control replicate has two section-by-section growth rates, so no coefficient of variation exists.",
          false);

    ValidityCriterion average;
    average.id = CriterionId::AverageRateCv;
    average.species = dose::trimmed(species);
    average.limit = species_has_7_percent_limit(species) ? 7 : 10;
    judge(average, control.average_rate.cv,
          "the coefficient of variation of the average growth rates needs at least 2 control replicates, and the "
          "control has " +
              std::to_string(control.replicates.size()) + ".",
          false);
    return out;
}

std::string validity_text(const ValidityCriterion& c)
{
    // Has to come first: the cases below dereference c.value, which judge guarantees only for a
    // criterion that passed or failed.
    if (c.verdict == Verdict::NotAssessed)
        return "Not assessed: " + c.reason;
    const bool passed = c.verdict == Verdict::Passed;
    switch (c.id) {
    case CriterionId::GrowthFactor: {
        const std::string f = text::format_fixed(*c.value, 1);
        return "Validity Check: The biomass in control cultures increased by a factor of " + f +
               (passed ? ". This exceeds the OECD 201 validity criterion (factor >= 16), indicating that the test "
                         "conditions allowed for sufficient unrestricted exponential growth."
                       : ". This is below the OECD 201 validity criterion (factor >= 16), indicating that the "
                         "exponential growth was not sufficiently maintained.");
    }
    case CriterionId::SectionRateCv: {
        const std::string cv = text::format_fixed(*c.value, 2);
        return "Validity Check: The mean coefficient of variation (CV) for section-by-section specific growth rates "
               "was " +
               cv +
               (passed ? "%. This is within the OECD 201 limit (<= 35%), demonstrating that stable exponential growth "
                         "was maintained throughout the test duration."
                       : "%. This exceeds the OECD 201 limit (<= 35%), indicating unstable growth patterns or "
                         "variability during specific time intervals.");
    }
    case CriterionId::AverageRateCv: {
        const std::string cv = text::format_fixed(*c.value, 2);
        const std::string limit = text::format_fixed(c.limit, 0);
        return "Validity Check: The coefficient of variation (CV) for average specific growth rates in control "
               "replicates was " +
               cv +
               (passed ? "%. This meets the OECD 201 criterion (<= " + limit + "% for " + c.species +
                             "), confirming acceptable experimental precision and reproducibility."
                       : "%. This exceeds the OECD 201 criterion (<= " + limit + "% for " + c.species +
                             "), indicating excessive variability between replicate cultures.");
    }
    }
    return {};
}

// Each line keeps one mean per entry of hours, with an empty optional where no replicate had a
// reading. The control group is a line like the others.
GrowthCurve growth_curve(const BiomassSummary& summary)
{
    GrowthCurve out;
    for (const auto& t : summary.times)
        out.hours.push_back(t.hours);
    for (const auto& g : summary.groups)
        out.lines.push_back({g.dose, g.mean});
    return out;
}

}  // namespace ostrivan::algae
