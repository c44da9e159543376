#include "platform/thread/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ostrivan::gui_thread {

bool is_current()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {

// What a worker and the application's thread share over one hand-over. The
// worker waits on a standard mutex and condition variable (rather than on
// a blocking queued connection): the hand-over then orders, for the
// checking tools as for the processor, all the task did before the worker
// goes on.
struct HandOver {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};

// Marks the hand-over done once the event that carries the task is gone:
// after the task ran, or when the event was dropped unrun because the
// application is being torn down (then the worker must not wait forever).
struct EndOfHandOver {
    explicit EndOfHandOver(std::shared_ptr<HandOver> s) : state(std::move(s)) {}
    EndOfHandOver(const EndOfHandOver&) = delete;
    EndOfHandOver& operator=(const EndOfHandOver&) = delete;
    std::shared_ptr<HandOver> state;
    ~EndOfHandOver()
    {
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    }
};

}  // namespace

void run(const std::function<void()>& task)
{
    if (is_current()) {
        task();
        return;
    }
    const auto state = std::make_shared<HandOver>();
    {
        auto end = std::make_shared<EndOfHandOver>(state);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&task, end] {
                std::exception_ptr error;
                try {
                    task();
                } catch (...) {
                    error = std::current_exception();
                }
                const std::lock_guard lock(end->state->mutex);
                end->state->ran = true;
                end->state->error = error;
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(state->mutex);
    state->ended.wait(lock, [&] { return state->done; });
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->ran)
        throw std::runtime_error("the application closed before it could carry out a step of the report");
}

namespace {

// The promise of a started task, kept by the event that carries it: broken
// with a clear error when the event is dropped unrun.
struct StartedTask {
    explicit StartedTask(std::function<void()> t) : task(std::move(t)) {}
    StartedTask(const StartedTask&) = delete;
    StartedTask& operator=(const StartedTask&) = delete;
    ~StartedTask()
    {
        if (!ran)
            done.set_exception(std::make_exception_ptr(
                std::runtime_error("the application closed before it could carry out a step of the report")));
    }
    void operator()()
    {
        ran = true;
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }
    std::function<void()> task;
    std::promise<void> done;
    bool ran = false;
};

}  // namespace

std::future<void> start(std::function<void()> task)
{
    auto started = std::make_shared<StartedTask>(std::move(task));
    std::future<void> done = started->done.get_future();
    if (is_current()) {
        (*started)();
        return done;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [started] { (*started)(); }, Qt::QueuedConnection);
    return done;
}

}  // namespace ostrivan::gui_thread
