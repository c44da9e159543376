// The five statistical analysis dialogs, offscreen: their forms and lists,
// the study record saved and loaded, the placeholders, the data-type
// clicks, their own refusals, and one column run end to end into a
// registered fake entry or into the "Module Missing" notice.
#include "comparison/hypothesis_estimation_v3.h"
#include "comparison/multi_group_comparison_v1.h"
#include "comparison/two_group_comparison_v1.h"
#include "trend/frequency_analysis_v1.h"
#include "trend/trend_estimation_v1.h"

#include "comparison/report_registry.h"
#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace ostrivan;
using namespace ostrivan::comparison;
namespace fs = std::filesystem;
using table::Cell;
using table::Table;

namespace {

// Runs the event loop in slices of at most about 10 ms until done() holds or limit_ms has passed.
// The condition is asked once more after the loop, so a change made by the last slice still
// counts, and false means a timeout. The notices and the grey hint arrive through the event loop,
// so tests wait here rather than sleep.
bool pump_until(const std::function<bool()>& done, int limit_ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limit_ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Delivers a focus event straight to the widget without moving the real keyboard focus, so the
// handlers run the same way offscreen. Nothing here makes w the application's focus widget.
void focus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::OtherFocusReason);
    // sendEvent delivers at once and takes no ownership, which is why the event can live on the
    // stack; postEvent would need a heap object.
    QApplication::sendEvent(w, &e);
}

// Count data: four dose groups of three replicates, a row without a dose,
// two data columns and an exposure column.
Table count_sheet()
{
    // Weight runs from 3 to 14 and Length is twice that: Control has weights 3, 4, 5 and dose "4"
    // has 12, 13, 14. Each dose fills three consecutive rows, so tests can work out row counts and
    // row indexes from the dose order.
    std::vector<std::vector<Cell>> rows;
    int v = 3;
    for (const char* d : {"Control", "1", "2", "4"})
        for (int r = 1; r <= 3; ++r, ++v)
            rows.push_back({Cell(d), Cell(std::to_string(r)), Cell(std::to_string(v)), Cell(std::to_string(2 * v)),
                            Cell("10")});
    // Data is present but the dose is empty. This 13th row makes a run ask its "Rows Without Dose"
    // question, so tests that reach that point queue a yes first.
    rows.push_back({Cell(), Cell("1"), Cell("5"), Cell("5"), Cell("10")});
    return Table::from_rows({"Dose", "Replicate No.", "Weight", "Length", "No. of Exposed"}, rows);
}

// One row of the table that drives the tests over all the dialogs: a name for failure messages, a
// factory, and the dialog's own spec, held by reference so that expectations follow the spec the
// dialog uses.
struct Kind {
    const char* name;
    std::function<Statistical_Analysis_Dialog*(SheetModel*, QWidget*)> make;
    const DialogSpec& spec;
};

// The order is part of the contract, since tests pick dialogs by index: 0 hypothesis, 1 two-group,
// 2 multi-group, 3 trend, 4 frequency. Add new kinds at the end.
const std::vector<Kind>& kinds()
{
    // A function-local static is built on the first call, so the dialog_spec() calls do not run
    // during static initialisation, when other files' globals may not exist yet.
    static const std::vector<Kind> k = {
        {"Hypothesis_Estimation", [](SheetModel* m, QWidget* h) { return new Hypothesis_Estimation(m, h); },
         Hypothesis_Estimation::dialog_spec()},
        {"Two_Group_Comparison", [](SheetModel* m, QWidget* h) { return new Two_Group_Comparison(m, h); },
         Two_Group_Comparison::dialog_spec()},
        {"Multi_Group_Comparison", [](SheetModel* m, QWidget* h) { return new Multi_Group_Comparison(m, h); },
         Multi_Group_Comparison::dialog_spec()},
        {"Trend_Analysis", [](SheetModel* m, QWidget* h) { return new trend::Trend_Analysis(m, h); },
         trend::Trend_Analysis::dialog_spec()},
        {"Frequency_Analysis", [](SheetModel* m, QWidget* h) { return new trend::Frequency_Analysis(m, h); },
         trend::Frequency_Analysis::dialog_spec()},
    };
    return k;
}

