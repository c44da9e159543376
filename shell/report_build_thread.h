#pragma once
// Building a report on a worker thread while the window stays responsive.
//
// run_report_build runs the build (the report's computations and the writing
// of its document) on a thread of its own; the GUI thread meanwhile keeps
// handling events: repaints, the progress bar, and what the worker hands
// over to it (message boxes through UiFeedback, figures drawn with the
// plotting widgets, see platform/thread/gui_thread.h). Clicks and keys wait
// as they do between the steps of a run, so nothing the user does starts
// inside a build. The call returns when the build has ended, also when the
// application is asked to quit meanwhile, so a worker never outlives the
// data it was handed.
//
// Windows asked to close while a report is built (for example by the
// window manager's close button) close once the build is over (see
// WindowCloseDeferral), so a dialog is never deleted under the run that
// uses it.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrivan {

// Runs `work` on a worker thread and returns when it has ended; an
// exception of `work` is rethrown on the calling thread. Called off the GUI
// thread, or without an application object, `work` runs at once on the
// calling thread.
void run_report_build(const std::function<void()>& work);

// The same for a build with a result.
template <class F>
auto run_report_build_for(F&& work) -> std::invoke_result_t<F&>
{
    std::optional<std::invoke_result_t<F&>> result;
    run_report_build([&] { result.emplace(work()); });
    return std::move(*result);
}

// While one exists, a close request for a window that was open when the
// first one was made is held back; when the last one ends, the windows
// asked to close meanwhile close (through the event loop, once the code
// that holds them has returned). A run over several reports holds one for
// the whole run; run_report_build holds one for each build.
class WindowCloseDeferral {
public:
    WindowCloseDeferral();
    ~WindowCloseDeferral();
    WindowCloseDeferral(const WindowCloseDeferral&) = delete;
    WindowCloseDeferral& operator=(const WindowCloseDeferral&) = delete;

private:
    bool active_ = false;  // made on the GUI thread of an application
};

// The span of a run started from a dialog, over `running` (the dialog's
// flag): while a run is under way a second start does nothing (started()
// is false for it), clicks and keys held back during the run are dropped
// when it ends (a second click on the start button starts nothing then
// either), and windows asked to close during the run close when it has
// ended.
class DialogRun {
public:
    explicit DialogRun(bool& running) : running_(running), started_(!running) { running_ = true; }
    ~DialogRun();
    DialogRun(const DialogRun&) = delete;
    DialogRun& operator=(const DialogRun&) = delete;
    bool started() const { return started_; }

private:
    bool& running_;
    bool started_;
    WindowCloseDeferral closes_;
};

}  // namespace ostrivan
