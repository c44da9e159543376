// The algae dialog offscreen: opened from the sheet's launcher on a sheet
// laid out by the algae data template and filled with the reference data,
// the study form saved, cleared and loaded back, and "Estimation" run into
// the finished report in either format.
#include "algae/algae_estimation_v2.h"

#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "sheet/app_launchers.h"
#include "sheet/app_sheetmodel.h"
#include "sheet/app_spreadsheet_v1.h"
#include "sheet/template_layouts.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::algae;
namespace fs = std::filesystem;

namespace {

// The template's layout (6 concentrations including the control, 6 control
// and 3 replicates per concentration), filled in as a scientist would type
// the reference data: dose labels and biomass as text.
table::Table filled_template()
{
    // Six control rows and five concentrations of three give 6 + 5 × 3 = 21 rows. The loop
    // overwrites the dose and the three later readings; other cells stay as the layout made them.
    table::Table t = templates::algae_layout(6, 6, 3, "10000");
    const table::Table data = csv::read_file(std::string(ALGAE_TEST_DATA) + "/algae_reference_72h.csv");
    // Rows are paired by index, so both tables need the same length and row order. It is an EXPECT
    // because gtest's ASSERT macros cannot stand in a function that returns a value.
    EXPECT_EQ(t.row_count(), data.row_count());
    for (std::size_t r = 0; r < data.row_count(); ++r) {
        // display_text() turns numeric cells into text cells, so the analysis has to parse its
        // numbers as it would typed ones.
        t.set(r, "Dose", table::Cell(data.at(r, "Dose").display_text()));
        for (const char* c : {"24-hours", "48-hours", "72-hours"})
            t.set(r, c, table::Cell(data.at(r, c).display_text()));
    }
    return t;
}

struct DialogFixture : testing::Test {
    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared above it.
    fs::path root{dir.path().toStdString()};
    ScriptedUserInteraction si;
    std::unique_ptr<SpreadSheet> sheet;
    // Turns null by itself once the dialog is destroyed, which lets TearDown tell whether there is
    // still something to delete.
    QPointer<AlgaeEstimation> dlg;
    std::vector<std::string> opened;  // reports handed to the system's opener

    void SetUp() override
    {
        // Paths are redirected before the sheet and dialog exist, so that records, logs and
        // reports go to the temporary folder.
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        // Returning true tells the caller that the report was opened, while no viewer starts. The
        // lambda holds this, so it must not outlive the fixture.
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p.toStdString());
            return true;
        });
        sheet = std::make_unique<SpreadSheet>(nullptr, std::make_unique<SheetModel>(filled_template()));
        // The cast gives null for a missing dialog as well as for one of another class. The ASSERT
        // then keeps gtest from running the test body, though TearDown still runs.
        dlg = qobject_cast<AlgaeEstimation*>(launch_analysis(*sheet, "algaeEstimation"));
        ASSERT_TRUE(dlg);
        // Must be set before calculate(). The checks on the run look at NOEC, LOEC, a verdict and
        // the files, not at bootstrap limits.
        dlg->bootstrap_draws = 100;
    }
    void TearDown() override
    {
        // The dialog is a child of the sheet's host frame, so it is deleted first, while that
        // frame still exists.
        if (dlg)
            delete dlg.data();
        sheet.reset();
        // An empty function drops the opener that points into this fixture; the next two calls
        // undo the other global settings.
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    // Sets just the fields without a usable preset; guideline, species, unit and the rest keep
    // what the dialog opened with.
    void fill_form()
    {
        dlg->set_test_type("Definitive Test");
        // The slash cannot stand in a file name: the run test expects "ALG/201" in the record but
        // "ALG_201" in the report's name.
        dlg->study_no_edit()->setText("ALG/201");
        dlg->material_edit()->setText("Substance X");
        dlg->analyst_edit()->setText("A. Analyst");
    }
};

}  // namespace

TEST_F(DialogFixture, OpensFromTheMenuWithItsPresets)
{
    EXPECT_EQ(dlg->parentWidget(), analysis_host_frame(*sheet));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isModal());
    EXPECT_GE(dlg->minimumWidth(), 800);
    EXPECT_GE(dlg->minimumHeight(), 520);
    bool title = false;
    // Searches every child label by text, so the title may sit anywhere in the dialog.
    for (auto* l : dlg->findChildren<QLabel*>())
        title = title || l->text() == "Algae and Cyanobacteria, Growth Inhibition Test";
    EXPECT_TRUE(title);
    // An untouched study number is returned with its example text, while the test type starts
    // empty and has to be chosen.
    const AlgaeStudyRecord f = dlg->study_fields();
    EXPECT_EQ(f.study, "ex) Test-1234");
    EXPECT_EQ(f.guideline, "OECD 201");
    EXPECT_EQ(f.species, "Pseudokirchneriella subcapita");
    EXPECT_EQ(f.conc, "mg/L");
    EXPECT_EQ(f.media, "OECD medium");
    EXPECT_EQ(f.exposure, "72 hours");
    EXPECT_EQ(f.test_type, "");
    EXPECT_EQ(f.report_format, "PDF");
    EXPECT_TRUE(si.messages().empty());
}

