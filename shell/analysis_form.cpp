/*
 * Builds the widgets that the analysis dialogs share and wires up their behaviour.
 * open_analysis_window prepares a dialog, lets the caller's build function fill it and then shows
 * it; the make_ functions return widgets owned by the parent they are given. DataSelection ties
 * the data type, the initial-exposed column and the column lists together: a change to either of
 * the first two ends in update_available_columns, which refills the available columns and empties
 * the selected ones. PlaceholderFields watches focus events to swap hint texts in and out, and
 * field_value turns a remaining hint into an empty value when a field is read.
 */
#include "shell/analysis_form.h"

#include "shell/app_utils.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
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

#include <algorithm>

namespace ostrivan::form {

QStringList guideline_presets(bool with_203)
{
    QStringList l;
    for (int n : {201, 202, 203, 207, 208, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 222, 225, 226, 227,
                  229, 230, 232, 245, 407, 408, 414, 416, 421, 422, 471, 473, 474, 475, 476, 478, 483, 486, 487, 488,
                  489, 490}) {
        if (n == 203 && !with_203)
            continue;
        l << QString("OECD %1").arg(n);
    }
    // This entry has to stay identical to kDirectInput, because watch_direct_input, eventFilter
    // and field_value recognise it by comparing text.
    l << kDirectInput;
    return l;
}

QStringList unit_presets() { return {"mg/L", "ug/L", "mg/kg", "%", "ug/plate", "mg/plate", kDirectInput}; }

QStringList media_presets(bool with_microbial)
{
    QStringList l = {"Elendt M4", "Elendt M7", "US EPA", "Natural Spring Water", "Filtered Tap Water",
                     "Reconstituted Water"};
    if (with_microbial)
        l << "Minimal Glucose Medium" << "Nutrient Broth" << "Top/Overlay Agar";
    l << "Not Applicable" << kDirectInput;
    return l;
}

QStringList species_presets()
{
    return {"Zebrafish (Danio rerio)",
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
}

QStringList exposure_presets()
{
    return {"24-hours", "48-hours", "72-hours", "96-hours", "7-days", "10-days", "14-days", "21-days", kDirectInput};
}

QStringList sex_presets() { return {"Not Applicable", "Male", "Female"}; }

QStringList title_presets(const QString& micronucleus_entry)
{
    return {"Acute Toxicity",
            "Acute Immobilisation",
            "Growth Inhibition",
            "Early Life Stage Toxicity",
            "Prolonged Toxicity",
            "Full Life Cycle Toxicity",
            "Reproduction",
            "Bacterial Reverse Mutation (Ames)",
            "In Vitro Mammalian Chromosomal Aberration",
            micronucleus_entry,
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
}

// Square form: passes `size` as both width and height to the overload below.
void open_analysis_window(QDialog* dialog, int size, const std::function<void()>& build, std::function<void()> notice)
{
    open_analysis_window(dialog, size, size, build, std::move(notice));
}

void open_analysis_window(QDialog* dialog, int width, int height, const std::function<void()>& build,
                          std::function<void()> notice)
{
    // The dialog deletes itself when closed, so it must be created with new, and pointers to it or
    // its children must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modality has to be set before show(); Qt ignores a change while the window is visible.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);
    dialog->setMinimumSize(width, height);
    applyStyles(dialog);
    set_icon(dialog);
    // The content is built before centring and showing, so the dialog appears complete.
    build();
    center_window(dialog, width, height);
    // show() returns at once, unlike exec(): the caller carries on while the dialog is open, and
    // results must travel through the callbacks wired up in `build`.
    dialog->show();
    // An empty function must not reach the timer, since calling it would throw. With the dialog as
    // the timer's context, the notice is dropped if the dialog is destroyed within the 200 ms.
    if (notice)
        QTimer::singleShot(200, dialog, std::move(notice));
}

// Adds a fixed 12 pixels to the text width: with an average character of 7 pixels, n = 20 gives 7
// * 20 + 12 = 152. The font is read at the time of the call, so a font set later does not change a
// width already computed.
int chars(const QWidget* w, int n) { return w->fontMetrics().averageCharWidth() * n + 12; }

void set_text_colour(QLineEdit* e, const QColor& c)
{
    // QComboBox::lineEdit() is null for a list that is not editable, so a null field is accepted
    // and ignored.
    if (!e)
        return;
    QPalette p = e->palette();
    p.setColor(QPalette::Text, c);
    e->setPalette(p);
}

QComboBox* make_preset_combo(QWidget* parent, const QStringList& presets, int width, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setEditable(editable);
    c->addItems(presets);
    // An empty preset list has no first entry, so it gets index -1, meaning nothing chosen.
    c->setCurrentIndex(presets.isEmpty() ? -1 : 0);
    c->setMinimumWidth(chars(c, width));
    // Without this, pressing Enter in an editable list would add the typed text to its entries.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QWidget* make_title_band(QWidget* parent, const QString& title, const QString& subtitle)
{
    auto* band = new QWidget(parent);
    band->setObjectName("title_band");
    // A plain child widget does not paint its own background by default; without this the white
    // palette colour set below would not show.
    band->setAutoFillBackground(true);
    QPalette sp = band->palette();
    sp.setColor(QPalette::Window, Qt::white);
    band->setPalette(sp);
    auto* sl = new QVBoxLayout(band);
    auto* t1 = new QLabel(title, band);
    t1->setObjectName("title_label");
    t1->setFont(QFont("Helvetica", 14, QFont::Bold));
    t1->setAlignment(Qt::AlignCenter);
    auto* t2 = new QLabel(subtitle, band);
    t2->setObjectName("subtitle_label");
    t2->setFont(QFont("Helvetica", 11));
    t2->setStyleSheet("color: magenta;");
    t2->setAlignment(Qt::AlignCenter);
    sl->addWidget(t1);
    sl->addWidget(t2);
    return band;
}

// Lays the box out in three columns: available list, buttons, selected list. The box belongs to
// `parent` and the lists to the box, so the returned pointers are valid as long as the box lives.
// The function moves no entries itself; that is left to the four callbacks.
ListPair make_list_pair(QWidget* parent, const QString& title, const QString& left, const QString& right,
                        std::function<void()> add, std::function<void()> remove, std::function<void()> add_all_fn,
                        std::function<void()> remove_all)
{
    ListPair p;
    p.box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(p.box);
    p.available = new QListWidget(p.box);
    p.selected = new QListWidget(p.box);
    for (auto* l : {p.available, p.selected}) {
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setMinimumWidth(chars(l, 20));
        // Five text lines plus 8 pixels: a font height of 16 gives 16 * 5 + 8 = 88.
        l->setMinimumHeight(l->fontMetrics().height() * 5 + 8);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    grid->addWidget(new QLabel(left, p.box), 0, 0);
    grid->addWidget(new QLabel(right, p.box), 0, 2);
    grid->addWidget(p.available, 1, 0);
    auto* buttons = new QVBoxLayout;
    const std::pair<const char*, std::function<void()>> defs[] = {
        {"Add", std::move(add)}, {"Remove", std::move(remove)}, {"Add All", std::move(add_all_fn)},
        {"Remove All", std::move(remove_all)}};
    for (const auto& [text, fn] : defs) {
        auto* b = new QPushButton(text, p.box);
        // The box is the connection's context, so the callback is disconnected when the box is
        // destroyed. The array is const, so each connection stores its own copy of the function.
        QObject::connect(b, &QPushButton::clicked, p.box, fn);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(p.selected, 1, 2);
    return p;
}

std::vector<std::string> items_of(const QListWidget* l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
        out.push_back(l->item(i)->text().toStdString());
    return out;
}

// Compares whole texts, case included: "control" does not match "Control".
bool list_has(const QListWidget* l, const QString& text)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text)
            return true;
    return false;
}

void add_current(QListWidget* from, QListWidget* to)
{
    // currentItem() is null when no entry is current, for example in an empty list; nothing is
    // added then.
    QListWidgetItem* item = from->currentItem();
    if (item && !list_has(to, item->text()))
        to->addItem(item->text());
}

void remove_current(QListWidget* list)
{
    if (QListWidgetItem* item = list->currentItem())
        delete list->takeItem(list->row(item));
}

// Replaces whatever `to` held, in the order of `from`. Unlike add_current it does not look for
// duplicates, so repeated entries are copied as they are. The two lists must be different, because
// `to` is emptied before `from` is read.
void add_all(QListWidget* from, QListWidget* to)
{
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
}

void set_items(QListWidget* list, const std::vector<std::string>& items)
{
    list->clear();
    for (const auto& s : items)
        list->addItem(QString::fromStdString(s));
}

FormatChoice make_format_choice(QWidget* parent)
{
    FormatChoice f;
    f.box = new QGroupBox("Analysis Report Format", parent);
    auto* fl = new QHBoxLayout(f.box);
    // The group makes the two choices exclusive, so checking one clears the other; its parent is
    // the box, which deletes it.
    auto* group = new QButtonGroup(f.box);
    f.pdf = new QRadioButton("PDF", f.box);
    f.word = new QRadioButton("MS Word", f.box);
    group->addButton(f.pdf);
    group->addButton(f.word);
    f.pdf->setChecked(true);
    fl->addWidget(f.pdf);
    fl->addWidget(f.word);
    fl->addStretch();
    return f;
}

QGroupBox* make_record_actions(QWidget* parent, std::function<void()> load, std::function<void()> enter,
                               std::function<void()> clear, int width_chars)
{
    auto* box = new QGroupBox("Study Information Data Actions", parent);
    auto* al = new QHBoxLayout(box);
    al->addStretch();
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Load Last Input", std::move(load)}, {"Enter Data", std::move(enter)}, {"Clear Data", std::move(clear)}};
    for (const auto& [text, fn] : actions) {
        auto* b = new QPushButton(text, box);
        b->setMinimumWidth(chars(b, width_chars));
        QObject::connect(b, &QPushButton::clicked, box, fn);
        al->addWidget(b);
    }
    al->addStretch();
    return box;
}

// The widgets belong to `parent`, while `layout` only places them. The leading stretch pushes the
// column of buttons and note to the right edge.
void add_run_buttons(QWidget* parent, QVBoxLayout* layout, std::function<void()> estimation,
                     std::function<void()> close_fn)
{
    auto* est = new QHBoxLayout;
    est->addStretch();
    auto* est_col = new QVBoxLayout;
    auto* est_buttons = new QHBoxLayout;
    auto* run = new QPushButton("Estimation", parent);
    auto* close = new QPushButton("Close", parent);
    run->setObjectName("estimation_button");
    close->setObjectName("close_button");
    for (auto* b : {run, close}) {
        b->setMinimumWidth(chars(b, 20));
        est_buttons->addWidget(b);
    }
    QObject::connect(run, &QPushButton::clicked, parent, std::move(estimation));
    QObject::connect(close, &QPushButton::clicked, parent, std::move(close_fn));
    auto* note = new QLabel("Analysis method will be automatically selected based on your input data.", parent);
    QFont nf("Helvetica", 9);
    nf.setItalic(true);
    note->setFont(nf);
    note->setStyleSheet("color: magenta;");
    est_col->addLayout(est_buttons);
    est_col->addWidget(note);
    est->addLayout(est_col);
    layout->addLayout(est);
}

// ---- the data selection --------------------------------------------------------

namespace {
// These texts are both the button labels and the values data_type() returns. "Quantal Data" is
// also compared literally in on_data_type_changed and update_available_columns, so a change of
// wording must be made there too.
const char* const kDataTypes[] = {"Count Data", "Quantal Data", "Quantitative/Continuous Data"};
}

// The dialog owns this object, which is also the context of its signal connections. The sections
// are created from top to bottom, and the column lists must exist before the closing
// update_available_columns call fills them.
DataSelection::DataSelection(QWidget* dialog, QVBoxLayout* layout,
                             std::function<std::vector<std::string>()> sheet_columns, Options options)
    : QObject(dialog), sheet_columns_(std::move(sheet_columns)), options_(std::move(options))
{
    auto* type_box = new QGroupBox("Select Data Type", dialog);
    auto* tl = new QHBoxLayout(type_box);
    type_group_ = new QButtonGroup(this);
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(kDataTypes[i], type_box);
        type_group_->addButton(r);
        tl->addWidget(r, 1, aligns[i]);
        // One click emits toggled twice, for the button going off and the one going on; only the
        // latter sets the type. `updating_` mutes the handler while set_data_type moves the
        // buttons itself.
        QObject::connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on && !updating_) {
                data_type_ = r->text().toStdString();
                on_data_type_changed();
            }
        });
    }
    // Clicking the type already chosen emits no toggled signal, so this option listens to clicks
    // as well. On a click that changes the type, toggled comes first and has already stored it, so
    // the rebuild runs a second time.
    if (options_.rebuild_on_every_click)
        QObject::connect(type_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
            if (data_type_ == b->text().toStdString() && !updating_)
                on_data_type_changed();
        });
    layout->addWidget(type_box);

    initial_box_ = new QGroupBox("Initial Exposed Data Column (Required for Quantal Data)", dialog);
    auto* il = new QHBoxLayout(initial_box_);
    initial_combo_ = new QComboBox(initial_box_);
    initial_combo_->setEditable(false);
    initial_combo_->setMinimumWidth(chars(initial_combo_, 40));
    const auto& ex = options_.excluded;
    for (const auto& name : sheet_columns_())
        if (std::find(ex.begin(), ex.end(), name) == ex.end())
            initial_combo_->addItem(QString::fromStdString(name));
    // A list that is not editable selects its first entry as soon as one is added; this undoes
    // that, so no initial column counts as chosen until the user picks one.
    initial_combo_->setCurrentIndex(-1);
    // `activated` fires for picks by the user, not for setCurrentIndex(), so code that sets the
    // index must refresh the columns itself.
    QObject::connect(initial_combo_, &QComboBox::activated, this, [this](int) { update_available_columns(); });
    il->addWidget(initial_combo_);
    il->addStretch();
    layout->addWidget(initial_box_);
    initial_box_->setVisible(false);

    // The callbacks capture `this` and look up the lists when clicked; the list pointers cannot be
    // captured here because they are not assigned until make_list_pair returns.
    doses = make_list_pair(
        dialog, "Select Dose Groups to Analyze", "Available Dose Groups", "Selected Dose Groups",
        [this] { add_current(doses.available, doses.selected); }, [this] { remove_current(doses.selected); },
        [this] { add_all(doses.available, doses.selected); }, [this] { doses.selected->clear(); });
    columns = make_list_pair(
        dialog, "Select Columns to Analyze", "Available Variables (columns)", "Selected Variables (columns)",
        [this] { add_current(columns.available, columns.selected); }, [this] { remove_current(columns.selected); },
        [this] { add_all(columns.available, columns.selected); }, [this] { columns.selected->clear(); });
    // Equal stretch factors let the two list sections share the extra height when the dialog
    // grows.
    layout->addWidget(doses.box, 1);
    layout->addWidget(columns.box, 1);
    update_available_columns();
}

