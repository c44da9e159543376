/*
 * Builds the shared window of the data-sheet dialogs and carries a form from typed field texts to
 * a written CSV layout. Construction puts a title band over a scrolling body, which a derived
 * dialog fills with groups, entry rows and the name block. Key presses in registered fields meet
 * in one event filter, which moves the focus, calls design_return or runs the stored submit
 * callback. save_df ends the path: it writes the file, hides the window, opens the notice and
 * accepts the dialog. The flag for that notice is read at construction and written back by a
 * callback handed to the notice.
 */
#include "sheet/template_dialog.h"

#include "platform/csv/csv.h"
#include "platform/ini/ini.h"
#include "shell/analysis_form.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iostream>
#include <system_error>

namespace ostrivan::templates {

namespace {

// The widgets hold QString, the checks and layouts std::string; these two convert between them as
// UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// The role of an entry field for the key handling: 1 design field, 2 name
// field (Return submits).
const char* const field_role_property = "ostrivan_template_field";

// The width is that of `chars` zeros in the widget's present font plus 12 pixels, so set the font
// before calling this. It is only a minimum: a layout may still stretch the field.
void set_char_width(QWidget* w, int chars)
{
    const QFontMetrics fm(w->font());
    w->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('0')) * chars + 12);
}

}  // namespace

// ------------------------------------------------------------ settings

std::filesystem::path settings_file() { return resource_path("hesk/app_support/settings.ini"); }

// Expects a bare file name: joining an absolute path with operator/ would replace the support
// folder instead of extending it.
std::filesystem::path support_file(const std::string& file_name)
{
    return resource_path(std::filesystem::path("hesk/app_support") / file_name);
}

bool load_show_message_box()
{
    const auto path = settings_file();
    std::error_code ec;
    // With an error_code, exists() answers false on a failed lookup instead of throwing. That
    // matters because this test stands outside the try block and runs during the dialog's
    // construction.
    if (!std::filesystem::exists(path, ec))
        return true;
    try {
        const auto doc = ini::Document::read_file(path);
        // No value here falls through to the `true` at the end, so the notice is shown unless the
        // file clearly says otherwise.
        if (auto v = doc.get_bool("Settings", "show_message_box"))
            return *v;
    } catch (const std::exception& e) {
        // An unreadable settings file never keeps a dialog from opening;
        // the notice is then shown.
        std::cout << "Could not read " << path.string() << ": " << e.what() << std::endl;
    }
    return true;
}

void save_show_message_box(bool show)
{
    const auto path = settings_file();
    // Saving the flag is best effort: a standard exception ends as a line on standard output and
    // does not travel into the notice that runs this as its callback.
    try {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        // The same file holds other sections (the update server, the help
        // pages): keep them and change only this key. A file that cannot be
        // read is replaced by the one section.
        ini::Document doc;
        if (std::filesystem::exists(path, ec)) {
            try {
                doc = ini::Document::read_file(path);
            } catch (const std::exception&) {
                doc = ini::Document();
            }
        }
        // load_show_message_box reads the same section and key, so the two functions must keep the
        // same names.
        doc.set("Settings", "show_message_box", show ? "True" : "False");
        doc.write_file(path);
    } catch (const std::exception& e) {
        std::cout << "Could not write " << path.string() << ": " << e.what() << std::endl;
    }
}

// ------------------------------------------------------------ positive controls

