#include "algae/algae_estimation_v2.h"

#include "platform/log/module_log.h"
#include "sheet/app_sheetmodel.h"
#include "shell/analysis_form.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace fs = std::filesystem;

namespace ostrivan::algae {

namespace {

const QString kDirect = kDirectInput;
const QString kHint = kStudyPlaceholder;

std::shared_ptr<spdlog::logger> dialog_log() { return setup_module_logger("algae_estimation", "algae_estimation.log"); }

QString q(const std::string& s) { return QString::fromStdString(s); }

void set_text_colour(QLineEdit* e, const QColor& c)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, c);
    e->setPalette(p);
}

int chars(QWidget* w, int n) { return w->fontMetrics().averageCharWidth() * n + 12; }

QComboBox* make_combo(QWidget* parent, const QStringList& presets, const QString& start, int width)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->addItems(presets);
    c->setCurrentText(start);
    c->setInsertPolicy(QComboBox::NoInsert);
    if (width > 0)
        c->setMinimumWidth(chars(c, width));
    return c;
}

}  // namespace

AlgaeEstimation::AlgaeEstimation(SheetModel* model, QWidget* parent) : QDialog(parent), model_(model)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    setMinimumSize(800, 520);
    applyStyles(this);
    set_icon(this);
    build();
    center_window(this, 800, 520);
    show();
}

AlgaeEstimation::~AlgaeEstimation() = default;

void AlgaeEstimation::build()
{
    auto* root = new QVBoxLayout(this);

    auto* strip = new QWidget(this);
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, Qt::white);
    strip->setPalette(sp);
    auto* sl = new QVBoxLayout(strip);
    auto* t1 = new QLabel("Algae and Cyanobacteria, Growth Inhibition Test", strip);
    t1->setFont(QFont("Helvetica", 14, QFont::Bold));
    t1->setAlignment(Qt::AlignCenter);
    auto* t2 = new QLabel("(Estimation of Test Validity, EC10, EC20, EC50, NOEC, and LOEC)", strip);
    t2->setFont(QFont("Helvetica", 11));
    t2->setStyleSheet("color: magenta;");
    t2->setAlignment(Qt::AlignCenter);
    sl->addWidget(t1);
    sl->addWidget(t2);
    root->addWidget(strip);

    auto* type_box = new QGroupBox("Test Type Selection", this);
    auto* tl = new QHBoxLayout(type_box);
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
    const auto add_field = [sg, study_box](int row, int col, const QString& label, QWidget* w) {
        sg->addWidget(new QLabel(label, study_box), row * 2, col);
        sg->addWidget(w, row * 2 + 1, col);
    };
    study_no_ = new QLineEdit(kHint, study_box);
    set_text_colour(study_no_, Qt::gray);
    material_ = new QLineEdit(study_box);
    material_->setMinimumWidth(chars(material_, 35));
    guideline_ = make_combo(study_box, {"OECD 201", kDirect}, "OECD 201", 20);
    species_ = make_combo(study_box,
                          {"Pseudokirchneriella subcapita", "Desmodesmus subspicatus", "Navicula pelliculosa",
                           "Anabaena flos-aquae", "Synechococcus leopoliensis", kDirect},
                          "Pseudokirchneriella subcapita", 30);
    conc_unit_ = make_combo(study_box, {"mg/L", "ug/L", "mg/kg", "%", kDirect}, "mg/L", 0);
    media_ = make_combo(study_box, {"OECD medium", "US. EPA medium (AAP)", kDirect}, "OECD medium", 20);
    exposure_ = make_combo(study_box, {"24 hours", "48 hours", "72 hours", "96 hours", kDirect}, "72 hours", 0);
    analyst_ = new QLineEdit(study_box);
    add_field(0, 0, "Study No.:", study_no_);
    add_field(0, 1, "Test Material:", material_);
    add_field(0, 2, "Test Guideline:", guideline_);
    add_field(0, 3, "Test Species:", species_);
    add_field(1, 0, "Concentration unit:", conc_unit_);
    add_field(1, 1, "Growth Medium:", media_);
    add_field(1, 2, "Exposure Time:", exposure_);
    add_field(1, 3, "Analyst:", analyst_);
    study_no_->installEventFilter(this);
    for (QComboBox* c : {guideline_, species_, conc_unit_, media_, exposure_}) {
        c->lineEdit()->installEventFilter(this);
        connect(c, &QComboBox::activated, this, [c](int index) {
            if (c->itemText(index) == kDirect)
                c->setEditText({});
        });
    }
    root->addWidget(study_box);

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

    auto* act_box = new QGroupBox("Study Information Data Actions", this);
    auto* al = new QHBoxLayout(act_box);
    al->addStretch();
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Load Last Input", [this] { load_data(); }},
        {"Enter Data", [this] { enter_data(); }},
        {"Clear Data", [this] { clear_input(); }}};
    for (const auto& [text, fn] : actions) {
        auto* b = new QPushButton(text, act_box);
        b->setMinimumWidth(chars(b, 20));
        connect(b, &QPushButton::clicked, this, fn);
        al->addWidget(b);
    }
    al->addStretch();
    root->addWidget(act_box);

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
}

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

