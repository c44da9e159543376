// The point-estimation dialog on a quantal sheet, offscreen: lists, study
// form and record, and whole runs with the folder chooser answered.
#include "point/point_estimation_v2.h"

#include "platform/csv/csv.h"
#include "platform/thread/gui_thread.h"
#include "point/point_report.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"
#include "tests/point/report_fixture.h"
#include "tests/point/report_readback.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

// Handles events for the whole of `ms`, even when nothing is pending. It suits checks that
// something does not happen; to wait for something that does, `pump_until` returns sooner.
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
    // The condition is tested before any event is handled, so one that already holds returns at
    // once. Each pass spends about 10 ms at most on events, which keeps the time limit effective.
    while (!done() && t.elapsed() < limit_ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the very last pass still counts although
    // the time is up.
    return done();
}

// Two replicates of 10 per dose; `dead` and `immobile` the group totals.
Table quantal_sheet(const std::vector<int>& dead = {0, 1, 5, 13, 20}, const std::vector<int>& immobile = {0, 0, 2, 9, 20})
{
    // One group total is split over the two replicates, the odd one going to replicate 1: 13 dead
    // become 7 and 6, 1 becomes 1 and 0. With 10 organisms per replicate a total may not exceed
    // 20, and both vectors need an entry for each of the five doses.
    std::vector<std::vector<Cell>> rows;
    const std::vector<std::string> doses = {"Control", "1", "2", "4", "8"};
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int r = 1; r <= 2; ++r)
            rows.push_back({Cell(doses[d]), Cell(std::to_string(r)), Cell("10"),
                            Cell(std::to_string(dead[d] / 2 + (r == 1 ? dead[d] % 2 : 0))),
                            Cell(std::to_string(immobile[d] / 2 + (r == 1 ? immobile[d] % 2 : 0)))});
    return Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead", "Immobile"}, rows);
}

