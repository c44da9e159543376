/*
 * Drives the dialog that collects the study details and range-finding data for choosing definitive
 * test concentrations, and turns them into a PDF report. The form's widgets hold the state:
 * record_fields gathers them into a record, save_record checks and writes it, and load_data fills
 * the form back from the file. A run saves the record, writes the table of selected columns, reads
 * both files back, computes on a worker and hands the result to the report entry. Each step
 * depends on the file or value left by the one before, and last_run_ keeps how far the run came. A
 * separate flag, factor_override_, decides whether choosing a test type may still change the
 * maximum factor.
 */
#include "range/range_estimation_v2.h"

#include "platform/csv/csv.h"
#include "range/range_report_entry.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/rows_without_dose.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace ostrivan::range {

namespace {

// The two preset factors are compared as text wherever they are recognised, so "2" is not the same
// as "2.0" and counts as the user's own factor.
const QString kFactorAcute = "2.0";
const QString kFactorChronic = "3.2";

std::shared_ptr<spdlog::logger> dialog_log()
{
    return setup_module_logger("range_estimation_v2", "range_estimation_v2.log");
}

// Both Qt conversions use UTF-8, so text that goes from the form to a record and back keeps its
// non-ASCII characters.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }
// The value of a field: empty while it shows its placeholder.
std::string value_of(const QLineEdit* e) { return s(form::field_value(e->text())); }
std::string value_of(const QComboBox* c) { return s(form::field_value(c->currentText())); }

// An editable list of `presets` showing `start`.
QComboBox* make_combo(QWidget* parent, const QStringList& presets, const QString& start, int width)
{
    QComboBox* c = form::make_preset_combo(parent, presets, width, true);
    // An editable combo takes this text even if it is not among the presets, so a start value
    // needs no matching list entry.
    c->setCurrentText(start);
    return c;
}

void show_notice(const RangeNotice& n, QWidget* parent) { ui().message(n.kind, q(n.title), q(n.text), parent); }

}  // namespace

// The trimmed study number becomes the stem, so " S12 " leads to "S12_Range_Report.pdf". A number
// that is empty or only blanks falls back to a fixed stem, so the name never consists of the
// suffix alone. Only the stem is sanitised, because the user types it; the suffix is fixed.
QString range_report_file_name(const QString& study_no)
{
    QString stem = study_no.trimmed();
    if (stem.isEmpty())
        stem = "Range_Report";
    return sanitize_filename(stem) + "_Range_Report.pdf";
}

const std::vector<std::string>& DefinitiveEstimation::EXCLUDED_COLUMNS() { return kStandardColumns; }

DefinitiveEstimation::DefinitiveEstimation(SheetModel* model, QWidget* parent) : QDialog(parent), model_(model)
{
    form::open_analysis_window(this, 900, 620, [this] { build(); }, [this] { show_initial_notice(); });
}

DefinitiveEstimation::~DefinitiveEstimation() = default;

