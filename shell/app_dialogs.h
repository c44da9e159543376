#pragma once
// Widgets that several windows share: the thin progress bar with its label
// (ProgressManager), a small modal form of labelled fields
// (MultipleValDialog), the yellow hint over buttons and fields (ToolTip),
// and the pop-up menu colours (applyStyle). All live on the GUI thread.

#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <variant>
#include <vector>

class QMenu;

namespace ostrivan {

// ---- progress bar -----------------------------------------------------------

// Width in pixels of a determinate bar at `progress` per cent of a canvas
// `canvas_width` pixels wide (rounded down, kept within the canvas).
int determinate_bar_width(double progress, int canvas_width);

// The indeterminate sweep 0, 10, ..., 100, 100, 90, ..., 0 per cent: 22
// steps per cycle, each end shown for two steps. `step` counts from 0 and
// wraps around.
int indeterminate_sweep_percent(int step);
constexpr int kSweepSteps = 22;

// The drawing surface of the bar: white, with a magenta bar from the left.
class ProgressCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCanvas(QWidget* parent, int bar_height);
    void set_bar_width(int pixels);
    int bar_width() const { return bar_width_; }
    int bar_height() const { return bar_height_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int bar_width_ = 0;
    int bar_height_ = 3;
};

// A progress bar with a text label placed into `parent`: determinate
// (update with a percentage) or indeterminate (a timer-driven sweep).
// When row and column are given the bar goes into the parent's grid layout
// at that place. A status bar takes it at its left; a main window at the top
// of its central widget (at the bottom for `side` "bottom"). Otherwise it is
// added to the parent's layout (one is made when the parent has none;
// `side` "left"/"right" make a row, "top"/"bottom" a column).
class ProgressManager final : public QObject {
    Q_OBJECT
public:
    explicit ProgressManager(QWidget* parent, QString side = "left", std::optional<int> row = std::nullopt,
                             std::optional<int> column = std::nullopt,
                             std::optional<int> columnspan = std::nullopt);
    ~ProgressManager() override;

    // (Re)builds and shows the bar. `label_position`: "below", "above",
    // "right"; any other value shows no label.
    void start(const QString& title = "Processing", int width = 300, int height = 3,
               const QString& mode = "determinate", const QString& label_position = "below");
    // Moves a determinate bar to `progress` per cent (ignored in
    // indeterminate mode); a non-empty `text` replaces the label.
    void update(std::optional<double> progress = std::nullopt, const QString& text = QString());
    // Ends the animation and removes the bar and its label.
    void stop();
    void complete();  // 100 % and "Completed"
    void clear();     // 0 % and "Reset"

    QString mode() const { return mode_; }
    bool running() const { return running_; }
    QWidget* container() const { return container_; }
    ProgressCanvas* canvas() const { return canvas_; }
    QLabel* label() const { return label_; }
    int bar_width() const;
    // The canvas's current width: its laid-out width once shown, else the
    // width it was started with.
    int canvas_width() const;
    int animation_step() const { return step_; }

    static constexpr int maximum = 100;
    int interval = 10;  // milliseconds between two steps of the sweep

private:
    void animate();
    void end_animation();
    void place_container();
    void flush();

    QPointer<QWidget> parent_;
    QString side_;
    std::optional<int> row_, column_, columnspan_;
    QPointer<QWidget> container_;
    QPointer<ProgressCanvas> canvas_;
    QPointer<QLabel> label_;
    QString mode_ = "determinate";
    bool running_ = false;
    int width_ = 300;
    int step_ = 0;
    QTimer timer_;
};

// Waits `ms` milliseconds in a local event loop that repaints the windows
// and runs timers (a progress bar moves, the window stays drawn) but takes
// no user input, so nothing the user clicks runs in the middle of a run.
void pause_event_loop(int ms);

// ---- modal form -------------------------------------------------------------

// A small modal form: one row per label with a field of the given type:
// "combobox" (initial value: the list of choices, the first preselected),
// "checkbutton" (0 or 1), "int" (whole number), "password" (shows "*"),
// anything else a text field. Build it, then exec(); after "OK" result()
// is true and results() holds the values in label order.
class MultipleValDialog final : public QDialog {
    Q_OBJECT
public:
    using FieldValue = std::variant<long long, QString>;

    MultipleValDialog(QWidget* parent, const QString& title, const QVariantList& initialvalues,
                      const QStringList& labels, const QStringList& types, const QStringList& tooltips = {},
                      int width = 14);

    // True after "OK"; nothing after "Cancel" or before an answer.
    std::optional<bool> result() const { return result_; }
    // The field values as text, in label order (check boxes "1" or "0").
    QStringList results() const { return results_; }
    // Label -> value; values equal to `null` become empty first, and values
    // that read as whole numbers become numbers.
    QMap<QString, FieldValue> getResults(const std::optional<QString>& null = std::nullopt) const;

    QWidget* field(int index) const;
    int field_count() const { return static_cast<int>(fields_.size()); }

    void accept() override;
    void reject() override;

private:
    QString field_text(int index) const;
    QStringList labels_;
    QStringList types_;
    std::vector<QWidget*> fields_;
    std::optional<bool> result_;
    QStringList results_;
};

// ---- tooltip ----------------------------------------------------------------

// Where the hint window opens: 25 px right of the pointer and 10 px below
// the widget's top edge, moved further by the text cursor's offset and the
// bottom of its character cell over a text field.
QPoint tooltip_position(QPoint pointer_global, int widget_top_global, int cursor_x = 0, int cursor_bottom = 0);

// The yellow hint of a widget, shown while the pointer is over it.
class ToolTip final : public QObject {
    Q_OBJECT
public:
    // Attaches a hint to `widget` (the hint belongs to the widget).
    static ToolTip* createToolTip(QWidget* widget, const QString& text);

    ToolTip(QWidget* widget, const QString& text);
    ~ToolTip() override;

    void showtip(QPoint pointer_global);
    void hidetip();
    QWidget* tip_window() const { return tip_; }
    QString text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    QString text_;
    QPointer<QWidget> tip_;
};

// ---- menus ------------------------------------------------------------------

// On Linux and macOS a pop-up menu gets black text on the label background
// and white text on magenta for the entry under the pointer; on Windows it
// stays as it is. Returns the style sheet applied (empty on Windows).
QString applyStyle(QMenu* menu);

}  // namespace ostrivan
