/*
 * Chooses a trend test for the dose groups, runs it, fits the line for the graph and words the
 * results. analyse_trend() drives the work: it prepares the groups, pools several control labels
 * into one group, rejects data that cannot be compared, and then hands the same pooled groups to
 * the choice, the test and the line. For count and continuous data the normality and homogeneity
 * checks decide the method; quantal data skip them. Outcomes are kept as enum values and numbers,
 * and the text functions read those afterwards, so no decision depends on printed text.
 */
#include "trend/trend_computations.h"

#include "engine/incidence_tests.h"

#include "platform/dose/dose_label.h"
#include "platform/fit/regression.h"
#include "platform/stats/stats.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrivan::trend {

namespace {

// Shapiro-Wilk and Levene pass above this P.
constexpr double kAlpha = kSignificanceLevel;

// NaN marks a value that could not be computed and prints as "NC" instead of a number.
std::string fixed4(double v) { return std::isnan(v) ? std::string("NC") : text::format_fixed(v, 4); }
// A P-value: 4 decimals, "< 0.0001" below (never printed as a P of 0).
std::string p_text(double p) { return std::isnan(p) ? std::string("NC") : engine::p_value_text(p); }
std::string whole(double v) { return text::format_fixed(v, 0); }

// The scores as doubles, the form the statistics functions take. They are places in the dose order
// (0, 1, 2, ...), not dose amounts, so unequal dose steps count as equal ones.
std::vector<double> positions(const DoseGroups& g) { return std::vector<double>(g.scores.begin(), g.scores.end()); }

// NaN fails both comparisons and gives None, the same as a statistic of exactly 0.
TrendDirection direction_of(double statistic)
{
    if (statistic > 0.0) return TrendDirection::Increasing;
    if (statistic < 0.0) return TrendDirection::Decreasing;
    return TrendDirection::None;
}

std::string coefficients_text(const std::vector<double>& c)
{
    std::string s = "[";
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i) s += ", ";
        // -0.00 would read as a sign where there is none.
        s += text::format_fixed(std::fabs(c[i]) < 0.005 ? 0.0 : c[i], 2);
    }
    return s + "]";
}

}  // namespace

// ---- method choice -------------------------------------------------------------

const char* method_name(TrendMethod method)
{
    // The Jonckheere-Terpstra case leaves the switch for the return below, which gives the
    // function a value on all paths. A method added without its own case would therefore be
    // printed as the JT test.
    switch (method) {
    case TrendMethod::CochranArmitage: return "Cochran-Armitage (CA) Trend Test";
    case TrendMethod::LinearContrast: return "Linear Contrast F-test";
    case TrendMethod::JonckheereTerpstra: break;
    }
    return "Jonckheere-Terpstra (JT) Trend Test";
}

// One group that fails the test is enough, whatever the others show. With no groups the answer is
// false.
bool NormalityCheck::rejected() const
{
    return std::any_of(groups.begin(), groups.end(),
                       [](const GroupNormality& g) { return g.outcome == NormalityOutcome::NotNormal; });
}

// The empty check is needed because all_of is true for an empty list. A group that could not be
// tested is not Normal and makes this false as well.
bool NormalityCheck::normal() const
{
    return !groups.empty() && std::all_of(groups.begin(), groups.end(), [](const GroupNormality& g) {
        return g.outcome == NormalityOutcome::Normal;
    });
}

// No group was rejected, yet normality is not shown for all of them. Outcomes {Normal,
// TooFewValues} are undetermined; {NotNormal, TooFewValues} are rejected.
bool NormalityCheck::undetermined() const { return !rejected() && !normal(); }

// The two outcomes without a usable P-value. They differ from UnequalVariances, which is a verdict
// of the test, and rationale() words them differently.
bool HomogeneityCheck::undetermined() const
{
    return outcome == HomogeneityOutcome::TooFewGroups || outcome == HomogeneityOutcome::CalculationError;
}

