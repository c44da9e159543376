#include "point/point_estimation_v2.h"

#include "platform/csv/csv.h"
#include "point/point_report_frame.h"
#include "sheet/app_sheetmodel.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"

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

const QString kDirectInput = "'Direct input'";
const QString kStudyHint = "ex) Test-1234";

std::shared_ptr<spdlog::logger> dialog_log()
{
    return setup_module_logger("point_estimation_v2", "point_estimation_v2.log");
}

const QStringList& guideline_presets()
{
    static const QStringList l = {"OECD 201", "OECD 202", "OECD 203", "OECD 207", "OECD 208", "OECD 210", "OECD 211",
                                  "OECD 212", "OECD 213", "OECD 214", "OECD 215", "OECD 216", "OECD 217", "OECD 218",
                                  "OECD 219", "OECD 220", "OECD 222", "OECD 225", "OECD 226", "OECD 227", "OECD 229",
                                  "OECD 230", "OECD 232", "OECD 245", "OECD 407", "OECD 408", "OECD 414", "OECD 416",
                                  "OECD 421", "OECD 422", "OECD 471", "OECD 473", "OECD 474", "OECD 475", "OECD 476",
                                  "OECD 478", "OECD 483", "OECD 486", "OECD 487", "OECD 488", "OECD 489", "OECD 490",
                                  kDirectInput};
    return l;
}
const QStringList& unit_presets()
{
    static const QStringList l = {"mg/L", "ug/L", "mg/kg", "%", "ug/plate", "mg/plate", kDirectInput};
    return l;
}
const QStringList& endpoint_presets()
{
    static const QStringList l = {"LC", "EC", "LD", "IC", "LOEC", "NOEC", kDirectInput};
    return l;
}
const QStringList& media_presets()
{
    static const QStringList l = {"Elendt M4",          "Elendt M7",           "US EPA",
                                  "Natural Spring Water", "Filtered Tap Water", "Reconstituted Water",
                                  "Minimal Glucose Medium", "Nutrient Broth",   "Top/Overlay Agar",
                                  "Not Applicable",     kDirectInput};
    return l;
}
const QStringList& species_presets()
{
    static const QStringList l = {"Zebrafish (Danio rerio)",
                                  "Japnese medaka (Oryzias latipes)",
                                  "Fathead minnow (Pimephales promelas)",
                                  "Common carp (Cyprinus carpio)",
                                  "Daphnia magna",
                                  "Daphnia pluex",
                                  "Ceriodaphnia dubia",
                                  "Midge (Chironomus tentans)",
                                  "Earthworm (Eisenia foetida)",
                                  "Honey bee (Apis mellifera)",
                                  "Duckweed (Lemna gibba)",
                                  kDirectInput};
    return l;
}
const QStringList& title_presets()
{
    static const QStringList l = {"Acute Toxicity",
                                  "Acute Immobilisation",
                                  "Growth Inhibition",
                                  "Early Life Stage Toxicity",
                                  "Prolonged Toxicity",
                                  "Full Life Cycle Toxicity",
                                  "Reproduction",
                                  "Bacterial Reverse Mutation (Ames)",
                                  "In Vitro Mammalian Chromosomal Aberration",
                                  "Mammalian Erythrocyte Micronucleus",
                                  "Mammalian Bone Marrow Chromosomal Aberration",
                                  "In Vitro Mammalian Cell Gene Mutation using the Hprt and xprt genes",
                                  "Rodent Dominant Lethal",
                                  "Mammalian Spermatogonial Chromosomal Aberration",
                                  "Unscheduled DNA Synthesis (UDS) with Mammalian Liver Cells In Vivo",
                                  "In Vitro Mammalian Cell Micronucleus",
                                  "Transgenic Rodent Somatic and Germ Cell Gene Mutation Assays",
                                  "In Vivo Mammalian Alkaline Comet Assay",
                                  "In Vitro Mammalian Cell Gene Mutation Using the Thymidine Kinase Gene",
                                  kDirectInput};
    return l;
}

void set_text_colour(QLineEdit* e, const QColor& c)
{
    if (!e)
        return;
    QPalette p = e->palette();
    p.setColor(QPalette::Text, c);
    e->setPalette(p);
}

int chars(QWidget* w, int n) { return w->fontMetrics().averageCharWidth() * n + 12; }

QComboBox* make_combo(QWidget* parent, const QStringList& presets, const QString& start, int width, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setEditable(editable);
    c->addItems(presets);
    if (editable)
        c->setCurrentText(start);
    else
        c->setCurrentIndex(std::max(0, static_cast<int>(presets.indexOf(start))));
    c->setMinimumWidth(chars(c, width));
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

std::vector<std::string> items_of(const QListWidget* l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
        out.push_back(l->item(i)->text().toStdString());
    return out;
}

bool list_has(const QListWidget* l, const QString& text)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text)
            return true;
    return false;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

