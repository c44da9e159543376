/*
 * Lets the user choose data type, doses, columns and study details, and hands these choices to the
 * analysis driver as a Selection and a set of hooks. The widgets hold the state: the getters read
 * them at the moment of the call, so they work only after build has created the widgets. Study
 * values travel both ways between the fields and the record file, written by enter_data and read
 * back by load_data. calculate starts a run; the driver then calls back through the hooks for the
 * validation, the saving of the record, the report folder, the progress bar and the column loop.
 */
#include "comparison/statistical_analysis_dialog.h"

#include "comparison/analysis_driver_ui.h"
#include "platform/dose/dose_label.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/rows_without_dose.h"
#include "shell/user_interaction.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace fs = std::filesystem;

namespace ostrivan::comparison {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// The value a field stands for: its text, empty while it shows a placeholder.
std::string value_of(const QLineEdit* e) { return s(form::field_value(e->text())); }
std::string value_of(const QComboBox* c) { return s(form::field_value(c->currentText())); }

// An editable combo takes any text, listed or not, and shows the direct-input placeholder in grey
// and a real value in black. A fixed combo can only move to an entry it already has, so an
// unlisted value leaves its current choice as it was.
void set_combo(QComboBox* c, const std::string& value)
{
    if (c->isEditable()) {
        c->setEditText(q(value));
        form::set_text_colour(c->lineEdit(), value == s(form::kDirectInput) ? Qt::gray : Qt::black);
    } else if (const int i = c->findText(q(value)); i >= 0) {
        c->setCurrentIndex(i);
    }
}

}  // namespace

// The spec is copied into the dialog, so the caller's object need not outlive it. The model is
// only pointed to and has to stay alive as long as the dialog reads the sheet.
Statistical_Analysis_Dialog::Statistical_Analysis_Dialog(const DialogSpec& spec, SheetModel* model, QWidget* parent)
    : QDialog(parent), spec_(spec), model_(model)
{
    form::open_analysis_window(this, 900, [this] { build(); }, [this] { show_initial_notice(); });
}

Statistical_Analysis_Dialog::~Statistical_Analysis_Dialog() = default;

std::shared_ptr<spdlog::logger> Statistical_Analysis_Dialog::log() const
{
    return setup_module_logger(spec_.log_name, spec_.log_file);
}

const table::Table& Statistical_Analysis_Dialog::sheet() const
{
    // The function returns a reference, so the stand-by table for a null model has to outlive the
    // call; a local one would leave the reference dangling.
    static const table::Table empty;
    return model_ ? model_->df : empty;
}

QWidget* Statistical_Analysis_Dialog::main_window() const
{
    // Gives the top-level window around the host frame, or null when the dialog was made without a
    // parent.
    QWidget* p = parentWidget();
    return p ? p->window() : nullptr;
}

fs::path Statistical_Analysis_Dialog::record_path() const { return study_record_path(spec_.record_file); }

void Statistical_Analysis_Dialog::build()
{
    auto* root = new QVBoxLayout(this);
    root->addWidget(form::make_title_band(this, q(spec_.run.title), q(spec_.subtitle)));

    form::DataSelection::Options options;
    options.excluded = excluded_columns();
    options.rebuild_on_every_click = true;
    // The column names are passed as a function and not as a list, so each call reads the labels
    // the sheet has at that moment.
    selection_ = new form::DataSelection(
        this, root,
        [this] {
            std::vector<std::string> names;
            for (const auto& label : sheet().column_labels())
                names.push_back(label.text());
            return names;
        },
        options);

    // Dose groups: the distinct labels of the Dose column, trimmed, in the
    // order of their first row. A row whose dose is empty (or "nan", "inf")
    // belongs to no group and is not offered.
    if (sheet().has_column("Dose")) {
        // The set only answers whether a label was seen before; the vector keeps the row order.
        // Labels 5, 10, 5 are offered as 5, 10, while the set alone would sort them as text and
        // put 10 first.
        std::set<std::string> seen;
        std::vector<std::string> labels;
        for (const table::Cell& c : sheet().column("Dose").cells) {
            const std::string label = dose::cell_label(c);
            if (!dose::label_problem(label) && seen.insert(label).second)
                labels.push_back(label);
        }
        selection_->set_doses(labels);
    }

    auto* study_box = new QGroupBox("Study Information", this);
    build_study_form(study_box);
    root->addWidget(study_box);

    const form::FormatChoice format = form::make_format_choice(this);
    pdf_radio_ = format.pdf;
    word_radio_ = format.word;
    root->addWidget(format.box);
    root->addWidget(form::make_record_actions(this, [this] { load_data(); }, [this] { enter_data(); },
                                              [this] { clear_input(); }));
    form::add_run_buttons(this, root, [this] { calculate(); }, [this] { quit(); });
}

