// "Create Data Sheet" through the main window: the workbook is closed with
// its save prompt, the template dialog runs, and the layout it wrote becomes
// the only sheet "Sheet1"; a cancelled dialog leaves an empty workbook and
// the "Creation Canceled" box.
#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

// Runs `act` on the template dialog once it is open (it runs modally, so
// the test reaches it from a timer of the nested event loop).
void when_dialog_opens(const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

}  // namespace

TEST(CreateData, CancelAtTheSavePromptChangesNothing)
{
    WindowEnv env;
    auto w = make_window();
    w->getCurrentTable()->model().setValueAt(table::Cell("kept"), 0, 0);
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::Cancel);
    w->createData("algae");
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].title, "Close Study");
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
    EXPECT_EQ(w->getCurrentTable()->model().getValueAt(0, 0), table::Cell("kept"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no dialog opened
}

TEST(CreateData, ASubmittedLayoutBecomesTheOnlySheet)
{
    WindowEnv env;
    auto w = make_window();
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    when_dialog_opens([](QWidget* d) {
        auto set = [d](const char* name, const char* text) { d->findChild<QLineEdit*>(name)->setText(text); };
        set("num_total_dose_entry", "2");
        set("num_control_replicates_entry", "2");
        set("num_dose_replicates_entry", "2");
        set("initial_biomass_entry", "5000");
        d->findChild<QPushButton*>("submit_button")->click();
    });
    w->createData("algae");
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
    EXPECT_TRUE(w->projopen());
    EXPECT_TRUE(w->filename().isEmpty());
    const SheetModel& m = w->getCurrentTable()->model();
    ASSERT_EQ(m.getRowCount(), 4u);
    EXPECT_EQ(m.getColumnName(0), "Dose");
    EXPECT_EQ(m.getValueAt(0, 0), table::Cell("Control"));
    // Every cell of the created sheet is text, the numbers the dialog filled in too.
    bool found_biomass = false;
    for (std::size_t c = 0; c < m.getColumnCount(); ++c) {
        const table::Cell& v = m.getValueAt(0, c);
        EXPECT_TRUE(v.is_text() || v.is_missing()) << c;
        found_biomass = found_biomass || (v.is_text() && v.as_text() == "5000");
    }
    EXPECT_TRUE(found_biomass);
    EXPECT_TRUE(std::filesystem::exists(env.support() / "algae_initial_data.csv"));
    // The dose-order notice may still be open; close what is left.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w.get() && top->isVisible())
            top->close();
}

TEST(CreateData, AClosedDialogLeavesAnEmptyWorkbookAndSaysSo)
{
    WindowEnv env;
    // A layout from an earlier run must not be taken for this one.
    std::ofstream(env.support() / "ecotox_quantal_initial_data.csv") << "Dose,stale\nControl,1\n";
    auto w = make_window();
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    when_dialog_opens([](QWidget* d) { d->close(); });
    w->createData("quantal");
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
    EXPECT_TRUE(w->projopen());
    EXPECT_NE(w->getCurrentTable()->model().getColumnName(0), "Dose");  // the empty default grid
    const auto titles = script.message_titles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Creation Canceled");
    EXPECT_EQ(script.messages()[0].text,
              "Data Sheet creation was canceled or failed.\n\n"
              "Please start over by selecting a data sheet type from the 'Create Data Sheet' menu.");
}
