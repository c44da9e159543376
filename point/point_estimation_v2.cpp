/*
 * Builds the point estimation dialog and drives a run from the user's choices. The widgets hold
 * the state: build() creates them, the accessors read them, and load_data, enter_data and
 * clear_input move the study fields between the form and a one-row record on disk. calculate()
 * checks columns, data type and doses in turn, copies the sheet's table, saves the study record
 * and asks for a folder before it hands a PointRunSettings to execute_analysis_loop. The record
 * has to be saved before the loop starts, because the reports read the study from it and not from
 * the dialog. The outcome is kept in last_outcome_ and turned into the closing notice.
 */
#include "point/point_estimation_v2.h"

#include "platform/csv/csv.h"
#include "point/point_report.h"
#include "sheet/app_sheetmodel.h"
#include "shell/app_dialogs.h"
#include "shell/analysis_form.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/rows_without_dose.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace fs = std::filesystem;

namespace ostrivan::point {

namespace {

using form::kDirectInput;
using form::kStudyHint;

std::shared_ptr<spdlog::logger> dialog_log()
{
    return setup_module_logger("point_estimation_v2", "point_estimation_v2.log");
}

// The closing kDirectInput entry invites typing and is no endpoint itself; study_fields() passes
// the combo's text through field_value, so the entry does not reach the record as data.
const QStringList& endpoint_presets()
{
    static const QStringList l = {"LC", "EC", "LD", "IC", "LOEC", "NOEC", kDirectInput};
    return l;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

const std::vector<std::string>& PointEstimation::EXCLUDED_COLUMNS()
{
    static const std::vector<std::string> c = {"Dose", "Replicate No."};
    return c;
}

// model_ is set in the initializer list because build(), handed over here as a callback, reads the
// column labels and doses from it.
PointEstimation::PointEstimation(SheetModel* model, QWidget* parent) : QDialog(parent), model_(model)
{
    form::open_analysis_window(this, 900, [this] { build(); }, [this] { show_initial_notice(); });
}

PointEstimation::~PointEstimation() = default;

// Creates the widgets from top to bottom in the order they appear. The accessors further down
// dereference selection_ and the radio buttons without a check, so they may be called only after
// this has run. The edits, labels and group boxes get Qt parents, which delete them, so the dialog
// needs no delete of its own.
void PointEstimation::build()
{
    auto* root = new QVBoxLayout(this);

    root->addWidget(form::make_title_band(this, "Point Estimation", "(LCx, ECx, LDx, and ICx Estimation)"));

    // The first callback reads the labels from the model at the moment it is called, so it returns
    // the columns the sheet has then. With no model it returns an empty list.
    selection_ = new form::DataSelection(
        this, root,
        [this] {
            std::vector<std::string> names;
            if (model_)
                for (const auto& label : model_->df.column_labels())
                    names.push_back(label.text());
            return names;
        },
        {});

    // Dose groups: distinct Dose values as text, in order of first
    // appearance. A row without a dose cannot be assigned to a group and is
    // not offered.
    if (model_ && model_->df.has_column("Dose")) {
        // The set only answers whether a text was seen; the vector keeps the order, which a set
        // alone would lose by sorting. Dose texts 10, 0, 10, 5 give the labels 10, 0, 5. The
        // missing and blank tests stand before insert, so such a row never enters the set.
        // Duplicates are compared on the untrimmed text.
        std::set<std::string> seen;
        std::vector<std::string> labels;
        for (const Cell& c : model_->df.column("Dose").cells) {
            const std::string text = dose_text(c);
            if (!c.is_missing() && !trimmed(text).empty() && seen.insert(text).second)
                labels.push_back(text);
        }
        selection_->set_doses(labels);
    }

    // Study form.
    auto* study_box = new QGroupBox("Study Information", this);
    auto* sg = new QGridLayout(study_box);
    // Each form row takes two grid rows, the label above its field. "Sex:" at row 1, column 3 puts
    // its label in grid row 2 and its combo in grid row 3, while row 0 uses grid rows 0 and 1.
    const auto add_field = [sg, study_box](int row, int col, const QString& label, QWidget* w) {
        sg->addWidget(new QLabel(label, study_box), row * 2, col);
        sg->addWidget(w, row * 2 + 1, col);
    };
    // The hint is real text in the field, not Qt's placeholder property, so text() returns it.
    // That is why it is coloured grey here and why readers must pass the text through
    // form::field_value.
    study_no_ = new QLineEdit(kStudyHint, study_box);
    study_no_->setMinimumWidth(form::chars(study_no_, 15));
    form::set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(study_box);
    material_->setMinimumWidth(form::chars(material_, 25));
    guideline_ = form::make_preset_combo(study_box, form::guideline_presets(true), 22, true);
    conc_unit_ = form::make_preset_combo(study_box, form::unit_presets(), 8, true);
    endpoint_ = form::make_preset_combo(study_box, endpoint_presets(), 12, true);
    media_ = form::make_preset_combo(study_box, form::media_presets(true), 15, true);
    species_ = form::make_preset_combo(study_box, form::species_presets(), 22, true);
    title_ = form::make_preset_combo(study_box, form::title_presets(), 30, true);
    sex_ = form::make_preset_combo(study_box, form::sex_presets(), 8, false);
    analyst_ = new QLineEdit(study_box);
    analyst_->setMinimumWidth(form::chars(analyst_, 20));
    add_field(0, 0, "Study No.:", study_no_);
    add_field(0, 1, "Test Material:", material_);
    add_field(0, 2, "Test Guideline:", guideline_);
    add_field(0, 3, "Dose Unit:", conc_unit_);
    add_field(0, 4, "Endpoint Unit:", endpoint_);
    add_field(1, 0, "Test Medium:", media_);
    add_field(1, 1, "Test Species:", species_);
    add_field(1, 2, "Study Title:", title_);
    add_field(1, 3, "Sex:", sex_);
    add_field(1, 4, "Analyst:", analyst_);
    // Watches the study number and the combos that offer direct input. sex_ is not among them: it
    // is set by index and not by typed text.
    auto* placeholders = new form::PlaceholderFields(this);
    placeholders->watch_study_number(study_no_);
    for (QComboBox* c : {guideline_, conc_unit_, endpoint_, media_, species_, title_})
        placeholders->watch_direct_input(c);
    root->addWidget(study_box);

    const form::FormatChoice format = form::make_format_choice(this);
    // The two radio buttons are the only store of the report format; selected_report_format and
    // its setter work on them directly.
    pdf_radio_ = format.pdf;
    word_radio_ = format.word;
    root->addWidget(format.box);
    root->addWidget(form::make_record_actions(this, [this] { load_data(); }, [this] { enter_data(); },
                                              [this] { clear_input(); }));
    form::add_run_buttons(this, root, [this] { calculate(); }, [this] { quit(); });
}

// ---- state -------------------------------------------------------------------

std::string PointEstimation::selected_data_type() const { return selection_->data_type(); }
void PointEstimation::set_selected_data_type(const std::string& type) { selection_->set_data_type(type); }
std::string PointEstimation::initial_count_column() const { return selection_->initial_count_column(); }
void PointEstimation::set_initial_count_column(const std::string& column) { selection_->set_initial_count_column(column); }

// The list widgets themselves hold the chosen doses and columns. The dialog keeps no second copy,
// so there is nothing to bring into step after an add or a remove.
QListWidget* PointEstimation::available_dose_list() const { return selection_->doses.available; }
QListWidget* PointEstimation::selected_dose_list() const { return selection_->doses.selected; }
QListWidget* PointEstimation::available_column_list() const { return selection_->columns.available; }
QListWidget* PointEstimation::selected_column_list() const { return selection_->columns.selected; }
QGroupBox* PointEstimation::initial_section() const { return selection_->initial_section(); }
QComboBox* PointEstimation::initial_combo() const { return selection_->initial_combo(); }

std::vector<std::string> PointEstimation::available_doses() const { return form::items_of(available_dose_list()); }
std::vector<std::string> PointEstimation::selected_doses() const { return form::items_of(selected_dose_list()); }
std::vector<std::string> PointEstimation::available_columns() const { return form::items_of(available_column_list()); }
std::vector<std::string> PointEstimation::selected_columns() const { return form::items_of(selected_column_list()); }

// Only the Word button is asked, so anything else counts as PDF.
std::string PointEstimation::selected_report_format() const { return word_radio_->isChecked() ? "Word" : "PDF"; }

// Any text other than "Word" selects PDF, including an empty one from a saved record. Only one
// button is ticked; the other goes off because the pair is exclusive.
void PointEstimation::set_selected_report_format(const std::string& format)
{
    (format == "Word" ? word_radio_ : pdf_radio_)->setChecked(true);
}

// Gathers the form into the record that enter_data and save_record_for_run write. Report format
// and data type come from their own widgets and need no placeholder filter.
PointStudyRecord PointEstimation::study_fields() const
{
    PointStudyRecord r;
    // A field that shows its placeholder stands for nothing: the example
    // study number and "'Direct input'" are never stored as data.
    const auto value = [](const QString& text) { return form::field_value(text).toStdString(); };
    r.study = value(study_no_->text());
    r.material = value(material_->text());
    r.conc = value(conc_unit_->currentText());
    r.species = value(species_->currentText());
    r.sex = value(sex_->currentText());
    r.endpoint = value(endpoint_->currentText());
    r.media = value(media_->currentText());
    r.analyst = value(analyst_->text());
    r.test_title = value(title_->currentText());
    r.guideline = value(guideline_->currentText());
    r.report_format = selected_report_format();
    r.data_type = selected_data_type();
    return r;
}

// ---- lists ---------------------------------------------------------------------

using form::add_all;
using form::add_current;
using form::remove_current;

void PointEstimation::add_dose() { add_current(available_dose_list(), selected_dose_list()); }
// Removing works on the selected list alone; the available list is not involved, here or in the
// remove-all methods.
void PointEstimation::remove_dose() { remove_current(selected_dose_list()); }
void PointEstimation::add_all_doses() { add_all(available_dose_list(), selected_dose_list()); }
void PointEstimation::remove_all_doses() { selected_dose_list()->clear(); }
void PointEstimation::add_variable() { add_current(available_column_list(), selected_column_list()); }
void PointEstimation::remove_variable() { remove_current(selected_column_list()); }
void PointEstimation::add_all_variables() { add_all(available_column_list(), selected_column_list()); }
void PointEstimation::remove_all_variables() { selected_column_list()->clear(); }

// ---- actions -------------------------------------------------------------------

void PointEstimation::show_initial_notice()
{
    show_info("Important Notice", "Selected \"Dose\", and \"Replicate No.\" are added automatically.", this);
}

// Fills the form from row 0 of the record that enter_data and save_record_for_run write. A missing
// file or a table without rows is reported before any field is touched, so the form then stays as
// it was. An exception later on leaves the fields already set with their new values.
void PointEstimation::load_data()
{
    QWidget* over = main_window();
    const fs::path path = point_record_path();
    try {
        if (!fs::exists(path)) {
            show_error("Error", "No saved data found.", over);
            return;
        }
        const Table t = read_hand_off(path);
        if (t.row_count() == 0) {
            show_error("Error", "No data found in file.", over);
            return;
        }
        // The default stands in for a missing column only. A column that exists is shown as it is,
        // even when its cell is empty.
        const auto get = [&t](const std::string& c, const QString& missing = {}) -> QString {
            if (!t.has_column(c))
                return missing;
            return q(t.at(0, c).display_text());
        };
        study_no_->setText(get("study"));
        // The field may still be grey from its hint, and a loaded number must not look like one.
        form::set_text_colour(study_no_, Qt::black);
        material_->setText(get("material"));
        conc_unit_->setEditText(get("conc"));
        // findText returns -1 for a text that is not in the list, and index -1 would leave the
        // combo with no choice. std::max(0, -1) falls back to the first entry. A record without
        // this column leaves the current choice alone, as with guideline and report_format below.
        if (t.has_column("sex"))
            sex_->setCurrentIndex(std::max(0, sex_->findText(get("sex"))));
        species_->setEditText(get("species"));
        endpoint_->setEditText(get("endpoint", "LC"));
        media_->setEditText(get("media"));
        analyst_->setText(get("analyst"));
        title_->setEditText(get("test_title", "Acute Toxicity"));
        if (t.has_column("guideline"))
            guideline_->setEditText(get("guideline"));
        if (t.has_column("report_format"))
            set_selected_report_format(get("report_format").toStdString());
        // The data type is not taken over from the record. enter_data and calculate both refuse an
        // empty type, so the user has to choose it again after loading.
        set_selected_data_type({});
    } catch (const std::exception& e) {
        show_error("Error", QString("Error loading data: %1").arg(q(e.what())), over);
    }
}

// Saves the form on request. The return value is true only when the record was written and is
// complete.
bool PointEstimation::enter_data()
{
    QWidget* over = main_window();
    if (selected_data_type().empty()) {
        show_error("Selection Error", "Please explicitly select a 'Data Type' before saving data.", over);
        return false;
    }
    const PointStudyRecord record = study_fields();
    try {
        write_point_record(record, point_record_path());
    } catch (const std::exception& e) {
        show_error("Save Error", QString("Failed to save data: %1").arg(q(e.what())), over);
        return false;
    }
    // The completeness check comes after the write, so a partly filled form is on disk and can be
    // loaded again even though the user is warned and false is returned.
    if (!point_record_complete(record)) {
        show_warning("Missing Information", "Please fill in all fields.", over);
        return false;
    }
    show_info("Success", "Data has been successfully entered.", over);
    return true;
}

// Empties the study fields and returns sex to its first entry, the format to PDF and the data type
// to none. The chosen doses and columns stay, and so does the saved record.
void PointEstimation::clear_input()
{
    study_no_->clear();
    material_->clear();
    for (QComboBox* c : {conc_unit_, media_, species_, endpoint_, title_, guideline_})
        c->setEditText({});
    analyst_->clear();
    sex_->setCurrentIndex(0);
    set_selected_report_format("PDF");
    set_selected_data_type({});
}

// Hiding a dialog ends a running exec() loop, so control can return to the caller; close() then
// sends the close event.
void PointEstimation::quit()
{
    hide();
    close();
}

void PointEstimation::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

// Uses the top-level window of the parent, since the parent itself may be a widget nested inside
// it. Without a parent this is null and the message boxes have no owner.
QWidget* PointEstimation::main_window() const
{
    QWidget* p = parentWidget();
    return p ? p->window() : nullptr;
}

// Asks the user to confirm the data type, because it decides how the numbers are analysed. The
// empty type has to be refused first: the last branch takes every type that is neither quantal nor
// count and would describe an empty one as quantitative.
bool PointEstimation::confirm_data_type_selection(const std::string& type)
{
    if (type.empty()) {
        show_error("Selection Error", "Please select a 'Data Type' to proceed.", this);
        return false;
    }
    QString text;
    if (type == kQuantalData)
        text = "You have selected Quantal Data (e.g., mortality, immobility).\n\nIs this correct?";
    else if (type == kCountData)
        text = "You have selected Count Data (e.g., number of offspring, number of roots).\n\nThis will be analyzed "
               "using Linear- and Non-Linear Regression Methods.\n\nIs this correct?";
    else
        text = "You have selected Quantitative Data (e.g., growth, length, weight).\n\nThis will be analyzed using "
               "Linear- and Non-Linear Regression Methods.\n\nIs this correct?";
    return ui().ask_yes_no("Confirm Data Type", text, this);
}

// Runs the analysis from the checks to the closing notice. The checks on columns, data type, doses
// and rows without a dose come before the record is saved, so a run stopped by one of them leaves
// the files on disk unchanged. Once the record is saved, giving up at the folder choice does not
// undo it.
void PointEstimation::calculate()
{
    // The run waits in local event loops; a second click meanwhile starts
    // nothing.
    const DialogRun run(running_);
    if (!run.started())
        return;
    auto log = dialog_log();
    const auto columns = selected_columns();
    if (columns.empty()) {
        show_error("Error", "No columns selected for analysis.", this);
        return;
    }
    if (!confirm_data_type_selection(selected_data_type()))
        return;
    const auto doses = selected_doses();
    if (doses.empty()) {
        show_error("Error", "No dose groups selected for analysis.", this);
        return;
    }
    // Reports one label at a time. With two unsuitable groups selected, the user removes the
    // first, starts again and is then told of the second.
    if (auto bad = first_invalid_dose_label(doses)) {
        OST_LOG_WARNING(log, "Invalid non-numeric dose group for Point Estimation detected: '{}'", *bad);
        show_error("Invalid Dose Group",
                   QString("A non-numeric dose group ('%1') has been detected.\n\nThis type of group (e.g., a positive "
                           "control) is not suitable for Point Estimation analysis (LCx, ECx, ICp, etc.).\n\nPlease "
                           "remove this group from the 'Selected Dose Groups' to proceed with the analysis.")
                       .arg(q(*bad)),
                   main_window());
        return;
    }
    OST_LOG_INFO(log, "Non-numeric dose group validation passed for Point Estimation.");

    // A copy by value: event loops run during the analysis, and a change to the sheet meanwhile
    // must not reach a run that has started. Without a model the run gets an empty table.
    const Table snapshot = model_ ? model_->df : Table();
    // Rows without a dose belong to no group: the user hears how many are
    // left out before anything is written.
    {
        UiFeedback feedback(this);
        // The initial-count column of quantal data is read by the run as well, though it is not
        // one of the selected columns, so it is added to the columns that the check for rows
        // without a dose looks at.
        std::vector<std::string> read = columns;
        if (selected_data_type() == kQuantalData && !initial_count_column().empty())
            read.push_back(initial_count_column());
        if (!confirm_rows_without_dose(snapshot, read, feedback)) {
            OST_LOG_INFO(log, "Run stopped by the user: rows without a dose.");
            return;
        }
    }
    // The reports read the study record: it is saved from the form as it
    // stands now, so the report carries the study the dialog shows and its
    // file name agrees with its contents.
    if (!save_record_for_run())
        return;

    PointRunSettings s;
    s.data_type = selected_data_type();
    s.initial_count_column = initial_count_column();
    s.dose_groups = doses;
    s.columns = columns;
    // The study number and endpoint go through field_value here too, so an untouched hint does not
    // pass into the run settings.
    s.study_no = form::field_value(study_no_->text());
    s.endpoint = form::field_value(endpoint_->currentText());
    s.report_format = selected_report_format();
    s.parent = this;
    try {
        s.report_folder = select_report_save_directory(this, static_cast<int>(columns.size()));
    } catch (const std::exception& e) {
        show_error("Error", QString("An error occurred: %1").arg(q(e.what())), this);
        OST_LOG_ERROR(general_logger(), "Calculate Error: {}", e.what());
        return;
    }
    // An empty folder means none was chosen; the run ends without a message.
    if (s.report_folder.empty())
        return;

    // The bar stands in the dialog, above its buttons, where the user
    // looks while the modal dialog covers the main window.
    std::unique_ptr<ProgressManager> pm = std::make_unique<ProgressManager>(form::progress_slot(this), "top");
    pm->start("Processing", 300, 3, "determinate", "below");
    pm->update(0, "Initializing analysis...");
    // Holds pm by reference, so the callback may be used only while this function runs. It is
    // handed to the loop below, which calls it between steps.
    const auto progress = [&pm](double p, const QString& text) {
        pm->update(p, text);
        // Repaints and window moves are handled between the steps; clicks
        // and keys wait, so nothing the user does runs inside the run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        // Entries given through set_report_entries take precedence. point_report_entry is
        // overloaded, so a lambda picks the form with two arguments, and it is wrapped in
        // EntryLookup to give both branches the same type. If the loop throws, the assignment does
        // not happen and last_outcome_ still holds the previous run.
        last_outcome_ = execute_analysis_loop(
            snapshot, s,
            entries_ ? entries_
                     : EntryLookup([](const PointMethod& m, const std::string& f) { return point_report_entry(m, f); }),
            progress);
        // Leaves the finished bar visible for a moment, 800 ms unless end_pause_ms is changed. A
        // run that stopped early skips the pause.
        if (last_outcome_.reached_end)
            pause_event_loop(end_pause_ms);
        // The bar goes away before the notice opens, since the notice waits for the user. The
        // catch branch stops it for the same reason.
        pm->stop();
        const Notice end = run_end_notice(last_outcome_, s.report_folder);
        show_notice(end, this);
    } catch (const std::exception& e) {
        pm->stop();
        show_error("Error", QString("An error occurred: %1").arg(q(e.what())), this);
        OST_LOG_ERROR(general_logger(), "Calculate Error: {}", e.what());
    }
}

// Differs from enter_data in what stops it: only a failed write returns false, because the reports
// would then show an older study. An incomplete form brings a warning and the run goes on.
bool PointEstimation::save_record_for_run()
{
    const PointStudyRecord record = study_fields();
    try {
        write_point_record(record, point_record_path());
    } catch (const std::exception& e) {
        OST_LOG_ERROR(dialog_log(), "Failed to save the study record for the run: {}", e.what());
        show_error("Save Error",
                   QString("Failed to save data: %1\n\nThe reports would carry an earlier study; the run does not "
                           "start.")
                       .arg(q(e.what())),
                   this);
        return false;
    }
    if (!point_record_complete(record))
        show_warning("Warning", "Study Information is incomplete.", this);
    return true;
}

}  // namespace ostrivan::point