const std::vector<std::string>& PointEstimation::EXCLUDED_COLUMNS()
{
    static const std::vector<std::string> c = {"Dose", "Replicate No."};
    return c;
}

PointEstimation::PointEstimation(SheetModel* model, QWidget* parent) : QDialog(parent), model_(model)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    setMinimumSize(900, 900);
    applyStyles(this);
    set_icon(this);
    build();
    center_window(this, 900, 900);
    show();
    QTimer::singleShot(200, this, [this] { show_initial_notice(); });
}

PointEstimation::~PointEstimation() = default;

void PointEstimation::build()
{
    auto* root = new QVBoxLayout(this);

    // Title strip.
    auto* strip = new QWidget(this);
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, Qt::white);
    strip->setPalette(sp);
    auto* sl = new QVBoxLayout(strip);
    auto* t1 = new QLabel("Point Estimation", strip);
    t1->setFont(QFont("Helvetica", 14, QFont::Bold));
    t1->setAlignment(Qt::AlignCenter);
    auto* t2 = new QLabel("(LCx, ECx, LDx, and ICx Estimation)", strip);
    t2->setFont(QFont("Helvetica", 11));
    t2->setStyleSheet("color: magenta;");
    t2->setAlignment(Qt::AlignCenter);
    sl->addWidget(t1);
    sl->addWidget(t2);
    root->addWidget(strip);

    // Data type.
    auto* type_box = new QGroupBox("Select Data Type", this);
    auto* tl = new QHBoxLayout(type_box);
    type_group_ = new QButtonGroup(this);
    count_radio_ = new QRadioButton(q(kCountData), type_box);
    quantal_radio_ = new QRadioButton(q(kQuantalData), type_box);
    continuous_radio_ = new QRadioButton(q(kContinuousData), type_box);
    for (auto* r : {count_radio_, quantal_radio_, continuous_radio_}) {
        type_group_->addButton(r);
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on && !updating_type_) {
                data_type_ = r->text().toStdString();
                on_data_type_changed();
            }
        });
    }
    tl->addWidget(count_radio_, 0, Qt::AlignLeft);
    tl->addWidget(quantal_radio_, 0, Qt::AlignCenter);
    tl->addWidget(continuous_radio_, 0, Qt::AlignRight);
    root->addWidget(type_box);

    // Initial exposed column.
    initial_box_ = new QGroupBox("Initial Exposed Data Column (Required for Quantal Data)", this);
    auto* il = new QHBoxLayout(initial_box_);
    initial_combo_ = new QComboBox(initial_box_);
    initial_combo_->setEditable(false);
    initial_combo_->setMinimumWidth(chars(initial_combo_, 40));
    if (model_) {
        for (const auto& label : model_->df.column_labels()) {
            const std::string name = label.text();
            if (name != "Dose" && name != "Replicate No.")
                initial_combo_->addItem(q(name));
        }
    }
    initial_combo_->setCurrentIndex(-1);
    connect(initial_combo_, &QComboBox::activated, this, [this](int) { update_available_columns(); });
    il->addWidget(initial_combo_);
    il->addStretch();
    root->addWidget(initial_box_);
    initial_box_->setVisible(false);

    // Two list pairs.
    const auto list_pair = [this, root](const QString& title, const QString& left, const QString& right,
                                        QListWidget*& avail, QListWidget*& sel, auto add, auto remove, auto add_all,
                                        auto remove_all) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        avail = new QListWidget(box);
        sel = new QListWidget(box);
        for (auto* l : {avail, sel}) {
            l->setSelectionMode(QAbstractItemView::SingleSelection);
            l->setMinimumWidth(chars(l, 20));
            l->setMinimumHeight(l->fontMetrics().height() * 5 + 8);
            l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        grid->addWidget(new QLabel(left, box), 0, 0);
        grid->addWidget(new QLabel(right, box), 0, 2);
        grid->addWidget(avail, 1, 0);
        auto* buttons = new QVBoxLayout;
        const std::pair<const char*, void (PointEstimation::*)()> defs[] = {
            {"Add", add}, {"Remove", remove}, {"Add All", add_all}, {"Remove All", remove_all}};
        for (const auto& [text, fn] : defs) {
            auto* b = new QPushButton(text, box);
            connect(b, &QPushButton::clicked, this, [this, fn = fn] { (this->*fn)(); });
            buttons->addWidget(b);
        }
        buttons->addStretch();
        grid->addLayout(buttons, 1, 1);
        grid->addWidget(sel, 1, 2);
        root->addWidget(box, 1);
    };
    list_pair("Select Dose Groups to Analyze", "Available Dose Groups", "Selected Dose Groups", avail_doses_,
              sel_doses_, &PointEstimation::add_dose, &PointEstimation::remove_dose, &PointEstimation::add_all_doses,
              &PointEstimation::remove_all_doses);
    list_pair("Select Columns to Analyze", "Available Variables (columns)", "Selected Variables (columns)",
              avail_cols_, sel_cols_, &PointEstimation::add_variable, &PointEstimation::remove_variable,
              &PointEstimation::add_all_variables, &PointEstimation::remove_all_variables);

    // Dose groups: distinct Dose values as text, in order of first
    // appearance. A row without a dose cannot be assigned to a group and is
    // not offered.
    if (model_ && model_->df.has_column("Dose")) {
        std::set<std::string> seen;
        for (const Cell& c : model_->df.column("Dose").cells) {
            const std::string text = dose_text(c);
            if (c.is_missing() || trimmed(text).empty() || !seen.insert(text).second)
                continue;
            avail_doses_->addItem(q(text));
        }
    }

    // Study form.
    auto* study_box = new QGroupBox("Study Information", this);
    auto* sg = new QGridLayout(study_box);
    const auto add_field = [sg, study_box](int row, int col, const QString& label, QWidget* w) {
        sg->addWidget(new QLabel(label, study_box), row * 2, col);
        sg->addWidget(w, row * 2 + 1, col);
    };
    study_no_ = new QLineEdit(kStudyHint, study_box);
    study_no_->setMinimumWidth(chars(study_no_, 15));
    set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(study_box);
    material_->setMinimumWidth(chars(material_, 25));
    guideline_ = make_combo(study_box, guideline_presets(), "OECD 201", 22, true);
    conc_unit_ = make_combo(study_box, unit_presets(), "mg/L", 8, true);
    endpoint_ = make_combo(study_box, endpoint_presets(), "LC", 12, true);
    media_ = make_combo(study_box, media_presets(), "Elendt M4", 15, true);
    species_ = make_combo(study_box, species_presets(), "Zebrafish (Danio rerio)", 22, true);
    title_ = make_combo(study_box, title_presets(), "Acute Toxicity", 30, true);
    sex_ = make_combo(study_box, {"Not Applicable", "Male", "Female"}, "Not Applicable", 8, false);
    analyst_ = new QLineEdit(study_box);
    analyst_->setMinimumWidth(chars(analyst_, 20));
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
    study_no_->installEventFilter(this);
    for (QComboBox* c : {guideline_, conc_unit_, endpoint_, media_, species_, title_}) {
        c->lineEdit()->installEventFilter(this);
        connect(c, &QComboBox::activated, this, [c](int index) {
            if (c->itemText(index) == kDirectInput)
                c->setEditText({});
            set_text_colour(c->lineEdit(), Qt::black);
        });
    }
    root->addWidget(study_box);

    // Report format.
    auto* fmt_box = new QGroupBox("Analysis Report Format", this);
    auto* fl = new QHBoxLayout(fmt_box);
    auto* fmt_group = new QButtonGroup(this);
    pdf_radio_ = new QRadioButton("PDF", fmt_box);
    word_radio_ = new QRadioButton("MS Word", fmt_box);
    fmt_group->addButton(pdf_radio_);
    fmt_group->addButton(word_radio_);
    pdf_radio_->setChecked(true);
    fl->addWidget(pdf_radio_);
    fl->addWidget(word_radio_);
    fl->addStretch();
    root->addWidget(fmt_box);

    // Study information actions.
    auto* act_box = new QGroupBox("Study Information Data Actions", this);
    auto* al = new QHBoxLayout(act_box);
    al->addStretch();
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Load Last Input", [this] { load_data(); }},
        {"Enter Data", [this] { enter_data(); }},
        {"Clear Data", [this] { clear_input(); }}};
    for (const auto& [text, fn] : actions) {
        auto* b = new QPushButton(text, act_box);
        b->setMinimumWidth(chars(b, 15));
        connect(b, &QPushButton::clicked, this, fn);
        al->addWidget(b);
    }
    al->addStretch();
    root->addWidget(act_box);

    // Estimation row.
    auto* est = new QHBoxLayout;
    est->addStretch();
    auto* est_col = new QVBoxLayout;
    auto* est_buttons = new QHBoxLayout;
    auto* run = new QPushButton("Estimation", this);
    auto* close = new QPushButton("Close", this);
    run->setObjectName("estimation_button");
    close->setObjectName("close_button");
    for (auto* b : {run, close}) {
        b->setMinimumWidth(chars(b, 20));
        est_buttons->addWidget(b);
    }
    connect(run, &QPushButton::clicked, this, [this] { calculate(); });
    connect(close, &QPushButton::clicked, this, [this] { quit(); });
    auto* note = new QLabel("Analysis method will be automatically selected based on your input data.", this);
    QFont nf("Helvetica", 9);
    nf.setItalic(true);
    note->setFont(nf);
    note->setStyleSheet("color: magenta;");
    est_col->addLayout(est_buttons);
    est_col->addWidget(note);
    est->addLayout(est_col);
    root->addLayout(est);

    update_available_columns();
}

