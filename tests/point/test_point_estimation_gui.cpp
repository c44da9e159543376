// The point-estimation dialog on a quantal sheet, offscreen: lists, study
// form and record, and whole runs with the folder chooser answered.
#include "point/point_estimation_v2.h"

#include "platform/csv/csv.h"
#include "point/point_report.h"
#include "sheet/app_sheetmodel.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"
#include "tests/point/report_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until `done` holds or `limit_ms` passed; a loaded
// machine may need far longer than a timer's own delay.
bool pump_until(const std::function<bool()>& done, int limit_ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limit_ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

Table quantal_sheet()
{
    std::vector<std::vector<Cell>> rows;
    const std::vector<std::string> doses = {"Control", "1", "2", "4", "8"};
    const std::vector<int> dead = {0, 1, 5, 13, 20}, immobile = {0, 0, 2, 9, 20};
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int r = 1; r <= 2; ++r)
            rows.push_back({Cell(doses[d]), Cell(std::to_string(r)), Cell("10"),
                            Cell(std::to_string(dead[d] / 2 + (r == 1 ? dead[d] % 2 : 0))),
                            Cell(std::to_string(immobile[d] / 2 + (r == 1 ? immobile[d] % 2 : 0)))});
    return Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead", "Immobile"}, rows);
}

struct DialogFixture : testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    QWidget main;
    QFrame* host = new QFrame(&main);
    SheetModel model{quantal_sheet()};
    QPointer<PointEstimation> dlg;
    std::vector<QString> opened;
    ScriptedUserInteraction si;

    void SetUp() override
    {
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
        main.resize(800, 600);
        main.show();
        dlg = new PointEstimation(&model, host);
        dlg->end_pause_ms = 0;
    }
    void TearDown() override
    {
        if (dlg)
            delete dlg.data();
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    void fill_quantal_run()
    {
        dlg->set_selected_data_type(kQuantalData);
        dlg->set_initial_count_column("Initial");
        dlg->add_all_doses();
        dlg->add_all_variables();
    }
};

}  // namespace

TEST_F(DialogFixture, StartsEmptyAndShowsTheNotice)
{
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isModal());
    EXPECT_GE(dlg->minimumWidth(), 900);
    EXPECT_GE(dlg->minimumHeight(), 900);
    EXPECT_EQ(dlg->selected_data_type(), "");
    EXPECT_TRUE(dlg->initial_section()->isHidden());
    EXPECT_TRUE(dlg->selected_doses().empty());
    EXPECT_TRUE(dlg->selected_columns().empty());
    EXPECT_EQ(dlg->available_doses(), (std::vector<std::string>{"Control", "1", "2", "4", "8"}));
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    EXPECT_EQ(dlg->study_no_edit()->text(), "ex) Test-1234");
    EXPECT_EQ(dlg->guideline_combo()->currentText(), "OECD 201");
    EXPECT_EQ(dlg->guideline_combo()->count(), 43);
    EXPECT_EQ(dlg->species_combo()->count(), 12);
    EXPECT_EQ(dlg->title_combo()->count(), 20);
    EXPECT_EQ(dlg->media_combo()->count(), 11);
    EXPECT_EQ(dlg->selected_report_format(), "PDF");
    EXPECT_TRUE(si.records().empty());
    ASSERT_TRUE(pump_until([&] { return !si.messages().empty(); }));
    pump(50);  // nothing else follows
    ASSERT_EQ(si.messages().size(), 1u);
    EXPECT_EQ(si.messages()[0].title, "Important Notice");
}

TEST_F(DialogFixture, DataTypeDrivesTheInitialColumnAndTheColumnList)
{
    dlg->set_selected_data_type(kQuantalData);
    EXPECT_FALSE(dlg->initial_section()->isHidden());
    dlg->add_all_variables();
    dlg->add_all_doses();
    dlg->set_initial_count_column("Initial");
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
    EXPECT_TRUE(dlg->selected_columns().empty());
    dlg->set_selected_data_type(kCountData);
    EXPECT_TRUE(dlg->initial_section()->isHidden());
    EXPECT_EQ(dlg->initial_count_column(), "");
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    EXPECT_EQ(dlg->selected_doses().size(), 5u);  // dose selection stays

    // Add of a selected item changes nothing; Add All gives each item once.
    dlg->available_column_list()->setCurrentRow(1);
    dlg->add_variable();
    dlg->add_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead"}));
    dlg->add_all_variables();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    dlg->selected_column_list()->setCurrentRow(0);
    dlg->remove_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
    dlg->remove_all_doses();
    EXPECT_TRUE(dlg->selected_doses().empty());
}