void Statistical_Analysis_Dialog::build_study_form(QGroupBox* box)
{
    auto* grid = new QGridLayout(box);
    const auto field = [grid, box](int line, int col, const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label, box), line * 2, col);
        grid->addWidget(w, line * 2 + 1, col);
    };
    auto* placeholders = new form::PlaceholderFields(this);
    const bool hyp = spec_.form == StudyForm::Hypothesis;

    // The hint is real text in the field, told apart by its grey colour; value_of turns it back
    // into an empty value, so it must be used wherever the study number is read.
    study_no_ = new QLineEdit(form::kStudyHint, box);
    form::set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(box);
    analyst_ = new QLineEdit(box);
    placeholders->watch_study_number(study_no_);
    guideline_ = form::make_preset_combo(box, form::guideline_presets(hyp), 20, true);
    conc_unit_ = form::make_preset_combo(box, form::unit_presets(), hyp ? 10 : 20, true);
    media_ = form::make_preset_combo(box, form::media_presets(!hyp), 20, true);
    title_ = form::make_preset_combo(
        box, form::title_presets(hyp ? "Mammalian Erycyte Micronucleus" : "Mammalian Erythrocyte Micronucleus"),
        hyp ? 30 : 20, true);
    exposure_ = form::make_preset_combo(box, form::exposure_presets(), hyp ? 10 : 9, true);
    // Sex can be typed only in the hypothesis form; in the shared form it is a fixed list.
    // clear_input and set_combo therefore ask isEditable before they change it.
    sex_ = form::make_preset_combo(box, form::sex_presets(), hyp ? 20 : 9, hyp);
    // Sex and species are left out here because they take free text only in the hypothesis form,
    // whose branch below adds them to the watch.
    for (QComboBox* c : {guideline_, conc_unit_, media_, title_, exposure_})
        placeholders->watch_direct_input(c);

    if (hyp) {
        study_no_->setMinimumWidth(form::chars(study_no_, 15));
        material_->setMinimumWidth(form::chars(material_, 35));
        analyst_->setMinimumWidth(form::chars(analyst_, 15));
        // Species is created in this branch alone. In the shared form species_ stays null, which
        // is why study_record, load_data and clear_input test it before use.
        species_ = form::make_preset_combo(box, form::species_presets(), 25, true);
        placeholders->watch_direct_input(species_);
        placeholders->watch_direct_input(sex_);
        field(0, 0, "Study No.:", study_no_);
        field(0, 1, "Test Material:", material_);
        field(0, 2, "Test Guideline:", guideline_);
        field(0, 3, "Dose Unit:", conc_unit_);
        field(0, 4, "Sex:", sex_);
        field(1, 0, "Test Medium:", media_);
        field(1, 1, "Study Title:", title_);
        field(1, 2, "Test Species:", species_);
        field(1, 3, "Exposure Time:", exposure_);
        field(1, 4, "Analyst:", analyst_);
        for (int c = 0; c < 5; ++c)
            grid->setColumnStretch(c, 1);
        return;
    }
    for (QLineEdit* e : {study_no_, material_, analyst_})
        e->setMinimumWidth(form::chars(e, 20));
    field(0, 0, "Study No.:", study_no_);
    field(0, 1, "Test Material:", material_);
    field(0, 2, "Test Guideline:", guideline_);
    field(0, 3, "Dose Unit:", conc_unit_);
    field(1, 0, "Test Medium:", media_);
    // Exposure time and sex share the second column, half each.
    auto* halves = new QGridLayout;
    halves->addWidget(new QLabel("Exposure Time:", box), 0, 0);
    halves->addWidget(new QLabel("Sex:", box), 0, 1);
    halves->addWidget(exposure_, 1, 0);
    halves->addWidget(sex_, 1, 1);
    halves->setColumnStretch(0, 1);
    halves->setColumnStretch(1, 1);
    grid->addLayout(halves, 2, 1, 2, 1);
    field(1, 2, "Study Title:", title_);
    field(1, 3, "Analyst:", analyst_);
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
}

// ---- state -------------------------------------------------------------------

void Statistical_Analysis_Dialog::set_selected_data_type(const std::string& type) { selection_->set_data_type(type); }
std::string Statistical_Analysis_Dialog::selected_data_type() const { return selection_->data_type(); }
std::string Statistical_Analysis_Dialog::initial_count_column() const { return selection_->initial_count_column(); }
void Statistical_Analysis_Dialog::set_initial_count_column(const std::string& column)
{
    selection_->set_initial_count_column(column);
}

