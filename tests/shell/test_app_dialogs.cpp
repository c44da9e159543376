/*
 * Checks the progress bar, the multi-field input dialog, the tooltip and the menu style on real
 * widgets, plus the plain functions that hold their arithmetic. The widget tests build a host,
 * start the object on it and, where laid-out sizes or timers matter, run the event loop by hand,
 * because no exec() runs here. wait_until() runs events until something has happened; spin() runs
 * them for a fixed time to show that nothing more happens. Managers on the stack are declared
 * after their host, since a host deletes its manager when it dies first.
 */
#include "shell/app_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace ostrivan;

namespace {
// Runs the event loop in short slices until the condition holds or the time is up. The condition
// is evaluated again for the return value, so a change made by the last slice still counts, and
// the condition must be harmless to call repeatedly.
bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeout_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

// Runs events for the whole time without an early exit. Tests use it to give a stray timer the
// chance to fire before they check that nothing moved.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}
}  // namespace

// ---- progress bar rules -----------------------------------------------------

TEST(ProgressRules, DeterminateWidthIsTheShareOfTheCanvas)
{
    struct Case {
        double progress;
        int canvas, expected;
    };
    // The share is cut down to whole pixels: 33.3 % of 300 is 99.9 and gives 99. Progress outside
    // 0 to 100 is clamped, so -5 gives 0 and 150 gives the full 300. A canvas of width 0 gives 0.
    const Case cases[] = {
        {50, 350, 175}, {100, 350, 350}, {0, 350, 0}, {33.3, 300, 99},
        {-5, 300, 0},   {150, 300, 300}, {50, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(determinate_bar_width(c.progress, c.canvas), c.expected) << c.progress << " of " << c.canvas;
    // NaN compares false with everything, so a plain clamp by comparison can let it through; the
    // rule still has to yield 0.
    EXPECT_EQ(determinate_bar_width(std::nan(""), 300), 0);
}

TEST(ProgressRules, SweepHolds22StepsWithDoubledEnds)
{
    // Eleven values up and eleven down make the 22 steps. 100 stands at steps 10 and 11, and 0 at
    // step 21 and again at step 0 of the next round, so the bar rests for two steps at either end.
    const int expected[kSweepSteps] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100,
                                       100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0};
    for (int s = 0; s < kSweepSteps; ++s) {
        EXPECT_EQ(indeterminate_sweep_percent(s), expected[s]) << s;
        // The step counter may run on past 21: step 22 reads as step 0, step 32 as step 10.
        EXPECT_EQ(indeterminate_sweep_percent(s + kSweepSteps), expected[s]) << "wraps at " << s;
    }
}

// ---- ProgressManager --------------------------------------------------------

TEST(ProgressManager, DeterminateBarFollowsTheCanvasWidth)
{
    QWidget host;
    host.resize(600, 60);
    // The manager belongs to its host and is deleted with it. Here it lives on the stack, so it
    // has to be declared after the host in order to be destroyed before it.
    ProgressManager pm(&host, "top");
    pm.start("Working", 350, 3, "determinate", "right");
    host.show();
    // The layout gets its sizes while these events are handled; the widths below are read after
    // that.
    QApplication::processEvents();
    ASSERT_EQ(pm.canvas_width(), 350);  // a bar with the label at its right keeps its width
    pm.update(50.0, "Half");
    EXPECT_EQ(pm.bar_width(), 175);
    EXPECT_EQ(pm.label()->text(), "Half");
    pm.update(100.0);
    EXPECT_EQ(pm.bar_width(), 350);
    EXPECT_EQ(pm.label()->text(), "Half");  // no text: the label stays
    // No progress value together with an empty text: an empty string counts as no text and does
    // not blank the label.
    pm.update(std::nullopt, "");
    EXPECT_EQ(pm.label()->text(), "Half");
    // clear() empties the bar but leaves it in place, so complete() can still fill it afterwards
    // without a new start().
    pm.clear();
    EXPECT_EQ(pm.bar_width(), 0);
    EXPECT_EQ(pm.label()->text(), "Reset");
    pm.complete();
    EXPECT_EQ(pm.bar_width(), 350);
    EXPECT_EQ(pm.label()->text(), "Completed");
}

TEST(ProgressManager, StretchedCanvasUsesItsLaidOutWidth)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Without this the style's default margins would narrow the container, and the 500 px expected
    // below (520 less 10 on either side) would not come out.
    layout->setContentsMargins(0, 0, 0, 0);
    host.resize(520, 40);
    ProgressManager pm(&host, "top");
    pm.start("Loading...", 300, 3, "determinate", "below");
    host.show();
    QApplication::processEvents();
    // 10 px of room on either side of the container.
    EXPECT_EQ(pm.canvas_width(), 500);
    // Half of the 500 px laid out, not of the 300 px asked for in start(): the percentage follows
    // the real canvas.
    pm.update(50.0);
    EXPECT_EQ(pm.bar_width(), 250);
    EXPECT_EQ(pm.canvas()->height(), 3);
    // The label lies below the bar.
    EXPECT_GT(pm.label()->y(), pm.canvas()->y());
}

