/*
 * Opens a statistical analysis, chosen by name, in a frame placed under the sheet's grid.
 * launch_analysis() checks the name against the fixed list, registers report entries for the
 * analyses that have a call for it here, replaces the host frame and builds the dialog on the
 * sheet's model. A sheet holds one host frame at a time, so starting an analysis closes the one
 * before it. The frame is found again by its object name; no pointer to it is stored.
 */
#include "sheet/app_launchers.h"

#include "algae/algae_estimation_v2.h"
#include "algae/algae_reports.h"
#include "comparison/hypothesis_estimation_v3.h"
#include "comparison/hypothesis_pdf_report_v2.h"
#include "comparison/multi_group_comparison_report.h"
#include "comparison/multi_group_comparison_v1.h"
#include "comparison/two_group_comparison_v1.h"
#include "point/point_estimation_v2.h"
#include "range/range_estimation_v2.h"
#include "sheet/app_spreadsheet_v1.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"
#include "trend/frequency_analysis_v1.h"
#include "trend/trend_estimation_v1.h"
#include "trend/trend_reports.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>

#include <map>

namespace ostrivan {

namespace {

const char* const kHostName = "ostrivan_statsframe";

// Grid row of the host frame: below the grid, its headers and scroll bars.
constexpr int kHostRow = 5;

// Returns a new, empty frame owned by the sheet. Any pointer to the previous dialog is invalid
// afterwards.
QFrame* replace_host_frame(SpreadSheet& sheet)
{
    if (QFrame* old = analysis_host_frame(sheet)) {
        // With the name cleared, a lookup made while the old frame is being destroyed cannot
        // return it.
        old->setObjectName(QString());
        delete old;  // its dialog windows go with it
    }
    // Lets pending events run before the new frame is built. User input is held back, so a second
    // click cannot start another launch in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto* host = new QFrame(&sheet);
    host->setObjectName(kHostName);
    host->setFrameShape(QFrame::NoFrame);
    // Under any other layout the frame is still a child of the sheet but gets no managed place.
    if (auto* grid = qobject_cast<QGridLayout*>(sheet.layout()))
        grid->addWidget(host, kHostRow, 0, 1, 3);
    return host;
}

}  // namespace

// The first string of each entry is the key that callers pass. It is matched exactly, case
// included: "HypothesisEstimation" has a capital H, "pointEstimation" has not. A new entry also
// needs a branch or a map entry in launch_analysis(), otherwise the user gets the "Module Missing"
// message.
const std::vector<AnalysisLauncher>& analysis_launchers()
{
    static const std::vector<AnalysisLauncher> l = {
        {"definitiveEstimation", "DefinitiveEstimation", "Definitive Test Concentration Selection"},
        {"pointEstimation", "PointEstimation", "Point Estimates (LCx, ECx, LDx, ICx)"},
        {"HypothesisEstimation", "Hypothesis_Estimation", "Hypothesis Tests (NOEC, LOEC)"},
        {"algaeEstimation", "AlgaeEstimation", "Algae Growth Inhibition Test"},
        {"trend_analysis", "Trend_Analysis", "Trend Analysis (CA, JT, Linear Contrast F-test)"},
        {"frequency_analysis", "Frequency_Analysis", "Frequency Analysis (Fisher's Exact/Chi-square)"},
        {"two_group_comparison", "Two_Group_Comparison", "Two-Group Comparison (T-test, Mann-Whitney U, ...)"},
        {"multi_group_comparison", "Multi_Group_Comparison", "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)"},
    };
    return l;
}

// Gives null when no analysis has been opened. Searching direct children only keeps frames nested
// inside the dialogs out of the result.
QFrame* analysis_host_frame(const SpreadSheet& sheet)
{
    return sheet.findChild<QFrame*>(kHostName, Qt::FindDirectChildrenOnly);
}

// Returns the new dialog, which lives in the host frame and goes with it, or null if nothing was
// opened.
QWidget* launch_analysis(SpreadSheet& sheet, const std::string& name)
{
    const AnalysisLauncher* launcher = nullptr;
    for (const auto& l : analysis_launchers())
        if (l.name == name)
            launcher = &l;
    // Checked before any frame is replaced, so a wrong name leaves the open analysis in place.
    if (!launcher) {
        OST_LOG_WARNING(general_logger(), "Unknown analysis launcher: {}", name);
        return nullptr;
    }
    if (name == "pointEstimation") {
        QFrame* host = replace_host_frame(sheet);
        return new point::PointEstimation(&sheet.model(), host);
    }
    if (name == "algaeEstimation") {
        // Runs at every launch, so registration has to tolerate being repeated. The same holds for
        // the other register calls below.
        algae::register_algae_reports();
        QFrame* host = replace_host_frame(sheet);
        return new algae::AlgaeEstimation(&sheet.model(), host);
    }
    if (name == "trend_analysis" || name == "frequency_analysis")
        trend::register_trend_reports();
    // The statistical analyses: their report entries are found in the
    // report registry when a run needs them.
    using Open = QWidget* (*)(SheetModel*, QWidget*);
    // The lambdas capture nothing and so convert to plain function pointers. "trend_analysis", for
    // example, registers the trend reports above, is found here, and then has its dialog built on
    // a fresh host frame.
    static const std::map<std::string, Open> statistical = {
        {"HypothesisEstimation", [](SheetModel* m, QWidget* h) -> QWidget* { return new comparison::Hypothesis_Estimation(m, h); }},
        {"two_group_comparison", [](SheetModel* m, QWidget* h) -> QWidget* { return new comparison::Two_Group_Comparison(m, h); }},
        {"multi_group_comparison", [](SheetModel* m, QWidget* h) -> QWidget* { return new comparison::Multi_Group_Comparison(m, h); }},
        {"trend_analysis", [](SheetModel* m, QWidget* h) -> QWidget* { return new trend::Trend_Analysis(m, h); }},
        {"frequency_analysis", [](SheetModel* m, QWidget* h) -> QWidget* { return new trend::Frequency_Analysis(m, h); }},
    };
    if (const auto it = statistical.find(name); it != statistical.end()) {
        if (name == "two_group_comparison" || name == "multi_group_comparison")
            comparison::register_comparison_reports();
        if (name == "HypothesisEstimation")
            comparison::register_hypothesis_reports();
        QFrame* host = replace_host_frame(sheet);
        return it->second(&sheet.model(), host);
    }
    if (name == "definitiveEstimation") {
        QFrame* host = replace_host_frame(sheet);
        return new range::DefinitiveEstimation(&sheet.model(), host);
    }
    OST_LOG_WARNING(general_logger(), "Analysis module missing: {}", launcher->dialog_class);
    show_error("Module Missing",
               QString("The '%1' analysis is not available in this version.")
                   .arg(QString::fromStdString(launcher->command)),
               &sheet);
    return nullptr;
}

}  // namespace ostrivan