// Gives each test its own temporary folder, sheet, parent window and scripted user. Member order
// matters: root is built from dir, and host is a child of main, which deletes it.
struct DialogsFixture : testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    QWidget main;
    QFrame* host = new QFrame(&main);
    SheetModel model{count_sheet()};
    // Report paths handed to the opener set in SetUp, in call order; a run that opens nothing
    // leaves it empty.
    std::vector<QString> opened;
    // Stands in for the person at the screen: it keeps the messages shown and supplies the answers
    // queued before a run.
    std::unique_ptr<ScriptedUserInteraction> si = std::make_unique<ScriptedUserInteraction>();

    void SetUp() override
    {
        // Records and working tables then land below the temporary folder, which is why tests look
        // for them under root / "hesk/app_support".
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        // Records the path and reports success, so no viewer is started. The lambda holds this, so
        // TearDown has to replace it before the fixture is destroyed.
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
        main.resize(800, 600);
        main.show();
    }
    void TearDown() override
    {
        // Registered fakes capture local variables of the test by reference, so none may stay in
        // the registry after it. The "Module Missing" test also depends on finding no entry left
        // by an earlier one.
        for (const auto& k : kinds())
            unregister_report_entries(k.spec.run.analysis);
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    // The QPointer turns null if the dialog is destroyed elsewhere, and deleting a null pointer
    // does nothing, so the tests' closing delete works in both cases.
    QPointer<Statistical_Analysis_Dialog> open(const Kind& k)
    {
        QPointer<Statistical_Analysis_Dialog> d = k.make(&model, host);
        // Without the pauses, a run inside a test does not wait between columns or at its end.
        d->column_pause_ms = 0;
        d->end_pause_ms = 0;
        return d;
    }
    // Fills the study fields by hand but leaves exposure, media, guideline and title at their
    // defaults, and chooses no data type; tests that save or run must set one themselves.
    static void fill_form(Statistical_Analysis_Dialog& d)
    {
        // "007" and "1.50" would come back as 7 and 1.5 if the record were ever read as numbers,
        // so the round trip shows that text stays text.
        d.study_no_edit()->setText("007");
        d.material_edit()->setText("Substance X");
        d.conc_unit_combo()->setEditText("1.50");
        d.analyst_edit()->setText("A. Analyst");
        // Only the hypothesis form has a species list; the other forms return null here.
        if (d.species_combo())
            d.species_combo()->setEditText("Daphnia magna");
    }
    std::vector<QString> titles() const { return si->message_titles(); }
};

// Searches all descendants for an exact label and returns the first match, or null if there is
// none. Callers use the result directly, so a renamed button ends the test run rather than failing
// one check.
QRadioButton* radio(QWidget* d, const QString& text)
{
    for (auto* r : d->findChildren<QRadioButton*>())
        if (r->text() == text)
            return r;
    return nullptr;
}

}  // namespace

