#include "shell/report_build_thread.h"

#include "platform/thread/gui_thread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrivan {

namespace {

// Holds back close requests of the windows open when it was installed.
class CloseFilter final : public QObject {
public:
    CloseFilter()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                guarded_.emplace_back(w);
        qApp->installEventFilter(this);
    }
    ~CloseFilter() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& w : asked_)
            if (w)
                QMetaObject::invokeMethod(w.data(), "close", Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const auto same = [w](const QPointer<QWidget>& p) { return p.data() == w; };
        if (std::none_of(guarded_.begin(), guarded_.end(), same))
            return false;
        event->ignore();
        if (std::none_of(asked_.begin(), asked_.end(), same))
            asked_.emplace_back(w);
        return true;
    }

private:
    std::vector<QPointer<QWidget>> guarded_;
    std::vector<QPointer<QWidget>> asked_;
};

int& deferral_depth()
{
    static int depth = 0;
    return depth;
}

std::unique_ptr<CloseFilter>& close_filter()
{
    static std::unique_ptr<CloseFilter> filter;
    return filter;
}

}  // namespace

WindowCloseDeferral::WindowCloseDeferral()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !gui_thread::is_current())
        return;
    active_ = true;
    if (deferral_depth()++ == 0)
        close_filter() = std::make_unique<CloseFilter>();
}

WindowCloseDeferral::~WindowCloseDeferral()
{
    if (active_ && --deferral_depth() == 0)
        close_filter().reset();
}

namespace {

// Swallows what the user typed or clicked.
class InputSink final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

// Input held back while a run waited in its local event loops would reach
// the dialog once the run is over and could start it again: it is
// delivered now, into the sink.
void drop_held_input()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !gui_thread::is_current())
        return;
    InputSink sink;
    qApp->installEventFilter(&sink);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&sink);
}

}  // namespace

DialogRun::~DialogRun()
{
    if (!started_)
        return;
    drop_held_input();
    running_ = false;
}

void run_report_build(const std::function<void()>& work)
{
    if (!QCoreApplication::instance() || !gui_thread::is_current()) {
        work();
        return;
    }
    const WindowCloseDeferral closes;
    // The end of the build is told through a standard mutex and joined as a
    // standard thread, so that all the build wrote (its result, its error)
    // is ordered before the caller reads it, for the checking tools too.
    std::exception_ptr error;
    std::mutex end_mutex;
    std::condition_variable end_told;
    bool ended = false;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(end_mutex);
            ended = true;
        }
        end_told.notify_all();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application is quitting; the worker may
    // still wait for the GUI thread, so its hand-overs are served until it
    // has ended.
    std::unique_lock lock(end_mutex);
    while (!end_told.wait_for(lock, std::chrono::milliseconds(20), [&] { return ended; })) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace ostrivan