QGroupBox* Statistical_Analysis_Dialog::initial_section() const { return selection_->initial_section(); }
QComboBox* Statistical_Analysis_Dialog::initial_combo() const { return selection_->initial_combo(); }
QListWidget* Statistical_Analysis_Dialog::available_dose_list() const { return selection_->doses.available; }
QListWidget* Statistical_Analysis_Dialog::selected_dose_list() const { return selection_->doses.selected; }
QListWidget* Statistical_Analysis_Dialog::available_column_list() const { return selection_->columns.available; }
QListWidget* Statistical_Analysis_Dialog::selected_column_list() const { return selection_->columns.selected; }

std::vector<std::string> Statistical_Analysis_Dialog::available_doses() const
{
    return form::items_of(available_dose_list());
}
std::vector<std::string> Statistical_Analysis_Dialog::selected_doses() const { return form::items_of(selected_dose_list()); }
std::vector<std::string> Statistical_Analysis_Dialog::available_columns() const
{
    return form::items_of(available_column_list());
}
std::vector<std::string> Statistical_Analysis_Dialog::selected_columns() const
{
    return form::items_of(selected_column_list());
}

std::string Statistical_Analysis_Dialog::selected_report_format() const
{
    // Anything but a checked Word button counts as PDF, so the result is always one of the two
    // names.
    return word_radio_->isChecked() ? "Word" : "PDF";
}

// Any text other than "Word" selects PDF, the same rule as report_format_of, so an odd value in a
// stored record still leaves a usable choice.
void Statistical_Analysis_Dialog::set_selected_report_format(const std::string& format)
{
    (format == "Word" ? word_radio_ : pdf_radio_)->setChecked(true);
}

StudyRecord Statistical_Analysis_Dialog::study_record() const
{
    // Holds a value for every key either form may ask for, whatever the form shows; species is
    // empty in the shared form.
    const std::map<std::string, std::string> v = {
        {"study", value_of(study_no_)},      {"material", value_of(material_)},
        {"conc", value_of(conc_unit_)},      {"species", species_ ? value_of(species_) : std::string()},
        {"exposure", value_of(exposure_)},   {"sex", value_of(sex_)},
        {"media", value_of(media_)},         {"analyst", value_of(analyst_)},
        {"test_title", value_of(title_)},    {"guideline", value_of(guideline_)},
        {"report_format", selected_report_format()}, {"data_type", selected_data_type()}};
    StudyRecord r;
    // The column list decides which values go into the record and in what order. at() throws for a
    // name the map above lacks, so a new record column needs an entry there as well.
    const auto& columns =
        spec_.form == StudyForm::Hypothesis ? hypothesis_record_columns() : shared_record_columns();
    for (const auto& c : columns)
        r.values.emplace_back(c, v.at(c));
    return r;
}

// ---- lists ---------------------------------------------------------------------

void Statistical_Analysis_Dialog::add_dose() { form::add_current(available_dose_list(), selected_dose_list()); }
void Statistical_Analysis_Dialog::remove_dose() { form::remove_current(selected_dose_list()); }
void Statistical_Analysis_Dialog::add_all_doses() { form::add_all(available_dose_list(), selected_dose_list()); }
// Empties the selected list only and puts nothing back into the available one.
void Statistical_Analysis_Dialog::remove_all_doses() { selected_dose_list()->clear(); }
void Statistical_Analysis_Dialog::add_variable() { form::add_current(available_column_list(), selected_column_list()); }
void Statistical_Analysis_Dialog::remove_variable() { form::remove_current(selected_column_list()); }
void Statistical_Analysis_Dialog::add_all_variables() { form::add_all(available_column_list(), selected_column_list()); }
void Statistical_Analysis_Dialog::remove_all_variables() { selected_column_list()->clear(); }

// ---- record ----------------------------------------------------------------------

void Statistical_Analysis_Dialog::show_initial_notice()
{
    show_info("Important Notice", "Selected \"Dose\", and \"Replicate No.\" are added automatically.", this);
}

