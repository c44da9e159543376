// The two comparisons from the Statistical Analysis menu of the main
// window, offscreen: the dialog opens on the current sheet, the user picks
// the data type, the dose groups and the columns, fills the study form and
// runs; the reports of the registered entries are written for every
// column, in the format chosen, and opened, and the run ends with its
// summary.
#include "tests/shell/window/window_fixture.h"

#include "comparison/multi_group_comparison_v1.h"
#include "comparison/two_group_comparison_v1.h"
#include "platform/csv/csv.h"
#include "platform/pdf/win_ansi.h"
#include "shell/report_output.h"
#include "sheet/app_launchers.h"
#include "tests/point/report_readback.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace ostrivan;
using namespace ostrivan::testing;
using namespace point_readback;
using table::Cell;
using table::Label;
using table::Table;

namespace {

// Continuous data of a control and three doses, two endpoints, as typed.
Table sheet_table()
{
    // Twenty rows result, five replicates for each of four groups, with each number held as text.
    const std::vector<std::pair<std::string, std::vector<std::string>>> weight = {
        {"Control", {"575", "542", "530", "539", "570"}},
        {"180", {"565", "593", "590", "579", "610"}},
        {"200", {"600", "651", "610", "637", "629"}},
        {"220", {"725", "700", "715", "685", "710"}}};
    std::vector<std::vector<Cell>> rows;
    // The second endpoint is made up from the replicate index and the length of the dose's name:
    // "Control" (7 letters) gives 107, 110, 113, 116, 119, and each three-digit dose gives 103,
    // 106, 109, 112, 115.
    for (const auto& [dose, values] : weight)
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({Cell(dose), Cell(std::to_string(i + 1)), Cell(values[i]),
                            Cell(std::to_string(100 + 3 * i + dose.size()))});
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label("Etch rate"), Label("Uniformity")}, rows);
}

// Goes the user's way, from the tab's button through the pulldown menu to the action with this
// label. The result is null when no host frame or no dialog of the asked type is found, so callers
// assert it before use.
template <class Dialog>
Dialog* open_from_menu(HESK& w, const QString& label)
{
    auto* button = w.tabs_dict().at("Statistical Analysis")->findChild<QPushButton*>("menu_button");
    EXPECT_TRUE(button);
    button->click();
    QMenu* menu = w.pulldown_menu();
    EXPECT_TRUE(menu);
    for (QAction* a : menu->actions())
        if (a->text() == label)
            a->trigger();
    // Triggering an action from code doesn't close its popup as a mouse click would.
    menu->close();
    QFrame* host = analysis_host_frame(*w.getCurrentTable());
    EXPECT_TRUE(host);
    return host ? host->findChild<Dialog*>() : nullptr;
}

// Members are built in the order declared and destroyed in reverse, so the environment is there
// before the window is made and outlasts it.
struct FromMenu : ::testing::Test {
    WindowEnv env;
    std::unique_ptr<TestWindow> w = make_window();
    ScriptedUserInteraction script;
    std::vector<QString> opened;

    void SetUp() override
    {
        // Records each path in place of opening a viewer, and reports success. The function holds
        // `this`, which is why TearDown replaces it before the fixture is destroyed.
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
        ASSERT_TRUE(w->addSheet(QString("Etching"), sheet_table(), nullptr, true));
    }
    void TearDown() override { set_report_opener({}); }

    // Fills the dialog and runs it into `folder`.
    void run(comparison::Statistical_Analysis_Dialog& d, const std::vector<int>& doses, const std::string& format,
             const fs::path& folder)
    {
        // The notice arrives through the event loop some time after the dialog opens. Callers
        // clear the script beforehand, so message 0 is this dialog's notice.
        ASSERT_TRUE(wait_until([&] { return !script.messages().empty(); }, 10000));  // the start-up notice
        EXPECT_EQ(script.messages()[0].title, "Important Notice");
        // No waiting between columns or at the end; the pauses have no bearing on what is checked
        // here.
        d.column_pause_ms = 0;
        d.end_pause_ms = 0;
        d.set_selected_data_type("Quantitative/Continuous Data");
        for (int row : doses) {
            // Rows refer to the full dose list, which keeps its rows as doses are added: 0 and 3
            // select "Control" and "220".
            d.available_dose_list()->setCurrentRow(row);
            d.add_dose();
        }
        d.add_all_variables();
        d.study_no_edit()->setText("E-12");
        d.material_edit()->setText("Silicon wafer");
        d.analyst_edit()->setText("M. \u00c5str\u00f6m");
        d.conc_unit_combo()->setEditText("W");
        d.set_selected_report_format(format);
        // Forgets the start-up notice and the paths of an earlier run, so what the tests compare
        // afterwards comes from this run alone.
        script.clear();
        opened.clear();
        // The folder answer must be waiting before calculate() starts, since the run asks for it
        // on the way.
        script.answer_path(QString::fromStdString(folder.string()));
        d.calculate();
    }
};

}  // namespace