TEST_F(DialogFixture, PlaceholdersComeAndGoWithTheFocus)
{
    // The events are delivered directly and synchronously, so the test does not depend on the
    // offscreen window really getting focus. sendEvent does not take ownership, hence the event on
    // the stack.
    const auto focus = [](QWidget* w, QEvent::Type type) {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &e);
    };
    const auto colour = [](const QLineEdit* e) { return e->palette().color(QPalette::Text); };
    // The study number: the grey example goes on entering and comes back
    // grey when the field is left empty.
    QLineEdit* study = dlg->study_no_edit();
    EXPECT_EQ(colour(study), QColor(Qt::gray));
    focus(study, QEvent::FocusIn);
    EXPECT_EQ(study->text(), "");
    EXPECT_EQ(colour(study), QColor(Qt::black));
    focus(study, QEvent::FocusOut);
    EXPECT_EQ(study->text(), "ex) Test-1234");
    EXPECT_EQ(colour(study), QColor(Qt::gray));
    // Text that is not the example must survive a full round of entering and leaving.
    study->setText("ALG-7");
    focus(study, QEvent::FocusIn);
    focus(study, QEvent::FocusOut);
    EXPECT_EQ(study->text(), "ALG-7");

    // A list: picking "'Direct input'" empties it; left empty it shows
    // "'Direct input'" again, in the text colour; entering it empties it.
    QComboBox* unit = dlg->conc_unit_combo();
    const int hint = unit->findText("'Direct input'");
    ASSERT_GE(hint, 0);
    unit->setCurrentIndex(hint);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand.
    emit unit->activated(hint);
    EXPECT_EQ(unit->currentText(), "");
    focus(unit->lineEdit(), QEvent::FocusOut);
    // Lets work posted to the event loop finish before the text is read.
    QApplication::processEvents();
    EXPECT_EQ(unit->currentText(), "'Direct input'");
    EXPECT_EQ(colour(unit->lineEdit()), QColor(Qt::black));
    focus(unit->lineEdit(), QEvent::FocusIn);
    EXPECT_EQ(unit->currentText(), "");
    unit->setEditText("µg/L");
    focus(unit->lineEdit(), QEvent::FocusOut);
    QApplication::processEvents();
    EXPECT_EQ(dlg->study_fields().conc, "µg/L");
}

TEST_F(DialogFixture, SavesClearsAndLoadsTheRecord)
{
    // No test type: nothing is saved.
    dlg->study_no_edit()->setText("ALG-201");
    dlg->material_edit()->setText("Substance X");
    dlg->analyst_edit()->setText("A. Analyst");
    // Study number, material and analyst are filled in, so the test type alone causes the refusal.
    EXPECT_FALSE(dlg->enter_data());
    EXPECT_EQ(si.message_titles().back(), "Missing Information");
    EXPECT_FALSE(fs::exists(algae_record_path()));

    fill_form();
    dlg->species_combo()->setEditText("Raphidocelis subcapitata");
    dlg->set_selected_report_format("Word");
    EXPECT_TRUE(dlg->enter_data());
    EXPECT_EQ(si.message_titles().back(), "Success");
    // Taken before the form is cleared; compared first with the file and later with the reloaded
    // form.
    const AlgaeStudyRecord saved = dlg->study_fields();
    EXPECT_EQ(read_algae_record(algae_record_path()), saved);

    // Clearing leaves the study number empty instead of bringing the example back, and resets the
    // format from Word to PDF.
    dlg->clear_input();
    EXPECT_EQ(dlg->study_fields().study, "");
    EXPECT_EQ(dlg->test_type(), "");
    EXPECT_EQ(dlg->selected_report_format(), "PDF");
    // The previous title was "Success", so this one proves a new refusal. The load below also
    // shows that the refused save left the earlier record intact.
    dlg->enter_data();
    EXPECT_EQ(si.message_titles().back(), "Missing Information");

    dlg->load_data();
    EXPECT_EQ(dlg->study_fields(), saved);
}

TEST_F(DialogFixture, EstimationRunsFromTheMenuIntoTheReport)
{
    fill_form();
    // The folder answer is queued before calculate(), which asks for it while running. The second
    // run needs its own answer.
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    const AlgaeRunOutcome& o = dlg->last_outcome();
    EXPECT_EQ(o.status, AlgaeRunStatus::Produced) << o.reason;
    EXPECT_TRUE(si.message_titles().empty());
    ASSERT_TRUE(o.analysis);
    EXPECT_EQ(o.analysis->record.study, "ALG/201");
    // The two checks cover different endpoints: the growth rate has NOEC 0.32, while the yield,
    // less sensitive here, has its LOEC at 3.2.
    EXPECT_EQ(o.analysis->growth_tests.noec_loec->noec, "0.32");
    EXPECT_EQ(o.analysis->yield_tests.noec_loec->loec, "3.2");
    EXPECT_EQ(o.analysis->validity.criterion(CriterionId::GrowthFactor).verdict, Verdict::Passed);
    const fs::path pdf = root / "out" / "ALG_201_Algae_Report.pdf";
    EXPECT_EQ(o.report, pdf);
    ASSERT_TRUE(fs::exists(pdf));
    // A floor on the size catches an empty or stub file that mere existence would let through.
    EXPECT_GT(fs::file_size(pdf), 10000u);
    EXPECT_EQ(opened, std::vector<std::string>{pdf.string()});
    // The form was saved by the run; the sheet is unchanged.
    EXPECT_EQ(read_algae_record(algae_record_path()), dlg->study_fields());
    // Compared with a freshly built template, so a change to any cell by the run would show.
    EXPECT_EQ(sheet->model().df, filled_template());

    // The same run in Word.
    dlg->set_selected_report_format("Word");
    si.answer_path(QString::fromStdString((root / "out").string()));
    dlg->calculate();
    EXPECT_EQ(dlg->last_outcome().status, AlgaeRunStatus::Produced) << dlg->last_outcome().reason;
    EXPECT_TRUE(si.message_titles().empty());
    const fs::path docx = root / "out" / "ALG_201_Algae_Report.docx";
    ASSERT_TRUE(fs::exists(docx));
    // The PDF of the first run is still the first entry, so the Word report is looked for at the
    // end.
    EXPECT_EQ(opened.back(), docx.string());
}