// Works in three steps: check the data type, write the record, then check that it is complete.
// With show_msg false each failure is silent for the user and shows only in the result, which is
// how calculate uses it.
bool Statistical_Analysis_Dialog::enter_data(bool show_msg)
{
    // Stands before the write, so a record without a valid data type never replaces the stored
    // one.
    if (!is_data_type(selected_data_type())) {
        if (show_msg)
            show_error("Selection Error", "Please explicitly select a 'Data Type' before saving data.", this);
        return false;
    }
    const StudyRecord record = study_record();
    try {
        // The write comes before the completeness check on purpose of the order below: a
        // half-filled form is stored, and the user can load it again, although the method returns
        // false for it.
        write_study_record(record, record_path());
    } catch (const std::exception& e) {
        // Logged even when show_msg is false, since the caller then learns only that saving failed
        // and not why.
        OST_LOG_ERROR(log(), "Failed to save the study record: {}", e.what());
        if (show_msg)
            show_error("Save Error", QString("Failed to save data: %1").arg(q(e.what())), this);
        return false;
    }
    // Reached with the record already on disk; false here means incomplete, not unsaved.
    if (!record.complete()) {
        if (show_msg)
            show_warning("Missing Information", "Please fill in all fields.", this);
        return false;
    }
    if (show_msg)
        show_info("Success", "Data has been successfully entered.", this);
    return true;
}

void Statistical_Analysis_Dialog::load_data()
{
    // Names the columns that are read with at() and no test below. Sex, test_title, guideline and
    // report_format are not required and are guarded by has(), so a record without them still
    // loads. A column moved from one group to the other needs both places changed.
    std::vector<std::string> required = {"study", "material", "conc", "exposure", "media", "analyst"};
    if (spec_.form == StudyForm::Hypothesis)
        required.push_back("species");
    // The whole record is read and checked first, so a record that cannot
    // be used changes no field.
    const LoadedRecord rec = load_study_record(record_path(), required);
    // Returns before the first setter, so the fields keep what the user had typed.
    if (rec.error) {
        ui().message(rec.error->kind, q(rec.error->title), q(rec.error->text), this);
        return;
    }
    const auto& v = rec.values;
    study_no_->setText(q(v.at("study")));
    // The field may still be grey from its hint, and setText alone does not change the colour, so
    // a loaded number would look like a placeholder.
    form::set_text_colour(study_no_, Qt::black);
    material_->setText(q(v.at("material")));
    set_combo(conc_unit_, v.at("conc"));
    // Matches the form test above: species_ exists exactly when the form is Hypothesis, and then
    // "species" was required of the record.
    if (species_)
        set_combo(species_, v.at("species"));
    set_combo(exposure_, v.at("exposure"));
    if (rec.has("sex"))
        set_combo(sex_, v.at("sex"));
    set_combo(media_, v.at("media"));
    analyst_->setText(q(v.at("analyst")));
    // A record without a title gets this default rather than keeping the title now in the field,
    // which may belong to another study.
    set_combo(title_, rec.has("test_title") ? v.at("test_title") : std::string("Acute Toxicity"));
    if (rec.has("guideline"))
        set_combo(guideline_, v.at("guideline"));
    if (rec.has("report_format"))
        set_selected_report_format(v.at("report_format"));
    // The data type is chosen anew for every run.
    set_selected_data_type({});
}

void Statistical_Analysis_Dialog::clear_input()
{
    study_no_->clear();
    material_->clear();
    analyst_->clear();
    // These combos are all editable, so clearing the edit text empties them while their preset
    // lists stay. The null test is for species_ in the shared form.
    for (QComboBox* c : {conc_unit_, media_, exposure_, title_, guideline_, species_})
        if (c)
            c->setEditText({});
    // An editable sex field takes the text directly; the fixed list has no empty state to type
    // into and goes back to its first entry.
    if (sex_->isEditable())
        sex_->setEditText("Not Applicable");
    else
        sex_->setCurrentIndex(0);
    set_selected_report_format("PDF");
    // Empty text is no data type, so it clears the choice, and enter_data refuses to save until
    // one is picked again.
    set_selected_data_type({});
}

void Statistical_Analysis_Dialog::quit()
{
    hide();
    close();
}

// ---- the run ----------------------------------------------------------------------

bool Statistical_Analysis_Dialog::check_data_validity_consolidated(const std::vector<std::string>& columns,
                                                                   const std::vector<std::string>& doses)
{
    UiFeedback feedback(this);
    // Runs before the shared checks, and only for analyses whose spec asks for numeric doses. A
    // bad label ends the validation with one notice, and the shared checks are not reached.
    if (spec_.refuse_non_numeric_doses) {
        OST_LOG_INFO(log(), "Performing specific validation for {}: Checking for non-numeric dose groups.",
                     spec_.run.title);
        if (auto bad = first_non_numeric_dose(doses)) {
            OST_LOG_WARNING(log(), "Invalid non-numeric dose group for {} detected: '{}'", spec_.run.title, *bad);
            const Message m = invalid_dose_group_message(*bad);
            feedback.notice(m.kind, m.title, m.text);
            return false;
        }
        OST_LOG_INFO(log(), "Non-numeric dose validation passed.");
    }
    // The namespace has to be written out: inside the class the plain name means this member,
    // which hides the free function and takes only two arguments.
    return comparison::check_data_validity_consolidated(sheet(), columns, doses, initial_count_column(), feedback,
                                                        log());
}

