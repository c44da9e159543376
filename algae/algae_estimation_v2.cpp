/*
 * Builds the dialog's form in code, carries its values to and from the saved study record, and
 * starts the estimation run. study_fields gathers the widgets' values: enter_data checks and saves
 * them, calculate passes them to run_algae together with the sheet, and load_data goes the
 * opposite way. build has to run before any of these, because it creates the widgets they
 * dereference. calculate lends the run its progress and folder callbacks, keeps the result in
 * last_outcome_ and tells the user of a finished report or an exception.
 */
#include "algae/algae_estimation_v2.h"

#include "platform/log/module_log.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace fs = std::filesystem;

namespace ostrivan::algae {

namespace {

std::shared_ptr<spdlog::logger> dialog_log() { return setup_module_logger("algae_estimation", "algae_estimation.log"); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// An editable list of `presets` showing `start`.
QComboBox* make_combo(QWidget* parent, const QStringList& presets, const QString& start, int width)
{
    QComboBox* c = form::make_preset_combo(parent, presets, width, true);
    c->setCurrentText(start);
    return c;
}

}  // namespace

// The form is built through the callback handed to open_analysis_window; the constructor itself
// creates no widgets and only stores the model pointer, which calculate tests for null.
AlgaeEstimation::AlgaeEstimation(SheetModel* model, QWidget* parent) : QDialog(parent), model_(model)
{
    form::open_analysis_window(this, 800, 520, [this] { build(); }, {});
}

AlgaeEstimation::~AlgaeEstimation() = default;

void AlgaeEstimation::build()
{
    auto* root = new QVBoxLayout(this);
    root->addWidget(form::make_title_band(this, "Algae and Cyanobacteria, Growth Inhibition Test",
                                          "(Estimation of Test Validity, EC10, EC20, EC50, NOEC, and LOEC)"));

    auto* type_box = new QGroupBox("Test Type Selection", this);
    auto* tl = new QHBoxLayout(type_box);
    // A button group is exclusive by default, so choosing one test type releases the other.
    // Neither is checked here, so test_type returns an empty string until the user or a loaded
    // record picks one.
    type_group_ = new QButtonGroup(this);
    limit_radio_ = new QRadioButton(kLimitTest, type_box);
    definitive_radio_ = new QRadioButton(kDefinitiveTest, type_box);
    type_group_->addButton(limit_radio_);
    type_group_->addButton(definitive_radio_);
    tl->addWidget(limit_radio_);
    tl->addWidget(definitive_radio_);
    tl->addStretch();
    root->addWidget(type_box);

    auto* study_box = new QGroupBox("Study Information", this);
    auto* sg = new QGridLayout(study_box);
    // Each form row takes two grid rows, the label above its editor: form row 1 puts its labels in
    // grid row 2 and its editors in grid row 3.
    const auto add_field = [sg, study_box](int row, int col, const QString& label, QWidget* w) {
        sg->addWidget(new QLabel(label, study_box), row * 2, col);
        sg->addWidget(w, row * 2 + 1, col);
    };
    const QString direct = form::kDirectInput;
    // The hint is real text in the field, not a Qt placeholder, so study_fields returns it as the
    // study number until it is replaced. The grey colour is what tells it from an entry.
    study_no_ = new QLineEdit(form::kStudyHint, study_box);
    form::set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(study_box);
    material_->setMinimumWidth(form::chars(material_, 35));
    guideline_ = make_combo(study_box, {"OECD 201", direct}, "OECD 201", 20);
    species_ = make_combo(study_box,
                          {"Pseudokirchneriella subcapita", "Desmodesmus subspicatus", "Navicula pelliculosa",
                           "Anabaena flos-aquae", "Synechococcus leopoliensis", direct},
                          "Pseudokirchneriella subcapita", 30);
    conc_unit_ = make_combo(study_box, {"mg/L", "ug/L", "mg/kg", "%", direct}, "mg/L", 0);
    media_ = make_combo(study_box, {"OECD medium", "US. EPA medium (AAP)", direct}, "OECD medium", 20);
    exposure_ = make_combo(study_box, {"24 hours", "48 hours", "72 hours", "96 hours", direct}, "72 hours", 0);
    analyst_ = new QLineEdit(study_box);
    add_field(0, 0, "Study No.:", study_no_);
    add_field(0, 1, "Test Material:", material_);
    add_field(0, 2, "Test Guideline:", guideline_);
    add_field(0, 3, "Test Species:", species_);
    add_field(1, 0, "Concentration unit:", conc_unit_);
    add_field(1, 1, "Growth Medium:", media_);
    add_field(1, 2, "Exposure Time:", exposure_);
    add_field(1, 3, "Analyst:", analyst_);
    // The example comes back grey, "'Direct input'" in the text colour.
    auto* placeholders = new form::PlaceholderFields(this, {Qt::gray, Qt::black});
    placeholders->watch_study_number(study_no_);
    for (QComboBox* c : {guideline_, species_, conc_unit_, media_, exposure_})
        placeholders->watch_direct_input(c);
    root->addWidget(study_box);

    const form::FormatChoice format = form::make_format_choice(this);
    pdf_radio_ = format.pdf;
    word_radio_ = format.word;
    root->addWidget(format.box);
    // The button drops enter_data's result; the method has by then told the user about success or
    // failure itself.
    root->addWidget(form::make_record_actions(
        this, [this] { load_data(); }, [this] { enter_data(); }, [this] { clear_input(); }, 20));
    form::add_run_buttons(this, root, [this] { calculate(); }, [this] { quit(); });
}

// Takes the texts as they stand, without trimming or checking. enter_data runs
// check_record_entries on the result before saving, whereas calculate hands it straight to
// run_algae.
AlgaeStudyRecord AlgaeEstimation::study_fields() const
{
    AlgaeStudyRecord r;
    r.study = study_no_->text().toStdString();
    r.material = material_->text().toStdString();
    r.guideline = guideline_->currentText().toStdString();
    r.conc = conc_unit_->currentText().toStdString();
    r.species = species_->currentText().toStdString();
    r.exposure = exposure_->currentText().toStdString();
    r.media = media_->currentText().toStdString();
    r.analyst = analyst_->text().toStdString();
    r.test_type = test_type();
    r.report_format = selected_report_format();
    return r;
}

std::string AlgaeEstimation::test_type() const
{
    if (limit_radio_->isChecked())
        return kLimitTest;
    if (definitive_radio_->isChecked())
        return kDefinitiveTest;
    return {};
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while both
// states are set. Without that, clear_input could not return the form to no choice. A type that
// equals neither constant leaves both buttons unchecked.
void AlgaeEstimation::set_test_type(const std::string& type)
{
    type_group_->setExclusive(false);
    limit_radio_->setChecked(type == kLimitTest);
    definitive_radio_->setChecked(type == kDefinitiveTest);
    type_group_->setExclusive(true);
}

std::string AlgaeEstimation::selected_report_format() const { return word_radio_->isChecked() ? "Word" : "PDF"; }

// Only the exact text "Word" selects Word; an empty or unknown format from a record falls back to
// PDF.
void AlgaeEstimation::set_selected_report_format(const std::string& format)
{
    (format == "Word" ? word_radio_ : pdf_radio_)->setChecked(true);
}

void AlgaeEstimation::load_data()
{
    const fs::path path = algae_record_path();
    if (!fs::exists(path)) {
        show_error("Error", "No saved data found.", this);
        return;
    }
    try {
        // The whole record is read before the first widget changes, so a reading error leaves the
        // form as it was.
        const AlgaeStudyRecord r = read_algae_record(path);
        study_no_->setText(q(r.study));
        // A loaded number is an entry and not the hint, so it must lose the grey colour.
        form::set_text_colour(study_no_, Qt::black);
        material_->setText(q(r.material));
        // Only the guideline has a fallback: a record without one shows OECD 201, while the other
        // fields come back blank when the record has them blank.
        guideline_->setEditText(r.guideline.empty() ? QString("OECD 201") : q(r.guideline));
        conc_unit_->setEditText(q(r.conc));
        species_->setEditText(q(r.species));
        exposure_->setEditText(q(r.exposure));
        media_->setEditText(q(r.media));
        analyst_->setText(q(r.analyst));
        set_test_type(r.test_type);
        set_selected_report_format(r.report_format);
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // The case is told from the exception's text, so this phrase has to stay in step with the
        // message of the record reader. Other wording ends in the general loading error.
        if (what.find("no data row") != std::string::npos)
            show_error("Error", "No data found in file.", this);
        else
            show_error("Error", QString("Error loading data: %1").arg(q(what)), this);
    }
}

// Returns true only once the record is written. A notice from check_record_entries stops the save
// before the file is touched, and the notice's own kind decides how it is shown.
bool AlgaeEstimation::enter_data()
{
    const AlgaeStudyRecord record = study_fields();
    if (auto n = check_record_entries(record)) {
        ui().message(n->kind, q(n->title), q(n->text), this);
        return false;
    }
    try {
        write_algae_record(record, algae_record_path());
    } catch (const std::exception& e) {
        show_error("Save Error", QString("Failed to save data: %1").arg(q(e.what())), this);
        return false;
    }
    show_info("Success", "Data has been successfully entered.", this);
    return true;
}

void AlgaeEstimation::clear_input()
{
    study_no_->clear();
    material_->clear();
    analyst_->clear();
    // The combo boxes are emptied rather than put back to their starting presets, the guideline
    // included.
    for (QComboBox* c : {guideline_, conc_unit_, species_, exposure_, media_})
        c->setEditText({});
    set_test_type({});
    set_selected_report_format("PDF");
}

void AlgaeEstimation::quit()
{
    hide();
    close();
}

QWidget* AlgaeEstimation::main_window() const
{
    QWidget* p = parentWidget();
    return p ? p->window() : nullptr;
}

void AlgaeEstimation::calculate()
{
    // The run waits in local event loops; a second click meanwhile starts
    // nothing.
    const DialogRun run(running_);
    if (!run.started())
        return;
    // Without a model the run still starts, with an empty table.
    const table::Table sheet = model_ ? model_->df : table::Table();
    std::unique_ptr<ProgressManager> pm;
    // pm is captured by reference because it is still null here; choose_folder creates it later.
    // Progress reported before a folder is chosen is therefore dropped.
    UiFeedback feedback(this, [&pm](double percent, const std::string& text) {
        if (pm)
            pm->update(percent, q(text));
    });
    AlgaeRunHooks hooks;
    hooks.choose_folder = [this, &pm] {
        // An empty path means no folder was chosen: no progress display is created, and the empty
        // path goes back to run_algae.
        const fs::path folder = select_report_save_directory(this, 1);
        if (!folder.empty()) {
            // In the dialog, above its buttons: the modal dialog covers the
            // main window during the run.
            pm = std::make_unique<ProgressManager>(form::progress_slot(this), "top");
            pm->start("Generating Report...", 400, 3, "determinate", "right");
        }
        return folder;
    };
    try {
        last_outcome_ = run_algae(sheet, study_fields(), feedback, hooks, bootstrap_draws);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(dialog_log(), "Estimation failed: {}", e.what());
        show_error("Error", "Please check your data and analyse using a suitable method !!", this);
        // When run_algae throws, its assignment never happens and last_outcome_ still holds the
        // previous run. Without this reset an earlier Produced status would announce the old
        // report below.
        last_outcome_ = {};
        last_outcome_.reason = e.what();
    }
    // Reached after a normal return and after an exception alike, so the progress display ends in
    // both cases. pm is null when the run got no folder.
    if (pm)
        pm->stop();
    // Other statuses show no message here. The folder is made absolute and normalised so that a
    // relative report path still tells the user where to look.
    if (last_outcome_.status == AlgaeRunStatus::Produced)
        show_info("Analysis Complete",
                  QString("The algae report has been generated.\n\nFile: %1\nReport folder:\n%2")
                      .arg(q(last_outcome_.report.filename().string()),
                           q(fs::absolute(last_outcome_.report.parent_path()).lexically_normal().string())),
                  this);
}

}  // namespace ostrivan::algae