TEST(ProgressManager, LabelPositions)
{
    QWidget host;
    host.resize(500, 80);
    host.show();
    struct Case {
        const char* position;
        bool has_label;
    };
    // One host serves the four positions in turn; the manager of one round is destroyed before the
    // next is made. With "none" no label is created, so label() is null and the position checks
    // are skipped.
    for (const Case c : {Case{"above", true}, Case{"below", true}, Case{"right", true}, Case{"none", false}}) {
        ProgressManager pm(&host, "top");
        pm.start("Title", 300, 3, "determinate", c.position);
        QApplication::processEvents();
        EXPECT_EQ(pm.label() != nullptr, c.has_label) << c.position;
        if (!pm.label())
            continue;
        EXPECT_EQ(pm.label()->text(), "Title");
        if (std::string(c.position) == "above")
            EXPECT_LT(pm.label()->y(), pm.canvas()->y());
        // The label starts past the 300 px canvas with a gap of at least 8 px.
        if (std::string(c.position) == "right")
            EXPECT_GE(pm.label()->x(), pm.canvas()->x() + 300 + 8);
    }
}

TEST(ProgressManager, StartingTwiceLeavesOneBarAndStopRemovesIt)
{
    QWidget host;
    ProgressManager pm(&host, "top");
    pm.start("One");
    // A second start() without a stop() replaces the first bar. The counts below search the whole
    // tree under the host, so a container left over from "One" would show up.
    pm.start("Two");
    EXPECT_EQ(host.findChildren<ProgressCanvas*>().size(), 1);
    EXPECT_EQ(host.findChildren<QWidget*>("progress_container").size(), 1);
    EXPECT_EQ(host.findChildren<QLabel*>("progress_label").size(), 1);
    EXPECT_EQ(pm.label()->text(), "Two");
    pm.stop();
    // No events are handled between stop() and this search, so a removal that merely queued the
    // deletion and left the widgets under the host would be caught.
    EXPECT_EQ(host.findChildren<ProgressCanvas*>().size(), 0);
    EXPECT_EQ(host.findChildren<QWidget*>("progress_container").size(), 0);
    EXPECT_EQ(pm.container(), nullptr);
    pm.stop();  // stopping a stopped bar changes nothing
    pm.update(50.0, "ignored");  // nor does updating it
    pm.start("Again");
    EXPECT_EQ(host.findChildren<ProgressCanvas*>().size(), 1);
}

TEST(ProgressManager, GridPlacementUsesRowAndColumn)
{
    QWidget host;
    auto* grid = new QGridLayout(&host);
    grid->addWidget(new QLabel("first"), 0, 0);
    // The numbers are row 2, column 1 and a column span of 3, used because the host has a grid
    // layout.
    ProgressManager pm(&host, "left", 2, 1, 3);
    pm.start("In grid");
    int index = grid->indexOf(pm.container());
    // Fatal on purpose: for an index of -1 getItemPosition() leaves the four integers unset, and
    // the comparisons below would read them.
    ASSERT_GE(index, 0);
    int row, column, rowspan, columnspan;
    grid->getItemPosition(index, &row, &column, &rowspan, &columnspan);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(columnspan, 3);
}

TEST(ProgressManager, MainWindowTopAndStatusBar)
{
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* notebook = new QLabel("notebook");
    layout->addWidget(notebook);
    // The central widget and its layout are in place before start(), because for a main window the
    // bar is inserted into that layout, at the top.
    window.setCentralWidget(central);
    window.resize(600, 400);
    window.show();

    ProgressManager run(&window, "top");
    run.start("Processing", 400, 3, "determinate", "right");
    EXPECT_EQ(layout->indexOf(run.container()), 0);  // above the notebook
    EXPECT_EQ(layout->indexOf(notebook), 1);

    ProgressManager check(window.statusBar(), "left");
    check.start("Checking for updates...", 300, 3, "indeterminate", "right");
    EXPECT_EQ(check.container()->parentWidget(), window.statusBar());
    QApplication::processEvents();
    EXPECT_TRUE(check.container()->isVisible());
    check.stop();
    run.stop();
    // Stopping has to take the container out of the layout as well, which leaves the notebook
    // alone in it.
    EXPECT_EQ(layout->count(), 1);
}

