// The definitive-concentration dialog offscreen: opened from the Endpoint
// Analysis menu on a sheet made by the range-finding template, its form
// rules, the record saved and loaded, and whole runs to the computed
// proposal and the report step.
#include "range/range_estimation_v2.h"

#include "platform/csv/csv.h"
#include "range/range_report_entry.h"
#include "range/range_report_sections.h"
#include "tests/point/report_readback.h"
#include "sheet/app_launchers.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/report_output.h"
#include "tests/shell/window/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::range;
using namespace ostrivan::testing;
using table::Cell;
using table::Table;

namespace {

bool pump_until(const std::function<bool()>& done, int limit_ms = 10000) { return wait_until(done, limit_ms); }

// The range-finding sheet as the template lays it out (control group and
// four dose groups of two replicates, ten organisms, observed at 24 and 48
// hours), with the doses and counts a scientist then types in.
Table range_sheet()
{
    const std::vector<std::string> doses = {"Control", "Control", "1", "1", "10", "10", "100", "100", "1000", "1000"};
    const std::vector<std::string> dead24 = {"0", "0", "0", "0", "1", "2", "6", "7", "10", "10"};
    const std::vector<std::string> dead48 = {"0", "0", "0", "1", "3", "4", "9", "10", "10", "10"};
    std::vector<std::vector<Cell>> rows;
    for (std::size_t i = 0; i < doses.size(); ++i)
        rows.push_back({Cell(doses[i]), Cell(std::to_string(i % 2 + 1)), Cell("10"), Cell(dead24[i]), Cell(dead48[i])});
    return Table::from_rows({"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours"}, rows);
}

Table read_text(const fs::path& p) { return csv::read_file(p); }

struct DialogFixture : ::testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    QWidget main;
    QFrame* host = new QFrame(&main);
    SheetModel model{range_sheet()};
    QPointer<DefinitiveEstimation> dlg;
    std::vector<QString> opened;
    std::unique_ptr<ScriptedUserInteraction> si = std::make_unique<ScriptedUserInteraction>();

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
        dlg = new DefinitiveEstimation(&model, host);
        ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));  // the notice
        si->clear();
    }
    void TearDown() override
    {
        if (dlg)
            delete dlg.data();
        set_range_report_entry_override({});
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    void fill_form()
    {
        dlg->study_no_edit()->setText("TG/203-01");
        dlg->material_edit()->setText("Substance A");
        dlg->analyst_edit()->setText("A. Analyst");
        dlg->exposure_combo()->setEditText("48-hours");
    }
    fs::path record_path() const { return root / "hesk" / "app_support" / "range_enter_df.csv"; }
    fs::path table_path() const { return root / "hesk" / "app_support" / "range_initial_data.csv"; }
    std::vector<QString> titles() const { return si->message_titles(); }
};

}  // namespace

TEST_F(DialogFixture, OpensWithTheNoticeAndTheSheetColumns)
{
    DefinitiveEstimation* d = new DefinitiveEstimation(&model, host);
    ASSERT_TRUE(pump_until([&] { return !si->messages().empty(); }));
    EXPECT_EQ(si->messages()[0].title, "Important Notice");
    EXPECT_EQ(si->messages()[0].text, "\"Dose\", \"Replicate No.\", \"No. Exposed\" are added automatically.");
    EXPECT_TRUE(d->isModal());
    // 900 x 620, or as much of it as the screen has room for.
    EXPECT_EQ(d->minimumSize(), form::fitted_window_size({900, 620}, form::available_screen_area(d)));
    delete d;

    EXPECT_EQ(dlg->available_columns(), (std::vector<std::string>{"24-hours", "48-hours"}));
    EXPECT_TRUE(dlg->selected_columns().empty());
    dlg->available_column_list()->setCurrentRow(1);
    dlg->add_variable();
    dlg->add_variable();  // once only
    dlg->available_column_list()->setCurrentRow(0);
    dlg->add_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"48-hours", "24-hours"}));
    dlg->selected_column_list()->setCurrentRow(0);
    dlg->remove_variable();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"24-hours"}));
    dlg->add_all_variables();
    EXPECT_EQ(dlg->selected_columns(), (std::vector<std::string>{"24-hours", "48-hours"}));
    dlg->remove_all_variables();
    EXPECT_TRUE(dlg->selected_columns().empty());

    const RangeStudyRecord r = dlg->record_fields();
    EXPECT_EQ(r.study, "");  // the example is no study number
    EXPECT_EQ(r.conc, "mg/L");
    EXPECT_EQ(r.exposure, "96-hours");
    EXPECT_EQ(r.test_title, "Acute Toxicity");
    EXPECT_EQ(r.max_factor, "2.0");
    EXPECT_EQ(r.noel, "Not Applicable");
    EXPECT_EQ(r.is_limit_test, 0);
}