// Gives one record per group in the order of `groups`, also for groups that cannot be tested, so
// the report can say why a dose has no P-value.
NormalityCheck check_normality(const std::vector<std::string>& doses, const std::vector<std::vector<double>>& groups)
{
    NormalityCheck out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& v = groups[i];
        GroupNormality g;
        g.dose = i < doses.size() ? doses[i] : std::string();
        g.n = v.size();
        // The size check comes first: the Shapiro-Wilk test needs at least three values, and the
        // next branch reads v.front(), which an empty group does not have.
        if (v.size() < 3) {
            g.outcome = NormalityOutcome::TooFewValues;
        } else if (std::all_of(v.begin(), v.end(), [&](double x) { return x == v.front(); })) {
            // Without any spread the Shapiro-Wilk statistic has a zero denominator, so the group
            // is marked instead of tested.
            g.outcome = NormalityOutcome::AllIdentical;
        } else {
            try {
                const stats::TestResult r = stats::shapiro_wilk(v);
                g.statistic = r.statistic;
                g.p_value = r.p_value;
                // The comparison is strict: a P equal to kAlpha counts as not normal.
                g.outcome = r.p_value > kAlpha ? NormalityOutcome::Normal : NormalityOutcome::NotNormal;
            } catch (const std::exception&) {
                // A failed test is recorded for this group and the loop goes on. The group then
                // keeps normal() from being true, which steers the choice to the rank-based test.
                g.outcome = NormalityOutcome::TestFailed;
            }
        }
        out.groups.push_back(std::move(g));
    }
    return out;
}

// Sorts out the cases Levene's test cannot handle before calling it. Each early return sets an
// outcome, and a statistic and P-value are filled in just where there is a verdict.
HomogeneityCheck check_homogeneity(const std::vector<std::vector<double>>& groups)
{
    // Empty groups are left out, so "fewer than two groups" below means groups that hold values.
    std::vector<std::vector<double>> present;
    for (const auto& g : groups)
        if (!g.empty()) present.push_back(g);
    HomogeneityCheck out;
    if (present.size() < 2) {
        out.outcome = HomogeneityOutcome::TooFewGroups;
        return out;
    }
    // Without a group of two or more values there is no spread to compare.
    std::size_t n = 0;
    for (const auto& g : present) n += g.size();
    // Every group here holds at least one value, so a total no larger than the number of groups
    // means one value each. Sizes 1, 1, 1 stop here (3 <= 3); sizes 2, 1, 1 go on (4 > 3).
    if (n <= present.size()) {
        out.outcome = HomogeneityOutcome::CalculationError;
        return out;
    }
    // With no deviation inside any group Levene's ratio is 0 / 0, so the result is set by hand:
    // statistic 0, P 1, equal variances. This does not open the way to the linear contrast,
    // because check_normality() does not report a group of identical values as Normal.
    if (stats::every_group_constant(present)) {
        out.statistic = 0.0;
        out.p_value = 1.0;
        out.outcome = HomogeneityOutcome::EqualVariances;
        return out;
    }
    try {
        const stats::TestResult r = stats::levene_median(present);
        // A very large statistic (spread in some groups, almost none in
        // others) is a clear verdict of unequal variances, kept as computed.
        if (std::isnan(r.statistic) || std::isnan(r.p_value)) {
            // NaN has to be caught before the comparison with kAlpha; it would fail `>` and be
            // reported as unequal variances.
            out.outcome = HomogeneityOutcome::CalculationError;
        } else {
            out.statistic = r.statistic;
            out.p_value = r.p_value;
            out.outcome = r.p_value > kAlpha ? HomogeneityOutcome::EqualVariances : HomogeneityOutcome::UnequalVariances;
        }
    } catch (const std::exception&) {
        out.outcome = HomogeneityOutcome::CalculationError;
    }
    return out;
}