PositiveControlFields::PositiveControlFields(TemplateDialog* owner, QWidget* parent)
    : QWidget(parent), owner_(owner)
{
    // Row 0 holds the choice and stays visible. Rows 1 to 3 hold the count, the replicates and the
    // dose fields, which are visible only with "Yes".
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel("Include Positive Control?:", this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    combo_ = new QComboBox(this);
    combo_->setObjectName("pc_combobox");
    combo_->addItems({"Yes", "No"});
    // The start value is set before the signals are connected below, so toggle() cannot run while
    // the other widgets are still null.
    combo_->setCurrentText("No");
    set_char_width(combo_, 17);
    grid->addWidget(label, 0, 0);
    grid->addWidget(combo_, 0, 1);

    count_label_ = new QLabel("Number of Positive Controls:", this);
    count_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count_ = new QLineEdit(this);
    count_->setObjectName("pc_entry_count");
    count_->setAlignment(Qt::AlignCenter);
    rep_label_ = new QLabel("Number of Positive Control Replicates:", this);
    rep_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rep_ = new QLineEdit(this);
    rep_->setObjectName("pc_entry_rep");
    rep_->setAlignment(Qt::AlignCenter);
    grid->addWidget(count_label_, 1, 0);
    grid->addWidget(count_, 1, 1);
    grid->addWidget(rep_label_, 2, 0);
    grid->addWidget(rep_, 2, 1);
    // Gives both fields the dialog's Up, Down and Return handling; the dose fields get theirs in
    // rebuild_doses, as they are created.
    owner_->register_design_field(count_);
    owner_->register_design_field(rep_);

    // The dose fields have a host widget and a grid of their own, so that rebuild_doses can empty
    // that grid without touching the fixed rows above.
    dose_host_ = new QWidget(this);
    dose_grid_ = new QGridLayout(dose_host_);
    dose_grid_->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(dose_host_, 3, 0, 1, 2);

    // toggle() shows and hides this same list of widgets; a widget added to one list belongs in
    // the other too.
    for (QWidget* w : {static_cast<QWidget*>(count_label_), static_cast<QWidget*>(count_),
                       static_cast<QWidget*>(rep_label_), static_cast<QWidget*>(rep_), dose_host_})
        w->setVisible(false);

    connect(combo_, &QComboBox::currentTextChanged, this, [this] { toggle(); });
    // The dose fields follow the count at every keystroke. With "No" the count text has no effect.
    connect(count_, &QLineEdit::textChanged, this, [this] {
        if (included())
            rebuild_doses();
    });
}

bool PositiveControlFields::included() const { return combo_->currentText() == "Yes"; }
std::string PositiveControlFields::count_text() const { return s(count_->text()); }
std::string PositiveControlFields::replicates_text() const { return s(rep_->text()); }

// Index i holds the text of positive control i + 1. Empty fields keep their place, so the
// numbering does not shift.
std::vector<std::string> PositiveControlFields::dose_texts() const
{
    std::vector<std::string> out;
    for (auto* e : doses_)
        out.push_back(s(e->text()));
    return out;
}

std::vector<QLineEdit*> PositiveControlFields::fields_in_order() const
{
    if (!included())
        return {};
    std::vector<QLineEdit*> out{count_, rep_};
    out.insert(out.end(), doses_.begin(), doses_.end());
    return out;
}

// Both answers end in a single call of rebuild_doses, so one change of the choice emits changed()
// once.
void PositiveControlFields::toggle()
{
    const bool yes = included();
    for (QWidget* w : {static_cast<QWidget*>(count_label_), static_cast<QWidget*>(count_),
                       static_cast<QWidget*>(rep_label_), static_cast<QWidget*>(rep_), dose_host_})
        w->setVisible(yes);
    if (yes) {
        rebuild_doses();
        return;
    }
    // "No" forgets the number of positive controls and their dose fields;
    // the replicates field keeps its text.
    {
        // The clearing itself stays unsignalled; listeners hear of the switch through changed(),
        // when the dose fields are gone as well.
        const QSignalBlocker block(count_);
        count_->clear();
    }
    rebuild_doses();
}

// Replaces the dose fields rather than adjusting them, so texts typed there are lost and pointers
// taken from fields_in_order go stale. A count of 3 gives grid rows 0 to 2 with the fields
// pc_dose_entry_1 to pc_dose_entry_3.
void PositiveControlFields::rebuild_doses()
{
    // A deleted widget leaves its layout by itself, so the loop over the grid below meets only the
    // labels. doses_ holds plain pointers and has to be cleared along with them.
    for (auto* e : doses_)
        delete e;
    doses_.clear();
    while (QLayoutItem* item = dose_grid_->takeAt(0)) {
        // takeAt() hands over the layout item but leaves the widget with its parent; without this
        // delete the old labels would stay in the host.
        delete item->widget();
        delete item;
    }
    const int n = included() ? positive_control_field_count(count_text()) : 0;
    for (int i = 1; i <= n; ++i) {
        auto* label = new QLabel(QString("Number of Doses for Positive Control %1:").arg(i), dose_host_);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* entry = new QLineEdit(dose_host_);
        entry->setObjectName(QString("pc_dose_entry_%1").arg(i));
        entry->setAlignment(Qt::AlignCenter);
        dose_grid_->addWidget(label, i - 1, 0);
        dose_grid_->addWidget(entry, i - 1, 1);
        owner_->register_design_field(entry);
        doses_.push_back(entry);
    }
    // Emitted last, so that a listener asking for dose_field_count() gets the new number.
    emit changed();
}

// ------------------------------------------------------------ dialog

TemplateDialog::TemplateDialog(QWidget* parent, const QString& module, const QString& title,
                               const QString& subtitle, int least_width, int least_height,
                               bool control_selector)
    : QDialog(parent)
{
    // The module name serves three times: as logger name, as stem of the log file and as object
    // name of the window.
    setup_module_logger(s(module), s(module) + ".log");
    setObjectName(module);
    setWindowTitle(title);
    setSizeGripEnabled(true);
    // The least size, as far as the screen has room for it; on a smaller
    // screen the form scrolls.
    const QSize least = fitted({least_width, least_height});
    setMinimumSize(least);
    const QColor bg = applyStyles(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bg);
    setPalette(pal);

    show_message_box_ = load_show_message_box();

    // Other windows of the program take no input while the dialog is open.
    setWindowModality(Qt::ApplicationModal);
    set_icon(this);
    center_window(this, least.width(), least.height());
    // Keeps the size before it was fitted to the screen, because grow_to compares new requests
    // with the unfitted size.
    requested_ = {least_width, least_height};

    // Has to exist before create_title_section, which fetches it through layout() to add the band.
    // Without margins and spacing the band reaches the window's edges.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    create_title_section(title, subtitle);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("content_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the size of the window and scrolls only when it needs more room than
    // there is.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName("content_frame");
    // The scroll area takes ownership of the content, which is why that is created without a
    // parent.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(10, 5, 10, 10);
    if (control_selector)
        create_control_name_selector();
}

TemplateDialog::~TemplateDialog() = default;

// A QPointer turns null when its object is destroyed, so a closed and deleted notice is answered
// with null instead of a stale pointer.
QDialog* TemplateDialog::notice() const { return notice_.data(); }

void TemplateDialog::create_title_section(const QString& title, const QString& subtitle)
{
    auto* band = new QFrame(this);
    band->setObjectName("title_band");
    band->setStyleSheet("QFrame#title_band { background: white; } QLabel { background: white; }");
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(10, 15, 10, 15);
    auto* t = new QLabel(title, band);
    t->setObjectName("title_label");
    QFont tf("Helvetica", 14);
    tf.setBold(true);
    t->setFont(tf);
    t->setStyleSheet("color: black;");
    t->setAlignment(Qt::AlignCenter);
    subtitle_ = new QLabel(subtitle, band);
    subtitle_->setObjectName("subtitle_label");
    subtitle_->setFont(QFont("Helvetica", 11));
    subtitle_->setStyleSheet("color: magenta;");
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    // Measures with the label's font, text and wrapping, so it comes after they are set.
    fit_subtitle();
    layout->addWidget(t);
    layout->addWidget(subtitle_, 0, Qt::AlignHCenter);
    // The band spans the whole width above the content.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(band);
}


// Runs only when the constructor was asked for a selector. Otherwise control_combo_ stays null,
// and control_label() relies on that to answer "Control".
void TemplateDialog::create_control_name_selector()
{
    auto* group = new QGroupBox("Please select the name of the control group", this);
    auto* layout = new QHBoxLayout(group);
    control_combo_ = new QComboBox(group);
    control_combo_->setObjectName("control_name_combo");
    control_combo_->setEditable(false);
    for (const auto& label : control_labels())
        control_combo_->addItem(q(label));
    // In a list that cannot be edited this selects the matching entry; without a match the
    // selection would stay on the first label.
    control_combo_->setCurrentText("Control");
    set_char_width(control_combo_, 25);
    layout->addWidget(control_combo_, 0, Qt::AlignCenter);
    body_->addWidget(group);
}

std::string TemplateDialog::control_label() const
{
    return control_combo_ ? s(control_combo_->currentText()) : std::string("Control");
}

void TemplateDialog::set_subtitle(const QString& text)
{
    // A new text needs a new measurement, as the old fixed width and least height belong to the
    // old text.
    subtitle_->setText(text);
    fit_subtitle();
}

void TemplateDialog::fit_subtitle()
{
    // The subtitle wraps at 500 pixels. Its width and height are fixed to
    // what its text needs, so that the band never cuts it: a wrapped label
    // in a centred cell would otherwise get the height of one line.
    constexpr int kWrapWidth = 500;
    const QFontMetrics fm(subtitle_->font());
    // A text 300 pixels wide with margin 0 gives 304 and stays on one line. One of 700 gives 704,
    // is limited to 500 and wraps, and the height is then taken for that width.
    const int one_line = fm.horizontalAdvance(subtitle_->text()) + 2 * subtitle_->margin() + 4;
    const int width = std::min(kWrapWidth, one_line);
    subtitle_->setFixedWidth(width);
    subtitle_->setMinimumHeight(subtitle_->heightForWidth(width));
}

QGroupBox* TemplateDialog::make_group(const QString& heading, QWidget* parent)
{
    auto* group = new QGroupBox(heading, parent ? parent : this);
    // Creating the grid with the group as its parent installs it as the group's layout, so it is
    // reached through group->layout(). The group itself still has to be placed by the caller.
    new QGridLayout(group);
    return group;
}

QLineEdit* TemplateDialog::make_entry(const QString& name, int width_chars, QWidget* parent)
{
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(name);
    entry->setAlignment(Qt::AlignCenter);
    set_char_width(entry, width_chars);
    register_design_field(entry);
    return entry;
}

// Label and field become children of the widget that owns the grid, so the grid must already be
// installed on one, as the grid from make_group is.
QLineEdit* TemplateDialog::add_entry_row(QGridLayout* grid, int row, const QString& label,
                                         const QString& name, int width_chars)
{
    auto* l = new QLabel(label, grid->parentWidget());
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* entry = make_entry(name, width_chars, grid->parentWidget());
    grid->addWidget(l, row, 0);
    grid->addWidget(entry, row, 1);
    return entry;
}

QPushButton* TemplateDialog::make_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent ? parent : this);
    b->setObjectName(name);
    // Return is handled by the fields themselves, never by a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    set_char_width(b, 20);
    return b;
}