// Stores the type, moves the radio buttons silently, then runs the change handler once. An unknown
// text such as "Count" is stored as empty and leaves all three buttons off. Because this call and
// set_initial_count_column both empty the selected columns, a caller restoring a saved selection
// must fill columns.selected after them.
void DataSelection::set_data_type(const std::string& type)
{
    const bool known = std::find(std::begin(kDataTypes), std::end(kDataTypes), type) != std::end(kDataTypes);
    data_type_ = known ? type : std::string();
    updating_ = true;
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // buttons are set; otherwise the choice could not be cleared.
    type_group_->setExclusive(false);
    for (QAbstractButton* b : type_group_->buttons())
        b->setChecked(b->text().toStdString() == data_type_);
    type_group_->setExclusive(true);
    updating_ = false;
    on_data_type_changed();
}

std::string DataSelection::initial_count_column() const
{
    return initial_combo_->currentIndex() < 0 ? std::string() : initial_combo_->currentText().toStdString();
}

void DataSelection::set_initial_count_column(const std::string& column)
{
    // findText() gives -1 for a name not in the list, which clears the choice. Setting the index
    // does not emit `activated`, hence the explicit refresh.
    initial_combo_->setCurrentIndex(initial_combo_->findText(QString::fromStdString(column)));
    update_available_columns();
}