// Creates the widgets and connects them. The methods that read or fill the form use these pointers
// without a null check, so none of them may run before this has finished.
void DefinitiveEstimation::build()
{
    auto* root = new QVBoxLayout(this);

    root->addWidget(form::make_title_band(this, "Definitive Test Concentration Selection",
                                          "(Determination of Test Concentrations for the Definitive Test)"));

    form::ListPair columns = form::make_list_pair(
        this, "Select Columns to Analyze", "Available Variables (columns)", "Selected Variables (columns)",
        [this] { add_variable(); }, [this] { remove_variable(); }, [this] { add_all_variables(); },
        [this] { remove_all_variables(); });
    avail_cols_ = columns.available;
    sel_cols_ = columns.selected;
    root->addWidget(columns.box, 1);
    // Without a model the list simply stays empty and the dialog still opens; run_estimation is
    // where a missing model is reported.
    if (model_)
        for (const auto& label : model_->df.column_labels()) {
            // Columns in the standard list are not offered for selection. The match is on the
            // exact label text, so a label that differs in case or spacing would still appear in
            // the list.
            const std::string name = label.text();
            const auto& ex = EXCLUDED_COLUMNS();
            if (std::find(ex.begin(), ex.end(), name) == ex.end())
                avail_cols_->addItem(q(name));
        }

    // Study information.
    auto* study_box = new QGroupBox("Study Information on the Definitive Test", this);
    auto* sg = new QGridLayout(study_box);
    // Each logical row takes two grid rows, the label above its widget: row 0 uses grid rows 0 and
    // 1, row 1 uses grid rows 2 and 3. A new field therefore needs only its logical row and
    // column.
    const auto add_field = [sg, study_box](int row, int col, const QString& label, QWidget* w, bool bold = false) {
        auto* l = new QLabel(label, study_box);
        if (bold)
            l->setFont(QFont("Helvetica", 10, QFont::Bold));
        sg->addWidget(l, row * 2, col);
        sg->addWidget(w, row * 2 + 1, col);
    };
    // The hint is real text in the field and not a Qt placeholder. That is why value_of has to
    // filter it out and eventFilter has to remove it and put it back.
    study_no_ = new QLineEdit(form::kStudyHint, study_box);
    study_no_->setMinimumWidth(form::chars(study_no_, 15));
    form::set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(study_box);
    material_->setMinimumWidth(form::chars(material_, 20));
    conc_unit_ = make_combo(study_box, {"mg/L", "ug/L", "mg/kg", "%", form::kDirectInput}, "mg/L", 8);
    endpoint_ = make_combo(study_box, {"LC", "EC", "LD", "IC", "LOEC", "NOEC", form::kDirectInput}, "LC", 8);
    media_ = make_combo(study_box, form::media_presets(false), "Elendt M4", 15);
    species_ = make_combo(study_box,
                          {"Zebrafish (Danio rerio)", "Japanese medaka (Oryzias latipes)",
                           "Fathead minnow (Pimephales promelas)", "Common carp (Cyprinus carpio)", "Daphnia magna",
                           "Daphnia pulex", "Ceriodaphnia dubia", "Midge (Chironomus tentans)",
                           "Earthworm (Eisenia foetida)", "Honey bee (Apis mellifera)", "Duckweed (Lemna gibba)",
                           form::kDirectInput},
                          "Zebrafish (Danio rerio)", 22);
    exposure_ = make_combo(study_box, form::exposure_presets(), "96-hours", 10);
    test_type_ = make_combo(study_box, {q(kAcuteToxicity), q(kChronicToxicity)}, q(kAcuteToxicity), 16);
    max_factor_ = make_combo(study_box, {kFactorAcute, kFactorChronic, form::kDirectInput}, kFactorAcute, 8);
    analyst_ = new QLineEdit(study_box);
    analyst_->setMinimumWidth(form::chars(analyst_, 15));
    add_field(0, 0, "Study No.:", study_no_);
    add_field(0, 1, "Test Material:", material_);
    add_field(0, 2, "Concentration Unit:", conc_unit_);
    add_field(0, 3, "Endpoint Unit:", endpoint_);
    add_field(0, 4, "Test Medium:", media_);
    add_field(1, 0, "Test Species:", species_);
    add_field(1, 1, "Exposure Time:", exposure_);
    add_field(1, 2, "Test Type:", test_type_, true);
    add_field(1, 3, "Maximum Factor:", max_factor_);
    add_field(1, 4, "Analyst:", analyst_);
    study_no_->installEventFilter(this);
    // The filter goes on the combo's inner line edit, since that is the widget that receives the
    // typing focus and the one eventFilter compares against.
    max_factor_->lineEdit()->installEventFilter(this);
    // Only a pick from the list sets the preset factor; typing a test type
    // changes nothing.
    connect(test_type_, &QComboBox::activated, this, [this](int index) { pick_test_type(test_type_->itemText(index)); });
    connect(max_factor_, &QComboBox::activated, this, [this](int index) { pick_max_factor(max_factor_->itemText(index)); });
    // textEdited fires for typing only, not for setText or setEditText, so filling the field from
    // code never marks an override. The flag is only ever set here: typing "2.0" passes through
    // "2" and "2.", which set it, and the final "2.0" does not take it back. Picking a preset from
    // the list, loading a record or clearing the form can reset it.
    connect(max_factor_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != kFactorAcute && text != kFactorChronic)
            factor_override_ = true;
    });
    root->addWidget(study_box);

    // Preliminary results.
    auto* pre_box = new QGroupBox("Preliminary Test Results (Optional for Override)", this);
    auto* pg = new QGridLayout(pre_box);
    pg->addWidget(new QLabel("Proposed Highest Dose:", pre_box), 0, 0);
    high_dose_ = new QLineEdit(pre_box);
    high_dose_->setMinimumWidth(form::chars(high_dose_, 10));
    pg->addWidget(high_dose_, 0, 1);
    auto* hint = new QLabel("(Estimated 100% Effect Dose from Range-finding)", pre_box);
    QFont hf("Helvetica", 8);
    hf.setItalic(true);
    hint->setFont(hf);
    hint->setStyleSheet("color: grey;");
    pg->addWidget(hint, 0, 2);
    limit_test_ = new QCheckBox("Limit Test Only (No significant toxicity in Range-finding)", pre_box);
    pg->addWidget(limit_test_, 1, 0, 1, 3);
    pg->setColumnStretch(3, 1);
    root->addWidget(pre_box);

    root->addWidget(form::make_record_actions(
        this, [this] { load_data(); }, [this] { enter_data(); }, [this] { clear_input(); }));
    form::add_run_buttons(this, root, [this] { calculate(); }, [this] { quit(); });
}

