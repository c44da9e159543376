// Reports built on a worker thread: the GUI thread keeps handling events
// (repaints among them) while a report is built, what the build tells or
// asks reaches the user through the GUI thread and the answers come back,
// a failing build is told as before, and windows asked to close meanwhile
// close after the build.
#include "shell/report_build_thread.h"

#include "platform/docx/docx_document.h"
#include "platform/pdf/pdf_document.h"
#include "platform/thread/gui_thread.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

// A worker waits this long for the GUI thread: a GUI thread that handles no
// events fails the test instead of hanging it. No speed is measured.
constexpr int kGenerousMs = 60000;

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<pdf::PdfDocument> one_page()
{
    auto doc = std::make_unique<pdf::PdfDocument>();
    doc->add_page();
    return doc;
}

bool pump_until(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < kGenerousMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A window that counts its repaints and lets a waiting worker go on.
class PaintCounter : public QWidget {
public:
    QSemaphore painted;

protected:
    void paintEvent(QPaintEvent*) override { painted.release(); }
};

struct BuildThread : testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    fs::path report = root / "report.pdf";
    ScriptedUserInteraction si;
    std::vector<std::string> failures;
    BuildFailure on_failure = [this](const std::string& reason) { failures.push_back(reason); };

    void SetUp() override { set_resource_root(root); }
    void TearDown() override { set_resource_root({}); }
};

}  // namespace

TEST_F(BuildThread, TheReportIsBuiltOnAWorkerWhileTheWindowRepaints)
{
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(pump_until([&] { return window.painted.available() > 0; }));
    window.painted.acquire(window.painted.available());

    const QThread* gui = QThread::currentThread();
    std::atomic<const QThread*> build_thread{nullptr};
    std::atomic<bool> repainted{false};
    ASSERT_TRUE(save_pdf_report(
        [&] {
            build_thread = QThread::currentThread();
            // A repaint asked for now happens only if the GUI thread goes on
            // handling events while the report is built.
            QMetaObject::invokeMethod(&window, "update", Qt::QueuedConnection);
            repainted = window.painted.tryAcquire(1, kGenerousMs);
            return one_page();
        },
        report, on_failure));
    EXPECT_NE(build_thread.load(), nullptr);
    EXPECT_NE(build_thread.load(), gui);
    EXPECT_TRUE(repainted);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(read_file(report).substr(0, 5), "%PDF-");
}

TEST_F(BuildThread, NoticesAndQuestionsOfTheBuildReachTheUserInOrderAndTheAnswersComeBack)
{
    QWidget dialog;
    std::vector<const QThread*> progress_threads;
    std::vector<double> progress;
    UiFeedback feedback(&dialog, [&](double percent, const std::string&) {
        progress_threads.push_back(QThread::currentThread());
        progress.push_back(percent);
    });
    si.answer_yes_no(false);
    si.answer_yes_no(true);
    std::vector<bool> answers;
    ASSERT_TRUE(save_word_report(
        [&] {
            feedback.notice(MessageKind::Warning, "First", "told before the questions");
            answers.push_back(feedback.ask_yes_no("Second", "Go on?"));
            feedback.progress(50, "half way");
            answers.push_back(feedback.ask_yes_no("Third", "Really go on?"));
            auto doc = std::make_unique<docx::Document>();
            doc->add_paragraph("built");
            return doc;
        },
        root / "report.docx", on_failure));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    ASSERT_EQ(si.records().size(), 3u);
    EXPECT_EQ(si.records()[0].title, "First");
    EXPECT_EQ(si.records()[0].message_kind, MessageKind::Warning);
    EXPECT_EQ(si.records()[1].title, "Second");
    EXPECT_EQ(si.records()[2].title, "Third");
    for (const auto& r : si.records()) {
        EXPECT_EQ(r.parent, &dialog) << r.title.toStdString();
        EXPECT_TRUE(r.on_gui_thread) << r.title.toStdString();
    }
    EXPECT_EQ(progress, (std::vector<double>{50}));
    EXPECT_EQ(progress_threads, (std::vector<const QThread*>{QThread::currentThread()}));
}

TEST_F(BuildThread, AFailingBuildIsToldOnTheCallingThreadAndKeepsTheEarlierReport)
{
    std::ofstream(report, std::ios::binary) << "earlier report";
    const QThread* told_on = nullptr;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<pdf::PdfDocument>()> build;
        std::string reason;
    };
    const Case cases[] = {
        {"thrown by the build", []() -> std::unique_ptr<pdf::PdfDocument> { throw std::runtime_error("no groups"); },
         "no groups"},
        // A failure of what the GUI thread did for the build comes back to
        // the build and ends it.
        {"thrown on the GUI thread",
         []() -> std::unique_ptr<pdf::PdfDocument> {
             gui_thread::run([] { throw std::runtime_error("drawing failed"); });
             return one_page();
         },
         "drawing failed"},
        {"no document", [] { return std::unique_ptr<pdf::PdfDocument>(); }, "the report produced no document"},
    };
    for (const Case& c : cases) {
        failures.clear();
        EXPECT_FALSE(save_pdf_report(c.build, report, [&](const std::string& reason) {
            told_on = QThread::currentThread();
            failures.push_back(reason);
        })) << c.name;
        EXPECT_EQ(failures, std::vector<std::string>{c.reason}) << c.name;
        EXPECT_EQ(told_on, QThread::currentThread()) << c.name;
        EXPECT_EQ(read_file(report), "earlier report") << c.name;
    }
}