TEST(ProgressManager, IndeterminateSweepsUntilStopped)
{
    QWidget host;
    host.resize(400, 40);
    ProgressManager pm(&host, "left");
    pm.start("Checking for updates...", 300, 3, "indeterminate", "right");
    host.show();
    EXPECT_TRUE(pm.running());
    EXPECT_EQ(pm.mode(), "indeterminate");

    // Collects the distinct widths seen during the sweep. With a 300 px canvas a step of 10 % is
    // 30 px, so three different values already mean that the timer has moved the bar at least
    // twice.
    std::set<int> widths;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        widths.insert(pm.bar_width());
    }
    EXPECT_GE(widths.size(), 3u);  // the bar moved while the loop was idle
    // A set is sorted, so its last element is the widest bar seen; it must not pass the canvas.
    EXPECT_LE(*widths.rbegin(), 300);

    // A progress value does not move an indeterminate bar; a text still
    // replaces the label.
    pm.update(50.0, "Still checking");
    EXPECT_EQ(pm.label()->text(), "Still checking");

    pm.stop();
    EXPECT_FALSE(pm.running());
    // Read after stop(), then compared after 50 ms of events: a timer left running would have
    // raised the counter.
    int step = pm.animation_step();
    spin(50);
    EXPECT_EQ(pm.animation_step(), step);  // no step after stop
}

TEST(ProgressManager, IndeterminateCompleteEndsTheAnimationWithoutMovingTheBar)
{
    QWidget host;
    ProgressManager pm(&host, "left");
    pm.start("Busy", 300, 3, "indeterminate", "right");
    host.show();
    // Waits until the sweep is well under way, so that complete() really has a running animation
    // to end.
    ASSERT_TRUE(wait_until([&] { return pm.animation_step() > 2; }, 1000));
    pm.complete();
    EXPECT_FALSE(pm.running());
    int width = pm.bar_width();
    spin(40);
    EXPECT_EQ(pm.bar_width(), width);
    EXPECT_EQ(pm.label()->text(), "Completed");
}

TEST(ProgressManager, ParentDestroyedFirstIsSafe)
{
    auto* host = new QWidget;
    // On the heap, unlike in the other tests, because the host deletes it. QPointer turns null
    // when its object is destroyed, which is how the deletion is seen.
    QPointer<ProgressManager> pm = new ProgressManager(host, "top");
    pm->start("x", 300, 3, "indeterminate");
    delete host;  // takes the manager with it
    EXPECT_TRUE(pm.isNull());
}

// ---- MultipleValDialog ------------------------------------------------------

TEST(MultipleValDialog, FieldsAndResultsAfterOk)
{
    // The lists run in parallel: entry i of the values, labels, kinds and last list describes
    // field i. A combobox takes its choices as a string list in place of a single value, and a
    // checkbutton takes 1 for checked.
    MultipleValDialog dlg(nullptr, "New Column", QVariantList{QStringList{"float64", "object"}, "12", 1, "", "pw"},
                          QStringList{"Column Type", "Name", "Flag", "Count", "Secret"},
                          QStringList{"combobox", "string", "checkbutton", "int", "password"},
                          QStringList{"the kind", "", "", "", ""});
    EXPECT_EQ(dlg.windowTitle(), "New Column");
    ASSERT_EQ(dlg.field_count(), 5);
    auto* combo = qobject_cast<QComboBox*>(dlg.field(0));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "float64");  // the first choice preselected
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.field(2))->isChecked());
    auto* secret = qobject_cast<QLineEdit*>(dlg.field(4));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    // No value yet means the dialog is still undecided; accept() sets it to true.
    EXPECT_FALSE(dlg.result().has_value());

    qobject_cast<QLineEdit*>(dlg.field(3))->setText("-7");
    dlg.accept();
    ASSERT_TRUE(dlg.result().has_value());
    EXPECT_TRUE(*dlg.result());
    // results() gives text in field order whatever the kind of field, so the ticked box reads "1".
    EXPECT_EQ(dlg.results(), (QStringList{"float64", "12", "1", "-7", "pw"}));

    // getResults() keys the values by label and turns whole-number text into integers. It goes by
    // the text rather than the kind of field: "Name" is a string field, yet "12" comes back as 12.
    auto r = dlg.getResults();
    EXPECT_EQ(r.value("Name"), MultipleValDialog::FieldValue(12LL));
    EXPECT_EQ(r.value("Column Type"), MultipleValDialog::FieldValue(QString("float64")));
    EXPECT_EQ(r.value("Flag"), MultipleValDialog::FieldValue(1LL));
    EXPECT_EQ(r.value("Count"), MultipleValDialog::FieldValue(-7LL));

    // Values equal to the null text become empty first.
    auto n = dlg.getResults(QString("pw"));
    EXPECT_EQ(n.value("Secret"), MultipleValDialog::FieldValue(QString()));
}