// Gives each test a fresh dialog over its own sheet, with resources, logs and the record in a
// temporary folder. Member order matters: `root` is built from `dir`, and `model` must exist
// before the dialog that points to it. `dlg` is a QPointer because a dialog with WA_DeleteOnClose
// deletes itself, and the pointer then turns null.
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
        // The folders and the opener are redirected before the dialog is constructed, so nothing
        // it does from the start can reach the real ones.
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        // Notes the path and reports success instead of starting a viewer. The callback holds
        // `this`, so it has to be taken back in `TearDown`.
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
        main.resize(800, 600);
        main.show();
        dlg = new PointEstimation(&model, host);
        dlg->end_pause_ms = 0;
    }
    // A dialog shows its start-up notice 200 ms after it opens. A run started
    // sooner (only a test is that quick) would get it among its own messages
    // while the window handles events during the build; the runs wait for
    // the notices of the `dialogs` opened so far.
    void await_start_notices(std::size_t dialogs)
    {
        // Counts the notices among the messages `si` still holds. The wait therefore belongs
        // before `si.clear()`: once cleared, a notice already shown is no longer counted and the
        // wait would run into its time limit.
        ASSERT_TRUE(pump_until([&] {
            const std::vector<QString> titles = si.message_titles();
            return static_cast<std::size_t>(std::count(titles.begin(), titles.end(), QString("Important Notice"))) >=
                   dialogs;
        }));
    }
    void TearDown() override
    {
        // Null when the dialog has deleted itself on closing. Otherwise it is deleted here, while
        // the model it points to is still alive.
        if (dlg)
            delete dlg.data();
        // These settings outlive the fixture, so they are put back for the next test; the opener
        // would otherwise keep a pointer to a destroyed object.
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    void fill_quantal_run()
    {
        // The order counts. The type comes first because the initial count column belongs to
        // quantal data, and that column is set before the variables are added because setting it
        // empties the column selection and takes "Initial" off the list. "Add All" then gives just
        // "Dead" and "Immobile".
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
    // 900 x 900, or as much of it as the screen has room for.
    EXPECT_EQ(dlg->minimumSize(), form::fitted_window_size({900, 900}, form::available_screen_area(dlg.data())));
    EXPECT_EQ(dlg->size(), dlg->minimumSize());
    EXPECT_EQ(dlg->selected_data_type(), "");
    EXPECT_TRUE(dlg->initial_section()->isHidden());
    EXPECT_TRUE(dlg->selected_doses().empty());
    EXPECT_TRUE(dlg->selected_columns().empty());
    EXPECT_EQ(dlg->available_doses(), (std::vector<std::string>{"Control", "1", "2", "4", "8"}));
    // The dose and replicate columns of the sheet are not offered as variables.
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    EXPECT_EQ(dlg->study_no_edit()->text(), "ex) Test-1234");
    EXPECT_EQ(dlg->guideline_combo()->currentText(), "OECD 201");
    EXPECT_EQ(dlg->guideline_combo()->count(), 43);
    EXPECT_EQ(dlg->species_combo()->count(), 12);
    EXPECT_EQ(dlg->title_combo()->count(), 20);
    EXPECT_EQ(dlg->media_combo()->count(), 11);
    EXPECT_EQ(dlg->selected_report_format(), "PDF");
    // Nothing has been shown yet, since no event has been handled since the constructor; the
    // notice comes from a timer.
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
    // Selected on purpose before the initial column is set, to show that setting it empties the
    // column selection while the doses stay.
    dlg->add_all_variables();
    dlg->add_all_doses();
    dlg->set_initial_count_column("Initial");
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
    EXPECT_TRUE(dlg->selected_columns().empty());
    dlg->set_selected_data_type(kCountData);
    EXPECT_TRUE(dlg->initial_section()->isHidden());
    EXPECT_EQ(dlg->initial_count_column(), "");
    // "Initial" is back in its place from the sheet, not appended at the end.
    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    EXPECT_EQ(dlg->selected_doses().size(), 5u);  // dose selection stays

    // Add of a selected item changes nothing; Add All gives each item once.
    dlg->available_column_list()->setCurrentRow(1);
    // Row 1 is "Dead", as the list reads Initial, Dead, Immobile again.
    dlg->add_variable();
    dlg->add_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead"}));
    dlg->add_all_variables();
    // "Dead" was selected first, yet the result follows the order of the available list.
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Initial", "Dead", "Immobile"}));
    dlg->selected_column_list()->setCurrentRow(0);
    dlg->remove_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
    dlg->remove_all_doses();
    EXPECT_TRUE(dlg->selected_doses().empty());
}

TEST_F(DialogFixture, EnterLoadAndClearTheStudyRecord)
{
    // Without a data type the entry is refused before anything is written, so no record file
    // exists afterwards.
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(si.message_titles().back(), "Selection Error");
    EXPECT_FALSE(fs::exists(point_record_path()));

    dlg->set_selected_data_type(kQuantalData);
    // An incomplete form is reported and returns false, but unlike a missing data type it is still
    // written to the record, as the read below shows.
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
    // Clearing leaves the field empty; the example text is not put back.
    EXPECT_EQ(dlg->study_no_edit()->text(), "");
    EXPECT_EQ(dlg->sex_combo()->currentText(), "Not Applicable");
    EXPECT_EQ(dlg->selected_report_format(), "PDF");
    EXPECT_EQ(dlg->selected_data_type(), "");
    EXPECT_EQ(dlg->available_doses().size(), 5u);

    // A type and columns are chosen again so that the load has something to reset. After
    // `clear_input` both are empty already, and the last two checks would pass whatever
    // `load_data` did.
    dlg->set_selected_data_type(kCountData);
    dlg->add_all_variables();
    dlg->load_data();
    EXPECT_EQ(dlg->study_no_edit()->text(), "S-9");
    EXPECT_EQ(dlg->material_edit()->text(), "Copper");
    EXPECT_EQ(dlg->analyst_edit()->text(), "J. Doe");
    EXPECT_EQ(dlg->species_combo()->currentText(), "Daphnia magna");
    EXPECT_EQ(dlg->selected_report_format(), "Word");
    // The record does hold a data type, but loading leaves the choice empty.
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
    // Pressed through the button to cover its connection too. The click returns when the run has
    // ended, so the outcome can be read on the next line.
    dlg->findChild<QPushButton*>("estimation_button")->click();
    const RunOutcome& out = dlg->last_outcome();
    ASSERT_EQ(out.columns.size(), 2u);
    EXPECT_EQ(out.columns[0].column, "Dead");
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::NotRun);
    const auto titles = si.message_titles();
    // Other messages may come before these, so only the last two are compared.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Module Missing");
    EXPECT_EQ(titles.back(), "Point Estimation Finished");
    // Both replies were used, so the folder had been asked for before the report was found
    // missing.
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
    // Needs a data type, a material and an analyst; with any of them missing it would return false
    // and end the test here.
    ASSERT_TRUE(dlg->enter_data());
    fill_quantal_run();
    dlg->endpoint_combo()->setEditText("EC");
    await_start_notices(1);
    // Drops the "Success" message and the start-up notice, so that the exact count of one message
    // below covers the run alone.
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    const RunOutcome& out = dlg->last_outcome();
    ASSERT_EQ(out.produced(), 2) << out.summary().toStdString();
    // The file name is built from study number, endpoint and column. The format was not changed,
    // so it is the default PDF.
    EXPECT_TRUE(fs::exists(root / "out" / "S-9_EC_Dead.pdf"));
    EXPECT_TRUE(fs::exists(root / "out" / "S-9_EC_Immobile.pdf"));
    // The opener set in `SetUp` was called once for each report.
    EXPECT_EQ(opened.size(), 2u);
    // One message at the end, naming the folder the reports are in.
    ASSERT_EQ(si.messages().size(), 1u) << si.messages()[0].title.toStdString();
    EXPECT_EQ(si.messages()[0].title, "Point Estimation Finished");
    EXPECT_EQ(si.messages()[0].message_kind, MessageKind::Information);
    EXPECT_EQ(si.messages()[0].text, "All reports successfully generated!\n\nReport folder:\n" +
                                          QString::fromStdString(fs::absolute(root / "out").lexically_normal().string()));
    // The dialog's selections are unchanged by the run.
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"Dead", "Immobile"}));
}