std::string result_text(NormalityOutcome outcome)
{
    switch (outcome) {
    case NormalityOutcome::Normal: return "Normal Distribution";
    case NormalityOutcome::NotNormal: return "Reject Normal Distribution";
    case NormalityOutcome::TooFewValues: return "Not enough valid values (N<3)";
    case NormalityOutcome::AllIdentical: return "All values are identical (Variance=0)";
    case NormalityOutcome::TestFailed: break;
    }
    return "Test Failed";
}

std::string result_text(HomogeneityOutcome outcome)
{
    switch (outcome) {
    case HomogeneityOutcome::EqualVariances: return "Equal Variances";
    case HomogeneityOutcome::UnequalVariances: return "Unequal Variances";
    case HomogeneityOutcome::TooFewGroups: return "Insufficient Data (Need >= 2 groups)";
    case HomogeneityOutcome::CalculationError: break;
    }
    return "Error in Calculation";
}

namespace {

// The start of the decision sentences: "Length" gives "The Length data", an empty header "The
// data".
std::string subject(const std::string& header) { return header.empty() ? "The data" : "The " + header + " data"; }

// Why a group was not tested, as the decision and the rationale name it.
std::string untested_reasons(const NormalityCheck& check)
{
    // Lists the untested groups in dose order, for example "10: not enough valid values (N<3); 20:
    // all values are identical". The `continue` in the switch moves the loop on, so tested groups
    // add nothing.
    std::string why;
    for (const GroupNormality& g : check.groups) {
        std::string reason;
        switch (g.outcome) {
        case NormalityOutcome::TooFewValues: reason = "not enough valid values (N<3)"; break;
        case NormalityOutcome::AllIdentical: reason = "all values are identical"; break;
        case NormalityOutcome::TestFailed: reason = "the test failed"; break;
        default: continue;
        }
        why += (why.empty() ? "" : "; ") + g.dose + ": " + reason;
    }
    return why;
}

}  // namespace

std::string decision_text(const NormalityCheck& check, const std::string& header)
{
    // The branches go from verdicts to gaps. The last one is reached when there are groups, none
    // is rejected and not all are normal, so at least one was untested and the bracketed list of
    // reasons is not empty.
    std::string decision;
    if (check.rejected())
        decision = subject(header) + " does not follow a normal distribution.";
    else if (check.normal())
        decision = subject(header) + " follows a normal distribution.";
    else if (check.groups.empty())
        decision = subject(header) +
                   " could not be tested for normality (no dose group holds values), so normality is not assumed.";
    else
        decision = subject(header) + " could not be tested for normality in every dose group (" +
                   untested_reasons(check) + "), so normality is not assumed.";
    return "P>0.05 indicates Normal Distribution.\nFinal decision: " + decision;
}

std::string decision_text(const HomogeneityCheck& check, const std::string& header)
{
    std::string decision;
    switch (check.outcome) {
    case HomogeneityOutcome::EqualVariances: decision = subject(header) + " shows equal variances."; break;
    case HomogeneityOutcome::UnequalVariances: decision = subject(header) + " shows unequal variances."; break;
    default: decision = "The homogeneity of variances could not be calculated due to data issues."; break;
    }
    return "P>0.05 indicates Equal Variances.\nFinal decision: " + decision;
}

// Picks the test and keeps the evidence for it. `balanced` is recorded for reporting and has no
// part in the choice.
MethodChoice choose_trend_method(DataKind kind, const DoseGroups& groups)
{
    MethodChoice c;
    const auto& v = groups.values;
    // For an empty list the lambda is not called, so v.front() is not read and `balanced` is true.
    c.balanced = std::all_of(v.begin(), v.end(), [&](const auto& g) { return g.size() == v.front().size(); });
    // Quantal data return before the assumption checks, which leaves normality and homogeneity
    // unset; code that reads them has to test the optionals first, as rationale() does.
    if (kind == DataKind::Quantal) {
        c.method = TrendMethod::CochranArmitage;
        return c;
    }
    c.normality = check_normality(groups.doses, v);
    c.homogeneity = check_homogeneity(v);
    // The parametric test needs both assumptions shown, not just unrejected. A single dose with
    // two values makes normality undetermined and leads to Jonckheere-Terpstra, the same as a
    // rejection does.
    c.method = c.normality->normal() && c.homogeneity->homogeneous() ? TrendMethod::LinearContrast
                                                                     : TrendMethod::JonckheereTerpstra;
    return c;
}