RunOutcome Statistical_Analysis_Dialog::execute_loop(const std::vector<std::string>& columns,
                                                     const MethodSettings& settings, RunProgress* progress,
                                                     const fs::path& folder, Feedback& feedback)
{
    // The pauses are public members copied in at the start of the loop, so a caller that wants
    // other waits must set them before the run.
    LoopServices services = dialog_loop_services(feedback, progress, log(), this);
    services.column_pause_ms = column_pause_ms;
    services.end_pause_ms = end_pause_ms;
    LoopSettings loop;
    // Study number and report format are read from the widgets here, when the driver starts the
    // loop, and not when the user pressed the button.
    loop.study_no = value_of(study_no_);
    loop.report_format = selected_report_format();
    loop.report_folder = folder;
    return execute_analysis_loop(sheet(), columns, settings, spec_.run, loop, services);
}

void Statistical_Analysis_Dialog::calculate()
{
    // The run waits in local event loops; a second click meanwhile starts
    // nothing.
    const DialogRun run(running_);
    if (!run.started())
        return;

    // Read once and used both for the group limit and for the selection below, so the two cannot
    // disagree.
    const auto doses = selected_doses();
    // Only the upper limit is tested here: two doses go on, three are refused. Too few doses are a
    // matter for the driver, which gets spec_.run.min_doses.
    if (spec_.two_groups_only && doses.size() >= 3) {
        show_error("Selection Error",
                   "The 'Two-Group Comparison' module is designed for comparing exactly two groups (e.g., Control vs. "
                   "One Treatment).\n\nYou have selected 3 or more groups. Please use the 'Multi-Group Comparison' "
                   "module for this analysis or reduce your selection to two groups.",
                   this);
        // The dialog is brought back to the front after the message, so the user can reduce the
        // selection at once.
        raise();
        activateWindow();
        return;
    }
    // Lives on the stack of this call, and the hooks below capture it by reference along with
    // this, so no hook may be kept after calculate returns.
    UiFeedback feedback(this);
    RunHooks hooks;
    hooks.check_consolidated = [this](const std::vector<std::string>& c, const std::vector<std::string>& d) {
        return check_data_validity_consolidated(c, d);
    };
    hooks.confirm_rows_without_dose = [this, &feedback](const Selection& sel) {
        std::vector<std::string> read = sel.columns;
        // Quantal data also draws on the column of initially exposed subjects. It is added so that
        // a row with a value there but no dose is asked about too, even if the column is not among
        // the selected ones.
        if (sel.data_type == kQuantalData && !sel.initial_count_column.empty())
            read.push_back(sel.initial_count_column);
        return ostrivan::confirm_rows_without_dose(sheet(), read, feedback);
    };
    // Saves without messages of its own. The hook gives false for a missing data type, a failed
    // write and an incomplete record alike.
    hooks.enter_data = [this] { return enter_data(false); };
    hooks.select_report_folder = [this](int count) { return select_report_save_directory(this, count); };
    // The bar stands in the dialog above its buttons: the modal dialog
    // covers the main window during the run.
    hooks.open_progress = [this] { return initialize_progress_manager(form::progress_slot(this), log()); };
    // Settings, progress bar and folder come from the driver; only the feedback is taken from this
    // call, so messages of the loop and of the checks share one channel.
    hooks.execute_loop = [this, &feedback](const std::vector<std::string>& c, const MethodSettings& m,
                                           RunProgress* p, const fs::path& f) {
        return execute_loop(c, m, p, f, feedback);
    };
    // A copy of the choices as they stand now. Changes to the lists while the run waits in its
    // event loops do not reach the columns and doses being analysed.
    const Selection selection{selected_data_type(), selected_columns(), doses, initial_count_column()};
    auto out = comparison::calculate(selection, spec_.run.min_doses, feedback, hooks);
    // Without a result the outcome of the earlier run is kept, so last_outcome is not wiped by a
    // run that ended early.
    if (out)
        last_outcome_ = std::move(out);
}

}  // namespace ostrivan::comparison
