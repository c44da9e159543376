#pragma once
// Computations of the graphical method report: the geometric mean of the
// two neighbouring doses between which the mortality jumps from 0 % to
// 100 %. Abbott's correction for the control mortality is applied only when
// the caller (the user, in the point-estimation dialog) accepted it.

#include "point/sk_computations.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

enum class AbbottChoice { Declined, Accepted };

struct GraphicalResult {
    std::optional<double> lc50;
    std::optional<double> lower_dose;  // the pair the estimate comes from
    std::optional<double> upper_dose;
    double control_mortality = 0;      // percent, of the first control group
    bool corrected = false;            // Abbott's correction was applied
    std::string note;                  // "NC: Not Calculable" with an estimate; the reason without one
    std::optional<std::string> error;  // the failure inside the calculation, when one ended it
};

inline constexpr const char* kGraphicalPartialNote =
    "Partial mortality observed (0% < P < 100%).\nGraphical Method (Geometric Mean) is not applicable.\nPlease use "
    "Probit, Logit, or Spearman-Karber method.";
inline constexpr const char* kGraphicalNoSpanNote = "Data does not span 0% to 100% mortality.";
inline constexpr const char* kGraphicalNoPairNote = "No adjacent concentrations with 0% and 100% mortality found.";
inline constexpr const char* kGraphicalNoTreatmentNote = "No treatment concentrations.";

// Mortalities are rounded to whole percent (ties to even) before they are
// judged; the first neighbouring pair, from the lowest doses up, at 0 % and
// 100 % gives sqrt(c1 x c2). A failure inside the calculation (counts that
// cannot be mortalities: negative, or more responding than exposed) gives
// no estimate, `error` and the note "Calculation error: {error}"; it never
// escapes.
GraphicalResult graphical_lc50(const std::vector<QuantalGroup>& groups, AbbottChoice abbott);

// Table 3: one row with the estimate and "NC" for both limits, or no row.
FiftyPercentTable graphical_table(const GraphicalResult& result, const std::string& endpoint);

// The figure's label of the estimate line ("LC50 = 5.65685"); empty
// without an estimate.
std::string graphical_estimate_label(const GraphicalResult& result, const std::string& endpoint);

}  // namespace ostrivan::point
