#pragma once
// The incidence of one treated dose against the control in a 2x2 table
// (affected, unaffected), tested by Pearson's chi-square without
// continuity correction or, when an expected count is below 5, by Fisher's
// exact test; both two-sided and unadjusted. The frequency analysis and the
// quantal path of the hypothesis tests both compare their doses this way.
//
// The records carry every number and flag the reports print; the texts
// are made from them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::engine {

// A dose differs from the control when its two-sided P lies below this.
inline constexpr double kIncidenceAlpha = 0.05;

// Row 1 the control, row 2 the treated dose; column 1 affected, column 2
// unaffected (initial - affected).
struct ContingencyTable {
    std::int64_t control_affected = 0, control_unaffected = 0;
    std::int64_t treated_affected = 0, treated_unaffected = 0;
};

enum class FrequencyTest { ChiSquare, FisherExact, NotApplicable };

// "Chi-square Test", "Fisher's Exact Test", "Not Applicable".
const char* test_name(FrequencyTest test);

enum class NotApplicableReason {
    None,           // a test ran
    NoOrganisms,    // the treated dose or the control has no exposed organism (row total 0)
    NoVariation,    // nothing affected, or everything affected, in both groups (column total 0)
};

// How the treated incidence (affected / initial) stands to the control's.
enum class IncidenceChange { Increase, Decrease, NoChange };

struct FrequencyDoseResult {
    std::string dose;
    double initial = 0.0, affected = 0.0;  // the treated dose's sums
    ContingencyTable table;
    FrequencyTest test = FrequencyTest::NotApplicable;
    NotApplicableReason not_applicable = NotApplicableReason::None;
    double p_value = 1.0;               // two-sided; 1 when no test ran
    std::optional<double> statistic;    // odds ratio (Fisher) or chi-square (chi-square test)
    std::optional<std::array<double, 4>> expected;  // under independence, in the cells' order above
    std::optional<double> min_expected;
    IncidenceChange change = IncidenceChange::NoChange;

    bool significant() const { return test != FrequencyTest::NotApplicable && p_value < kIncidenceAlpha; }
};

// "Odds Ratio", "Chi-square" or "N/A".
std::string statistic_name(const FrequencyDoseResult& result);
// "Fisher's test selected (Min expected: 2.500).", "Chi-square test applied
// (Min expected: 7.000).", "No variation." or "No organisms exposed.".
std::string justification(const FrequencyDoseResult& result);

// The 2x2 table of a dose and its test. The odds ratio is
// (control affected x treated unaffected) / (control unaffected x treated
// affected): below 1 the treated incidence is higher; infinite when the
// denominator is 0, 0 when the numerator is 0.
FrequencyDoseResult test_dose(const std::string& dose, double control_initial, double control_affected,
                              double treated_initial, double treated_affected);

// The tests run over `doses`: "Chi-square Test", "Fisher's Exact Test",
// "Chi-square Test / Fisher's Exact Test" (whatever the order of the
// doses), or "Not Applicable" when no dose could be tested.
std::string tests_used_text(const std::vector<FrequencyDoseResult>& doses);

// A P-value as the result lines print it: 4 decimals, "< 0.0001" below.
std::string p_value_text(double p);

}  // namespace ostrivan::engine