TEST_F(DialogFixture, MaximumFactorFollowsThePickedTestTypeUntilTheUserSetsOne)
{
    dlg->pick_test_type("Chronic Toxicity");
    EXPECT_EQ(dlg->max_factor_combo()->currentText(), "3.2");
    // Typing a factor of one's own keeps it through a change of test type.
    QLineEdit* factor = dlg->max_factor_combo()->lineEdit();
    factor->clear();
    QTest::keyClicks(factor, "2.5");
    EXPECT_TRUE(dlg->max_factor_override());
    dlg->pick_test_type("Acute Toxicity");
    EXPECT_EQ(dlg->max_factor_combo()->currentText(), "2.5");
    // Picking a preset gives the test type its say again.
    dlg->pick_max_factor("2.0");
    EXPECT_FALSE(dlg->max_factor_override());
    dlg->pick_test_type("Chronic Toxicity");
    EXPECT_EQ(dlg->max_factor_combo()->currentText(), "3.2");
    // "'Direct input'" empties the box; saved at once the factor is empty.
    dlg->pick_max_factor("'Direct input'");
    EXPECT_EQ(dlg->max_factor_combo()->currentText(), "");
    EXPECT_TRUE(dlg->max_factor_override());
    fill_form();
    ASSERT_TRUE(dlg->enter_data("range_enter_df.csv", true));
    EXPECT_EQ(read_text(record_path()).at(0, "max_factor").display_text(), "");
    // The study placeholder: removed on focus-in, back (grey) on focus-out.
    dlg->study_no_edit()->setText("ex) Test-1234");
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(dlg->study_no_edit(), &in);
    EXPECT_EQ(dlg->study_no_edit()->text(), "");
    QApplication::sendEvent(dlg->study_no_edit(), &out);
    EXPECT_EQ(dlg->study_no_edit()->text(), "ex) Test-1234");
    EXPECT_EQ(dlg->study_no_edit()->palette().color(QPalette::Text), QColor(Qt::gray));
}

