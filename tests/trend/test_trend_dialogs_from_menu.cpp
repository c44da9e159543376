// The Trend and the Frequency dialogs opened from the main window's
// "Statistical Analysis" menu on a sheet, run end to end into their
// reports: the entries are registered when the dialog opens, the run
// writes the analysis table, the report is saved under the run's name and
// opened, in either format.
#include "tests/shell/window/window_fixture.h"

#include "sheet/app_launchers.h"
#include "tests/point/report_readback.h"
#include "trend/frequency_analysis_v1.h"
#include "trend/trend_estimation_v1.h"

#include "comparison/report_registry.h"
#include "platform/csv/csv.h"
#include "shell/report_output.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::testing;
using namespace point_readback;

namespace {

// Four dose groups of three replicates: organisms exposed, dead and a body
// weight falling with the dose.
void write_sheet(const fs::path& csv)
{
    // The column names in the header are the ones the test selects later. Each row exposes 10
    // organisms, so the dead counts must stay at 10 or below, or the analysis would stop with a
    // data error.
    std::ofstream out(csv);
    out << "Dose,Replicate No.,No. Exposed,Dead,Weight\n";
    const std::vector<std::tuple<std::string, std::vector<int>, std::vector<double>>> doses = {
        {"Control", {0, 1, 0}, {10.2, 10.8, 10.5}},
        {"1", {1, 2, 1}, {10.1, 9.7, 10.0}},
        {"10", {3, 4, 2}, {9.2, 9.6, 9.0}},
        {"100", {8, 9, 7}, {8.1, 7.7, 8.4}}};
    for (const auto& [dose, dead, weight] : doses)
        for (int r = 0; r < 3; ++r) out << dose << "," << r + 1 << ",10," << dead[r] << "," << weight[r] << "\n";
}

// Clicks the button of the tab as a user would and then reads the menu that the window has put up.
QMenu* statistical_menu(HESK& w)
{
    auto* button = w.tabs_dict().at("Statistical Analysis")->findChild<QPushButton*>("menu_button");
    EXPECT_TRUE(button);
    button->click();
    return w.pulldown_menu();
}

// Triggers the action whose text equals the label exactly, then looks for a dialog of the
// requested type in the frame that hosts analyses on the current sheet. An unknown label or a
// dialog of another type gives null, which the caller asserts on.
template <class Dialog>
Dialog* open_from_menu(HESK& w, const QString& label)
{
    QMenu* menu = statistical_menu(w);
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == label) a->trigger();
    menu->close();
    QFrame* frame = analysis_host_frame(*w.getCurrentTable());
    return frame ? frame->findChild<Dialog*>() : nullptr;
}

// The index in available_columns() is used as the row of the list widget, so the two must have the
// same order. ASSERT_NE leaves only this helper, not the calling test.
void select_column(comparison::Statistical_Analysis_Dialog& d, const std::string& column)
{
    const auto columns = d.available_columns();
    const auto it = std::find(columns.begin(), columns.end(), column);
    ASSERT_NE(it, columns.end()) << column;
    d.available_column_list()->setCurrentRow(static_cast<int>(it - columns.begin()));
    d.add_variable();
}

}  // namespace

