#pragma once
// The one place where the hypothesis computations take over what the
// engine found (its typed outcomes): whether an assumption held, whether an
// omnibus test or a dose comparison was significant, and why a test gave no
// verdict. Everything else in the analysis decides from the records these
// return.

#include "comparison/hypothesis_computations.h"

#include <string>
#include <vector>

namespace ostrivan::comparison::detail {

// The engine's typed outcomes with the texts the report prints beside
// them. Doses the normality table shows as "Control" get `control_label`
// back.
NormalityCheck read_normality(const engine::NormalityResult& result, const std::string& control_label);
HomogeneityCheck read_homogeneity(const engine::HomogeneityResult& result);
OmnibusOutcome read_omnibus(const std::string& name, const engine::OmnibusResult& result);
// One verdict per row of a many-to-one result, in its order.
std::vector<DoseVerdict> read_post_hoc(const engine::ComparisonResult& result);

// A reason the report can print, from the engine's problem.
std::string problem_reason(engine::TestProblem problem);

}  // namespace ostrivan::comparison::detail