std::string rationale(const MethodChoice& choice)
{
    switch (choice.method) {
    case TrendMethod::CochranArmitage:
        return "The Cochran-Armitage (CA) Trend Test was selected as the toxicological standard for Quantal "
               "(proportional) data to detect a linear trend in occurrence proportions based on total initial "
               "counts (Cochran, 1954; Armitage, 1955).";
    case TrendMethod::LinearContrast:
        return "The data satisfied the statistical assumptions of Normality (Shapiro-Wilk test) and "
               "Homoscedasticity (Levene's test). Therefore, the parametric Linear Contrast F-test was applied to "
               "evaluate the monotonic trend (OECD GD 54, Annex 3).";
    case TrendMethod::JonckheereTerpstra: break;
    }
    // Collects the assumptions a test rejected; those that could not be tested get their own
    // sentences further down. Both kinds can appear together, for example normality rejected while
    // Levene's test could not be computed. Two violations read "Normality and Homoscedasticity".
    std::vector<std::string> violated;
    if (choice.normality && choice.normality->rejected()) violated.push_back("Normality");
    if (choice.homogeneity && choice.homogeneity->outcome == HomogeneityOutcome::UnequalVariances)
        violated.push_back("Homoscedasticity");
    std::string s;
    if (!violated.empty()) {
        s = "The data violated the statistical assumption(s) of " + violated.front();
        for (std::size_t i = 1; i < violated.size(); ++i) s += " and " + violated[i];
        s += ". ";
    }
    // Rejected and undetermined exclude each other for normality, so it is named either here or
    // among the violations, not in both.
    if (choice.normality && choice.normality->undetermined()) {
        s += choice.normality->groups.empty()
                 ? "Normality could not be established because no dose group holds values for the Shapiro-Wilk test. "
                 : "Normality could not be established because the Shapiro-Wilk test could not be run in every dose "
                   "group (" + untested_reasons(*choice.normality) + "). ";
    }
    if (choice.homogeneity && choice.homogeneity->undetermined()) {
        s += "Homoscedasticity could not be established because Levene's test ";
        switch (choice.homogeneity->outcome) {
        case HomogeneityOutcome::TooFewGroups: s += "needs at least two dose groups with values"; break;
        default: s += "could not be computed"; break;
        }
        s += ". ";
    }
    return s + "Therefore, the rank-based non-parametric Jonckheere-Terpstra (JT) test was applied to detect a "
               "monotonic dose-response trend.";
}

// ---- the test ------------------------------------------------------------------

TrendTestResult run_trend_test(TrendMethod method, const DoseGroups& groups)
{
    // Fills the record of the method that ran and copies its P-value and direction into the common
    // fields. conclusion() reads those common fields, while statistics_rows() uses r.method to
    // find the detailed record; the other records keep their defaults.
    TrendTestResult r;
    r.method = method;
    switch (method) {
    case TrendMethod::CochranArmitage:
        // Works on the summed counts per dose, not on the replicate proportions in groups.values.
        r.cochran_armitage = stats::cochran_armitage(groups.affecteds, groups.initials, positions(groups));
        r.p_value = r.cochran_armitage.p_two_sided;
        r.direction = direction_of(r.cochran_armitage.z);
        break;
    case TrendMethod::LinearContrast:
        r.contrast = stats::linear_trend_contrast(groups.values, positions(groups));
        r.p_value = r.contrast.p_two_sided;
        // The contrast can lack within-group degrees of freedom. Its t then has no meaning, so the
        // direction is None and conclusion() stops at this flag before it looks at the P-value.
        r.computable = r.contrast.computable;
        r.direction = r.computable ? direction_of(r.contrast.t) : TrendDirection::None;
        break;
    case TrendMethod::JonckheereTerpstra:
        // Takes no positions: the order of the groups is all it knows about dose, so groups.values
        // must be in dose order.
        r.jonckheere = stats::jonckheere_terpstra(groups.values);
        r.p_value = r.jonckheere.p_two_sided;
        r.direction = direction_of(r.jonckheere.z);
        break;
    }
    return r;
}

