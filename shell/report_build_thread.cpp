#include "shell/report_build_thread.h"

#include "platform/thread/gui_thread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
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
    std::exception_ptr error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    worker->setObjectName("report build");
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application is quitting; the worker may
    // still wait for the GUI thread, so its hand-overs are served until it
    // has ended.
    while (!worker->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace ostrivan