TEST_F(FromMenu, MultiGroupComparisonRunsIntoItsReportsInBothFormats)
{
    // Both rounds share one window and sheet, but each writes to its own folder.
    for (const std::string format : {"PDF", "Word"}) {
        auto* d = open_from_menu<comparison::Multi_Group_Comparison>(
            *w, "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)");
        ASSERT_TRUE(d);
        script.clear();
        const fs::path folder = env.path() / ("multi_" + format);
        run(*d, {0, 1, 2, 3}, format, folder);
        EXPECT_EQ(d->selected_doses(), (std::vector<std::string>{"Control", "180", "200", "220"}));
        ASSERT_TRUE(d->last_outcome());
        EXPECT_EQ(d->last_outcome()->produced(), 2) << format;
        // Comparing the whole list also proves that no warning or error came up beside the
        // summary.
        EXPECT_EQ(script.message_titles(), std::vector<QString>{"Analysis Complete"});
        const std::string ext = format == "PDF" ? ".pdf" : ".docx";
        const fs::path etch = folder / ("E-12_Etch rate_multi_group_comparison_report" + ext);
        const fs::path uniformity = folder / ("E-12_Uniformity_multi_group_comparison_report" + ext);
        // Both the paths and their order count: the reports open in the order of the sheet's
        // columns.
        EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString(etch.string()),
                                                QString::fromStdString(uniformity.string())}));
        if (format == "PDF") {
            const Rows lines = pdf_lines(etch);
            EXPECT_NE(find_rows(lines, {{"Analysis Method:", "Dunnett's Multiple Comparison Test for Etch rate"}}),
                      std::string::npos)
                << dump(lines);
            EXPECT_NE(find_rows(lines, {{"Study No.:", "E-12", "Test Material:", "Silicon wafer"}}), std::string::npos);
            // The adjusted p-value of dose 180 against the control, printed to four decimals.
            EXPECT_NE(find_rows(lines, {{"Control", "180", "0.0170", "Significant difference from Control"}}),
                      std::string::npos);
            EXPECT_TRUE(has_line(lines, "(Unit: W)"));
            // Every character of the name (the PDF holds it in its WinAnsi encoding).
            EXPECT_TRUE(has_line(lines, pdf::utf8_to_win_ansi("M. \u00c5str\u00f6m"))) << dump(lines);
        } else {
            const WordDoc doc = read_word(etch);
            // Stops the test before tables[1] is read from a document with too few tables.
            ASSERT_GE(doc.tables.size(), 3u);
            EXPECT_EQ(doc.tables[1], (Rows{{"Analysis Method: ", "Dunnett's Multiple Comparison Test for Etch rate"}}));
            EXPECT_NE(table_index(doc, {"Control", "Dose", "P-value", "Result"}), std::string::npos);
        }
        // Deleting the host frame destroys the dialog inside it, so `d` must not be used after
        // this. Otherwise the next round could find the old dialog under the table.
        delete analysis_host_frame(*w->getCurrentTable());
    }
}

TEST_F(FromMenu, TwoGroupComparisonRunsIntoItsReport)
{
    auto* d = open_from_menu<comparison::Two_Group_Comparison>(*w, "Two-Group Comparison (T-test, Mann-Whitney U, ...)");
    ASSERT_TRUE(d);
    script.clear();
    const fs::path folder = env.path() / "two";
    // Only the first and last rows of the dose list are picked, leaving 180 and 200 out.
    run(*d, {0, 3}, "PDF", folder);
    EXPECT_EQ(d->selected_doses(), (std::vector<std::string>{"Control", "220"}));
    ASSERT_TRUE(d->last_outcome());
    EXPECT_EQ(d->last_outcome()->produced(), 2);
    EXPECT_EQ(script.message_titles(), std::vector<QString>{"Analysis Complete"});
    const fs::path report = folder / "E-12_Etch rate_two_group_comparison_report.pdf";
    const Rows lines = pdf_lines(report);
    EXPECT_NE(find_rows(lines, {{"Analysis Method:", "Student's t-test for Etch rate"}}), std::string::npos)
        << dump(lines);
    // The p-value is not zero but too small to show in four decimals.
    EXPECT_NE(find_rows(lines, {{"Control vs 220", "0.0000", "Difference from Control"}}), std::string::npos);
    // The analysis table the run wrote holds the two groups.
    const Table analysis = csv::read_file(env.support() / "two_group_comparison_initial_data.csv");
    // Two groups of five replicates make 10 rows; all 20 would mean the doses not picked had
    // slipped in.
    EXPECT_EQ(analysis.row_count(), 10u);
    delete analysis_host_frame(*w->getCurrentTable());
}