std::vector<ParameterRow> statistics_rows(const TrendTestResult& r, ReportForm form)
{
    // The rows come back in print order. The Cochran-Armitage rows stand after the switch so that
    // all paths return a value.
    const std::string p_row = "Two-sided P-value";
    switch (r.method) {
    case TrendMethod::JonckheereTerpstra: {
        const auto& j = r.jonckheere;
        return {{"Total Sample Size (N)", whole(static_cast<double>(j.n_total))},
                {"Number of Groups (k)", whole(static_cast<double>(j.groups))},
                {"JT Statistic (T)", fixed4(j.statistic)},
                {"Expected Value [E(T)]", fixed4(j.expected)},
                {"Variance [Var(T)]", fixed4(j.variance)},
                {"Z-Statistic", fixed4(j.z)},
                {p_row, p_text(r.p_value)}};
    }
    case TrendMethod::LinearContrast: {
        const auto& c = r.contrast;
        std::vector<ParameterRow> rows = {
            {"Total Sample Size (N)", whole(static_cast<double>(c.n_total))},
            {"Number of Groups (k)", whole(static_cast<double>(c.groups))},
            {form == ReportForm::Pdf ? "Degrees of Freedom (Within)" : "Degrees of Freedom", whole(c.df_within)},
            {"Contrast Coefficients (c)", coefficients_text(c.coefficients)},
            {"Linear Contrast of Means (L)", fixed4(c.contrast)}};
        // The Word form leaves this row out; the degrees-of-freedom label above is also shorter
        // there. The values themselves are the same in both forms.
        if (form == ReportForm::Pdf) rows.push_back({"Standard Error of Contrast", fixed4(c.standard_error)});
        rows.push_back({"Mean Square Error (MSE)", fixed4(c.mse)});
        rows.push_back({"F-Statistic", fixed4(c.f)});
        rows.push_back({"t-Statistic", fixed4(c.t)});
        rows.push_back({p_row, p_text(r.p_value)});
        return rows;
    }
    case TrendMethod::CochranArmitage: break;
    }
    const auto& a = r.cochran_armitage;
    return {{"Total Initial Count (N)", whole(a.n_total)},
            {"Number of Groups (k)", whole(static_cast<double>(a.groups))},
            {"Overall Proportion", fixed4(a.proportion)},
            {"Binomial Variance", fixed4(a.variance)},
            {"Z-Statistic", fixed4(a.z)},
            {p_row, p_text(r.p_value)}};
}

