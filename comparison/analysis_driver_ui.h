#pragma once
// The window side of the analysis driver: the progress bar on the main
// window, the services a run started from a dialog uses (pauses that keep
// the window drawn, reports opened with the system's application) and the
// two notices that report entries open when the data type does not suit
// the analysis.

#include "comparison/analysis_driver.h"

#include <memory>

class QDialog;
class QWidget;

namespace ostrivan::comparison {

// A determinate bar, 400 pixels wide with its label to the right, at the
// top of `main_window`, showing 0 % and "Initializing analysis...". Null
// (and an error in the general log) without a main window.
std::unique_ptr<RunProgress> initialize_progress_manager(QWidget* main_window,
                                                          const std::shared_ptr<spdlog::logger>& log);

// The services of a run from a dialog: pauses through pause_event_loop,
// reports opened with open_report_file over `parent` without a message.
LoopServices dialog_loop_services(Feedback& feedback, RunProgress* progress,
                                  const std::shared_ptr<spdlog::logger>& log, QWidget* parent);

enum class DataTypeNotice { Quantal, Frequency };

// The notice window, built and centred but not shown: fixed size (quantal
// 450 x 550, frequency 400 x 430), above other windows, heading, body and
// "OK".
QDialog* make_data_type_notice(DataTypeNotice kind, QWidget* parent = nullptr);

// Opens the notice modally and returns once it is closed. A two-group or
// multi-group entry opens the quantal notice on quantal data, a frequency
// entry the frequency notice on count or continuous data.
void show_custom_quantal_notice();
void show_frequency_inappropriate_notice();

}  // namespace ostrivan::comparison
