// The window side of the driver, offscreen: the pauses keep the event loop
// running, the progress bar sits on the main window, and the two notices.
#include "comparison/analysis_driver_ui.h"

#include "platform/log/module_log.h"
#include "shell/app_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::comparison;

namespace {

// An override that only counts: each paint event the event loop delivers raises `paints` by one,
// so a rise proves that the loop ran and reached the widget.
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

TEST(DriverPause, TimersRunAndWindowsRepaintWhileItWaits)
{
    PaintCounter w;
    w.resize(100, 50);
    w.show();
    // Delivers the paint events queued by show(), so the count taken next already holds them and a
    // later rise can only come from the pause.
    QApplication::processEvents();
    const int before = w.paints;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // update() merely schedules a paint; the event loop has to run again before paintEvent is
        // called.
        w.update();
    });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    pause_event_loop(200);
    timer.stop();
    // The bounds leave room for timer jitter: 10 ms under the 200 asked for, and 3 ticks where a
    // 10 ms interval could fit about 20.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_GE(ticks, 3);           // the event loop went on
    EXPECT_GT(w.paints, before);   // and painted the window
}

TEST(DriverProgress, TheBarSitsOnTheMainWindowAndMovesDuringThePause)
{
    // Without a main window there is nothing to carry the bar, and the result is null instead of a
    // crash.
    EXPECT_EQ(initialize_progress_manager(nullptr, general_logger()), nullptr);

    QMainWindow main;
    main.setCentralWidget(new QWidget(&main));
    main.resize(800, 600);
    main.show();
    auto bar = initialize_progress_manager(&main, general_logger());
    ASSERT_TRUE(bar);
    auto* label = main.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Initializing analysis...");
    auto* canvas = main.findChild<ProgressCanvas*>();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->bar_width(), 0);
    // Queued before the pause and due 20 ms into its 150, this update can only run if the pause
    // processes events; a plain sleep would leave the first text and a width of 0.
    QTimer::singleShot(20, [&] { bar->update(50, "Processing 'A' (1/2)..."); });
    pause_event_loop(150);
    EXPECT_EQ(label->text(), "Processing 'A' (1/2)...");
    EXPECT_GT(canvas->bar_width(), 0);
    bar->stop();
    QApplication::processEvents();
    // findChild also returns hidden widgets, so null means the canvas has left the window, not
    // just that it is out of sight.
    EXPECT_EQ(main.findChild<ProgressCanvas*>(), nullptr);
}

TEST(DataTypeNotices, TitlesSizesTextsAndTheyReturnWhenClosed)
{
    struct Case {
        DataTypeNotice kind;
        QString title, heading, first_line, last_line;
        int w, h;
    };
    const Case cases[] = {
        {DataTypeNotice::Quantal, "Important Notice: Quantal Data Detected", "QUANTAL DATA ANALYSIS NOTICE",
         "Your data has been identified as Quantal Data.", "Thank you!", 450, 550},
        {DataTypeNotice::Frequency, "Important Notice: Count or Quantitative Data Detected",
         "INAPPROPRIATE DATA TYPE DETECTED", "Your data is identified as Count or Continuous Data.", "Thank you!", 400,
         430},
    };
    for (const auto& c : cases) {
        // The dialog is built but not executed, so its properties can be read without waiting for
        // a user.
        std::unique_ptr<QDialog> d(make_data_type_notice(c.kind));
        EXPECT_EQ(d->windowTitle(), c.title);
        EXPECT_EQ(d->size(), QSize(c.w, c.h));
        EXPECT_EQ(d->minimumSize(), d->maximumSize());  // not resizable
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(d->findChild<QLabel*>("notice_heading")->text(), c.heading);
        // A stray newline at either end of the text would give an empty first or last line and
        // fail here.
        const QStringList lines = d->findChild<QLabel*>("notice_body")->text().split('\n');
        EXPECT_EQ(lines.front(), c.first_line);
        EXPECT_EQ(lines.back(), c.last_line);
    }
    // The temporary pointer lives to the end of the statement, long enough for the text to be
    // split into a list of its own.
    const QStringList quantal =
        std::unique_ptr<QDialog>(make_data_type_notice(DataTypeNotice::Quantal))->findChild<QLabel*>("notice_body")->text().split('\n');
    EXPECT_TRUE(quantal.contains("    \u2192 Frequency Analysis apply."));
    EXPECT_TRUE(quantal.contains("Please use the 'Frequency Analysis' method."));

    // The show functions wait until "OK" closes the notice.
    for (auto show : {&show_custom_quantal_notice, &show_frequency_inappropriate_notice}) {
        bool closed_by_ok = false;
        // show() blocks until the notice closes, so the click must be scheduled first; the timer
        // fires inside the notice's own event loop, where it is the active modal widget.
        QTimer::singleShot(50, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text() == "OK") {
                    closed_by_ok = true;
                    b->click();
                }
        });
        show();
        EXPECT_TRUE(closed_by_ok);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