// ---- state -------------------------------------------------------------------

std::string PointEstimation::selected_data_type() const { return data_type_; }

void PointEstimation::set_selected_data_type(const std::string& type)
{
    updating_type_ = true;
    type_group_->setExclusive(false);
    count_radio_->setChecked(type == kCountData);
    quantal_radio_->setChecked(type == kQuantalData);
    continuous_radio_->setChecked(type == kContinuousData);
    type_group_->setExclusive(true);
    updating_type_ = false;
    data_type_ = (type == kCountData || type == kQuantalData || type == kContinuousData) ? type : std::string();
    on_data_type_changed();
}

std::string PointEstimation::initial_count_column() const
{
    return initial_combo_->currentIndex() < 0 ? std::string() : initial_combo_->currentText().toStdString();
}

void PointEstimation::set_initial_count_column(const std::string& column)
{
    initial_combo_->setCurrentIndex(initial_combo_->findText(q(column)));
    update_available_columns();
}

std::vector<std::string> PointEstimation::available_doses() const { return items_of(avail_doses_); }
std::vector<std::string> PointEstimation::selected_doses() const { return items_of(sel_doses_); }
std::vector<std::string> PointEstimation::available_columns() const { return items_of(avail_cols_); }
std::vector<std::string> PointEstimation::selected_columns() const { return items_of(sel_cols_); }