void AlgaeEstimation::set_test_type(const std::string& type)
{
    type_group_->setExclusive(false);
    limit_radio_->setChecked(type == kLimitTest);
    definitive_radio_->setChecked(type == kDefinitiveTest);
    type_group_->setExclusive(true);
}

std::string AlgaeEstimation::selected_report_format() const { return word_radio_->isChecked() ? "Word" : "PDF"; }

void AlgaeEstimation::set_selected_report_format(const std::string& format)
{
    (format == "Word" ? word_radio_ : pdf_radio_)->setChecked(true);
}

bool AlgaeEstimation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            const bool in = event->type() == QEvent::FocusIn;
            if (edit == study_no_) {
                if (in && edit->text() == kHint) {
                    edit->clear();
                    set_text_colour(edit, Qt::black);
                } else if (!in && edit->text().isEmpty()) {
                    edit->setText(kHint);
                    set_text_colour(edit, Qt::gray);
                }
            } else if (in && edit->text() == kDirect) {
                edit->clear();
            } else if (!in && edit->text().isEmpty()) {
                // After the combo box has handled the focus change.
                QTimer::singleShot(0, edit, [edit] {
                    if (edit->text().isEmpty() && !edit->hasFocus())
                        edit->setText(kDirect);
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AlgaeEstimation::load_data()
{
    const fs::path path = algae_record_path();
    if (!fs::exists(path)) {
        show_error("Error", "No saved data found.", this);
        return;
    }
    try {
        const AlgaeStudyRecord r = read_algae_record(path);
        study_no_->setText(q(r.study));
        set_text_colour(study_no_, Qt::black);
        material_->setText(q(r.material));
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
        if (what.find("no data row") != std::string::npos)
            show_error("Error", "No data found in file.", this);
        else
            show_error("Error", QString("Error loading data: %1").arg(q(what)), this);
    }
}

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
    const table::Table sheet = model_ ? model_->df : table::Table();
    std::unique_ptr<ProgressManager> pm;
    UiFeedback feedback(this, [&pm](double percent, const std::string& text) {
        if (pm)
            pm->update(percent, q(text));
    });
    AlgaeRunHooks hooks;
    hooks.choose_folder = [this, &pm] {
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
        last_outcome_ = {};
        last_outcome_.reason = e.what();
    }
    if (pm)
        pm->stop();
    if (last_outcome_.status == AlgaeRunStatus::Produced)
        show_info("Analysis Complete",
                  QString("The algae report has been generated.\n\nFile: %1\nReport folder:\n%2")
                      .arg(q(last_outcome_.report.filename().string()),
                           q(fs::absolute(last_outcome_.report.parent_path()).lexically_normal().string())),
                  this);
}

}  // namespace ostrivan::algae