std::vector<std::string> interpretation_guide(TrendMethod method)
{
    // The guide explains the symbols of the rows statistics_rows() gives for the same method, so a
    // renamed row needs its line changed here. Cochran-Armitage has its own significance line
    // because it speaks of a linear trend in proportions.
    const std::string first = "Interpretation Guide & Abbreviations:";
    const std::string significant =
        "- Two-sided P-value < 0.05 indicates a statistically significant monotonic dose-response trend "
        "(increasing or decreasing).";
    const std::string none = "- Two-sided P-value >= 0.05 indicates no significant trend was detected.";
    switch (method) {
    case TrendMethod::JonckheereTerpstra:
        return {first,
                "- N: Total observations, k: Number of dose groups including control.",
                "- T: Jonckheere-Terpstra statistic, the number of pairs of values from a lower and a higher dose "
                "group in which the higher-dose value is larger (ties count 1/2).",
                "- E(T) & Var(T): Expected mean and variance under the null hypothesis (the variance allowing for "
                "tied values).",
                "- Z-Statistic: Standardized score. Positive value indicates increasing trend, negative indicates "
                "decreasing.",
                significant,
                none};
    case TrendMethod::LinearContrast:
        return {first,
                "- N: Total observations, k: Number of dose groups including control.",
                "- c: Contrast coefficients applied to the group means (dose-group positions centred on their "
                "size-weighted mean, weighted by group size).",
                "- L: Linear contrast representing the slope of the response means across doses.",
                "- MSE: Pooled variance (Mean Square Error) within groups.",
                "- F-Statistic / t-Statistic: Calculated test statistics for monotonic trend. Positive t indicates "
                "increasing trend, negative indicates decreasing.",
                significant,
                none};
    case TrendMethod::CochranArmitage: break;
    }
    return {first,
            "- N: Sum of all initial organisms, k: Number of dose groups including control.",
            "- Overall Proportion: Total affected organisms / Total initial organisms.",
            "- Z-Statistic: Standardized normal score. Positive value indicates increasing trend, negative "
            "indicates decreasing.",
            "- Two-sided P-value < 0.05 indicates a statistically significant linear trend in proportions "
            "(increasing or decreasing).",
            none};
}

TrendConclusion conclusion(const TrendTestResult& r)
{
    // Comes first because without a computable test neither the P-value nor the direction may be
    // put into words, not even as "no significant trend".
    if (!r.computable)
        return {"The trend test could not be computed (no within-group degrees of freedom).",
                "Conclusion: No statement about a dose-response trend can be made from these data."};
    // Avoids "= < 0.0001": a P of 0.0312 gives "(Two-sided P-value = 0.0312)." and a P of 0.00002
    // gives "(Two-sided P-value < 0.0001).".
    const std::string shown = p_text(r.p_value);
    const std::string p = "(Two-sided P-value " + (shown.front() == '<' ? shown : "= " + shown) + ").";
    const std::string level = r.highly_significant() ? "highly significant" : "significant";
    if (r.significant() && r.direction == TrendDirection::Increasing)
        return {"A " + level + " POSITIVE dose-response trend was detected " + p,
                "Conclusion: The response systematically increases in a dose-dependent manner. This statistically "
                "supports the biological activity or toxicity of the test substance at increasing doses."};
    if (r.significant() && r.direction == TrendDirection::Decreasing)
        return {"A " + level + " NEGATIVE dose-response trend was detected " + p,
                "Conclusion: The response systematically decreases as the dose increases (Inverse relationship). "
                "This may indicate dose-dependent cytotoxicity, inhibition, or body-weight reduction."};
    // Reached without significance, and also when the direction is None, since neither sentence
    // above would then be true.
    return {"No statistically significant dose-response trend was observed " + p,
            "Conclusion: There is no statistical evidence of a monotonic, dose-dependent systematic change. The test "
            "substance does not exhibit a significant trend under the tested conditions."};
}

// ---- the trend line ------------------------------------------------------------