void TemplateDialog::register_design_field(QLineEdit* field)
{
    // The role travels with the field as a dynamic property, where eventFilter reads it. Role 1
    // leads Return to design_return; name fields get role 2 in show_name_block.
    field->setProperty(field_role_property, 1);
    field->installEventFilter(this);
}

void TemplateDialog::design_return(QLineEdit*) {}

// Sees the events of the registered fields before they do. Answering true ends the key press here,
// so neither the field nor the dialog acts on it again; everything else goes on to QDialog.
bool TemplateDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // A missing property reads as 0, so objects without a role are passed over.
        const int role = watched->property(field_role_property).toInt();
        if (role != 0) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Up:
                // Up goes back in the tab order and Down goes forward, whatever the position of
                // the fields on the screen.
                focusNextPrevChild(false);
                return true;
            case Qt::Key_Down:
                focusNextPrevChild(true);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (role == 2) {
                    if (on_submit_)
                        on_submit_();
                } else {
                    // The cast holds because the role property is set on QLineEdit objects only.
                    design_return(static_cast<QLineEdit*>(watched));
                }
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The labels and name fields are children of the block and go with it; the Submit button is a
// separate widget and is deleted on its own. The pointers are reset, so a second call deletes
// nothing. num_custom_columns_ keeps its last value.
void TemplateDialog::remove_name_block()
{
    column_entries_.clear();
    delete name_block_;
    name_block_ = nullptr;
    delete submit_button_;
    submit_button_ = nullptr;
    on_submit_ = nullptr;
}

