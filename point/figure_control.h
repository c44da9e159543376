#pragma once
// The control group on the point reports' dose-response figures. Its
// responses have no dose, so on a log dose axis the control keeps a place
// of its own left of the lowest dose (its tick labelled with the control's
// label); it is drawn apart from the doses, as an open square under the
// legend entry "Control", and no line joins it to them.

#include "platform/plot/figure.h"

#include <string>
#include <vector>

namespace ostrivan::point {

inline constexpr const char* kControlLegend = "Control";

// The control points at `x` with responses `y`, in the control's look.
plot::Series control_points(std::vector<double> x, std::vector<double> y);

// A caption that says what the figure shows: "Dose-response curve: <what>
// against the dose on a log scale", then `extra` (", with ..."), and when
// the figure holds a control, that it is shown apart.
std::string dose_response_caption(const std::string& what, bool with_control, const std::string& extra = {});

}  // namespace ostrivan::point