TEST_F(DialogsFixture, EveryFormOpensWithItsTitleListsAndNotice)
{
    for (const auto& k : kinds()) {
        // Drops the previous dialog's notice; otherwise the wait further down would be satisfied
        // before this dialog had shown its own.
        si->clear();
        auto d = open(k);
        const bool hyp = k.spec.form == StudyForm::Hypothesis;
        EXPECT_TRUE(d->isVisible()) << k.name;
        EXPECT_TRUE(d->isModal());
        // 900 x 900, or as much of it as the screen has room for.
        EXPECT_EQ(d->minimumSize(), form::fitted_window_size({900, 900}, form::available_screen_area(d.data())));
        EXPECT_EQ(d->size(), d->minimumSize());
        EXPECT_EQ(d->findChild<QLabel*>("title_label")->text().toStdString(), k.spec.run.title);
        EXPECT_EQ(d->findChild<QLabel*>("subtitle_label")->text().toStdString(), k.spec.subtitle);
        // An emptied Dose cell offers no group "nan".
        EXPECT_EQ(d->available_doses(), (std::vector<std::string>{"Control", "1", "2", "4"})) << k.name;
        // Dose and Replicate No. are not offered, because the run adds them by itself, as the
        // notice says.
        EXPECT_EQ(d->available_columns(), (std::vector<std::string>{"Weight", "Length", "No. of Exposed"}));
        EXPECT_EQ(d->selected_data_type(), "");
        EXPECT_TRUE(d->initial_section()->isHidden());
        // The example is real text in the field, not Qt's placeholder text, so text() returns it
        // and saving has to recognise it.
        EXPECT_EQ(d->study_no_edit()->text(), "ex) Test-1234");
        // The lists differ between forms: "OECD 203" appears only in the hypothesis form, while
        // its media list is the shorter one, 8 against 11.
        EXPECT_EQ(d->guideline_combo()->count(), hyp ? 43 : 42) << k.name;
        EXPECT_EQ(d->guideline_combo()->findText("OECD 203") >= 0, hyp);
        EXPECT_EQ(d->media_combo()->count(), hyp ? 8 : 11);
        EXPECT_EQ(d->title_combo()->count(), 20);
        // findText matches the whole text exactly by default, so each form is checked against the
        // spelling it uses itself.
        EXPECT_GE(d->title_combo()->findText(hyp ? "Mammalian Erycyte Micronucleus" : "Mammalian Erythrocyte Micronucleus"), 0);
        EXPECT_EQ(d->exposure_combo()->count(), 9);
        EXPECT_EQ(d->species_combo() != nullptr, hyp);
        if (hyp)
            EXPECT_EQ(d->species_combo()->count(), 12);
        EXPECT_EQ(d->sex_combo()->isEditable(), hyp);
        EXPECT_EQ(d->sex_combo()->currentText(), "Not Applicable");
        EXPECT_EQ(d->guideline_combo()->currentText(), "OECD 201");
        EXPECT_EQ(d->selected_report_format(), "PDF");
        // The notice is not shown by the constructor but comes later through the event loop.
        // ASSERT stops here on a timeout, before messages()[0] could read an empty list.
        ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); })) << k.name;
        EXPECT_EQ(si->messages()[0].title, "Important Notice");
        EXPECT_EQ(si->messages()[0].text, "Selected \"Dose\", and \"Replicate No.\" are added automatically.");
        delete d.data();
    }
}

TEST_F(DialogsFixture, EveryFormSavesAndReloadsItsRecordUnchanged)
{
    for (const auto& k : kinds()) {
        auto d = open(k);
        const bool hyp = k.spec.form == StudyForm::Hypothesis;
        fill_form(*d);
        d->set_selected_report_format("Word");
        // Needed before enter_data(), which writes nothing without a data type.
        d->set_selected_data_type(kCountData);
        si->clear();
        EXPECT_TRUE(d->enter_data()) << k.name;
        EXPECT_EQ(titles(), std::vector<QString>{"Success"});

        // The hypothesis form has a file of its own; the other four share one, so each of them
        // overwrites the record of the form before it.
        const fs::path file = root / "hesk/app_support" / (hyp ? "hypothesis_enter_df.csv" : "statistical_analysis_enter_df.csv");
        EXPECT_EQ(d->record_path(), file);
        const Table rec = csv::read_file(file);
        // The extra column of the hypothesis record is species.
        EXPECT_EQ(rec.column_count(), hyp ? 12u : 11u) << k.name;
        EXPECT_EQ(rec.at(0, "study").display_text(), "007");
        EXPECT_EQ(rec.at(0, "conc").display_text(), "1.50");
        EXPECT_EQ(rec.at(0, "report_format").display_text(), "Word");
        EXPECT_EQ(rec.at(0, "data_type").display_text(), "Count Data");
        // fill_form() never set the exposure, so this is the list's default being stored.
        EXPECT_EQ(rec.at(0, "exposure").display_text(), "24-hours");

        // Emptying the form first proves that the values checked after load_data() come from the
        // file and are not left over. The study number becomes truly empty here, not the example
        // text.
        d->clear_input();
        EXPECT_EQ(d->study_no_edit()->text(), "");
        EXPECT_EQ(d->selected_report_format(), "PDF");
        // Sets a data type and selected columns only so that load_data() has something to reset.
        d->set_selected_data_type(kCountData);
        d->add_all_variables();
        si->clear();
        d->load_data();
        // A successful load is silent; only failures show a message.
        EXPECT_TRUE(si->messages().empty()) << k.name;
        EXPECT_EQ(d->study_no_edit()->text(), "007");
        EXPECT_EQ(d->conc_unit_combo()->currentText(), "1.50");
        EXPECT_EQ(d->material_edit()->text(), "Substance X");
        EXPECT_EQ(d->analyst_edit()->text(), "A. Analyst");
        EXPECT_EQ(d->exposure_combo()->currentText(), "24-hours");
        EXPECT_EQ(d->selected_report_format(), "Word");
        if (hyp)
            EXPECT_EQ(d->species_combo()->currentText(), "Daphnia magna");
        // The data type is chosen again for every run.
        EXPECT_EQ(d->selected_data_type(), "");
        EXPECT_TRUE(d->selected_columns().empty());
        delete d.data();
    }
}