std::string PointEstimation::selected_report_format() const { return word_radio_->isChecked() ? "Word" : "PDF"; }

void PointEstimation::set_selected_report_format(const std::string& format)
{
    (format == "Word" ? word_radio_ : pdf_radio_)->setChecked(true);
}

PointStudyRecord PointEstimation::study_fields() const
{
    PointStudyRecord r;
    r.study = study_no_->text().toStdString();
    r.material = material_->text().toStdString();
    r.conc = conc_unit_->currentText().toStdString();
    r.species = species_->currentText().toStdString();
    r.sex = sex_->currentText().toStdString();
    r.endpoint = endpoint_->currentText().toStdString();
    r.media = media_->currentText().toStdString();
    r.analyst = analyst_->text().toStdString();
    r.test_title = title_->currentText().toStdString();
    r.guideline = guideline_->currentText().toStdString();
    r.report_format = selected_report_format();
    r.data_type = data_type_;
    return r;
}

void PointEstimation::on_data_type_changed()
{
    const bool quantal = data_type_ == kQuantalData;
    initial_box_->setVisible(quantal);
    if (!quantal)
        initial_combo_->setCurrentIndex(-1);
    update_available_columns();
}

void PointEstimation::update_available_columns()
{
    avail_cols_->clear();
    if (model_) {
        const std::string initial = data_type_ == kQuantalData ? initial_count_column() : std::string();
        for (const auto& label : model_->df.column_labels()) {
            const std::string name = label.text();
            if (name == "Dose" || name == "Replicate No." || (!initial.empty() && name == initial))
                continue;
            avail_cols_->addItem(q(name));
        }
    }
    sel_cols_->clear();
}

// ---- lists ---------------------------------------------------------------------

namespace {

void add_current(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* item = from->currentItem();
    if (item && !list_has(to, item->text()))
        to->addItem(item->text());
}

void remove_current(QListWidget* list)
{
    if (QListWidgetItem* item = list->currentItem())
        delete list->takeItem(list->row(item));
}

void add_all(QListWidget* from, QListWidget* to)
{
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
}

}  // namespace

void PointEstimation::add_dose() { add_current(avail_doses_, sel_doses_); }
void PointEstimation::remove_dose() { remove_current(sel_doses_); }
void PointEstimation::add_all_doses() { add_all(avail_doses_, sel_doses_); }
void PointEstimation::remove_all_doses() { sel_doses_->clear(); }
void PointEstimation::add_variable() { add_current(avail_cols_, sel_cols_); }
void PointEstimation::remove_variable() { remove_current(sel_cols_); }
void PointEstimation::add_all_variables() { add_all(avail_cols_, sel_cols_); }
void PointEstimation::remove_all_variables() { sel_cols_->clear(); }