// Replaces the available doses only; entries already in doses.selected stay.
void DataSelection::set_doses(const std::vector<std::string>& labels) { set_items(doses.available, labels); }

void DataSelection::on_data_type_changed()
{
    const bool quantal = data_type_ == "Quantal Data";
    initial_box_->setVisible(quantal);
    // Leaving quantal data forgets the initial column, so a later return to it starts with none
    // chosen.
    if (!quantal)
        initial_combo_->setCurrentIndex(-1);
    update_available_columns();
}

// Rebuilds the available columns from the sheet's current names. With the default exclusions and
// the columns Dose, Replicate No., No. Exposed and Dead, quantal data with No. Exposed as initial
// column offers Dead alone, while count data offers No. Exposed and Dead.
void DataSelection::update_available_columns()
{
    const std::string initial = data_type_ == "Quantal Data" ? initial_count_column() : std::string();
    const auto& ex = options_.excluded;
    std::vector<std::string> names;
    for (const auto& name : sheet_columns_())
        if (std::find(ex.begin(), ex.end(), name) == ex.end() && (initial.empty() || name != initial))
            names.push_back(name);
    set_items(columns.available, names);
    // A column selected earlier may no longer be on offer, for example after becoming the initial
    // column, so the selection starts over.
    columns.selected->clear();
}