TEST_F(DialogFixture, EnterDataChecksAsksAndSaves)
{
    // A required field left empty.
    dlg->material_edit()->clear();
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(titles(), std::vector<QString>{"Missing Information"});
    EXPECT_FALSE(fs::exists(record_path()));

    // A test type other than the two offered is refused before any question.
    fill_form();
    dlg->test_type_combo()->setEditText("Acute");
    si->clear();
    EXPECT_FALSE(dlg->enter_data());
    ASSERT_EQ(si->records().size(), 1u);
    EXPECT_EQ(si->records()[0].title, "Input Error");
    EXPECT_EQ(si->records()[0].text,
              "The test type 'Acute' is not offered.\nPlease choose 'Acute Toxicity' or 'Chronic Toxicity'.");

    // The acute factor is questioned above 2.2, as its message says.
    dlg->test_type_combo()->setEditText("Acute Toxicity");
    struct Case {
        QString factor;
        bool questioned;
    };
    for (const Case& c : {Case{"2.2", false}, Case{"2.3", true}}) {
        si->clear();
        dlg->max_factor_combo()->setEditText(c.factor);
        if (c.questioned)
            si->answer_yes_no(true);
        si->answer_yes_no(true);
        EXPECT_TRUE(dlg->enter_data()) << c.factor.toStdString();
        std::vector<QString> asked;
        for (const auto& r : si->records())
            if (r.kind == ScriptedUserInteraction::Kind::YesNo)
                asked.push_back(r.title);
        EXPECT_EQ(asked, c.questioned ? (std::vector<QString>{"Warning", "Confirm Test Type"})
                                      : std::vector<QString>{"Confirm Test Type"});
        if (c.questioned) {
            EXPECT_EQ(si->records()[0].text, "Factor 2.3 seems high for Acute Toxicity (Rec. <= 2.2).\nContinue?");
        }
        EXPECT_EQ(si->message_titles(), std::vector<QString>{"Success"});
    }
    // "No" to the test type saves nothing new.
    si->clear();
    dlg->material_edit()->setText("Substance B");
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(read_text(record_path()).at(0, "material").display_text(), "Substance A");

    // Numbers: a word in the proposed highest dose, a factor of 1.
    const std::vector<std::pair<QString, QString>> bad = {
        {"abc", "manual_high_conc must be numeric or 'Not Applicable'."}, {"0", "manual_high_conc must be greater than 0."}};
    for (const auto& [value, text] : bad) {
        si->clear();
        si->answer_yes_no(true);
        dlg->max_factor_combo()->setEditText("2.0");
        dlg->high_dose_edit()->setText(value);
        EXPECT_FALSE(dlg->enter_data());
        EXPECT_EQ(si->messages().back().title, "Input Error");
        EXPECT_EQ(si->messages().back().text, text);
    }
    si->clear();
    si->answer_yes_no(true);
    dlg->high_dose_edit()->setText("");
    dlg->max_factor_combo()->setEditText("1");
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(si->messages().back().text,
              "max_factor must be greater than 1 (concentrations one factor apart would not differ).");

    // Saved: the sixteen columns; an empty proposed highest dose is "Not Applicable".
    si->clear();
    si->answer_yes_no(true);
    dlg->max_factor_combo()->setEditText("2.0");
    dlg->limit_test_check()->setChecked(true);
    ASSERT_TRUE(dlg->enter_data());
    const Table t = read_text(record_path());
    std::vector<std::string> header;
    for (const auto& l : t.column_labels())
        header.push_back(l.text());
    EXPECT_EQ(header, range_record_columns());
    ASSERT_EQ(t.row_count(), 1u);
    EXPECT_EQ(t.at(0, "study").display_text(), "TG/203-01");
    EXPECT_EQ(t.at(0, "manual_high_conc").display_text(), "Not Applicable");
    EXPECT_EQ(t.at(0, "is_limit_test").display_text(), "1");
    EXPECT_EQ(t.at(0, "exposure").display_text(), "48-hours");
}

TEST_F(DialogFixture, RecordComesBackWithLoadAndClearEmptiesTheForm)
{
    si->clear();
    si->answer_yes_no(true);
    fill_form();
    dlg->max_factor_combo()->setEditText("1.8");
    dlg->high_dose_edit()->setText("500");
    dlg->limit_test_check()->setChecked(true);
    ASSERT_TRUE(dlg->enter_data());
    const RangeStudyRecord saved = dlg->record_fields();

    dlg->clear_input();
    const RangeStudyRecord cleared = dlg->record_fields();
    EXPECT_EQ(cleared.study, "");
    EXPECT_EQ(cleared.test_title, "");
    EXPECT_EQ(cleared.max_factor, "");
    EXPECT_EQ(cleared.manual_high_conc, "");
    EXPECT_EQ(cleared.noel, "Not Applicable");
    EXPECT_EQ(cleared.is_limit_test, 0);
    EXPECT_FALSE(dlg->max_factor_override());

    si->clear();
    dlg->load_data();
    EXPECT_TRUE(si->messages().empty());
    EXPECT_EQ(dlg->record_fields(), saved);
    EXPECT_TRUE(dlg->max_factor_override());  // 1.8 is the user's own
    EXPECT_EQ(dlg->study_no_edit()->palette().color(QPalette::Text), QColor(Qt::black));

    // A record without some columns loads their defaults.
    {
        std::ofstream f(record_path());
        f << "study,test_title,is_limit_test\nS-9,Chronic Toxicity,2.5\n";
    }
    dlg->load_data();
    const RangeStudyRecord partial = dlg->record_fields();
    EXPECT_EQ(partial.study, "S-9");
    EXPECT_EQ(partial.test_title, "Chronic Toxicity");
    EXPECT_EQ(partial.exposure, "24-hours");
    EXPECT_EQ(partial.max_factor, "2.0");
    EXPECT_EQ(partial.manual_high_conc, "");
    EXPECT_EQ(partial.is_limit_test, 0);
    EXPECT_FALSE(dlg->max_factor_override());

    fs::remove(record_path());
    dlg->load_data();
    EXPECT_EQ(si->messages().back().text, "No saved data found.");
}

