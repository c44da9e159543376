/*
 * Turns the summed counts of a control and one dose into a finished test record, then words that
 * record for the reports. test_dose rounds the sums to whole cells, settles the direction of
 * change, leaves early if no test is possible, and otherwise lets the smallest expected count pick
 * the test. The text functions only read the result, and nothing is kept between calls.
 */
#include "engine/incidence_tests.h"

#include "platform/stats/stats.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::engine {

namespace {

// The comparison is strict: a smallest expected count of exactly 5 still goes to chi-square.
constexpr double kSmallExpected = 5.0;

// Rounds instead of truncating, so a sum stored as 2.9999999 counts as 3, not 2.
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

// The minimum is missing only in records where no test ran, and their sentences do not print it.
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
    // Expects affected not to exceed initial, which keeps b and d from going negative.
    const std::int64_t a = count(control_affected), b = count(control_initial - control_affected);
    const std::int64_t c = count(treated_affected), d = count(treated_initial - treated_affected);
    r.table = {a, b, c, d};

    // Incidences compared exactly, as fractions.
    if (a + b > 0 && c + d > 0) {
        // Cross-multiplying avoids division. Control 1 of 10 against treated 3 of 12 gives 3 * 10
        // = 30 over 1 * 12 = 12, an increase.
        const std::int64_t treated = c * (a + b), control = a * (c + d);
        r.change = treated > control ? IncidenceChange::Increase
                                     : (treated < control ? IncidenceChange::Decrease : IncidenceChange::NoChange);
    }
    if (c + d == 0 || a + b == 0) {
        r.not_applicable = NotApplicableReason::NoOrganisms;
        return r;
    }
    // A zero column total would make expected counts 0, and chi-square divides by them.
    if (a + c == 0 || b + d == 0) {
        r.not_applicable = NotApplicableReason::NoVariation;
        return r;
    }
    const double n = static_cast<double>(a + b + c + d);
    const double rows[2] = {static_cast<double>(a + b), static_cast<double>(c + d)};
    const double cols[2] = {static_cast<double>(a + c), static_cast<double>(b + d)};
    // Row total times column total over n, in the table's cell order. Control 1 of 10 and treated
    // 6 of 10 give 3.5, 6.5, 3.5, 6.5; the minimum 3.5 selects Fisher.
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

std::string tests_used_text(const std::vector<FrequencyDoseResult>& doses)
{
    std::string text;
    // Looping over the tests, not the doses, fixes the order and names each test once.
    for (FrequencyTest t : {FrequencyTest::ChiSquare, FrequencyTest::FisherExact}) {
        const bool used =
            std::any_of(doses.begin(), doses.end(), [&](const FrequencyDoseResult& d) { return d.test == t; });
        if (used) text += (text.empty() ? "" : " / ") + std::string(test_name(t));
    }
    return text.empty() ? std::string(test_name(FrequencyTest::NotApplicable)) : text;
}

// Without the cutoff, 0.00004 would print as 0.0000; exactly 0.0001 prints as a number.
std::string p_value_text(double p) { return p < 0.0001 ? std::string("< 0.0001") : text::format_fixed(p, 4); }

}  // namespace ostrivan::engine
