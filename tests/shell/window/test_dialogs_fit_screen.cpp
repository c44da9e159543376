// Every analysis dialog on a small screen: opened from its menu entry and
// placed on a 1366x768 screen, it fits the screen and its action buttons
// ("Enter Data", "Estimation", "Close") lie inside it; on a large screen it
// keeps its set size.

#include "window_fixture.h"

#include "sheet/app_launchers.h"
#include "shell/analysis_form.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

#include <tuple>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

QMenu* open_menu_of(HESK& w, const QString& tab)
{
    auto* button = w.tabs_dict().at(tab)->findChild<QPushButton*>("menu_button");
    EXPECT_TRUE(button);
    if (!button)
        return nullptr;
    button->click();
    return w.pulldown_menu();
}

QPushButton* button_with_text(QWidget* w, const QString& text)
{
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// 1366x768 less a task bar of 40 pixels.
const QRect kSmallScreen(0, 0, 1366, 728);

}  // namespace

TEST(DialogFit, FittedSizeIsTheSetSizeWhereItFitsElseTheScreen)
{
    EXPECT_EQ(form::fitted_window_size({900, 900}, QRect(0, 0, 1920, 1040)), QSize(900, 900));
    EXPECT_EQ(form::fitted_window_size({900, 900}, kSmallScreen), QSize(900, 728 - 48));
    EXPECT_EQ(form::fitted_window_size({900, 620}, kSmallScreen), QSize(900, 620));
    EXPECT_EQ(form::fitted_window_size({900, 900}, QRect(0, 0, 800, 600)), QSize(800 - 16, 600 - 48));
}

TEST(DialogFit, EveryAnalysisDialogShowsItsButtonsOnA1366x768Screen)
{
    WindowEnv env;
    auto w = make_window();
    // Menu entry, the set size of the dialog.
    const std::vector<std::tuple<QString, QString, QSize>> dialogs = {
        {"Endpoint Analysis", "Point Estimates (LCx, ECx, LDx, ICx)", {900, 900}},
        {"Endpoint Analysis", "Hypothesis Tests (NOEC, LOEC)", {900, 900}},
        {"Endpoint Analysis", "Algae Growth Inhibition Test", {800, 520}},
        {"Endpoint Analysis", "Definitive Test Concentration Selection", {900, 620}},
        {"Statistical Analysis", "Frequency Analysis (Fisher's Exact/Chi-square)", {900, 900}},
        {"Statistical Analysis", "Trend Analysis (CA, JT, Linear Contrast F-test)", {900, 900}},
        {"Statistical Analysis", "Two-Group Comparison (T-test, Mann-Whitney U, ...)", {900, 900}},
        {"Statistical Analysis", "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)", {900, 900}},
    };
    for (const auto& [tab, label, set_size] : dialogs) {
        const std::string name = label.toStdString();
        ScriptedUserInteraction script;
        QMenu* menu = open_menu_of(*w, tab);
        ASSERT_TRUE(menu) << name;
        for (QAction* a : menu->actions())
            if (a->text() == label)
                a->trigger();
        menu->close();
        QFrame* host = analysis_host_frame(*w->getCurrentTable());
        ASSERT_TRUE(host) << name;
        auto* dialog = host->findChild<QDialog*>();
        ASSERT_TRUE(dialog) << name;

        // A large screen: the set size, which is also the least size.
        form::place_on_screen(dialog, set_size, QRect(0, 0, 1920, 1040));
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), set_size) << name;
        EXPECT_EQ(dialog->minimumSize(), set_size) << name;

        form::place_on_screen(dialog, set_size, kSmallScreen);
        dialog->layout()->activate();
        QApplication::processEvents();
        // The window with its frame fits the free area, and no least size
        // holds it larger.
        EXPECT_LE(dialog->height() + 48, kSmallScreen.height()) << name;
        EXPECT_LE(dialog->width() + 16, kSmallScreen.width()) << name;
        EXPECT_LE(dialog->minimumHeight() + 48, kSmallScreen.height()) << name;
        EXPECT_LE(dialog->minimumSizeHint().height() + 48, kSmallScreen.height()) << name;
        const QRect inside = dialog->rect();
        for (QPushButton* b : {dialog->findChild<QPushButton*>("estimation_button"),
                               dialog->findChild<QPushButton*>("close_button"), button_with_text(dialog, "Enter Data")}) {
            ASSERT_TRUE(b) << name;
            EXPECT_TRUE(b->isVisible()) << name << " " << b->text().toStdString();
            const QRect r(b->mapTo(dialog, QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(r)) << name << " " << b->text().toStdString() << " at " << r.y() << "+"
                                            << r.height() << " in " << inside.height();
            // Not inside the scroll area: the buttons stay in view.
            auto* scroll = dialog->findChild<QScrollArea*>(form::kScrollAreaName);
            if (scroll) {
                EXPECT_FALSE(scroll->isAncestorOf(b)) << name << " " << b->text().toStdString();
            }
        }
        delete host;  // closes the dialog
    }
}
