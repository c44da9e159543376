/*
 * Draws and drives a progress bar, builds a modal form from parallel lists, shows hover tips and
 * styles menus. The progress manager needs start before update has anything to draw; determinate
 * progress is then painted within the caller's own call, while the indeterminate sweep is driven
 * by a timer and needs a running event loop. The form copies its fields when it is accepted, and
 * getResults reads that copy, not the widgets. A tip listens to the events of the widget it
 * belongs to.
 */
#include "shell/app_dialogs.h"

#include "platform/text/number_text.h"
#include "shell/app_utils.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QTimer>
#include <QEnterEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace ostrivan {

// ---- progress bar -----------------------------------------------------------

void pause_event_loop(int ms)
{
    if (ms <= 0)
        return;
    // The nested loop keeps timers and repaints running during the wait but holds back mouse and
    // key input until it ends. Other slots can therefore run before this returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int determinate_bar_width(double progress, int canvas_width)
{
    // The finite test must come before the clamp, which would let NaN through. The width is
    // rounded down: 33.3 on 200 pixels gives 66, and 150 is clamped and gives the full 200.
    if (!std::isfinite(progress) || canvas_width <= 0)
        return 0;
    double p = std::clamp(progress, 0.0, 100.0);
    return static_cast<int>(std::floor(canvas_width * p / 100.0));
}

int indeterminate_sweep_percent(int step)
{
    // The double modulo brings a negative step into range too. The value rises by 10 a step up to
    // step 10 (step 3 gives 30), then falls to 0 at the last step, kSweepSteps - 1.
    int s = ((step % kSweepSteps) + kSweepSteps) % kSweepSteps;
    return s <= 10 ? s * 10 : (kSweepSteps - 1 - s) * 10;
}

ProgressCanvas::ProgressCanvas(QWidget* parent, int bar_height) : QWidget(parent), bar_height_(bar_height)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(std::max(1, bar_height));
}

void ProgressCanvas::set_bar_width(int pixels)
{
    bar_width_ = std::max(0, pixels);
    update();
}

void ProgressCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (bar_width_ > 0)
        p.fillRect(QRect(0, 0, bar_width_, bar_height_), QColor(255, 0, 255));
}

ProgressManager::ProgressManager(QWidget* parent, QString side, std::optional<int> row, std::optional<int> column,
                                 std::optional<int> columnspan)
    : QObject(parent), parent_(parent), side_(std::move(side)), row_(row), column_(column), columnspan_(columnspan)
{
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &ProgressManager::animate);
}

ProgressManager::~ProgressManager()
{
    // The container is a child of the parent widget and not of this object, so it would stay on
    // screen if it were not removed here.
    stop();
}