TrendLine trend_line(DataKind kind, const DoseGroups& groups)
{
    // Gives one mean and one SD per dose, in dose order, and a least-squares line through the
    // means. The line serves the graph; the trend test does not use it.
    TrendLine line;
    line.doses = groups.doses;
    // Quantal values are proportions and are shown as percentages: 0.25 becomes 25. Means, SDs,
    // intercept and slope are all on that scale.
    const double scale = kind == DataKind::Quantal ? 100.0 : 1.0;
    for (const auto& g : groups.values) {
        std::vector<double> v;
        for (double x : g) v.push_back(x * scale);
        // A group without values still gets an entry (0 and 0), which keeps means and sds lined up
        // with doses. A single value has no spread to estimate, so its SD is 0.
        const double m = v.empty() ? 0.0 : stats::mean(v);
        const double s = v.size() < 2 ? 0.0 : std::sqrt(stats::variance(v, 1));
        line.means.push_back(std::isfinite(m) ? m : 0.0);
        line.sds.push_back(std::isfinite(s) ? s : 0.0);
    }
    // One point fixes no line; the intercept, slope and R squared keep their defaults.
    if (line.means.size() < 2) return line;
    // The line is fitted over the positions, so the slope is the change per dose step and not per
    // unit of dose.
    const std::vector<double> x = positions(groups);
    const fit::LinearRegressionResult fit = fit::fit_linear_regression(line.means, {x}, {"position"});
    // Two parameters are expected, the intercept and then the slope. If the fit fails, the means
    // and SDs are still returned and the graph can show its bars.
    if (!fit.ok || fit.params.size() != 2) return line;
    line.intercept = fit.params[0];
    line.slope = fit.params[1];
    // All means equal (to rounding): no spread to explain, R squared undefined.
    double largest = 0.0;
    for (double m : line.means) largest = std::max(largest, std::fabs(m));
    // The limit grows with the size of the means. Four means near 50 give noise 5e-11 and a limit
    // of 4 * (5e-11)^2 = 1e-20; a total sum of squares at or below it is rounding, so the slope is
    // set to 0 and R squared stays unset.
    const double noise = 1e-12 * largest;
    if (fit.centered_tss > static_cast<double>(line.means.size()) * noise * noise && fit.centered_tss > 0.0)
        line.r_squared = std::clamp(fit.r2, 0.0, 1.0);
    else
        line.slope = 0.0;
    return line;
}

// R squared has three decimals, or "NC" when trend_line() left it unset because the means are
// equal or no line was fitted.
std::string legend_text(const TrendLine& line)
{
    return "OLS Trend (R\u00b2=" + (line.r_squared ? text::format_fixed(*line.r_squared, 3) : std::string("NC")) + ")";
}

// ---- the whole analysis --------------------------------------------------------

namespace {

// Merges the groups of every control label into the first one (controls
// lead the dose order) and renumbers the positions; returns the labels
// merged, or nothing when there is one control label.
std::vector<std::string> pool_control_groups(DoseGroups& g)
{
    std::vector<std::size_t> controls;
    // Holds indexes into g.doses, not labels, so that values, initials and affecteds can be picked
    // by the same index.
    for (std::size_t i = 0; i < g.doses.size(); ++i)
        if (dose::is_control_label(g.doses[i])) controls.push_back(i);
    // With a single control label the groups and their positions are left untouched, and the empty
    // result tells pooled_controls_text() to print nothing.
    if (controls.size() < 2) return {};
    std::vector<std::string> labels;
    for (std::size_t i : controls) labels.push_back(g.doses[i]);
    // The kind is not passed in; filled initials mark quantal data. For other data the count lists
    // stay empty and must not be indexed.
    const bool quantal = !g.initials.empty();
    DoseGroups pooled;
    // The prepared table and the excluded rows go over as they are, without merged labels. They
    // are moved, so `g` is incomplete until it is assigned at the end.
    pooled.prepared = std::move(g.prepared);
    pooled.value_column = g.value_column;
    pooled.initial_column = g.initial_column;
    pooled.affected_column = g.affected_column;
    pooled.excluded_rows = std::move(g.excluded_rows);
    // Joins the labels in dose order: A and B become "A + B".
    std::string label;
    for (const auto& l : labels) label += (label.empty() ? "" : " + ") + l;
    pooled.doses.push_back(label);
    // The control's entry is made before the loop, because the loop adds to front() and expects it
    // to exist.
    pooled.values.emplace_back();
    if (quantal) {
        pooled.initials.push_back(0.0);
        pooled.affecteds.push_back(0.0);
    }
    // Control replicates are appended to the first entry and their counts summed; the other doses
    // follow in their old order. Controls with 20 organisms each and 1 and 2 affected become 40
    // and 3, while their replicate proportions stay separate values.
    for (std::size_t i = 0; i < g.doses.size(); ++i) {
        const bool control = std::find(controls.begin(), controls.end(), i) != controls.end();
        if (control) {
            pooled.values.front().insert(pooled.values.front().end(), g.values[i].begin(), g.values[i].end());
            if (quantal) {
                pooled.initials.front() += g.initials[i];
                pooled.affecteds.front() += g.affecteds[i];
            }
            continue;
        }
        pooled.doses.push_back(g.doses[i]);
        pooled.values.push_back(std::move(g.values[i]));
        if (quantal) {
            pooled.initials.push_back(g.initials[i]);
            pooled.affecteds.push_back(g.affecteds[i]);
        }
    }
    // Merging leaves gaps in the old scores, so they are numbered anew: two controls and two doses
    // give 0, 1, 2. The tests and the trend line use these numbers as dose positions.
    for (std::size_t i = 0; i < pooled.doses.size(); ++i) pooled.scores.push_back(static_cast<int>(i));
    g = std::move(pooled);
    return labels;
}

}  // namespace