void TemplateDialog::show_name_block(QVBoxLayout* host, int host_index, const QString& heading,
                                     const QStringList& notes, int n, int width_chars,
                                     std::function<void()> on_submit)
{
    // An earlier block goes first, together with the names typed in it, so at most one block
    // exists at a time.
    remove_name_block();
    name_block_ = new QGroupBox(heading, host->parentWidget());
    name_block_->setObjectName("name_block");
    auto* v = new QVBoxLayout(name_block_);
    for (const auto& note : notes) {
        auto* l = new QLabel(note, name_block_);
        QFont f("Helvetica", 9);
        f.setItalic(true);
        l->setFont(f);
        l->setStyleSheet("color: magenta;");
        v->addWidget(l);
    }
    auto* grid = new QGridLayout();
    v->addLayout(grid);
    for (int i = 1; i <= n; ++i) {
        auto* l = new QLabel(QString("Column %1 Header Name:").arg(i), name_block_);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(name_block_);
        e->setObjectName(QString("column_entry_%1").arg(i));
        set_char_width(e, width_chars);
        e->setProperty(field_role_property, 2);
        e->installEventFilter(this);
        grid->addWidget(l, i - 1, 0);
        grid->addWidget(e, i - 1, 1);
        column_entries_.push_back(e);
    }
    submit_button_ = make_button("Submit", "submit_button", host->parentWidget());
    // Stored in the dialog because two ways lead to it: the button's click and Return in a name
    // field.
    on_submit_ = std::move(on_submit);
    connect(submit_button_, &QPushButton::clicked, this, [this] {
        if (on_submit_)
            on_submit_();
    });
    // A negative index appends. The count is read after the old block has been removed: with 3
    // items left, the block goes to 3 and the button to 4, right below it.
    const int at = host_index < 0 ? host->count() : host_index;
    host->insertWidget(at, name_block_);
    host->insertWidget(at + 1, submit_button_, 0, Qt::AlignHCenter);
    num_custom_columns_ = n;
}

