#pragma once
// The one place where the hypothesis computations read what the engine
// found: whether an assumption held, whether an omnibus test or a dose
// comparison was significant, and why a test gave no verdict. Everything
// else in the analysis decides from the typed records these return.

#include "comparison/hypothesis_computations.h"

#include <string>
#include <vector>

namespace ostrivan::comparison::detail {

// Per group Met (Shapiro-Wilk ran and did not reject), NotMet (it
// rejected) or NotTested (too few or identical values, a failure); the
// whole check is NotMet when a group rejected, NotTested when a group could
// not be tested, else Met. Doses the engine shows as "Control" get
// `control_label` back in the table.
NormalityCheck read_normality(const engine::NormalityResult& result, const std::string& control_label);

// Met for equal variances, NotMet for unequal ones, NotTested when the
// test could not be computed.
HomogeneityCheck read_homogeneity(const engine::HomogeneityResult& result);

OmnibusOutcome read_omnibus(const std::string& name, const table::Table& result);

// One verdict per row of a many-to-one result table, in its order. A row
// without a P-value has no verdict, whatever its Result says.
std::vector<DoseVerdict> read_post_hoc(const table::Table& result);

}  // namespace ostrivan::comparison::detail