// ---- hints -----------------------------------------------------------------------

bool PointEstimation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit) {
            const bool in = event->type() == QEvent::FocusIn;
            if (edit == study_no_) {
                if (in && edit->text() == kStudyHint)
                    edit->clear();
                else if (!in && edit->text().isEmpty())
                    edit->setText(kStudyHint);
                set_text_colour(edit, Qt::black);
            } else {
                if (in && edit->text() == kDirectInput) {
                    edit->clear();
                    set_text_colour(edit, Qt::black);
                } else if (!in && edit->text().isEmpty()) {
                    // After the focus change has been handled: the combo box
                    // would otherwise take the hint for a chosen preset.
                    QTimer::singleShot(0, edit, [edit] {
                        if (edit->text().isEmpty() && !edit->hasFocus()) {
                            edit->setText(kDirectInput);
                            set_text_colour(edit, Qt::gray);
                        }
                    });
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- actions -------------------------------------------------------------------

void PointEstimation::show_initial_notice()
{
    show_info("Important Notice", "Selected \"Dose\", and \"Replicate No.\" are added automatically.", this);
}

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
        const auto get = [&t](const std::string& c, const QString& missing = {}) -> QString {
            if (!t.has_column(c))
                return missing;
            return q(t.at(0, c).display_text());
        };
        study_no_->setText(get("study"));
        set_text_colour(study_no_, Qt::black);
        material_->setText(get("material"));
        conc_unit_->setEditText(get("conc"));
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
        set_selected_data_type({});
    } catch (const std::exception& e) {
        show_error("Error", QString("Error loading data: %1").arg(q(e.what())), over);
    }
}

bool PointEstimation::enter_data()
{
    QWidget* over = main_window();
    if (data_type_.empty()) {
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
    if (!point_record_complete(record)) {
        show_warning("Missing Information", "Please fill in all fields.", over);
        return false;
    }
    show_info("Success", "Data has been successfully entered.", over);
    return true;
}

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

void PointEstimation::quit()
{
    hide();
    close();
}

void PointEstimation::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

QWidget* PointEstimation::main_window() const
{
    QWidget* p = parentWidget();
    return p ? p->window() : nullptr;
}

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

void PointEstimation::calculate()
{
    auto log = dialog_log();
    const auto columns = selected_columns();
    if (columns.empty()) {
        show_error("Error", "No columns selected for analysis.", this);
        return;
    }
    if (!confirm_data_type_selection(data_type_))
        return;
    const auto doses = selected_doses();
    if (doses.empty()) {
        show_error("Error", "No dose groups selected for analysis.", this);
        return;
    }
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

    const Table snapshot = model_ ? model_->df : Table();
    PointRunSettings s;
    s.data_type = data_type_;
    s.initial_count_column = initial_count_column();
    s.dose_groups = doses;
    s.columns = columns;
    s.study_no = study_no_->text();
    s.endpoint = endpoint_->currentText();
    s.report_format = selected_report_format();
    s.parent = this;
    try {
        s.report_folder = select_report_save_directory(this, static_cast<int>(columns.size()));
    } catch (const std::exception& e) {
        show_error("Error", QString("An error occurred: %1").arg(q(e.what())), this);
        OST_LOG_ERROR(general_logger(), "Calculate Error: {}", e.what());
        return;
    }
    if (s.report_folder.empty())
        return;

    std::unique_ptr<ProgressManager> pm;
    if (QWidget* main = main_window()) {
        pm = std::make_unique<ProgressManager>(main, "top");
        pm->start("Processing", 300, 3, "determinate", "below");
        pm->update(0, "Initializing analysis...");
    }
    try {
        last_outcome_ = execute_analysis_loop(
            snapshot, s, point_report_entry,
            [&pm](double p, const QString& text) {
                if (pm)
                    pm->update(p, text);
            });
        if (last_outcome_.reached_end && end_pause_ms > 0) {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < end_pause_ms)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (last_outcome_.produced() < static_cast<int>(last_outcome_.columns.size()))
            show_warning("Point Estimation Finished", last_outcome_.summary(), this);
    } catch (const std::exception& e) {
        if (pm)
            pm->stop();
        show_error("Error", QString("An error occurred: %1").arg(q(e.what())), this);
        OST_LOG_ERROR(general_logger(), "Calculate Error: {}", e.what());
    }
    if (pm)
        pm->stop();
}

}  // namespace ostrivan::point