// Names the merged labels in a sentence: two read "A and B", three read "A, B and C". Empty when
// nothing was pooled.
std::string pooled_controls_text(const TrendAnalysis& a)
{
    if (a.pooled_controls.empty()) return {};
    std::string labels;
    for (std::size_t i = 0; i < a.pooled_controls.size(); ++i) {
        if (i) labels += i + 1 == a.pooled_controls.size() ? " and " : ", ";
        labels += a.pooled_controls[i];
    }
    return "The control groups " + labels +
           " were pooled into one control group (position 0) for the assumption tests, the trend test and the "
           "graph; the descriptive statistics list them separately.";
}

TrendAnalysis analyse_trend(const table::Table& analysis, DataKind kind, const std::string& header)
{
    // The Dose column is checked before first_control_label() looks for a control, so a table
    // without it gets an error naming the real cause.
    if (!analysis.has_column(table::Label("Dose"))) throw AnalysisDataError("Data must contain a 'Dose' column");
    const auto control = first_control_label(analysis);
    if (!control) throw AnalysisDataError(kNoControlMessage);
    TrendAnalysis a;
    a.kind = kind;
    a.header = header;
    // Keeps the first control's own label; after pooling, the group itself carries the joined
    // label.
    a.control_label = *control;
    a.groups = prepare_dose_groups(analysis, kind);
    // Pooling precedes the checks below on purpose. Two control labels and no treated dose count
    // as one group and are refused, and a control label without exposed organisms is accepted if
    // another one has some.
    a.pooled_controls = pool_control_groups(a.groups);
    if (kind == DataKind::Quantal)
        for (std::size_t i = 0; i < a.groups.doses.size(); ++i)
            if (a.groups.values[i].empty())
                throw AnalysisDataError("Dose " + a.groups.doses[i] + ": no organisms were exposed in any replicate ('" +
                                        a.groups.initial_column +
                                        "' is 0), so the dose has no proportion for the trend test. Leave it out "
                                        "of the selection.");
    if (a.groups.doses.size() < 2)
        throw AnalysisDataError("Only the dose group " + a.groups.doses.front() +
                                " is selected: a trend test needs at least two dose groups to compare.");
    // From here on the choice, the test and the line read the same pooled groups, so the
    // assumptions are checked on exactly the data that is tested and drawn.
    a.choice = choose_trend_method(kind, a.groups);
    a.test = run_trend_test(a.choice.method, a.groups);
    a.line = trend_line(kind, a.groups);
    return a;
}

}  // namespace ostrivan::trend