// ---- columns -----------------------------------------------------------------

std::vector<std::string> DefinitiveEstimation::available_columns() const { return form::items_of(avail_cols_); }
std::vector<std::string> DefinitiveEstimation::selected_columns() const { return form::items_of(sel_cols_); }

void DefinitiveEstimation::add_variable() { form::add_current(avail_cols_, sel_cols_); }
// Both removals work on the selected list alone and hand nothing back to the available list.
void DefinitiveEstimation::remove_variable() { form::remove_current(sel_cols_); }
void DefinitiveEstimation::add_all_variables() { form::add_all(avail_cols_, sel_cols_); }
void DefinitiveEstimation::remove_all_variables() { sel_cols_->clear(); }

// ---- form ----------------------------------------------------------------------

RangeStudyRecord DefinitiveEstimation::record_fields() const
{
    RangeStudyRecord r;
    r.study = value_of(study_no_);
    r.material = value_of(material_);
    r.conc = value_of(conc_unit_);
    r.species = value_of(species_);
    r.exposure = value_of(exposure_);
    r.media = value_of(media_);
    r.analyst = value_of(analyst_);
    r.endpoint = value_of(endpoint_);
    r.test_title = value_of(test_type_);
    // Taken exactly as shown, unlike the combos above that go through value_of, so the checks see
    // whatever text the factor field holds.
    r.max_factor = s(max_factor_->currentText());
    // These four values have no widget in this form. They travel in members, so a record that is
    // loaded and saved again keeps them.
    r.add_exposure_duration = add_exposure_duration_;
    r.add_endpoint = add_endpoint_;
    r.add_endpoint_data = add_endpoint_data_;
    r.noel = noel_;
    r.manual_high_conc = s(high_dose_->text());
    r.is_limit_test = limit_test_->isChecked() ? 1 : 0;
    return r;
}

// Choosing a type from the list brings its usual factor along: chronic puts "3.2" in the factor
// field, acute puts "2.0". Once the user has entered a factor of their own, the type changes and
// the factor stays. A text that is neither type leaves the factor alone.
void DefinitiveEstimation::pick_test_type(const QString& text)
{
    test_type_->setEditText(text);
    if (factor_override_)
        return;
    if (text == q(kAcuteToxicity))
        max_factor_->setEditText(kFactorAcute);
    else if (text == q(kChronicToxicity))
        max_factor_->setEditText(kFactorChronic);
}

void DefinitiveEstimation::pick_max_factor(const QString& text)
{
    // The direct-input entry is a command and not a value: it empties the field for typing and
    // marks the factor as the user's own, so a later choice of test type will not overwrite it.
    if (text == form::kDirectInput) {
        max_factor_->setEditText({});
        factor_override_ = true;
    } else {
        max_factor_->setEditText(text);
        // Returning to a preset links the factor to the test type again. After picking "3.2" here,
        // choosing the acute type sets the field to "2.0".
        if (text == kFactorAcute || text == kFactorChronic)
            factor_override_ = false;
    }
}