void ProgressManager::place_container()
{
    QWidget* parent = parent_;
    if (!parent)
        return;
    // A status bar takes the bar at its left; a main window at the top (or
    // the bottom) of its central widget.
    if (auto* status = qobject_cast<QStatusBar*>(parent)) {
        status->addWidget(container_);
        return;
    }
    if (auto* window = qobject_cast<QMainWindow*>(parent)) {
        QWidget* central = window->centralWidget();
        auto* box = central ? qobject_cast<QBoxLayout*>(central->layout()) : nullptr;
        if (box) {
            if (side_ == "bottom")
                box->addWidget(container_);
            else
                box->insertWidget(0, container_);
            return;
        }
    }
    QLayout* layout = parent->layout();
    // A grid cell is used only when both row and column are given and the parent has a grid or no
    // layout yet. Under another layout the bar is appended by the last line of this method.
    if (row_ && column_) {
        auto* grid = qobject_cast<QGridLayout*>(layout);
        if (!grid && !layout)
            grid = new QGridLayout(parent);
        if (grid) {
            grid->addWidget(container_, *row_, *column_, 1, columnspan_.value_or(1));
            return;
        }
    }
    if (!layout) {
        bool row_like = side_ == "left" || side_ == "right";
        layout = row_like ? static_cast<QLayout*>(new QHBoxLayout(parent))
                          : static_cast<QLayout*>(new QVBoxLayout(parent));
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(container_);
}

void ProgressManager::start(const QString& title, int width, int height, const QString& mode,
                            const QString& label_position)
{
    mode_ = mode;
    end_animation();
    // A second start replaces the first bar. Label and canvas are deleted before the container,
    // which is their parent and would otherwise delete them itself.
    delete label_;
    delete canvas_;
    delete container_;
    if (!parent_)
        return;
    width_ = std::max(1, width);

    container_ = new QWidget(parent_);
    container_->setObjectName("progress_container");
    // 10 px of room left and right, 3 above and below.
    container_->setContentsMargins(10, 3, 10, 3);
    place_container();

    canvas_ = new ProgressCanvas(container_, height);
    canvas_->setObjectName("progress_canvas");
    label_ = nullptr;

    // Beside a label the canvas has a fixed width and the label takes the rest; otherwise width is
    // only a minimum and the canvas grows. A position other than right, above or below gives a bar
    // with no label, and update then ignores its text.
    if (label_position == "right") {
        auto* row = new QHBoxLayout(container_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        canvas_->setFixedWidth(width_);
        row->addWidget(canvas_, 0, Qt::AlignVCenter);
        row->addSpacing(8);
        label_ = new QLabel(title, container_);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(label_, 1);
    } else {
        auto* col = new QVBoxLayout(container_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        canvas_->setMinimumWidth(width_);
        canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (label_position == "above") {
            label_ = new QLabel(title, container_);
            col->addWidget(label_);
            col->addSpacing(2);
            col->addWidget(canvas_);
        } else if (label_position == "below") {
            col->addWidget(canvas_);
            col->addSpacing(2);
            label_ = new QLabel(title, container_);
            col->addWidget(label_);
        } else {
            col->addWidget(canvas_);
        }
    }
    if (label_)
        label_->setObjectName("progress_label");
    // Must come before flush, which does nothing for a container that is not visible.
    container_->show();

    if (mode_ == "indeterminate") {
        running_ = true;
        step_ = 0;
        timer_.start(interval);
    }
    flush();
}

int ProgressManager::canvas_width() const
{
    if (!canvas_)
        return 0;
    // Until the layout has given the canvas a real size, the width asked for in start is used, so
    // early progress is still drawn to scale.
    if (canvas_->isVisible() && canvas_->width() > 1)
        return canvas_->width();
    return width_;
}

int ProgressManager::bar_width() const
{
    return canvas_ ? canvas_->bar_width() : 0;
}

void ProgressManager::update(std::optional<double> progress, const QString& text)
{
    // Progress counts only in determinate mode, and an empty text keeps the label: 50 on a 300
    // pixel canvas gives a 150 pixel bar.
    if (mode_ == "determinate" && progress && canvas_)
        canvas_->set_bar_width(determinate_bar_width(*progress, canvas_width()));
    if (!text.isEmpty() && label_) {
        OST_LOG_DEBUG(general_logger(), "Updating label text to: {}", text.toStdString());
        label_->setText(text);
    }
    flush();
}

void ProgressManager::animate()
{
    if (!running_ || !canvas_) {
        end_animation();
        return;
    }
    canvas_->set_bar_width(determinate_bar_width(indeterminate_sweep_percent(step_), canvas_width()));
    step_ = (step_ + 1) % kSweepSteps;
}

void ProgressManager::end_animation()
{
    running_ = false;
    timer_.stop();
}

void ProgressManager::stop()
{
    end_animation();
    // Lets stop be called repeatedly, as the destructor does after an explicit stop; the log line
    // is written only when something was there to remove.
    if (!container_ && !canvas_ && !label_)
        return;
    delete label_;
    delete canvas_;
    delete container_;
    OST_LOG_DEBUG(general_logger(), "ProgressManager stopped");
}

void ProgressManager::complete()
{
    end_animation();
    // In indeterminate mode no value is passed, so the bar stays where the sweep left it and only
    // the text changes. The animation has ended by now, so no later tick moves the bar.
    update(mode_ == "determinate" ? std::optional<double>(100.0) : std::nullopt, "Completed");
}

void ProgressManager::clear()
{
    end_animation();
    update(mode_ == "determinate" ? std::optional<double>(0.0) : std::nullopt, "Reset");
}

void ProgressManager::flush()
{
    // Paint the bar now, without running the event loop: a long computation
    // on the GUI thread still shows its progress, and no queued event (a
    // timer, a click) runs in the middle of that computation.
    if (!container_ || !container_->isVisible())
        return;
    // Layout changes are normally applied by a posted event, which cannot run during a long
    // computation, so the layouts are brought up to date here before painting.
    if (QLayout* l = container_->layout())
        l->activate();
    if (parent_ && parent_->layout())
        parent_->layout()->activate();
    container_->repaint();
}

// ---- modal form -------------------------------------------------------------

MultipleValDialog::MultipleValDialog(QWidget* parent, const QString& title, const QVariantList& initialvalues,
                                     const QStringList& labels, const QStringList& types,
                                     const QStringList& tooltips, int width)
    : QDialog(parent), labels_(labels), types_(types)
{
    setWindowTitle(title);
    setModal(true);
    QColor bg = applyStyles(this);
    setStyleSheet(QString("QDialog, QLabel, QCheckBox { background: %1; color: black; }").arg(bg.name()));

    auto* form = new QFormLayout;
    form->setContentsMargins(4, 4, 4, 4);
    form->setSpacing(2);
    const int char_width = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The labels set the number of fields. The other lists may be shorter: a missing type means a
    // plain text field, a missing value an empty one and a missing tip none.
    for (int i = 0; i < labels.size(); ++i) {
        const QString type = i < types.size() ? types[i] : QString("string");
        const QVariant initial = i < initialvalues.size() ? initialvalues[i] : QVariant();
        QWidget* w = nullptr;
        if (type == "combobox") {
            auto* box = new QComboBox(this);
            // For a combo box the initial value is the list of choices, and the first one is
            // selected.
            box->addItems(initial.toStringList());
            if (box->count() > 0)
                box->setCurrentIndex(0);
            box->setMinimumWidth(char_width * 14);
            w = box;
        } else if (type == "checkbutton") {
            auto* check = new QCheckBox(this);
            check->setChecked(initial.toInt() == 1);
            w = check;
        } else {
            auto* edit = new QLineEdit(this);
            if (initial.isValid() && !initial.isNull())
                edit->setText(initial.toString());
            if (type == "int")
                edit->setValidator(new QIntValidator(edit));
            if (type == "password") {
                edit->setEchoMode(QLineEdit::Password);
                edit->setStyleSheet("lineedit-password-character: 42;");  // "*"
            }
            edit->setMinimumWidth(char_width * std::max(1, width));
            w = edit;
        }
        w->setObjectName(QString("field_%1").arg(i));
        if (i < tooltips.size() && !tooltips[i].isEmpty())
            ToolTip::createToolTip(w, tooltips[i]);
        // Keeps the order of the labels, which getResults relies on when it pairs results with
        // labels by index.
        fields_.push_back(w);
        form->addRow(labels[i], w);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);  // Return presses OK
    connect(buttons, &QDialogButtonBox::accepted, this, &MultipleValDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MultipleValDialog::reject);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);
    if (!fields_.empty())
        fields_.front()->setFocus();
}

QWidget* MultipleValDialog::field(int index) const
{
    if (index < 0 || index >= field_count())
        return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

QString MultipleValDialog::field_text(int index) const
{
    // An index out of range gives a null field, and qobject_cast gives null for null, so the
    // result is an empty string.
    QWidget* w = field(index);
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? "1" : "0";
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return {};
}

void MultipleValDialog::accept()
{
    // Clearing first keeps a dialog that is accepted a second time from adding to its old results.
    results_.clear();
    for (int i = 0; i < field_count(); ++i)
        results_ << field_text(i);
    result_ = true;
    QDialog::accept();
}

void MultipleValDialog::reject()
{
    // Drops what an earlier OK left, so after Cancel getResults gives an empty map.
    result_.reset();
    results_.clear();
    QDialog::reject();
}

QMap<QString, MultipleValDialog::FieldValue> MultipleValDialog::getResults(const std::optional<QString>& null) const
{
    QMap<QString, FieldValue> out;
    for (int i = 0; i < labels_.size() && i < results_.size(); ++i) {
        QString v = results_[i];
        if (null && v == *null)
            v.clear();
        // The conversion goes by the text and not by the field type: 12 in a text field becomes a
        // number, and a check box gives 1 or 0. With a repeated label the later field wins.
        if (auto n = text::parse_integer(v.toStdString()))
            out.insert(labels_[i], *n);
        else
            out.insert(labels_[i], v);
    }
    return out;
}

// ---- tooltip ----------------------------------------------------------------

QPoint tooltip_position(QPoint pointer_global, int widget_top_global, int cursor_x, int cursor_bottom)
{
    // The height follows the widget and not the pointer. With the pointer at x 100, a widget top
    // of 200, a cursor offset of 30 and a cursor bottom of 18, the tip goes to (155, 228).
    return {pointer_global.x() + 25 + cursor_x, widget_top_global + 10 + cursor_bottom};
}

ToolTip* ToolTip::createToolTip(QWidget* widget, const QString& text)
{
    if (!widget)
        return nullptr;
    // The widget becomes the parent and deletes the tip with itself, so callers may ignore the
    // returned pointer.
    return new ToolTip(widget, text);
}

ToolTip::ToolTip(QWidget* widget, const QString& text) : QObject(widget), widget_(widget), text_(text)
{
    widget->installEventFilter(this);
}

ToolTip::~ToolTip()
{
    // The label is created without a parent widget, so it has to be deleted here.
    hidetip();
}

void ToolTip::showtip(QPoint pointer_global)
{
    if (tip_ || text_.isEmpty() || !widget_)
        return;
    int cursor_x = 0;
    int cursor_bottom = 0;
    if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) {
        // The text cursor's offset in the field and the bottom of its
        // character cell.
        QFontMetrics fm(edit->font());
        cursor_x = fm.horizontalAdvance(edit->text().left(edit->cursorPosition()));
        cursor_bottom = edit->contentsMargins().top() + fm.height();
    }
    int top = widget_->mapToGlobal(QPoint(0, 0)).y();
    QPoint at = tooltip_position(pointer_global, top, cursor_x, cursor_bottom);

    auto* tip = new QLabel(text_, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName("ostrivan_tooltip");
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAlignment(Qt::AlignLeft);
    tip->setFont(QFont("Tahoma", 8));
    tip->setStyleSheet("QLabel { color: black; background: #ffffe0; border: 1px solid black; padding: 0px 1px; }");
    tip->move(at);
    tip->show();
    tip_ = tip;
}

void ToolTip::hidetip()
{
    if (tip_) {
        delete tip_.data();
        tip_ = nullptr;
    }
}

// Only watches: the event still goes on to the widget. Hide is handled like Leave because the tip
// is a window of its own and would stay up after its widget has gone from view.
bool ToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        if (event->type() == QEvent::Enter) {
            auto* enter = static_cast<QEnterEvent*>(event);
            showtip(enter->globalPosition().toPoint());
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            hidetip();
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- menus ------------------------------------------------------------------

QString applyStyle(QMenu* menu)
{
    // On Windows the menu keeps its look, and the empty text tells the caller that nothing was
    // set. If checkOS gives no value, the menu is styled.
    auto os = checkOS();
    if (!menu || (os && *os == "windows"))
        return {};
    QColor bg = QApplication::palette().color(QPalette::Window);
    QString sheet = QString("QMenu { background: %1; color: black; } "
                            "QMenu::item:selected { background: magenta; color: white; }")
                        .arg(bg.name());
    menu->setStyleSheet(sheet);
    return sheet;
}

}  // namespace ostrivan