std::vector<std::string> TemplateDialog::name_field_texts() const
{
    // Texts are passed on as typed, empty ones included, in column order.
    std::vector<std::string> out;
    for (auto* e : column_entries_)
        out.push_back(s(e->text()));
    return out;
}

void TemplateDialog::refuse(const Refusal& refusal) { show_error(q(refusal.title), q(refusal.text), this); }

QSize TemplateDialog::fitted(QSize wanted) const
{
    return form::fitted_window_size(wanted, form::available_screen_area(this));
}

void TemplateDialog::grow_to(WindowSize size)
{
    // Compared is the size last asked for, not the present one, so a window resized by hand
    // survives a repeated request. A hidden window goes on regardless and is centred again.
    if (size.width == requested_.width && size.height == requested_.height && isVisible())
        return;  // nothing to change: the window stays where the user has it
    requested_ = size;
    const QSize fit = fitted({size.width, size.height});
    if (!isVisible()) {
        center_window(this, fit.width(), fit.height());
        return;
    }
    // An open window changes its size where it stands; it moves up only as
    // far as needed to stay on the screen. Re-centring it at every change
    // (every keystroke in the positive-control count) would make it jump.
    QPoint at = pos();
    resize(fit);
    if (QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // The frame includes the title bar, which resize() leaves out. With the top at 300, a
        // frame of 700 and the screen's bottom at 900, the window ends at 1000 and moves up to
        // 200, but never above the top of the free area.
        const int bottom = at.y() + frameGeometry().height();
        if (bottom > room.bottom())
            at.setY(std::max(room.top(), at.y() - (bottom - room.bottom())));
    }
    move(at);
}

bool TemplateDialog::save_df(const table::Table& table, const std::string& file_name,
                             WriteFailureStyle style, const QString& trace)
{
    const auto path = support_file(file_name);
    try {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        // An existing folder is no error. A real failure is thrown, so that it reaches the same
        // error box as a failed write.
        if (ec)
            throw std::runtime_error("Could not create the folder " + path.parent_path().string() + ": " +
                                     ec.message());
        csv::write_file(table, path);
    } catch (const std::exception& e) {
        // Nothing was written (the file is replaced only after a complete
        // write), so the caller must not load whatever file lies there.
        const QString reason = QString::fromUtf8(e.what());
        // The style chooses only the title and wording of the box; `trace` appears in
        // ExecutionError alone. The result is false in each case.
        switch (style) {
        case WriteFailureStyle::ExecutionError:
            show_error("Execution Error",
                       QString("An unexpected error occurred:\n%1\n\n%2").arg(reason, trace), this);
            break;
        case WriteFailureStyle::SaveError:
            show_error("Save Error", QString("Failed to save data:\n%1").arg(reason), this);
            break;
        case WriteFailureStyle::FileError:
            show_error("File Error", QString("The data layout could not be written:\n%1").arg(reason), this);
            break;
        }
        return false;
    }
    // Set before accept() ends the dialog, so that code waiting for that end finds saved() and
    // written_file() filled in.
    saved_ = true;
    written_file_ = path;
    // The form disappears before the notice opens. The callback given to the notice captures
    // nothing of the dialog, since the notice can outlive it.
    hide();
    // The notice belongs to the dialog's owner, not to the dialog window, so
    // it stays open after the dialog has ended and the sheet is loaded.
    notice_ = show_custom_message_box(parentWidget(), show_message_box_, std::make_shared<bool>(false),
                                      [] { save_show_message_box(false); });
    // Comes after notice_ is stored, so whoever reacts to the end of the dialog can already ask
    // for notice().
    accept();
    return true;
}

}  // namespace ostrivan::templates