bool DefinitiveEstimation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        if (watched == study_no_) {
            // Only the exact hint is removed; a study number already typed survives when the field
            // is entered again.
            if (in && study_no_->text() == form::kStudyHint) {
                study_no_->clear();
                form::set_text_colour(study_no_, Qt::black);
            } else if (!in && study_no_->text().isEmpty()) {
                study_no_->setText(form::kStudyHint);
                form::set_text_colour(study_no_, Qt::gray);
            }
        } else if (watched == max_factor_->lineEdit()) {
            QLineEdit* edit = max_factor_->lineEdit();
            if (in && edit->text() == form::kDirectInput) {
                edit->clear();
            } else if (!in && edit->text().isEmpty()) {
                // After the focus change: the combo box would otherwise take
                // the text for a chosen preset.
                QTimer::singleShot(0, edit, [edit] {
                    if (edit->text().isEmpty() && !edit->hasFocus()) {
                        edit->setText(form::kDirectInput);
                        form::set_text_colour(edit, Qt::black);
                    }
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- actions ---------------------------------------------------------------------

void DefinitiveEstimation::show_initial_notice()
{
    show_info("Important Notice", "\"Dose\", \"Replicate No.\", \"No. Exposed\" are added automatically.", this);
}

// Checks and writes the record, stopping at the first obstacle. The outcome has three forms:
// saved, not saved with a problem to show, and not saved without a problem, which means the user
// answered no to a question. Callers need that last case to stay quiet after a refusal.
DefinitiveEstimation::SaveOutcome DefinitiveEstimation::save_record(const std::string& file_name, bool interactive)
{
    SaveOutcome out;
    RangeStudyRecord r = record_fields();
    // The assignment inside the condition is intended: the check returns an optional problem,
    // which is stored for the caller and tested in one go.
    if ((out.problem = check_required_fields(r)))
        return out;
    // The questions come after the required fields are known to be filled, so nobody is asked to
    // confirm an incomplete form. A silent save skips them and so can fail only with a problem
    // set.
    if (interactive) {
        if (const auto question = factor_question(r); question && !ui().ask_yes_no("Warning", q(*question), this))
            return out;
        if (!ui().ask_yes_no("Confirm Test Type", q(test_type_question(r)), this))
            return out;
    }
    if ((out.problem = check_numeric_fields(r)))
        return out;
    // Normalising follows the numeric check, so it works only on fields that have passed it, and
    // the file receives the normalised record while the form keeps the text as typed.
    r = normalised_record(r);
    if ((out.problem = write_range_record(r, range_record_path(file_name))))
        return out;
    out.saved = true;
    OST_LOG_INFO(dialog_log(), "Study information saved to {}", range_record_path(file_name).string());
    return out;
}

// With silent set, no question and no message appears and the return value is the only sign of
// success. Otherwise a problem is shown, success is confirmed, and a refusal by the user passes
// without a message.
bool DefinitiveEstimation::enter_data(const std::string& file_name, bool silent)
{
    const SaveOutcome out = save_record(file_name, !silent);
    if (silent)
        return out.saved;
    if (out.problem)
        show_notice(*out.problem, this);
    else if (out.saved)
        show_info("Success", "Study information saved successfully.", this);
    return out.saved;
}

// Fills the form from the saved record. A missing file and a file without rows each get their own
// message, and anything thrown while reading ends in the handler below.
void DefinitiveEstimation::load_data()
{
    const fs::path path = range_record_path();
    try {
        if (!fs::exists(path)) {
            show_error("Error", "No saved data found.", this);
            return;
        }
        const table::Table t = csv::read_file(path);
        if (t.row_count() == 0) {
            show_error("Error", "No data found in file.", this);
            return;
        }
        // The whole record is parsed before the first widget is touched, so a file that cannot be
        // read leaves the form as it was.
        const RangeStudyRecord r = record_from_table(t);
        study_no_->setText(q(r.study));
        form::set_text_colour(study_no_, r.study.empty() ? Qt::gray : Qt::black);
        material_->setText(q(r.material));
        conc_unit_->setEditText(q(r.conc));
        species_->setEditText(q(r.species));
        exposure_->setEditText(q(r.exposure));
        media_->setEditText(q(r.media));
        analyst_->setText(q(r.analyst));
        endpoint_->setEditText(q(r.endpoint));
        test_type_->setEditText(q(r.test_title));
        max_factor_->setEditText(q(r.max_factor));
        // Setting the text from code does not trigger textEdited, so the flag has to be worked out
        // here. A stored "2.0" or "3.2" lets the test type go on steering the factor; a stored "5"
        // is kept as the user's own.
        factor_override_ = q(r.max_factor) != kFactorAcute && q(r.max_factor) != kFactorChronic;
        add_exposure_duration_ = r.add_exposure_duration;
        add_endpoint_ = r.add_endpoint;
        add_endpoint_data_ = r.add_endpoint_data;
        noel_ = r.noel;
        high_dose_->setText(q(r.manual_high_conc));
        limit_test_->setChecked(r.is_limit_test == 1);
    } catch (const std::exception& e) {
        show_error("Error", QString("Error loading data: %1").arg(q(e.what())), this);
    }
}

// Empties the form instead of restoring its opening values: the combos end up blank, not at "mg/L"
// or "96-hours". As the override flag is dropped as well, the next test type picked from the list
// fills in its factor again.
void DefinitiveEstimation::clear_input()
{
    study_no_->clear();
    material_->clear();
    analyst_->clear();
    for (QComboBox* c : {conc_unit_, media_, species_, exposure_, endpoint_, test_type_, max_factor_})
        c->setEditText({});
    factor_override_ = false;
    add_exposure_duration_ = add_endpoint_ = add_endpoint_data_ = noel_ = kNotApplicable;
    high_dose_->clear();
    limit_test_->setChecked(false);
}

void DefinitiveEstimation::quit()
{
    hide();
    close();
}

void DefinitiveEstimation::calculate()
{
    // The run waits in local event loops; a second click meanwhile starts
    // nothing.
    const DialogRun run(running_);
    if (!run.started())
        return;
    // Reset only after the guard has let this run through; a rejected second click must not wipe
    // the outcome of the run still in progress.
    last_run_ = {};
    try {
        run_estimation();
    } catch (const std::exception& e) {
        // The details go to the log while the user sees a general message. The stage becomes
        // Failed, but whatever run_estimation had already stored in last_run_ remains.
        OST_LOG_ERROR(dialog_log(), "Calculation Error: {}", e.what());
        last_run_.stage = RangeRunOutcome::Stage::Failed;
        show_error("Error", "An error occurred during analysis.\nPlease check your data and try again.", this);
    }
}

// Carries out one run from form to report. Each early return first sets the stage that names its
// reason, so last_run_ tells where the run stopped; a new exit has to do the same. Exceptions not
// handled here go to calculate.
void DefinitiveEstimation::run_estimation()
{
    using Stage = RangeRunOutcome::Stage;
    auto log = dialog_log();
    RangeRunOutcome& run = last_run_;

    // The record is saved without questions; what keeps it from being
    // saved is said, so the run never ends without a word.
    const SaveOutcome saved = save_record("range_enter_df.csv", false);
    if (!saved.saved) {
        run.stage = Stage::RecordNotSaved;
        // A silent save that fails brings its own problem; the general notice is a fallback so
        // that something is shown in any case.
        show_notice(saved.problem.value_or(RangeNotice{MessageKind::Error, "Save Error", "The study information was not saved."}),
                    this);
        return;
    }

    run.report_folder = select_report_save_directory(this, 1);
    // The null test has to come first, as the row count is read through the model.
    if (!model_ || model_->df.row_count() == 0) {
        run.stage = Stage::NoData;
        show_error("Error", "No data available to analyze.", this);
        return;
    }
    const auto selected = selected_columns();
    {
        // Rows without a dose belong to no group: the user hears how many
        // are left out and may stop.
        UiFeedback feedback(this);
        std::vector<std::string> read = selected;
        // This column is read along with the selected ones although the user does not choose it,
        // so it belongs in the check for rows without a dose.
        read.push_back("No. Exposed");
        if (!confirm_rows_without_dose(model_->df, read, feedback)) {
            run.stage = Stage::RowsWithoutDose;
            return;
        }
    }
    const table::Table analysis = range_analysis_table(model_->df, selected);
    if (analysis.column_count() == 0) {
        run.stage = Stage::NoColumns;
        show_error("Error", "No columns selected or available for analysis.", this);
        return;
    }
    const fs::path table_path = range_table_path();
    if (const auto err = write_range_table(analysis, table_path)) {
        run.stage = Stage::TableNotWritten;
        show_error("File Error",
                   QString("The analysis table could not be written:\n%1\n\n%2").arg(q(table_path.string()), q(*err)),
                   this);
        return;
    }
    // A table that has columns does not prove that the user chose some, since columns can be added
    // automatically. This test looks at the selection itself, and by now the table file has
    // already been written.
    if (selected.empty()) {
        run.stage = Stage::NoColumns;
        show_error("Analysis Error", "No headers available for analysis. Please select valid headers.", this);
        return;
    }

    // The proposal from the files as the report reads them, so that bad
    // data are told before a report is started.
    const RangeInputs inputs = read_range_inputs(range_record_path(), table_path);
    // The bar stands in the dialog above its buttons: the modal dialog
    // covers the main window during the run.
    ProgressManager bar(form::progress_slot(this), "top");
    bar.start("Generating Report...", 400, 3, "determinate", "right");
    // Events are processed so that the bar repaints between the steps. User input is held back
    // meanwhile, so a click or key press cannot act on the dialog in the middle of a step.
    const auto step = [&bar](double percent, const QString& text) {
        bar.update(percent, text);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    step(10, "Fitting the observation times...");
    // On a worker while the window stays responsive, as the report's build.
    run.computation = run_report_build_for([&] { return compute_range_finding(inputs.study_info, inputs.data); });
    // This test also protects the report call further down, which dereferences the result and
    // relies on it being there once no problem is reported.
    if (run.computation->problem) {
        run.stage = Stage::DataRefused;
        OST_LOG_WARNING(log, "Range-finding data refused: {}", run.computation->problem->text);
        show_error(q(run.computation->problem->title), q(run.computation->problem->text), this);
        return;
    }

    const QString name = range_report_file_name(study_no_->text());
    run.report_path = run.report_folder / s(name);
    const RangeReportEntry entry = range_report_entry();
    // The entry can be empty when no report module is available, and calling it then would fail,
    // so this is caught and reported as its own stage.
    if (!entry) {
        run.stage = Stage::ReportMissing;
        OST_LOG_ERROR(log, "No PDF report module for 'Range Finding'.");
        show_error("Module Missing", "The report module for 'Range Finding' is not available in PDF format.", this);
        return;
    }
    step(60, "Building the report...");
    bool ok = false;
    try {
        // The report prints what was just computed; the files stay for the
        // entry's file form.
        QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        // The hand-off carries plain pointers to the inputs and to the result held in last_run_.
        // The inputs are local to this method, so the entry may use them only during the call. The
        // last member is the parent's top-level window, or null for a dialog without a parent.
        ok = entry(RangeReportHandOff{table_path.string(), run.report_path.string(), &inputs,
                                      &*run.computation->result, over});
    } catch (const std::exception& e) {
        run.stage = Stage::ReportFailed;
        OST_LOG_ERROR(log, "Report generation failed: {}", e.what());
        show_error("Error", QString("Failed to generate report:\n%1").arg(q(e.what())), this);
        return;
    }
    // The entry can fail in two ways, by throwing or by returning false. Both end in the same
    // stage, but only the exception has a text to show.
    if (!ok) {
        run.stage = Stage::ReportFailed;
        show_error("Error", "Report generation failed.", this);
        return;
    }
    bar.stop();
    run.stage = Stage::ReportSaved;
    if (!fs::exists(run.report_path))
        OST_LOG_ERROR(log, "PDF file not found at: {}", run.report_path.string());
    else if (!open_report_file(run.report_path, this, false))
        OST_LOG_ERROR(log, "Failed to open PDF: {}", run.report_path.string());
    show_info("Analysis Complete",
              QString("Definitive Test Concentration Setting report has been generated successfully!\n\nFile: %1\nSaved "
                      "in: %2")
                  .arg(name, q(run.report_folder.string())),
              this);
}

}  // namespace ostrivan::range