TEST(TrendDialogsFromTheMenu, BothDialogsRunIntoTheirReportsInBothFormats)
{
    WindowEnv env;
    write_sheet(env.work() / "study.csv");
    auto w = std::make_unique<TestWindow>();
    w->set_progress_pauses(0, 0);
    w->setConfigDir();
    w->setup_main_window({}, {}, qstr(env.work() / "study.csv"));
    ASSERT_TRUE(w->getCurrentTable());
    ScriptedUserInteraction script;
    std::vector<QString> opened;
    // Replaces the external viewer by a list of paths, so no program starts and the test can see
    // which report would have been opened.
    set_report_opener([&](const QString& p, std::string&) {
        opened.push_back(p);
        return true;
    });
    // Removes entries that earlier tests in the same process may have registered, so that finding
    // them after the first opening of each dialog proves that the dialog registered them.
    comparison::unregister_report_entries("trend_analysis");
    comparison::unregister_report_entries("frequency_analysis");

    // The menu label has to match the action text, and its first word also decides which dialog
    // type is looked up. The report name is made of study number, column and analysis.
    struct Run {
        QString menu_label;
        std::string data_type, column, format, report_name, method_line;
    };
    // Each analysis is run in both formats. The trend dialog also gets two data types, which lead
    // to different methods: the weights to the linear contrast, the dead counts to
    // Cochran-Armitage.
    const std::vector<Run> runs = {
        {"Trend Analysis (CA, JT, Linear Contrast F-test)", "Quantitative/Continuous Data", "Weight", "PDF",
         "T-9_Weight_trend_analysis_report.pdf", "Linear Contrast F-test for Weight"},
        {"Trend Analysis (CA, JT, Linear Contrast F-test)", "Quantal Data", "Dead", "Word",
         "T-9_Dead_trend_analysis_report.docx", "Cochran-Armitage (CA) Trend Test for Dead"},
        {"Frequency Analysis (Fisher's Exact/Chi-square)", "Quantal Data", "Dead", "PDF",
         "T-9_Dead_frequency_analysis_report.pdf", "Chi-square Test / Fisher's Exact Test for Dead"},
        {"Frequency Analysis (Fisher's Exact/Chi-square)", "Quantal Data", "Dead", "Word",
         "T-9_Dead_frequency_analysis_report.docx", "Chi-square Test / Fisher's Exact Test for Dead"},
    };
    const fs::path folder = env.path() / "reports";
    fs::create_directories(folder);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.report_name);
        // The previous run's messages are cleared before the dialog opens, so
        // the wait below sees this dialog's start-up notice and not the last
        // run's "Analysis Complete" (the notice would then arrive later).
        script.clear();
        // The cast to the common base gives both branches of the conditional one type; the two
        // dialog pointers have no other.
        comparison::Statistical_Analysis_Dialog* d =
            r.menu_label.startsWith("Trend")
                ? static_cast<comparison::Statistical_Analysis_Dialog*>(open_from_menu<trend::Trend_Analysis>(*w, r.menu_label))
                : open_from_menu<trend::Frequency_Analysis>(*w, r.menu_label);
        ASSERT_TRUE(d);
        d->column_pause_ms = 0;
        d->end_pause_ms = 0;
        ASSERT_TRUE(wait_until([&] { return !script.messages().empty(); }, 10000));  // the start-up notice
        EXPECT_EQ(script.messages()[0].title, "Important Notice");
        EXPECT_TRUE(comparison::report_entry_available(d->spec().run.analysis, comparison::ReportFormat::Pdf));
        EXPECT_TRUE(comparison::report_entry_available(d->spec().run.analysis, comparison::ReportFormat::Word));

        d->study_no_edit()->setText("T-9");
        d->material_edit()->setText("Substance X");
        d->analyst_edit()->setText("A. Analyst");
        d->conc_unit_combo()->setEditText("mg/L");
        d->set_selected_data_type(r.data_type);
        // Quantal data need the number exposed as the denominator of the proportions; a continuous
        // column has none.
        if (r.data_type == "Quantal Data") d->set_initial_count_column("No. Exposed");
        d->set_selected_report_format(r.format);
        d->add_all_doses();
        select_column(*d, r.column);
        // Drops the start-up notice and the path opened by the previous run, so the checks below
        // see only what calculate() causes. The folder is answered after that, before the run asks
        // for it.
        script.clear();
        opened.clear();
        script.answer_path(qstr(folder));
        d->calculate();

        const fs::path report = folder / r.report_name;
        // Exactly one message is expected. On failure the text of the last message is printed,
        // which usually tells why the run stopped.
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"Analysis Complete"})
            << (script.messages().empty() ? std::string() : script.messages().back().text.toStdString());
        ASSERT_TRUE(fs::exists(report));
        EXPECT_EQ(opened, std::vector<QString>{qstr(report)});
        // The two formats are read back differently: the PDF as lines of text, the Word report as
        // tables, where the label cell ends in a space, and a count of pictures, which must be
        // one.
        if (r.format == "PDF") {
            const Rows lines = pdf_lines(report);
            EXPECT_NE(find_rows(lines, {{"Analysis Method:", r.method_line}}), std::string::npos) << dump(lines);
            EXPECT_TRUE(has_line(lines, "Study No.: T-9"));
        } else {
            const WordDoc doc = read_word(report);
            EXPECT_NE(table_index(doc, {"Analysis Method: ", r.method_line}), std::string::npos);
            EXPECT_EQ(doc.pictures, 1);
        }
        // Removes the dialog with its frame, since the next run searches the frame of the same
        // sheet and could otherwise find this dialog again.
        delete analysis_host_frame(*w->getCurrentTable());
    }
    // The opener holds a reference to the local list of paths, so it is taken out before that list
    // goes out of scope.
    set_report_opener({});
}
