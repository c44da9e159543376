#pragma once
// The analysis launchers of a data sheet: by method name, each opens its
// analysis dialog with the sheet as data source. The dialog lives in its own
// modal window owned by a host frame below the sheet's grid; a new launch
// on the same sheet replaces the host frame of the one before (and with it
// every window it owned). Analyses whose dialog is not part of this build
// say so ("Module Missing") and do nothing else.

#include <QPointer>

#include <string>
#include <vector>

class QFrame;
class QWidget;

namespace ostrivan {

class SpreadSheet;

struct AnalysisLauncher {
    std::string name;          // "pointEstimation", ...
    std::string dialog_class;  // "PointEstimation", ...
    std::string command;       // the main window's command text
};
// The eight launchers in menu order.
const std::vector<AnalysisLauncher>& analysis_launchers();

// Runs the launcher `name` on `sheet`: the new dialog, or nullptr when the
// analysis is not available (after the message) or the name is unknown.
QWidget* launch_analysis(SpreadSheet& sheet, const std::string& name);

// The host frame of the analysis opened last from `sheet`, or nullptr.
QFrame* analysis_host_frame(const SpreadSheet& sheet);

}  // namespace ostrivan
