#include "platform/thread/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ostrivan::gui_thread {

bool is_current()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void run(const std::function<void()>& task)
{
    if (is_current()) {
        task();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace ostrivan::gui_thread