TEST_F(DialogsFixture, PlaceholdersAreNeverStoredNorCountedAsFilled)
{
    auto d = open(kinds()[2]);
    d->set_selected_data_type(kContinuousData);
    d->material_edit()->setText("M");
    d->analyst_edit()->setText("A");
    // The untouched study number is the example, not a study number.
    si->clear();
    EXPECT_FALSE(d->enter_data());
    EXPECT_EQ(titles(), std::vector<QString>{"Missing Information"});
    // enter_data() returned false, yet the record was written: missing fields are reported but do
    // not stop the save, and the example text is stored as an empty cell.
    EXPECT_EQ(csv::read_file(d->record_path()).at(0, "study").display_text(), "");

    // A list left empty gets "'Direct input'" back in grey; it is stored empty.
    d->study_no_edit()->setText("S-1");
    // With the study number now filled in, the unit is the only missing field, so the second
    // "Missing Information" can come from nothing else.
    QLineEdit* unit = d->conc_unit_combo()->lineEdit();
    const int hint = d->conc_unit_combo()->findText("'Direct input'");
    d->conc_unit_combo()->setCurrentIndex(hint);
    // setCurrentIndex() does not emit activated, which Qt reserves for a user's choice, so the
    // signal is raised by hand to reach the handler that empties the field.
    emit d->conc_unit_combo()->activated(hint);
    EXPECT_EQ(unit->text(), "");
    focus(unit, QEvent::FocusOut);
    // The hint returns through the event loop after focus is lost, so it needs a wait; the study
    // number below is restored within the event itself.
    ASSERT_TRUE(pump_until([&] { return unit->text() == "'Direct input'"; }));
    EXPECT_EQ(unit->palette().color(QPalette::Text), QColor(Qt::gray));
    focus(unit, QEvent::FocusIn);
    EXPECT_EQ(unit->text(), "");
    // Leaving the field once more puts the hint back, so enter_data() meets the visible hint text
    // and not an empty field.
    focus(unit, QEvent::FocusOut);
    ASSERT_TRUE(pump_until([&] { return unit->text() == "'Direct input'"; }));
    si->clear();
    EXPECT_FALSE(d->enter_data());
    EXPECT_EQ(titles(), std::vector<QString>{"Missing Information"});
    EXPECT_EQ(csv::read_file(d->record_path()).at(0, "conc").display_text(), "");

    // The study number's example comes back black when the field is left empty.
    QLineEdit* study = d->study_no_edit();
    study->setText("ex) Test-1234");
    focus(study, QEvent::FocusIn);
    EXPECT_EQ(study->text(), "");
    focus(study, QEvent::FocusOut);
    EXPECT_EQ(study->text(), "ex) Test-1234");

    // Without a data type nothing is written.
    fs::remove(d->record_path());
    d->set_selected_data_type("");
    si->clear();
    EXPECT_FALSE(d->enter_data());
    EXPECT_EQ(titles(), std::vector<QString>{"Selection Error"});
    EXPECT_FALSE(fs::exists(d->record_path()));
    delete d.data();
}