// ---- placeholders -------------------------------------------------------------

void PlaceholderFields::watch_study_number(QLineEdit* edit)
{
    // One study field is remembered at a time. eventFilter tells it from the list fields by this
    // pointer, which decides the hint and colour used.
    study_ = edit;
    edit->installEventFilter(this);
}

void PlaceholderFields::watch_direct_input(QComboBox* c)
{
    // The list must be editable, since otherwise lineEdit() is null. The filter goes on the inner
    // field because eventFilter works on a QLineEdit.
    c->lineEdit()->installEventFilter(this);
    QObject::connect(c, &QComboBox::activated, this, [c](int index) {
        // Only the shown text is emptied; the entry itself stays in the list and can be picked
        // again.
        if (c->itemText(index) == kDirectInput)
            c->setEditText({});
        set_text_colour(c->lineEdit(), Qt::black);
    });
}

// Swaps placeholders on focus changes: a hint disappears when its field gains the focus and
// returns when the field loses it empty. Each path returns false, so the field still handles the
// event itself; returning true would swallow the focus change.
bool PlaceholderFields::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return false;
    const bool in = event->type() == QEvent::FocusIn;
    if (edit == study_) {
        if (in && edit->text() == kStudyHint) {
            edit->clear();
            set_text_colour(edit, Qt::black);
        } else if (!in && edit->text().isEmpty()) {
            edit->setText(kStudyHint);
            set_text_colour(edit, colours_.study_hint_back);
        } else {
            // Reached when the field holds real text, on gaining or losing the focus; typed data
            // is shown in black whatever colour the hint had.
            set_text_colour(edit, Qt::black);
        }
    } else if (in && edit->text() == kDirectInput) {
        edit->clear();
        set_text_colour(edit, Qt::black);
    } else if (!in && edit->text().isEmpty()) {
        // After the focus change has been handled: the list box would
        // otherwise take the placeholder for a chosen preset.
        QTimer::singleShot(0, edit, [edit, colour = colours_.direct_input_back] {
            // Checked again because the timer runs later: by then a pick may have filled the field
            // or the focus may have returned, and the placeholder must not overwrite either. The
            // timer is tied to the field and is dropped if the field is destroyed first.
            if (edit->text().isEmpty() && !edit->hasFocus()) {
                edit->setText(kDirectInput);
                set_text_colour(edit, colour);
            }
        });
    }
    return false;
}

// Both placeholders are tested for every field, and the match is exact: "ex) Test-1234" becomes
// empty, while "ex) Test-12345" is returned unchanged.
QString field_value(const QString& text)
{
    return text == kStudyHint || text == kDirectInput ? QString() : text;
}

}  // namespace ostrivan::form
