// The analysis launchers of a sheet: one host frame per sheet, the point
// and the five statistical dialogs on the sheet's table, the
// definitive-concentration dialog too, "Module Missing" for the others.
#include "sheet/app_launchers.h"

#include "comparison/statistical_analysis_dialog.h"
#include "point/point_estimation_v2.h"
#include "point/point_report_frame.h"
#include "range/range_estimation_v2.h"
#include "sheet/app_sheetmodel.h"
#include "sheet/app_spreadsheet_v1.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QFrame>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace ostrivan;

namespace {

// The cells are the same in both variants, a control row and a row at dose 5; only the first label
// changes. A test that passes false therefore shows the effect of the missing "Dose" label alone.
std::unique_ptr<SheetModel> model(bool with_dose)
{
    using table::Cell;
    std::vector<table::Label> labels = {with_dose ? "Dose" : "Group", "Replicate No.", "Dead"};
    return std::make_unique<SheetModel>(table::Table::from_rows(
        labels, {{Cell("Control"), Cell("1"), Cell("0")}, {Cell("5"), Cell("1"), Cell("3")}}));
}

// Tests declare Env before the sheet, so the sheet is destroyed first and both its life and the
// launches fall inside the redirected folders.
struct Env {
    QTemporaryDir dir;
    ScriptedUserInteraction si;
    Env()
    {
        set_resource_root(dir.path().toStdString());
        set_log_folder_override(std::filesystem::path(dir.path().toStdString()) / "logs");
    }
    // The body of a destructor runs before the members are destroyed, so the process-wide folder
    // settings are reset while the temporary directory still exists, and the next test starts
    // without them.
    ~Env()
    {
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
};

}  // namespace

TEST(SheetLaunchers, PointEstimationTwiceLeavesOneHostFrame)
{
    Env env;
    SpreadSheet sheet(nullptr, model(true));
    // QPointer turns null when its widget is destroyed, which lets the checks below ask whether
    // the first dialog is gone; a raw pointer would dangle there.
    QPointer<QWidget> first = launch_analysis(sheet, "pointEstimation");
    ASSERT_TRUE(first);
    auto* dialog = qobject_cast<point::PointEstimation*>(first.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->available_doses(), (std::vector<std::string>{"Control", "5"}));
    QPointer<QFrame> host = analysis_host_frame(sheet);
    ASSERT_TRUE(host);
    EXPECT_EQ(first->parentWidget(), host.data());
    // The method reports of this build are known once point estimation opens.
    EXPECT_TRUE(point::point_report_available("Probit", "PDF"));
    EXPECT_TRUE(point::point_report_available("Logit", "Word"));
    dialog->quit();
    QPointer<QWidget> second = launch_analysis(sheet, "pointEstimation");
    ASSERT_TRUE(second);
    // The dialog was a child of this host, as checked above, so Qt destroys it together with the
    // frame and both pointers turn null.
    EXPECT_FALSE(host);   // the earlier host frame is gone
    EXPECT_FALSE(first);  // and every window it owned
    // The search by object name is limited to direct children, so it counts frames held by the
    // sheet itself. A result of 1 means the second launch replaced the host instead of adding
    // another.
    EXPECT_EQ(sheet.findChildren<QFrame*>("ostrivan_statsframe", Qt::FindDirectChildrenOnly).size(), 1);
    // Typing in the dialog does not reach the sheet; the dialog never writes it.
    const auto before = sheet.model().df;
    qobject_cast<point::PointEstimation*>(second.data())->study_fields();
    EXPECT_EQ(sheet.model().df, before);
    delete second.data();
}

TEST(SheetLaunchers, SheetWithoutDoseColumnStillOpens)
{
    Env env;
    SpreadSheet sheet(nullptr, model(false));
    auto* dialog = qobject_cast<point::PointEstimation*>(launch_analysis(sheet, "pointEstimation"));
    ASSERT_NE(dialog, nullptr);
    // The first column still holds "Control" and "5", but under the label "Group" it is not taken
    // for doses, and the dialog opens with an empty list.
    EXPECT_TRUE(dialog->available_doses().empty());
    delete dialog;
}

TEST(SheetLaunchers, DefinitiveEstimationOpensOnTheSheetsTable)
{
    Env env;
    SpreadSheet sheet(nullptr, model(true));
    auto* dialog = qobject_cast<range::DefinitiveEstimation*>(launch_analysis(sheet, "definitiveEstimation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), analysis_host_frame(sheet));
    // Every column but the three standard ones is offered.
    EXPECT_EQ(dialog->available_columns(), std::vector<std::string>{"Dead"});
    delete dialog;
}

TEST(SheetLaunchers, StatisticalAnalysesOpenTheirDialogsTheOthersSayModuleMissing)
{
    Env env;
    SpreadSheet sheet(nullptr, model(true));
    ASSERT_EQ(analysis_launchers().size(), 8u);
    const std::map<std::string, std::string> dialogs = {
        {"HypothesisEstimation", "Hypothesis Tests"},
        {"trend_analysis", "Trend Analysis"},
        {"frequency_analysis", "Frequency Analysis"},
        {"two_group_comparison", "Two-Group Comparison"},
        {"multi_group_comparison", "Multi-Group Comparison"},
    };
    for (const auto& l : analysis_launchers()) {
        // The point and definitive dialogs are covered by their own tests above and are not looked
        // up in the map.
        if (l.name == "pointEstimation" || l.name == "algaeEstimation" || l.name == "definitiveEstimation")
            continue;
        // Messages pile up across launches, so they are cleared each round to tie the counts below
        // to the current launcher.
        env.si.clear();
        QWidget* opened = launch_analysis(sheet, l.name);
        if (const auto it = dialogs.find(l.name); it != dialogs.end()) {
            auto* dialog = qobject_cast<comparison::Statistical_Analysis_Dialog*>(opened);
            ASSERT_NE(dialog, nullptr) << l.name;
            // metaObject() is virtual and gives the concrete class, although the pointer has the
            // base type. The namespace follows from the start of the launcher name:
            // "trend_analysis" expects ostrivan::trend:: plus its dialog_class,
            // "two_group_comparison" expects ostrivan::comparison:: plus its own.
            EXPECT_EQ(dialog->metaObject()->className(), "ostrivan::" + std::string(l.name.find("trend") == 0 ||
                                                                                         l.name.find("frequency") == 0
                                                                                     ? "trend::"
                                                                                     : "comparison::") +
                                                           l.dialog_class)
                << l.name;
            EXPECT_EQ(dialog->spec().run.title, it->second);
            EXPECT_EQ(dialog->parentWidget(), analysis_host_frame(sheet));
            EXPECT_EQ(dialog->available_doses(), (std::vector<std::string>{"Control", "5"}));
            EXPECT_TRUE(env.si.messages().empty());
            delete dialog;
            continue;
        }
        EXPECT_EQ(opened, nullptr) << l.name;
        // The fatal form stops the test when the list is empty, before messages()[0] would read
        // past its end.
        ASSERT_EQ(env.si.messages().size(), 1u);
        EXPECT_EQ(env.si.messages()[0].title, "Module Missing");
        EXPECT_TRUE(env.si.messages()[0].text.contains(QString::fromStdString(l.command)));
    }
    env.si.clear();
    // An unknown name gives null like a launcher without a dialog, but silently: no message is
    // shown.
    EXPECT_EQ(launch_analysis(sheet, "noSuchAnalysis"), nullptr);
    EXPECT_TRUE(env.si.messages().empty());
}
