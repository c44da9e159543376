#pragma once
// What the five "Create Data Sheet" dialogs share: the window with its title
// band, the control-label selector, Up/Down/Return handling in the entry
// fields, the positive-control fields, the block in which the scientist names
// the data columns, the window's growth, writing the layout file into the
// support folder, and the dose-order notice with its "Don't show this again"
// setting (hesk/app_support/settings.ini).
//
// The dialogs only gather field texts; the checks (template_checks.h) and
// the layouts (template_layouts.h) are plain functions.

#include "platform/table/table.h"
#include "sheet/template_checks.h"
#include "sheet/template_layouts.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrivan::templates {

// The settings file of the dose-order notice, below the resource folder.
std::filesystem::path settings_file();
// Whether the notice is to be shown: [Settings] show_message_box as a
// boolean word; true when the file, the section or the key is missing, or
// the file cannot be read.
bool load_show_message_box();
// Rewrites settings.ini with only "[Settings]" and "show_message_box = <flag>"
// ("True"/"False"); a file that cannot be written is reported on standard
// output and nothing else happens.
void save_show_message_box(bool show);

// The support folder file the layouts go to.
std::filesystem::path support_file(const std::string& file_name);

class TemplateDialog;

// "Include Positive Control?:" with its count, replicates and per-control
// dose fields.
class PositiveControlFields : public QWidget {
    Q_OBJECT
public:
    PositiveControlFields(TemplateDialog* owner, QWidget* parent);

    bool included() const;
    std::string count_text() const;
    std::string replicates_text() const;
    std::vector<std::string> dose_texts() const;
    int dose_field_count() const { return static_cast<int>(doses_.size()); }
    // The fields in Return order when "Yes" is chosen (count, replicates,
    // doses); empty with "No".
    std::vector<QLineEdit*> fields_in_order() const;

signals:
    // The choice, the count or the dose fields changed.
    void changed();

private:
    void toggle();
    void rebuild_doses();

    TemplateDialog* owner_;
    QComboBox* combo_ = nullptr;
    QLabel* count_label_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLabel* rep_label_ = nullptr;
    QLineEdit* rep_ = nullptr;
    QWidget* dose_host_ = nullptr;
    QGridLayout* dose_grid_ = nullptr;
    std::vector<QLineEdit*> doses_;
};

// How a failed write of the layout file is told.
enum class WriteFailureStyle {
    ExecutionError,  // "Execution Error": "An unexpected error occurred:\n{e}\n\n{trace}"
    SaveError,       // "Save Error": "Failed to save data:\n{e}"
    FileError,       // "File Error": "The data layout could not be written:\n{e}"
};

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    ~TemplateDialog() override;

    // True once the layout file has been written.
    bool saved() const { return saved_; }
    // The file written (empty until saved).
    const std::filesystem::path& written_file() const { return written_file_; }
    // Whether the dose-order notice will be shown (as read from settings.ini).
    bool show_message_box() const { return show_message_box_; }
    // The dose-order notice opened after the write, while it is open.
    QDialog* notice() const;
    // The window size last asked for by the dialog's growth rule.
    WindowSize requested_size() const { return requested_; }
    // The control label chosen ("Control" where there is no selector).
    std::string control_label() const;

    // Registers an entry field: Up/Down move the focus, Return calls
    // design_return() (or Submit in a name field).
    void register_design_field(QLineEdit* field);

protected:
    TemplateDialog(QWidget* parent, const QString& module, const QString& title,
                   const QString& subtitle, int least_width, int least_height,
                   bool control_selector);

    // The layout below the title band and the control-label selector.
    QVBoxLayout* body() const { return body_; }
    void set_subtitle(const QString& text);

    // A framed group with a grid of right-aligned labels and entry fields.
    QGroupBox* make_group(const QString& heading, QWidget* parent = nullptr);
    QLineEdit* add_entry_row(QGridLayout* grid, int row, const QString& label, const QString& name,
                             int width_chars);
    QLineEdit* make_entry(const QString& name, int width_chars, QWidget* parent);
    QPushButton* make_button(const QString& text, const QString& name, QWidget* parent = nullptr);

    // Return in a design field; nothing by default.
    virtual void design_return(QLineEdit* field);
    // Moves the focus to the next control in tab order (for Return).
    void focus_next() { focusNextPrevChild(true); }

    // -- the block of column-name fields
    void remove_name_block();
    void show_name_block(QVBoxLayout* host, int host_index, const QString& heading,
                         const QStringList& notes, int n, int width_chars,
                         std::function<void()> on_submit);
    std::vector<std::string> name_field_texts() const;
    int name_field_count() const { return static_cast<int>(column_entries_.size()); }
    int num_custom_columns() const { return num_custom_columns_; }
    bool name_block_shown() const { return name_block_ != nullptr; }

    // Shows a refusal as its error box.
    void refuse(const Refusal& refusal);
    // Sets the window size by the dialog's rule, or as much of it as the
    // screen has room for (the form scrolls): centred while the window is
    // not shown yet; an open window keeps its place (moved up only to stay
    // on the screen), and an unchanged size changes nothing.
    void grow_to(WindowSize size);

    // Writes the table as `file_name` into the support folder; on success
    // sets saved, hides the window, opens the dose-order notice (when it is
    // to be shown) and ends the dialog. On failure shows the error in the
    // given style and leaves the dialog open with saved false.
    bool save_df(const table::Table& table, const std::string& file_name, WriteFailureStyle style,
                 const QString& trace = {});

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create_title_section(const QString& title, const QString& subtitle);
    void create_control_name_selector();
    void fit_subtitle();
    // `wanted` or as much of it as the screen's free area has room for.
    QSize fitted(QSize wanted) const;

    bool saved_ = false;
    bool show_message_box_ = true;
    std::filesystem::path written_file_;
    WindowSize requested_;
    QVBoxLayout* body_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QComboBox* control_combo_ = nullptr;
    QGroupBox* name_block_ = nullptr;
    QPushButton* submit_button_ = nullptr;
    std::function<void()> on_submit_;
    std::vector<QLineEdit*> column_entries_;
    int num_custom_columns_ = 0;
    QPointer<QDialog> notice_;
};

}  // namespace ostrivan::templates