TEST_F(DialogsFixture, AFailedLoadChangesNoFieldAndAMissingAnalystLoadsEmpty)
{
    auto d = open(kinds()[0]);
    const fs::path file = d->record_path();
    // Nothing has been saved in this test yet, so the folder for the hand-written record may not
    // exist.
    fs::create_directories(file.parent_path());
    // The hypothesis record without its species column.
    std::ofstream(file) << "study,material,conc,exposure,media,analyst\nS9,M9,ug/L,48-hours,US EPA,Z\n";
    fill_form(*d);
    si->clear();
    d->load_data();
    EXPECT_EQ(titles(), std::vector<QString>{"Error"});
    // The file did hold S9 and M9, but the missing species column rejects the record as a whole:
    // columns are checked before any field is changed, so the form never mixes two studies.
    EXPECT_EQ(d->study_no_edit()->text(), "007");
    EXPECT_EQ(d->material_edit()->text(), "Substance X");
    EXPECT_EQ(d->conc_unit_combo()->currentText(), "1.50");

    // The analyst cell is empty but its column is present, which is accepted. The two string
    // pieces join to "US EPA", and the temporary stream closes at the end of the statement, so the
    // load reads a complete file.
    std::ofstream(file) << "study,material,conc,species,exposure,media,analyst\nS9,M9,ug/L,Daphnia magna,48-hours,US "
                           "EPA,\n";
    si->clear();
    d->load_data();
    EXPECT_TRUE(si->messages().empty());
    EXPECT_EQ(d->study_no_edit()->text(), "S9");
    EXPECT_EQ(d->analyst_edit()->text(), "");
    EXPECT_EQ(d->title_combo()->currentText(), "Acute Toxicity");  // no test_title column

    fs::remove(file);
    si->clear();
    d->load_data();
    EXPECT_EQ(si->messages().back().text, "No saved data found.");
    // A missing file leaves the fields of the previous load in place.
    EXPECT_EQ(d->study_no_edit()->text(), "S9");
    delete d.data();
}

TEST_F(DialogsFixture, EveryDataTypeClickRebuildsTheColumnLists)
{
    auto d = open(kinds()[4]);
    // Goes through a real button click, not set_selected_data_type(), so the click handling itself
    // is tested.
    radio(d, "Quantal Data")->click();
    EXPECT_EQ(d->selected_data_type(), kQuantalData);
    EXPECT_FALSE(d->initial_section()->isHidden());
    EXPECT_EQ(d->initial_combo()->count(), 3);
    // Selects columns first, so that choosing the initial count column has a selection to clear.
    d->add_all_variables();
    d->set_initial_count_column("No. of Exposed");
    // The chosen initial count column leaves the available list, so it cannot also be analysed as
    // a variable.
    EXPECT_EQ(d->available_columns(), (std::vector<std::string>{"Weight", "Length"}));
    EXPECT_TRUE(d->selected_columns().empty());
    d->add_all_variables();
    // Clicking a checked radio button emits clicked but not toggled, so the lists are rebuilt only
    // if the handler listens to clicked.
    radio(d, "Quantal Data")->click();  // the type already chosen
    EXPECT_TRUE(d->selected_columns().empty());
    radio(d, "Count Data")->click();
    EXPECT_TRUE(d->initial_section()->isHidden());
    // Leaving Quantal Data drops the initial count column and returns it to the list, which is why
    // three columns are available again.
    EXPECT_EQ(d->initial_count_column(), "");
    EXPECT_EQ(d->available_columns().size(), 3u);

    // Dose buttons: one entry each, "Add All" in the available order.
    d->available_dose_list()->setCurrentRow(2);
    d->add_dose();
    // The second call with the same row must change nothing: a dose can be selected only once.
    d->add_dose();
    EXPECT_EQ(d->selected_doses(), std::vector<std::string>{"2"});
    // "2" is already selected, but the result follows the available order instead of keeping "2"
    // in front.
    d->add_all_doses();
    EXPECT_EQ(d->selected_doses(), (std::vector<std::string>{"Control", "1", "2", "4"}));
    d->selected_dose_list()->setCurrentRow(0);
    d->remove_dose();
    EXPECT_EQ(d->selected_doses(), (std::vector<std::string>{"1", "2", "4"}));
    delete d.data();
}