TEST_F(DialogFixture, RunRefusesBadSelectionsBeforeAskingForAFolder)
{
    // The checks of a run are met one at a time, in their order: columns, data type, confirmation
    // of the type, dose groups, then the names of the groups. Each step below repairs just the
    // fault reported before it.
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "No columns selected for analysis.");

    dlg->add_all_variables();
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "Please select a 'Data Type' to proceed.");

    dlg->set_selected_data_type(kCountData);
    // Added again because the column list depends on the data type. It does no harm if they are
    // still selected, since "Add All" gives each item once.
    dlg->add_all_variables();
    si.answer_yes_no(false);
    dlg->calculate();
    // The confirmation is the last record: after a "No" the run ends without another message.
    EXPECT_EQ(si.records().back().title, "Confirm Data Type");

    si.answer_yes_no(true);
    dlg->calculate();
    EXPECT_EQ(si.messages().back().text, "No dose groups selected for analysis.");

    Table t = quantal_sheet();
    // Only the first row is renamed, which is enough to put a group "Positive Control" next to the
    // ordinary "Control".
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
    // Looks through the records of all the runs above, as `si` is not cleared in this test.
    for (const auto& r : si.records())
        EXPECT_NE(r.kind, ScriptedUserInteraction::Kind::Folder);
    // Deleted by hand because its model `m2` is a local: left to its parent `host`, the dialog
    // would outlive the sheet it points to.
    delete d2;
}

TEST_F(DialogFixture, HintsComeAndGoWithTheFocus)
{
    // Sends the focus events straight to the widget, so the test does not depend on the offscreen
    // window really being active.
    const auto focus = [](QWidget* w, QEvent::Type type) {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &e);
    };
    QLineEdit* species = dlg->species_combo()->lineEdit();
    dlg->species_combo()->setEditText("'Direct input'");
    focus(species, QEvent::FocusIn);
    EXPECT_EQ(species->text(), "");
    // The field was left empty, so the hint returns. Text the user typed, as in the second round
    // below, is kept.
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
    // Qt emits `activated` only for a choice made by the user, not for `setCurrentIndex`, so the
    // test emits it itself.
    emit unit->activated(hint);
    EXPECT_EQ(unit->currentText(), "");
}

// ---- the run and what the dialog shows -------------------------------------------

namespace {

// Every text of a Word report's body: its paragraphs and table cells.
std::string word_text(const fs::path& p)
{
    // Paragraphs come first and then the table cells, so the order is not that of the document.
    // The newline after each piece keeps a search from matching across two cells.
    const auto doc = point_readback::read_word(p);
    std::string all;
    for (const auto& para : doc.paragraphs)
        all += para + "\n";
    for (const auto& t : doc.tables)
        for (const auto& row : t)
            for (const auto& cell : row)
                all += cell + "\n";
    return all;
}

ReportEntry frame_entry(const PointMethod& m, const std::string& format)
{
    // The report of the frame alone: the method gets an empty list of sections.
    return point_report_entry(m, format, point_fixture::sections(m.name, {}));
}

}  // namespace