TEST_F(DialogFixture, EveryStopOfARunSaysWhy)
{
    // An empty required field: the run tells it instead of ending silently.
    dlg->add_all_variables();
    dlg->material_edit()->clear();
    dlg->calculate();
    EXPECT_EQ(titles(), std::vector<QString>{"Missing Information"});
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::RecordNotSaved);

    // A record that cannot be written.
    fill_form();
    fs::create_directories(record_path());  // a folder where the file should be
    si->clear();
    dlg->calculate();
    ASSERT_EQ(si->messages().size(), 1u);
    EXPECT_EQ(si->messages()[0].title, "Save Error");
    EXPECT_TRUE(si->messages()[0].text.startsWith("Failed to save: "));
    fs::remove(record_path());

    // No column selected: the report would have nothing to show.
    dlg->remove_all_variables();
    si->clear();
    si->answer_path(QString::fromStdString((root / "reports").string()));
    fs::create_directories(root / "reports");
    dlg->calculate();
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::NoColumns);
    EXPECT_EQ(si->messages().back().title, "Analysis Error");
    EXPECT_EQ(si->messages().back().text, "No headers available for analysis. Please select valid headers.");

    // An analysis table that cannot be written.
    dlg->add_all_variables();
    fs::remove(table_path());  // written by the run before
    fs::create_directories(table_path());
    si->clear();
    si->answer_path(QString::fromStdString((root / "reports").string()));
    dlg->calculate();
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::TableNotWritten);
    EXPECT_EQ(si->messages().back().title, "File Error");
    fs::remove(table_path());

    // A sheet without rows.
    SheetModel empty{Table::from_rows({"Dose", "Replicate No.", "No. Exposed", "24-hours"}, {})};
    auto* bare = new DefinitiveEstimation(&empty, host);
    bare->study_no_edit()->setText("S-1");
    bare->material_edit()->setText("Substance A");
    bare->analyst_edit()->setText("A. Analyst");
    si->clear();
    si->answer_path(QString::fromStdString((root / "reports").string()));
    bare->calculate();
    EXPECT_EQ(bare->last_run().stage, RangeRunOutcome::Stage::NoData);
    EXPECT_EQ(si->messages().back().text, "No data available to analyze.");
    delete bare;
    dlg->remove_all_variables();

    // Data the computation refuses: its own message.
    model.setValueAt(Cell("high"), 2, 0);
    dlg->add_all_variables();
    si->clear();
    si->answer_path(QString::fromStdString((root / "reports").string()));
    dlg->calculate();
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::DataRefused);
    EXPECT_EQ(si->messages().back().title, "Data Error");
    EXPECT_TRUE(si->messages().back().text.startsWith("The dose label 'high' in row 3 holds no number."));
}

TEST_F(DialogFixture, ARunHandsTheFilesToTheReportEntry)
{
    fill_form();
    dlg->add_all_variables();
    const fs::path folder = root / "reports";
    fs::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<std::vector<double>> handed_proposals;
    bool succeed = true;
    set_range_report_entry_override([&](const RangeReportHandOff& h) {
        calls.emplace_back(h.csv_file_path, h.output_filename);
        // The computed result travels with the files, with the record and
        // table it was computed from.
        EXPECT_TRUE(h.inputs && h.result);
        if (h.inputs && h.result) {
            EXPECT_EQ(h.inputs->data.row_count(), 10u);
            handed_proposals.push_back(h.result->proposal.concentrations);
        }
        if (succeed)
            std::ofstream(h.output_filename) << "%PDF-1.4\n";
        return succeed;
    });

    si->answer_path(QString::fromStdString(folder.string()));
    dlg->calculate();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, table_path().string());
    EXPECT_EQ(calls[0].second, (folder / "TG_203-01_Range_Report.pdf").string());
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::ReportSaved);
    ASSERT_EQ(handed_proposals.size(), 1u);
    ASSERT_TRUE(dlg->last_run().computation && dlg->last_run().computation->result);
    EXPECT_EQ(handed_proposals[0], dlg->last_run().computation->result->proposal.concentrations);
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(calls[0].second)});
    ASSERT_FALSE(si->messages().empty());
    EXPECT_EQ(si->messages().back().title, "Analysis Complete");
    EXPECT_EQ(si->messages().back().text,
              QString("Definitive Test Concentration Setting report has been generated successfully!\n\nFile: "
                      "TG_203-01_Range_Report.pdf\nSaved in: %1")
                  .arg(QString::fromStdString(folder.string())));

    succeed = false;
    si->clear();
    si->answer_path(QString::fromStdString(folder.string()));
    dlg->calculate();
    EXPECT_EQ(dlg->last_run().stage, RangeRunOutcome::Stage::ReportFailed);
    EXPECT_EQ(si->messages().back().title, "Error");
    EXPECT_EQ(si->messages().back().text, "Report generation failed.");

    EXPECT_EQ(range_report_file_name(""), "Range_Report_Range_Report.pdf");
    EXPECT_EQ(range_report_file_name(" ex) Test-1234 "), "ex_ Test-1234_Range_Report.pdf");
}