TEST_F(DialogsFixture, EveryFormRunsOneColumnIntoItsRegisteredEntry)
{
    const fs::path folder = root / "out";
    for (const auto& k : kinds()) {
        std::vector<ReportRequest> calls;
        std::vector<Table> tables;
        // The fake stands for the report writer: it notes the request, writes a small file at the
        // requested path and reports success. The vectors it captures live for one pass of the
        // loop, and each kind registers under its own analysis name.
        register_report_entry(k.spec.run.analysis, ReportFormat::Pdf, [&](const ReportRequest& r) {
            calls.push_back(r);
            // Copies the table's contents, so the row check after the run does not depend on the
            // request's pointer.
            tables.push_back(*r.table);
            std::ofstream(r.report_path) << "%PDF-1.4";
            return true;
        });
        si->clear();  // so that the wait below sees this dialog's start-up notice, not the last run's end
        auto d = open(k);
        fill_form(*d);
        d->study_no_edit()->setText("S-1");
        d->set_selected_data_type(kCountData);
        const auto& doses = d->available_doses();
        // Takes the smallest number of groups the analysis allows, from the top of the list. With
        // a minimum of 2 these are Control and "1", giving 3 * 2 = 6 rows in the table.
        for (int i = 0; i < k.spec.run.min_doses; ++i) {
            d->available_dose_list()->setCurrentRow(i);
            d->add_dose();
        }
        d->available_column_list()->setCurrentRow(0);
        d->add_variable();
        // Takes the start-up notice out of the way first; arriving during the run, it would spoil
        // the exact list of titles checked later.
        ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));  // the start-up notice
        si->clear();
        opened.clear();
        si->answer_yes_no(true);  // go on without the row that has no dose
        // Answers are queued beforehand because calculate() asks its questions and returns only
        // when the run is over.
        si->answer_path(QString::fromStdString(folder.string()));
        d->calculate();

        ASSERT_EQ(calls.size(), 1u) << k.name;
        EXPECT_EQ(calls[0].header_name, "Weight");
        EXPECT_EQ(calls[0].data_type, kCountData);
        // The request names the working table under the resource root, while the report itself
        // goes to the folder the user chose.
        EXPECT_EQ(calls[0].table_path, root / "hesk/app_support" / k.spec.run.csv_file_name);
        // The name is built from study number, column and suffix, so for Weight it starts with
        // "S-1_Weight_".
        const fs::path report = folder / ("S-1_Weight_" + k.spec.run.report_suffix + ".pdf");
        EXPECT_EQ(calls[0].report_path, report) << k.name;
        EXPECT_EQ(tables[0].row_count(), static_cast<std::size_t>(3 * k.spec.run.min_doses));
        EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(report.string())});
        // Only messages count here; the question about the row without a dose is found in
        // records(), which also keeps questions.
        EXPECT_EQ(titles(), std::vector<QString>{"Analysis Complete"}) << k.name;
        // The sheet's row without a dose was told before the run went on.
        ASSERT_FALSE(si->records().empty());
        EXPECT_EQ(si->records()[0].title, "Rows Without Dose") << k.name;
        EXPECT_TRUE(si->records()[0].text.startsWith("1 row(s) with data have an empty 'Dose' cell (row 13)."))
            << si->records()[0].text.toStdString();
        // The closing message shows the folder as an absolute, normalised path, so the expected
        // text is brought to the same form.
        EXPECT_TRUE(si->messages().back().text.contains(QString::fromStdString(fs::absolute(folder).lexically_normal().string())))
            << k.name;
        ASSERT_TRUE(d->last_outcome());
        EXPECT_EQ(d->last_outcome()->produced(), 1);
        // The run saved the record it was started with.
        EXPECT_EQ(csv::read_file(d->record_path()).at(0, "study").display_text(), "S-1");
        (void)doses;
        delete d.data();
    }
}

TEST_F(DialogsFixture, WithoutAnEntryTheRunSaysModuleMissing)
{
    auto d = open(kinds()[0]);
    ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));
    fill_form(*d);
    // No test registers a Word entry, so this format has nothing to call.
    d->set_selected_report_format("Word");
    d->set_selected_data_type(kContinuousData);
    d->add_all_variables();
    // Add and remove all leave nothing selected, with every column back in the list, so row 0 can
    // be picked for a single-column run.
    d->remove_all_variables();
    d->available_column_list()->setCurrentRow(0);
    d->add_variable();
    for (int i = 0; i < 3; ++i) {
        d->available_dose_list()->setCurrentRow(i);
        d->add_dose();
    }
    si->clear();
    si->answer_yes_no(true);  // go on without the row that has no dose
    si->answer_path(QString::fromStdString((root / "out").string()));
    d->calculate();
    ASSERT_EQ(titles(), std::vector<QString>{"Module Missing"});
    EXPECT_EQ(si->messages()[0].text,
              "The Word report of the 'Hypothesis Tests' analysis is not available in this version "
              "(hypothesis_word_report_v1: hypothesis_create_word).\n\nNo report was generated.");
    // The run stops before its working table is written, so a report that cannot be made leaves no
    // data file behind.
    EXPECT_FALSE(fs::exists(root / "hesk/app_support/hypothesis_initial_data.csv"));
    EXPECT_TRUE(opened.empty());
    delete d.data();
}

