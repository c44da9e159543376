// The hypothesis tests from the menu to the report: the main window opens a
// CSV sheet, "Endpoint Analysis" / "Hypothesis Tests (NOEC, LOEC)" opens the
// dialog on it, and one run writes the PDF and then the Word report through
// the registered entries; the run opens each report once.

#include "tests/shell/window/window_fixture.h"

#include "comparison/hypothesis_estimation_v3.h"
#include "sheet/app_launchers.h"
#include "shell/report_output.h"
#include "tests/point/report_readback.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

// EPA-821-R-02-013 Ceriodaphnia reproduction, as a count data sheet.
void write_sheet(const fs::path& p)
{
    // Every dose has ten replicates, so the groups are balanced. The expected report below depends
    // on these values, so changing one can alter the chosen test as well as the NOEC and LOEC.
    const std::vector<std::pair<std::string, std::vector<int>>> groups = {
        {"Control", {27, 30, 29, 31, 16, 15, 18, 17, 14, 27}}, {"1.56", {32, 35, 32, 26, 18, 29, 27, 16, 35, 13}},
        {"3.12", {39, 30, 33, 33, 36, 33, 33, 27, 38, 44}},    {"6.25", {27, 34, 36, 34, 31, 27, 33, 31, 33, 31}},
        {"12.5", {10, 13, 7, 7, 7, 10, 10, 16, 12, 2}}};
    std::ofstream out(p);
    out << "Dose,Replicate No.,Young\n";
    // Writes one row per animal, with replicate numbers starting again at 1 for each dose: the
    // control gives "Control,1,27" to "Control,10,27", then "1.56,1,32" follows.
    for (const auto& [dose, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i)
            out << dose << "," << i + 1 << "," << values[i] << "\n";
}

}  // namespace

TEST(HypothesisRun, FromTheMenuIntoThePdfAndTheWordReport)
{
    WindowEnv env;
    const fs::path sheet = env.work() / "ceriodaphnia.csv";
    write_sheet(sheet);
    std::vector<QString> opened;
    set_report_opener([&](const QString& p, std::string&) {
        opened.push_back(p);
        return true;
    });
    auto w = std::make_unique<TestWindow>();
    w->set_progress_pauses(0, 0);
    w->setConfigDir();
    w->setup_main_window({}, {}, qstr(sheet));

    ScriptedUserInteraction script;
    auto* button = w->tabs_dict().at("Endpoint Analysis")->findChild<QPushButton*>("menu_button");
    ASSERT_TRUE(button);
    button->click();
    QMenu* menu = w->pulldown_menu();
    ASSERT_TRUE(menu);
    // The entry is found by its visible text. If the label changes, nothing is triggered and the
    // assertions on the host frame or the dialog stop the test.
    for (QAction* a : menu->actions())
        if (a->text() == "Hypothesis Tests (NOEC, LOEC)")
            a->trigger();
    menu->close();
    QFrame* host = analysis_host_frame(*w->getCurrentTable());
    ASSERT_TRUE(host);
    auto* d = host->findChild<comparison::Hypothesis_Estimation*>();
    ASSERT_TRUE(d);
    d->column_pause_ms = 0;
    d->end_pause_ms = 0;
    // The notice has to arrive before the loop clears the script. If it came later, it would join
    // the first run's messages and break the exact comparison of titles.
    ASSERT_TRUE(wait_until([&] { return !script.messages().empty(); }, 10000));  // the start-up notice

    d->study_no_edit()->setText("CD-7");
    d->material_edit()->setText("Effluent");
    d->conc_unit_combo()->setEditText("%");
    d->analyst_edit()->setText("A. Analyst");
    d->species_combo()->setEditText("Ceriodaphnia dubia");
    d->set_selected_data_type(comparison::kCountData);
    d->add_all_doses();
    for (int i = 0; i < d->available_column_list()->count(); ++i)
        if (d->available_column_list()->item(i)->text() == "Young")
            d->available_column_list()->setCurrentRow(i);
    d->add_variable();
    // The whole list is compared, so a missing column fails here and so does an extra one, before
    // any report is built.
    ASSERT_EQ(d->selected_columns(), std::vector<std::string>{"Young"});

    const fs::path folder = env.path() / "reports";
    fs::create_directories(folder);
    for (const std::string format : {"PDF", "Word"}) {
        SCOPED_TRACE(format);
        // Both records are emptied for each format, so the Word pass is judged on its own messages
        // and opened paths, not on those left by the PDF pass.
        script.clear();
        opened.clear();
        d->set_selected_report_format(format);
        // The folder answer is queued before calculate(), because the run asks for it while it is
        // executing.
        script.answer_path(qstr(folder));
        d->calculate();
        // The file name joins the study number and the column entered above, giving
        // "CD-7_Young_hypothesis_report.pdf" in the first pass and the same stem with ".docx" in
        // the second.
        const fs::path report = folder / ("CD-7_Young_hypothesis_report" + std::string(format == "PDF" ? ".pdf" : ".docx"));
        ASSERT_TRUE(fs::exists(report)) << format;
        EXPECT_EQ(opened, std::vector<QString>{qstr(report)});  // opened once, by the run
        ASSERT_TRUE(d->last_outcome());
        EXPECT_EQ(d->last_outcome()->produced(), 1);
        std::vector<QString> titles;
        for (const auto& m : script.messages())
            titles.push_back(m.title);
        // The exact match also rejects additional boxes, such as a warning or an error shown
        // beside the completion message.
        EXPECT_EQ(titles, std::vector<QString>{"Analysis Complete"});
        if (format == "PDF") {
            const auto lines = point_readback::pdf_lines(report);
            EXPECT_TRUE(point_readback::has_line(lines, "Ceriodaphnia dubia"));
            EXPECT_TRUE(point_readback::has_line(lines, "Steel's Many-One Rank Test for Young"));
            // The LOEC is the lowest dose that differs from the control in either direction. Here
            // that is 3.12, where the mean rises from 22.4 to 34.6, and the dose below it, 1.56,
            // becomes the NOEC.
            EXPECT_NE(point_readback::find_rows(lines, {{"NOEC (NOAEL)", "1.56"}, {"LOEC (LOAEL)", "3.12"}}),
                      std::string::npos);
            EXPECT_TRUE(point_readback::has_line(lines, "(Unit: %)"));
            EXPECT_TRUE(point_readback::has_line(lines, "Analyst:A. Analyst"));
        } else {
            const auto doc = point_readback::read_word(report);
            // The table must equal these two rows exactly, so an added row or a differently
            // rounded value is not found.
            const auto noec = std::find(doc.tables.begin(), doc.tables.end(),
                                        point_readback::Rows{{"NOEC (NOAEL)", "1.56"}, {"LOEC (LOAEL)", "3.12"}});
            EXPECT_NE(noec, doc.tables.end());
            EXPECT_EQ(doc.pictures, 1);
        }
    }
    // The dialog is a descendant of this frame and Qt deletes it too, so d must not be used after
    // this point.
    delete host;
    // The recording opener refers to the local vector, so it is removed before that vector goes
    // out of scope.
    set_report_opener({});
}