TEST_F(BuildThread, AWindowAskedToCloseDuringTheBuildClosesAfterIt)
{
    QWidget dialog;
    dialog.show();
    bool open_after_the_request = false;
    bool box_closed_at_once = false;
    ASSERT_TRUE(save_pdf_report(
        [&] {
            gui_thread::run([&] {
                dialog.close();
                open_after_the_request = dialog.isVisible();
                // A window opened during the build (a message box) closes
                // as usual.
                QWidget box;
                box.show();
                box.close();
                box_closed_at_once = !box.isVisible();
            });
            return one_page();
        },
        report, on_failure));
    EXPECT_TRUE(open_after_the_request);
    EXPECT_TRUE(box_closed_at_once);
    EXPECT_TRUE(dialog.isVisible()) << "closed under the code that ran the build";
    EXPECT_TRUE(pump_until([&] { return !dialog.isVisible(); }));
}

TEST_F(BuildThread, ARunHoldsTheCloseUntilItsLastReportIsBuilt)
{
    QWidget dialog;
    dialog.show();
    bool running = false;
    {
        const DialogRun run(running);
        ASSERT_TRUE(run.started());
        EXPECT_TRUE(running);
        {
            // A second start while the run is under way does nothing.
            const DialogRun second(running);
            EXPECT_FALSE(second.started());
        }
        EXPECT_TRUE(running);
        ASSERT_TRUE(save_pdf_report(
            [&] {
                gui_thread::run([&] { dialog.close(); });
                return one_page();
            },
            report, on_failure));
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << "closed between two reports of the run";
    }
    EXPECT_FALSE(running);
    EXPECT_TRUE(pump_until([&] { return !dialog.isVisible(); }));
}

TEST_F(BuildThread, TheBuildIsWaitedForWhenTheApplicationQuitsMeanwhile)
{
    bool served_after_quit = false;
    ASSERT_TRUE(save_pdf_report(
        [&] {
            gui_thread::run([] { QCoreApplication::exit(0); });
            // The local event loops have ended; the GUI thread still serves
            // the build until it is over.
            gui_thread::run([&] { served_after_quit = true; });
            return one_page();
        },
        report, on_failure));
    EXPECT_TRUE(served_after_quit);
    // The application's loop runs once, so later tests find it as usual.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(GuiThreadCalls, RunAtOnceOnTheGuiThreadAndAreHandedOverFromAWorker)
{
    const QThread* gui = QThread::currentThread();
    EXPECT_TRUE(gui_thread::is_current());
    EXPECT_EQ(gui_thread::call([] { return QThread::currentThread(); }), gui);

    std::atomic<bool> worker_not_current{false};
    std::atomic<const QThread*> ran_on{nullptr};
    std::atomic<int> value{0};
    run_report_build([&] {
        worker_not_current = !gui_thread::is_current();
        ran_on = gui_thread::call([] { return QThread::currentThread(); });
        value = gui_thread::call([] { return 42; });
    });
    EXPECT_TRUE(worker_not_current);
    EXPECT_EQ(ran_on.load(), gui);
    EXPECT_EQ(value, 42);
}

TEST(GuiThreadCalls, AStartedTaskRunsOnTheGuiThreadWhileTheWorkerGoesOn)
{
    // The worker starts the task, goes on, and waits for it later; the
    // task's failure reaches the worker through the future. On the GUI
    // thread a started task has run when start returns.
    const QThread* gui = QThread::currentThread();
    bool ran_at_once = false;
    gui_thread::start([&] { ran_at_once = true; }).get();
    EXPECT_TRUE(ran_at_once);

    std::atomic<const QThread*> ran_on{nullptr};
    std::atomic<bool> worker_went_on{false};
    std::string failure;
    run_report_build([&] {
        std::future<void> drawn = gui_thread::start([&] { ran_on = QThread::currentThread(); });
        worker_went_on = true;
        drawn.get();
        try {
            gui_thread::start([] { throw std::runtime_error("drawing failed"); }).get();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
    });
    EXPECT_TRUE(worker_went_on);
    EXPECT_EQ(ran_on.load(), gui);
    EXPECT_EQ(failure, "drawing failed");
}