TEST_F(DialogFixture, RunUsesTheStudyTheFormShowsNotTheOneSavedLast)
{
    dlg->set_report_entries(frame_entry);
    dlg->set_selected_data_type(kQuantalData);
    dlg->material_edit()->setText("Copper");
    dlg->analyst_edit()->setText("J. Doe");
    dlg->study_no_edit()->setText("ST-2024-003");
    ASSERT_TRUE(dlg->enter_data());
    // Changed, not saved with "Enter Data"; the analyst is left out.
    dlg->study_no_edit()->setText("TYPED-01");
    dlg->material_edit()->setText("Zinc");
    dlg->analyst_edit()->clear();
    fill_quantal_run();
    dlg->remove_all_variables();
    // Row 0 is "Dead" because "Initial" is off the list as the initial count column.
    dlg->available_column_list()->setCurrentRow(0);  // Dead
    dlg->add_variable();
    dlg->set_selected_report_format("Word");
    await_start_notices(1);
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    ASSERT_EQ(dlg->last_outcome().produced(), 1) << dlg->last_outcome().summary().toStdString();

    // The incomplete form is said and the run goes on with it.
    const auto titles = si.message_titles();
    ASSERT_FALSE(titles.empty());
    // `enter_data` returns false for such a form; a run only warns and carries on.
    EXPECT_EQ(titles.front(), "Warning");
    EXPECT_EQ(si.messages().front().text, "Study Information is incomplete.");

    // File name, record and report contents agree with the form.
    const fs::path report = root / "out" / "TYPED-01_LC_Dead.docx";
    ASSERT_TRUE(fs::exists(report));
    // The run has written the form to the record, replacing what "Enter Data" saved, and the
    // cleared analyst is stored as empty.
    const Table record = read_hand_off(point_record_path());
    EXPECT_EQ(record.at(0, "study").display_text(), "TYPED-01");
    EXPECT_EQ(record.at(0, "material").display_text(), "Zinc");
    EXPECT_EQ(record.at(0, "analyst").display_text(), "");
    const std::string text = word_text(report);
    EXPECT_NE(text.find("TYPED-01"), std::string::npos) << text;
    EXPECT_NE(text.find("Zinc"), std::string::npos) << text;
    EXPECT_EQ(text.find("ST-2024-003"), std::string::npos) << text;
    EXPECT_EQ(text.find("Copper"), std::string::npos) << text;
}

TEST_F(DialogFixture, RowsWithoutADoseAreCountedAndTheUserMayStop)
{
    // Merged dose cells read from Excel: the second replicate of each group
    // has no dose.
    Table t = quantal_sheet();
    // Rows 1, 3, 5, 7 and 9 counted from 0. The message counts data rows from 1 and so names 2, 4,
    // 6, 8 and 10.
    for (std::size_t r = 1; r < t.row_count(); r += 2)
        t.set(r, "Dose", Cell());
    SheetModel merged(t);
    auto* d2 = new PointEstimation(&merged, host);
    d2->end_pause_ms = 0;
    d2->set_report_entries(frame_entry);
    d2->set_selected_data_type(kQuantalData);
    d2->set_initial_count_column("Initial");
    d2->add_all_doses();
    d2->add_all_variables();
    // Empty dose cells do not make a group of their own; the first replicate of each dose still
    // names it.
    ASSERT_EQ(d2->selected_doses().size(), 5u);

    // Two dialogs are open, the one of the fixture and `d2`, and each shows its notice.
    await_start_notices(2);
    si.clear();
    si.answer_yes_no(true);   // the data type
    si.answer_yes_no(false);  // stop: rows without a dose
    d2->calculate();
    ASSERT_GE(si.records().size(), 2u);
    const auto& q = si.records()[1];
    EXPECT_EQ(q.kind, ScriptedUserInteraction::Kind::YesNo);
    EXPECT_EQ(q.title, "Rows Without Dose");
    EXPECT_TRUE(q.text.startsWith("5 row(s) with data have an empty 'Dose' cell (row 2, 4, 6, 8, 10).")) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains("left out of the analysis"));
    for (const auto& r : si.records())
        EXPECT_NE(r.kind, ScriptedUserInteraction::Kind::Folder);  // stopped before the folder
    // A run the user stops has no columns in its outcome, not even as NotRun.
    EXPECT_TRUE(d2->last_outcome().columns.empty());

    // Going on analyses the rows with a dose.
    si.clear();
    si.answer_yes_no(true);
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    d2->calculate();
    EXPECT_EQ(d2->last_outcome().produced(), 2) << d2->last_outcome().summary().toStdString();
    delete d2;
}

