#pragma once
// The pieces every analysis dialog is built from: the preset lists of the
// study forms, the title band, the pair of lists with its four buttons, the
// report-format and record-action rows, the run buttons with their note,
// and the placeholder handling of the study fields ("ex) Test-1234" in the
// study number, "'Direct input'" in the editable lists).
//
// The dialogs differ in which fields they show and how they lay them out;
// what a field does and what a list button does is the same everywhere, so
// it lives here once.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace ostrivan::form {

// The placeholder of the editable lists and the example of the study number.
inline const QString kDirectInput = "'Direct input'";
inline const QString kStudyHint = "ex) Test-1234";

// ---- preset lists -------------------------------------------------------------

// "OECD 201" ... "OECD 490" and "'Direct input'"; "OECD 203" only when
// `with_203` (43 entries with it, 42 without).
QStringList guideline_presets(bool with_203);
QStringList unit_presets();
// The aquatic media; `with_microbial` adds "Minimal Glucose Medium",
// "Nutrient Broth" and "Top/Overlay Agar" (11 entries with them, 8 without).
QStringList media_presets(bool with_microbial);
QStringList species_presets();
QStringList exposure_presets();
QStringList sex_presets();
// The twenty study titles; the erythrocyte micronucleus entry as given.
QStringList title_presets(const QString& micronucleus_entry = "Mammalian Erythrocyte Micronucleus");

// ---- the window ----------------------------------------------------------------

// Makes `dialog` an analysis window: modal, resizable with at least
// `size` x `size` pixels, the program's style and icon; runs `build`,
// centres and shows it, and 200 ms later runs `notice` (when given).
void open_analysis_window(QDialog* dialog, int size, const std::function<void()>& build,
                          std::function<void()> notice);
// The same for a window of at least `width` x `height` pixels.
void open_analysis_window(QDialog* dialog, int width, int height, const std::function<void()>& build,
                          std::function<void()> notice);

// ---- widgets ------------------------------------------------------------------

// The width of `n` average characters of the widget's font.
int chars(const QWidget* w, int n);
void set_text_colour(QLineEdit* edit, const QColor& colour);

// A list box offering `presets`, at its first entry. Editable lists accept
// typed text; their value is the text shown.
QComboBox* make_preset_combo(QWidget* parent, const QStringList& presets, int width_chars, bool editable);

// The white band with the title (Helvetica 14 bold) and the subtitle
// (Helvetica 11, magenta), both centred.
QWidget* make_title_band(QWidget* parent, const QString& title, const QString& subtitle);

// A group of two lists side by side with "Add", "Remove", "Add All" and
// "Remove All" between them; each list 5 lines high, 20 characters wide,
// with its scroll bar. The four buttons call the given functions.
struct ListPair {
    QGroupBox* box = nullptr;
    QListWidget* available = nullptr;
    QListWidget* selected = nullptr;
};
ListPair make_list_pair(QWidget* parent, const QString& title, const QString& left, const QString& right,
                        std::function<void()> add, std::function<void()> remove, std::function<void()> add_all,
                        std::function<void()> remove_all);

// The entries of a list in order.
std::vector<std::string> items_of(const QListWidget* list);
bool list_has(const QListWidget* list, const QString& text);
// The list buttons: "Add" appends the highlighted entry of `from` unless
// `to` holds it already; "Remove" deletes the highlighted entry; "Add All"
// makes `to` a copy of `from`.
void add_current(QListWidget* from, QListWidget* to);
void remove_current(QListWidget* list);
void add_all(QListWidget* from, QListWidget* to);
void set_items(QListWidget* list, const std::vector<std::string>& items);

// "Analysis Report Format": "PDF" (chosen) and "MS Word".
struct FormatChoice {
    QGroupBox* box = nullptr;
    QRadioButton* pdf = nullptr;
    QRadioButton* word = nullptr;
};
FormatChoice make_format_choice(QWidget* parent);

// "Study Information Data Actions": "Load Last Input", "Enter Data",
// "Clear Data", `width_chars` characters wide, centred.
QGroupBox* make_record_actions(QWidget* parent, std::function<void()> load, std::function<void()> enter,
                               std::function<void()> clear, int width_chars = 15);

// The run row at the right: "Estimation" and "Close", 20 characters wide,
// and under them the magenta italic note on the automatic method choice.
// Adds the row to `layout`; the buttons are named "estimation_button" and
// "close_button".
void add_run_buttons(QWidget* parent, QVBoxLayout* layout, std::function<void()> estimation,
                     std::function<void()> close);

// ---- the data selection --------------------------------------------------------

// The upper half of every analysis dialog, with its rules: "Select Data
// Type" (three radio buttons, none chosen at first), the initial-exposed
// column shown only for quantal data, the dose groups and the columns to
// analyse. The column lists hold the sheet's columns without `excluded` and,
// for quantal data, without the initial-exposed column; every change of the
// data type and every pick of an initial column rebuilds them and empties
// the selected columns.
class DataSelection final : public QObject {
public:
    struct Options {
        std::vector<std::string> excluded = {"Dose", "Replicate No."};
        // A click on the data type already chosen rebuilds the lists too.
        bool rebuild_on_every_click = false;
    };
    // `sheet_columns`: the sheet's current column names (read at every
    // rebuild). Adds the four sections to `layout`.
    DataSelection(QWidget* dialog, QVBoxLayout* layout, std::function<std::vector<std::string>()> sheet_columns,
                  Options options);

    std::string data_type() const { return data_type_; }
    // As a click would; any text but the three data types clears it.
    void set_data_type(const std::string& type);
    std::string initial_count_column() const;
    void set_initial_count_column(const std::string& column);
    void set_doses(const std::vector<std::string>& doses);

    QGroupBox* initial_section() const { return initial_box_; }
    QComboBox* initial_combo() const { return initial_combo_; }
    ListPair doses;
    ListPair columns;

private:
    void on_data_type_changed();
    void update_available_columns();

    std::function<std::vector<std::string>()> sheet_columns_;
    Options options_;
    std::string data_type_;
    bool updating_ = false;
    QButtonGroup* type_group_ = nullptr;
    QGroupBox* initial_box_ = nullptr;
    QComboBox* initial_combo_ = nullptr;
};

// ---- placeholders -------------------------------------------------------------

// The placeholder rules of a study form:
// - the study number: gaining the focus while it shows the example empties
//   it; losing the focus empty puts the example back; the text is black;
// - an editable list: picking "'Direct input'" empties it for typing and any
//   pick turns the text black; gaining the focus while it shows
//   "'Direct input'" empties it; losing the focus empty puts
//   "'Direct input'" back in grey.
// A form whose placeholders come back in other colours says so in
// `Colours`.
class PlaceholderFields final : public QObject {
public:
    struct Colours {
        QColor study_hint_back = Qt::black;    // the example put back into the study number
        QColor direct_input_back = Qt::gray;   // "'Direct input'" put back into a list
    };
    explicit PlaceholderFields(QObject* parent) : QObject(parent) {}
    PlaceholderFields(QObject* parent, Colours colours) : QObject(parent), colours_(colours) {}
    void watch_study_number(QLineEdit* edit);
    void watch_direct_input(QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* study_ = nullptr;
    Colours colours_;
};

// The value a field stands for: its text, or empty while it shows its
// placeholder ("ex) Test-1234" or "'Direct input'"), so a placeholder is
// never taken for data.
QString field_value(const QString& text);

}  // namespace ostrivan::form