// From the menu of the main window on a sheet made by the range-finding
// template to the finished report and the "Analysis Complete" notice, for
// an acute and a chronic test.
TEST(RangeFromTheMenu, TemplateSheetToReport)
{
    WindowEnv env;
    auto w = make_window();
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);  // "Close Study": do not save the empty workbook
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d || !d->findChild<QComboBox*>("control_choice"))
            return;
        timer->stop();
        timer->deleteLater();
        d->findChild<QComboBox*>("control_choice")->setCurrentText("Including Control");
        const auto set = [d](const char* name, const char* text) { d->findChild<QLineEdit*>(name)->setText(text); };
        set("num_dose_entry", "5");
        set("num_control_replicates_entry", "2");
        set("num_dose_replicates_entry", "2");
        set("no_animals_entry", "10");
        set("num_custom_columns_entry", "2");
        d->findChild<QPushButton*>("next_button")->click();
        set("column_entry_1", "24-hours");
        set("column_entry_2", "48-hours");
        d->findChild<QPushButton*>("submit_button")->click();
    });
    timer->start();
    w->createData("range_finding");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "dose_order_notice")
            top->close();

    // The template's sheet: fill in doses and counts as typed.
    SheetModel& m = w->getCurrentTable()->model();
    ASSERT_EQ(m.getRowCount(), 10u);
    ASSERT_EQ(m.getColumnName(3), "24-hours");
    const Table filled = range_sheet();
    for (std::size_t r = 0; r < 10; ++r)
        for (std::size_t c : {0u, 3u, 4u})
            m.setValueAt(filled.at(r, c), r, c);

    // Endpoint Analysis > Definitive Test Concentration Selection.
    auto* button = w->tabs_dict().at("Endpoint Analysis")->findChild<QPushButton*>("menu_button");
    ASSERT_TRUE(button);
    button->click();
    QMenu* menu = w->pulldown_menu();
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions())
        if (a->text() == "Definitive Test Concentration Selection")
            a->trigger();
    menu->close();
    QFrame* frame = analysis_host_frame(*w->getCurrentTable());
    ASSERT_TRUE(frame);
    auto* d = frame->findChild<DefinitiveEstimation*>();
    ASSERT_TRUE(d);
    script.clear();
    ASSERT_TRUE(wait_until([&] { return !script.messages().empty(); }, 10000));
    EXPECT_EQ(script.messages()[0].title, "Important Notice");
    EXPECT_EQ(d->available_columns(), (std::vector<std::string>{"24-hours", "48-hours"}));

    d->study_no_edit()->setText("RF-7");
    d->material_edit()->setText("Substance A");
    d->analyst_edit()->setText("A. Analyst");
    d->exposure_combo()->setEditText("48-hours");
    d->high_dose_edit()->setText("200");
    d->add_all_variables();
    script.clear();
    script.answer_yes_no(true);  // Confirm Test Type
    ASSERT_TRUE(d->enter_data());
    d->clear_input();
    d->load_data();
    EXPECT_EQ(d->record_fields().study, "RF-7");
    EXPECT_EQ(d->record_fields().manual_high_conc, "200");

    const fs::path folder = env.path() / "reports";
    fs::create_directories(folder);
    script.clear();
    script.answer_path(QString::fromStdString(folder.string()));
    std::vector<QString> opened;
    set_report_opener([&](const QString& p, std::string&) {
        opened.push_back(p);
        return true;
    });
    d->calculate();
    EXPECT_EQ(d->last_run().stage, RangeRunOutcome::Stage::ReportSaved);
    EXPECT_EQ(script.message_titles(), std::vector<QString>{"Analysis Complete"});
    EXPECT_EQ(d->last_run().report_path, folder / "RF-7_Range_Report.pdf");
    ASSERT_TRUE(fs::exists(d->last_run().report_path));
    EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(d->last_run().report_path.string())});
    const auto acute_lines = point_readback::pdf_lines(d->last_run().report_path);
    EXPECT_TRUE(point_readback::has_line(acute_lines, "Fig. 1. Dose-response curves and predicted acute test concentrations."));

    // The analysis table: the standard columns and the selection, cells as typed.
    const Table analysis = csv::read_file(env.support() / "range_initial_data.csv");
    EXPECT_EQ(analysis.row_count(), 10u);
    EXPECT_EQ(analysis.column_count(), 5u);
    EXPECT_EQ(analysis.at(9, "48-hours").display_text(), "10");

    // The computation on the files the run wrote, as the report will make it.
    const RangeInputs in = read_range_inputs(env.support() / "range_enter_df.csv", env.support() / "range_initial_data.csv");
    const RangeComputation c = compute_range_finding(in.study_info, in.data);
    ASSERT_TRUE(c.result) << c.problem->text;
    const RangeFindingResult& r = *c.result;
    ASSERT_TRUE(d->last_run().computation && d->last_run().computation->result);
    EXPECT_EQ(d->last_run().computation->result->proposal.concentrations, r.proposal.concentrations);
    EXPECT_EQ(r.settings.test_type, TestType::Acute);
    EXPECT_EQ(r.proposal.response_col, "48-hours_response");
    EXPECT_TRUE(r.responses.replicates_averaged);
    ASSERT_EQ(r.estimates().size(), 2u);
    EXPECT_EQ(r.estimates()[0].first, "24-Hours_LC50");
    EXPECT_EQ(r.estimates()[1].first, "48-Hours_LC50");
    // The LC50 falls from 24 to 48 hours, both within the tested range;
    // the 24-hour response reaches 100 % at 1000.
    EXPECT_GT(r.estimates()[0].second, r.estimates()[1].second);
    EXPECT_TRUE(r.lc50_conditions.is_24h_response_one);
    ASSERT_EQ(r.proposal.concentrations.size(), 5u);
    EXPECT_LE(r.proposal.concentrations.back(), 200.0);  // the proposed highest dose
    EXPECT_DOUBLE_EQ(r.by_factor.centre, r.proposal.middle());
    // The report prints the proposal the run computed.
    EXPECT_TRUE(point_readback::has_line(acute_lines, "Proposed definitive test concentrations (mg/L): " +
                                                          series_text(r.proposal.concentrations, 2)))
        << point_readback::dump(acute_lines);

    // The same sheet as a chronic test.
    d->pick_test_type("Chronic Toxicity");
    d->exposure_combo()->setEditText("48-hours");
    script.clear();
    script.answer_path(QString::fromStdString(folder.string()));
    d->calculate();
    EXPECT_EQ(d->last_run().stage, RangeRunOutcome::Stage::ReportSaved);
    EXPECT_EQ(script.message_titles(), std::vector<QString>{"Analysis Complete"});
    const auto chronic_lines = point_readback::pdf_lines(d->last_run().report_path);
    EXPECT_TRUE(point_readback::has_line(chronic_lines,
                                         "Fig. 1. Dose-response curves and predicted chronic test concentrations."));
    EXPECT_TRUE(point_readback::has_line(
        chronic_lines, "Table 2. The Predicted chronic definitive test concentrations according to factor"));
    ASSERT_TRUE(d->last_run().computation && d->last_run().computation->result);
    const Proposal& chronic = d->last_run().computation->result->proposal;
    EXPECT_EQ(chronic.test_type, TestType::Chronic);
    EXPECT_TRUE(point_readback::has_line(chronic_lines, "Proposed definitive test concentrations (mg/L): " +
                                                            series_text(chronic.concentrations, 3)))
        << point_readback::dump(chronic_lines);
    set_report_opener({});
    delete frame;
}
