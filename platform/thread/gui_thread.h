#pragma once
// Work that must run on the application's thread (the GUI thread), asked
// for from any thread: widgets, message boxes and drawing surfaces belong to
// that thread alone. A worker hands the task over and waits for it; the
// application's thread runs it when it next handles events, so the thread
// the worker waits for must keep handling events (a build started with
// the shell's run_report_build does).

#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrivan::gui_thread {

// True on the application's thread, and wherever no application object
// exists (then there is no other thread to hand work to).
bool is_current();

// Runs `task` on the application's thread and returns when it has run; at
// once when called there. An exception of the task is rethrown here.
void run(const std::function<void()>& task);

// Hands `task` over to the application's thread and returns at once; the
// future is ready when the task has run there (holding its exception, if
// any), or holds an error when the application closed before it could run
// it. Run at once when called on the application's thread. Whoever waits
// for the future off that thread must not keep it from handling events.
std::future<void> start(std::function<void()> task);

// The same for a task with a result.
template <class F>
auto call(F&& task) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        run(std::function<void()>(std::forward<F>(task)));
    } else {
        if (is_current())
            return task();
        std::optional<R> result;
        run([&] { result.emplace(task()); });
        return std::move(*result);
    }
}

}  // namespace ostrivan::gui_thread