TEST_F(DialogFixture, AControlAboveTheValidityLimitIsStatedInTheReport)
{
    // 6 of 20 control organisms dead: 30 %.
    SheetModel m30(quantal_sheet({6, 8, 12, 16, 20}, {0, 0, 2, 9, 20}));
    auto* d2 = new PointEstimation(&m30, host);
    d2->end_pause_ms = 0;
    d2->set_report_entries(frame_entry);
    d2->set_selected_data_type(kQuantalData);
    d2->set_initial_count_column("Initial");
    d2->add_all_doses();
    d2->available_column_list()->setCurrentRow(0);  // Dead
    d2->add_variable();
    d2->set_selected_report_format("Word");
    await_start_notices(2);
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    d2->calculate();
    ASSERT_EQ(d2->last_outcome().produced(), 1) << d2->last_outcome().summary().toStdString();
    const auto titles = si.message_titles();
    // The limit is also told on screen, but it does not stop the run.
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Test Validity Warning"), titles.end());
    const std::string text = word_text(d2->last_outcome().columns[0].report);
    const std::string said = "control response of 30.0 % (6 of 20) exceeds the validity criterion of 10 %";
    const std::size_t at = text.find(said);
    EXPECT_NE(at, std::string::npos) << text;
    // Searches on from just behind the first match. Should there be none, `npos + 1` wraps to 0
    // and the search starts over, so only the check above fails.
    EXPECT_EQ(text.find(said, at + 1), std::string::npos) << "said once";
    delete d2;
}

TEST_F(DialogFixture, TheProgressBarShowsInTheDialogWhileTheRunWorks)
{
    bool bar_in_dialog = false;
    dlg->set_report_entries([this, &bar_in_dialog](const PointMethod& m, const std::string& format) {
        const ReportEntry frame = frame_entry(m, format);
        // Wraps the frame report so that the bar can be looked at in the middle of a run. The flag
        // is set anew for each column, so it tells of the last one.
        return ReportEntry::in_memory([this, frame, &bar_in_dialog](const HandOff& h) {
            // The modal dialog covers the main window: the bar must be in it.
            auto* canvas = dlg->findChild<ProgressCanvas*>();
            bar_in_dialog = canvas && canvas->isVisible() && canvas->window() == dlg.data();
            return frame.run(h);
        });
    });
    fill_quantal_run();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    EXPECT_EQ(dlg->last_outcome().produced(), 2);
    EXPECT_TRUE(bar_in_dialog);
    EXPECT_EQ(dlg->findChild<ProgressCanvas*>(), nullptr);  // removed at the end
}

// ---- the report built off the GUI thread ---------------------------------------

namespace {

// A worker waits this long for the GUI thread: a GUI thread that handles no
// events fails the test instead of hanging it. No speed is measured.
constexpr int kGenerousMs = 60000;

// A point report whose computations are the test's (no method sections).
class ComputingReport : public PointReport {
public:
    using Compute = std::function<void(ComputingReport&, Feedback&)>;
    ComputingReport(const PointMethod& m, PointReportInputs in, Compute c)
        : PointReport(m, std::move(in)), compute_(std::move(c))
    {
    }

protected:
    // Hands the report itself to the test's function, which can read the column name from it, ask
    // through `feedback` or throw.
    void compute(Feedback& feedback) override { compute_(*this, feedback); }
    void write_method_sections(ReportWriter&) override {}

private:
    Compute compute_;
};

EntryLookup computing_entries(ComputingReport::Compute c)
{
    // The address of the method is kept, not a copy, so the method must live until the report is
    // made. The function `c` is copied, but what it captures by reference must last until the run
    // is over.
    return [c](const PointMethod& m, const std::string& format) {
        const PointMethod* method = &m;
        return point_report_entry(m, format, [method, c](PointReportInputs in) {
            return std::make_unique<ComputingReport>(*method, std::move(in), c);
        });
    };
}

}  // namespace

