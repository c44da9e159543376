#pragma once
// Computations of the moving-average angle report: the angular transform of
// the response proportions, the moving averages of three neighbouring
// treatment groups, the dose at which the average reaches 45 degrees and
// its limits by Fieller's theorem with the statistic G. Data that do not
// suit the method give a record that says why; nothing here throws on them.

#include "point/sk_computations.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

struct MovingAngleRow {
    std::string dose;
    std::optional<double> proportion;
    std::optional<double> angle;    // degrees
    std::optional<double> average;  // moving average of span 3, at its middle group
};

struct MovingAngleResult {
    std::vector<MovingAngleRow> rows;  // every row of the analysis table, in order
    bool suitable = false;             // at least two angles above 45 degrees
    std::optional<double> lmaa;        // largest average at or below 45
    std::optional<double> umaa;        // smallest average above 45
    std::optional<double> fraction;    // A = (45 - LMAA) / (UMAA - LMAA)
    std::optional<double> lc50;
    std::optional<double> lcl;
    std::optional<double> ucl;
    std::optional<double> g;
    std::string note;  // empty when estimate and limits exist; otherwise why not
};

inline constexpr const char* kMaNotSuitable = "The data is not suitable for Moving-Average Angle Method.";
inline constexpr const char* kMaRetest =
    "Retesting is required with the accurate determination of the definitive test concentrations.";
inline constexpr const char* kMaPdfLimitsNote =
    "Confidence Limits calculated using Fieller's theorem adapted for Moving-Average method.";
inline constexpr const char* kMaWordLimitsNote =
    "Note: Confidence Limits were calculated based on the methodology described in the U.S. EPA LC50 Program "
    "(1999), which adapts Fieller's theorem for the Moving-Average method.";
inline constexpr const char* kMaGNote =
    "*If G is greater than 0.2, caution should be exercised in using the endpoint and confidence intervals. As G "
    "approaches 1.0, the endpoint and confidence limits become meaningless.";

// The first group is the control: its number exposed N sets the angle of
// 0 % and 100 % responses (arcsin(sqrt(1/(4N))) and 90 degrees less that);
// it enters no average. The averages run over the treatment groups (a
// second control group is none); the estimate interpolates on log dose
// between the middle doses of the two averages that bracket 45 degrees, at
// the fraction A. G = 2 x 1.96^2 x 820.7 / (9 N' (UMAA - LMAA)^2) with N'
// the number exposed of the lowest treatment dose; G of 1 or more leaves
// the limits not calculable.
MovingAngleResult moving_average_angle(const std::vector<QuantalGroup>& groups);

// Table 1: Dose, log10 Dose, No. Exposed, No. Responding, Proportion,
// Angle, Average Angle as printed (4 decimals, "nan" for missing values).
PrintedTable moving_average_summary_table(const table::Table& analysis);

// Table 2 with the note of the PDF or the Word twin, followed by the
// reason when something is missing.
FiftyPercentTable moving_average_table(const MovingAngleResult& result, const std::string& endpoint, bool word);

// "G = 0.12230*"; "G = NC*" without a G.
std::string g_value_text(const MovingAngleResult& result);

}  // namespace ostrivan::point