TEST_F(DialogFixture, EnterLoadAndClearTheStudyRecord)
{
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(si.message_titles().back(), "Selection Error");
    EXPECT_FALSE(fs::exists(point_record_path()));

    dlg->set_selected_data_type(kQuantalData);
    EXPECT_FALSE(dlg->enter_data());  // material and analyst empty
    EXPECT_EQ(si.message_titles().back(), "Missing Information");
    Table rec = csv::read_file(point_record_path());
    // The example study number is a placeholder, never data.
    EXPECT_EQ(rec.at(0, "study").display_text(), "");
    EXPECT_EQ(rec.at(0, "material").display_text(), "");
    EXPECT_EQ(rec.at(0, "data_type").display_text(), kQuantalData);

    dlg->material_edit()->setText("Copper");
    dlg->analyst_edit()->setText("J. Doe");
    dlg->study_no_edit()->setText("S-9");
    dlg->species_combo()->setEditText("Daphnia magna");
    dlg->set_selected_report_format("Word");
    EXPECT_TRUE(dlg->enter_data());
    EXPECT_EQ(si.message_titles().back(), "Success");

    dlg->clear_input();
    EXPECT_EQ(dlg->study_no_edit()->text(), "");
    EXPECT_EQ(dlg->sex_combo()->currentText(), "Not Applicable");
    EXPECT_EQ(dlg->selected_report_format(), "PDF");
    EXPECT_EQ(dlg->selected_data_type(), "");
    EXPECT_EQ(dlg->available_doses().size(), 5u);

    dlg->set_selected_data_type(kCountData);
    dlg->add_all_variables();
    dlg->load_data();
    EXPECT_EQ(dlg->study_no_edit()->text(), "S-9");
    EXPECT_EQ(dlg->material_edit()->text(), "Copper");
    EXPECT_EQ(dlg->analyst_edit()->text(), "J. Doe");
    EXPECT_EQ(dlg->species_combo()->currentText(), "Daphnia magna");
    EXPECT_EQ(dlg->selected_report_format(), "Word");
    EXPECT_EQ(dlg->selected_data_type(), "");  // chosen again by the user
    EXPECT_TRUE(dlg->selected_columns().empty());
}

TEST_F(DialogFixture, RunEndsInModuleMissingWithAnOutcomePerColumn)
{
    // A build without the method's report.
    dlg->set_report_entries([](const PointMethod&, const std::string&) { return ReportEntry{}; });
    fill_quantal_run();
    si.answer_yes_no(true);                                   // confirm the data type
    si.answer_path(QString::fromStdString((root / "out").string()));  // the folder
    fs::create_directories(root / "out");
    dlg->findChild<QPushButton*>("estimation_button")->click();
    const RunOutcome& out = dlg->last_outcome();
    ASSERT_EQ(out.columns.size(), 2u);
    EXPECT_EQ(out.columns[0].column, "Dead");
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::NotRun);
    const auto titles = si.message_titles();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Module Missing");
    EXPECT_EQ(titles.back(), "Point Estimation Finished");
    EXPECT_FALSE(si.pending_replies());
    EXPECT_TRUE(fs::is_empty(root / "out"));
}

TEST_F(DialogFixture, RunProducesOneReportPerColumn)
{
    // Reports of the frame alone, without method sections.
    dlg->set_report_entries([](const PointMethod& m, const std::string& format) {
        return point_report_entry(m, format, point_fixture::sections(m.name, {}));
    });
    dlg->set_selected_data_type(kQuantalData);
    dlg->material_edit()->setText("Copper");
    dlg->analyst_edit()->setText("J. Doe");
    dlg->study_no_edit()->setText("S-9");
    ASSERT_TRUE(dlg->enter_data());
    fill_quantal_run();
    dlg->endpoint_combo()->setEditText("EC");
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    const RunOutcome& out = dlg->last_outcome();
    ASSERT_EQ(out.produced(), 2) << out.summary().toStdString();
    EXPECT_TRUE(fs::exists(root / "out" / "S-9_EC_Dead.pdf"));
    EXPECT_TRUE(fs::exists(root / "out" / "S-9_EC_Immobile.pdf"));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(si.messages().empty()) << si.messages()[0].title.toStdString();
    // The dialog's selections are unchanged by the run.
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
}

TEST_F(DialogFixture, RunRefusesBadSelectionsBeforeAskingForAFolder)
{
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "No columns selected for analysis.");

    dlg->add_all_variables();
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "Please select a 'Data Type' to proceed.");

    dlg->set_selected_data_type(kCountData);
    dlg->add_all_variables();
    si.answer_yes_no(false);
    dlg->calculate();
    EXPECT_EQ(si.records().back().title, "Confirm Data Type");

    si.answer_yes_no(true);
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "No dose groups selected for analysis.");

    Table t = quantal_sheet();
    t.set(0, "Dose", Cell("Positive Control"));
    SheetModel m2(t);
    auto* d2 = new PointEstimation(&m2, host);
    d2->end_pause_ms = 0;
    d2->set_selected_data_type(kQuantalData);
    d2->add_all_doses();
    d2->add_all_variables();
    si.answer_yes_no(true);
    d2->calculate();
    EXPECT_EQ(si.messages().back().title, "Invalid Dose Group");
    for (const auto& r : si.records())
        EXPECT_NE(r.kind, ScriptedUserInteraction::Kind::Folder);
    delete d2;
}

TEST_F(DialogFixture, HintsComeAndGoWithTheFocus)
{
    const auto focus = [](QWidget* w, QEvent::Type type) {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &e);
    };
    QLineEdit* species = dlg->species_combo()->lineEdit();
    dlg->species_combo()->setEditText("'Direct input'");
    focus(species, QEvent::FocusIn);
    EXPECT_EQ(species->text(), "");
    focus(species, QEvent::FocusOut);
    pump(20);
    EXPECT_EQ(species->text(), "'Direct input'");
    dlg->species_combo()->setEditText("Daphnia magna");
    focus(species, QEvent::FocusIn);
    focus(species, QEvent::FocusOut);
    EXPECT_EQ(species->text(), "Daphnia magna");

    QLineEdit* study = dlg->study_no_edit();
    focus(study, QEvent::FocusIn);
    EXPECT_EQ(study->text(), "");
    focus(study, QEvent::FocusOut);
    EXPECT_EQ(study->text(), "ex) Test-1234");

    // Picking the hint from the list empties the field for typing.
    QComboBox* unit = dlg->conc_unit_combo();
    const int hint = unit->findText("'Direct input'");
    ASSERT_GE(hint, 0);
    unit->setCurrentIndex(hint);
    emit unit->activated(hint);
    EXPECT_EQ(unit->currentText(), "");
}