TEST_F(DialogFixture, TheReportIsBuiltOffTheGuiThreadAndItsQuestionsAreAnsweredThere)
{
    dlg->show();
    const QThread* gui = QThread::currentThread();
    std::vector<const QThread*> threads;
    std::vector<bool> events_handled, answers;
    QSemaphore gui_event;
    dlg->set_report_entries(computing_entries([&](ComputingReport&, Feedback& feedback) {
        // Written while the report is built and read only after `calculate()` has returned.
        threads.push_back(QThread::currentThread());
        // The build goes on once the GUI thread has handled an event posted
        // now: a GUI thread blocked by the build would never handle it.
        QMetaObject::invokeMethod(dlg.data(), [&gui_event] { gui_event.release(); }, Qt::QueuedConnection);
        // Each column releases the semaphore once and takes it once, so the second column starts
        // from zero again and waits for an event of its own.
        events_handled.push_back(gui_event.tryAcquire(1, kGenerousMs));
        // "Estimation" pressed again while the report is built starts nothing.
        gui_thread::run([this] { dlg->calculate(); });
        answers.push_back(feedback.ask_yes_no("Report Question", "Use the fitted model?"));
    }));
    fill_quantal_run();
    await_start_notices(1);
    si.clear();
    si.answer_yes_no(true);  // the data type
    si.answer_path(QString::fromStdString((root / "out").string()));
    // Replies are used in the order they were queued, so the differing answers show that each
    // question got its own reply.
    si.answer_yes_no(true);   // the first report's question
    si.answer_yes_no(false);  // the second one's
    dlg->calculate();

    ASSERT_EQ(dlg->last_outcome().produced(), 2) << dlg->last_outcome().summary().toStdString();
    ASSERT_EQ(threads.size(), 2u);
    for (const QThread* t : threads)
        EXPECT_NE(t, gui);
    EXPECT_EQ(events_handled, (std::vector<bool>{true, true}));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    int questions = 0, folders = 0;
    for (const auto& r : si.records()) {
        if (r.title == "Report Question") {
            ++questions;
            // Asked on the GUI thread, over the dialog.
            EXPECT_TRUE(r.on_gui_thread);
            EXPECT_EQ(r.parent, dlg.data());
        }
        // Adds 1 for each folder request. The nested `calculate()` would have asked for a second
        // one.
        folders += r.kind == ScriptedUserInteraction::Kind::Folder;
    }
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(folders, 1) << "a second run was started during the first";
    // With every reply used and none lacking, the press during the build took no answer meant for
    // the first run.
    EXPECT_FALSE(si.pending_replies());
}

TEST_F(DialogFixture, AReportThatThrowsWhileBuiltEndsItsColumnAsFailed)
{
    dlg->set_report_entries(computing_entries([](ComputingReport& report, Feedback&) {
        // Only the first column throws. Unlike a missing report, which leaves the rest NotRun, the
        // error ends just this column and "Immobile" is still produced.
        if (report.header_name() == "Dead")
            throw engine::report::ReportError("the model did not converge");
    }));
    fill_quantal_run();
    await_start_notices(1);
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();

    const RunOutcome& out = dlg->last_outcome();
    ASSERT_EQ(out.columns.size(), 2u);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::Produced);
    EXPECT_FALSE(fs::exists(out.columns[0].report));
    const auto messages = si.messages();
    const auto told = std::find_if(messages.begin(), messages.end(), [](const auto& m) {
        return m.title == "Report Error" && m.text.contains("the model did not converge");
    });
    EXPECT_NE(told, messages.end());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().title, "Point Estimation Finished");
    EXPECT_TRUE(messages.back().text.startsWith("1 of 2 report(s) generated.\n- 'Dead' failed"))
        << messages.back().text.toStdString();
}

TEST_F(DialogFixture, ClosingTheDialogWhileAReportIsBuiltClosesItAfterTheRun)
{
    // As the menu opens it: deleted when closed.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    std::vector<bool> open_after_close;
    dlg->set_report_entries(computing_entries([&](ComputingReport&, Feedback&) {
        gui_thread::run([&] {
            dlg->close();
            // `dlg` is tested first because a close that took effect at once could already have
            // deleted the dialog.
            open_after_close.push_back(dlg && dlg->isVisible());
        });
    }));
    fill_quantal_run();
    await_start_notices(1);
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();

    // The dialog must outlast `calculate()`, which is one of its own methods; deletion during the
    // run would leave it working on a destroyed object.
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->last_outcome().produced(), 2) << dlg->last_outcome().summary().toStdString();
    // One entry per column: the close was asked for during both builds and put off both times.
    EXPECT_EQ(open_after_close, (std::vector<bool>{true, true}));
    // The postponed close takes effect once events are handled, and the QPointer turns null;
    // `TearDown` then finds nothing to delete.
    EXPECT_TRUE(pump_until([&] { return dlg.isNull(); }));
}