TEST_F(DialogsFixture, HypothesisAndTrendRefuseGroupsThatAreNoNumberBeforeWritingAnything)
{
    Table t = count_sheet();
    // Rows 9 to 11, counted from 0, are the three replicates of dose "4"; row 12 keeps its empty
    // dose.
    for (std::size_t r = 9; r < 12; ++r)
        t.set(r, "Dose", Cell("Positive Control"));
    SheetModel m2(t);
    // The two refusing dialogs come first, then the multi-group one as the counterexample.
    for (const Kind* k : {&kinds()[0], &kinds()[3], &kinds()[2]}) {
        si->clear();  // the wait below is for this dialog's start-up notice
        // Made directly, because open() always uses the fixture's sheet and this test needs its
        // own.
        auto* d = k->make(&m2, host);
        ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));
        d->set_selected_data_type(kCountData);
        d->add_all_doses();
        d->available_column_list()->setCurrentRow(0);
        d->add_variable();
        si->clear();
        si->answer_yes_no(true);  // go on without the row that has no dose
        d->calculate();
        if (k->spec.refuse_non_numeric_doses) {
            // The form was never filled in, so an exact list with this one title shows that the
            // group check comes before the check for missing study data.
            ASSERT_EQ(titles(), std::vector<QString>{"Invalid Dose Group"}) << k->name;
            EXPECT_TRUE(si->messages()[0].text.startsWith("A non-numeric dose group ('Positive Control') has been detected."));
        } else {
            // The multi-group dialog lets the group through to the driver's checks
            // and asks for the folder.
            EXPECT_TRUE(std::any_of(si->records().begin(), si->records().end(), [](const auto& r) {
                return r.kind == ScriptedUserInteraction::Kind::Folder;
            })) << k->name;
        }
        for (const auto& r : si->records())
            if (k->spec.refuse_non_numeric_doses)
                EXPECT_NE(r.kind, ScriptedUserInteraction::Kind::Folder);
        // Refusing also means not saving: the study record is written only after the groups have
        // passed.
        if (k->spec.refuse_non_numeric_doses)
            EXPECT_FALSE(fs::exists(d->record_path()));
        delete d;
        // Trend and multi-group share this record file, so it is cleared between passes. Removing
        // a file that is not there is no error.
        fs::remove(root / "hesk/app_support/statistical_analysis_enter_df.csv");
        si->clear();
    }
}

TEST_F(DialogsFixture, TwoGroupComparisonRefusesThreeGroupsBeforeAnyOtherCheck)
{
    auto d = open(kinds()[1]);
    ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));
    // Selects all four groups of the sheet: Control, 1, 2 and 4.
    d->add_all_doses();
    si->clear();
    d->calculate();  // no data type chosen either
    ASSERT_EQ(titles(), std::vector<QString>{"Selection Error"});
    // A missing data type has the same "Selection Error" title, so only the text proves that the
    // group count was checked first.
    EXPECT_TRUE(si->messages()[0].text.startsWith(
        "The 'Two-Group Comparison' module is designed for comparing exactly two groups"));

    // The driver's own count for two-group analyses says "2".
    d->remove_all_doses();
    // Now a single group is selected, and a data type and a column are chosen too, so the group
    // count is the only thing left to refuse.
    d->available_dose_list()->setCurrentRow(0);
    d->add_dose();
    d->set_selected_data_type(kCountData);
    d->add_all_variables();
    d->remove_all_variables();
    d->available_column_list()->setCurrentRow(0);
    d->add_variable();
    si->clear();
    d->calculate();
    ASSERT_EQ(titles(), std::vector<QString>{"Selection Error"});
    EXPECT_EQ(si->messages()[0].text, "At least 2 groups (including a control) must be selected.");
    delete d.data();
}