TEST(MultipleValDialog, CancelLeavesNoResult)
{
    MultipleValDialog dlg(nullptr, "New Column", QVariantList{"a"}, QStringList{"Name"}, QStringList{"string"});
    dlg.reject();
    // After a cancel the result stays unset rather than becoming false, and both result lists are
    // empty.
    EXPECT_FALSE(dlg.result().has_value());
    EXPECT_TRUE(dlg.results().isEmpty());
    EXPECT_TRUE(dlg.getResults().isEmpty());
}

TEST(MultipleValDialog, NumberLikeTextThatIsNotWholeStaysText)
{
    // Surrounding spaces are ignored, so " 4 " becomes 4. "1e3" stays text although its value is
    // whole, as does "1.5".
    MultipleValDialog dlg(nullptr, "t", QVariantList{"1.5", "1e3", " 4 ", "x1"}, QStringList{"a", "b", "c", "d"},
                          QStringList{"string", "string", "string", "string"});
    dlg.accept();
    auto r = dlg.getResults();
    EXPECT_EQ(r.value("a"), MultipleValDialog::FieldValue(QString("1.5")));
    EXPECT_EQ(r.value("b"), MultipleValDialog::FieldValue(QString("1e3")));
    EXPECT_EQ(r.value("c"), MultipleValDialog::FieldValue(4LL));
    EXPECT_EQ(r.value("d"), MultipleValDialog::FieldValue(QString("x1")));
}

// ---- ToolTip ----------------------------------------------------------------

TEST(ToolTip, PositionRule)
{
    // x is taken from the pointer and y from the second argument: 100 + 25 = 125 and 180 + 10 =
    // 190, while the pointer's own 200 plays no part. The optional arguments are added on top: 100
    // + 30 + 25 = 155 and 180 + 14 + 10 = 204.
    EXPECT_EQ(tooltip_position(QPoint(100, 200), 180), QPoint(125, 190));
    EXPECT_EQ(tooltip_position(QPoint(100, 200), 180, 30, 14), QPoint(155, 204));
}

TEST(ToolTip, OpensOnceOnEnterAndClosesOnLeave)
{
    QWidget button;
    button.resize(40, 30);
    button.show();
    ToolTip* tip = ToolTip::createToolTip(&button, "Open Ostrivan Data");
    ASSERT_TRUE(tip);

    // The third point is the global position, the one the tooltip is placed by. The event is sent
    // directly, so the test does not depend on a real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(105, 105));
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(tip->tip_window());
    QWidget* first = tip->tip_window();
    auto* label = qobject_cast<QLabel*>(first);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Open Ostrivan Data");
    EXPECT_EQ(first->pos(), tooltip_position(QPoint(105, 105), button.mapToGlobal(QPoint(0, 0)).y()));

    QApplication::sendEvent(&button, &enter);  // entering again: still one window
    EXPECT_EQ(tip->tip_window(), first);
    // Comparing the pointer alone would miss nothing being reused; this checks that the same
    // window is listed once among the top-level widgets.
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(tip->tip_window(), nullptr);
}

TEST(ToolTip, EmptyTextNeverOpens)
{
    QWidget button;
    ToolTip* tip = ToolTip::createToolTip(&button, "");
    // The same kind of event that opens a tooltip with text must leave tip_window() null here.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(tip->tip_window(), nullptr);
}

TEST(ApplyStyle, MenuColours)
{
    QMenu menu;
    // applyStyle() returns the sheet it set on the menu. On Windows it returns an empty one, so
    // the expectations are split by platform.
    QString sheet = applyStyle(&menu);
#if defined(Q_OS_WIN)
    EXPECT_TRUE(sheet.isEmpty());
#else
    EXPECT_TRUE(sheet.contains("magenta"));
    EXPECT_EQ(menu.styleSheet(), sheet);
#endif
}
