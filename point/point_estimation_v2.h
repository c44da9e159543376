#pragma once
// PointEstimation: the modal dialog through which the user runs point
// estimation (LCx, ECx, LDx, ICx) on one data sheet: data type, the
// initial-exposed column of quantal data, dose groups and columns, the study
// form with its record point_enter_df.csv, the report format, and the
// "Estimation" run. The computations live in point/point_run.h; the dialog
// only gathers the choices and hands them over.
//
// The dialog reads the sheet's table and never changes it; each run works
// on a copy taken when it starts.

#include "point/point_run.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ostrivan::form {
class DataSelection;
}

namespace ostrivan {
class SheetModel;
class ProgressManager;
}

namespace ostrivan::point {

class PointEstimation : public QDialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    explicit PointEstimation(SheetModel* model, QWidget* parent = nullptr);
    ~PointEstimation() override;

    static const std::vector<std::string>& EXCLUDED_COLUMNS();

    // ---- state read by the run
    std::string selected_data_type() const;  // "" when none is chosen
    void set_selected_data_type(const std::string& type);
    std::string initial_count_column() const;
    void set_initial_count_column(const std::string& column);
    std::vector<std::string> available_doses() const;
    std::vector<std::string> selected_doses() const;
    std::vector<std::string> available_columns() const;
    std::vector<std::string> selected_columns() const;
    std::string selected_report_format() const;  // "PDF" or "Word"
    void set_selected_report_format(const std::string& format);
    // The study form's values as they stand (hints included).
    PointStudyRecord study_fields() const;

    // ---- list buttons: the highlighted item is the list's current row
    void add_dose();
    void remove_dose();
    void add_all_doses();
    void remove_all_doses();
    void add_variable();
    void remove_variable();
    void add_all_variables();
    void remove_all_variables();

    // ---- actions
    void show_initial_notice();
    void load_data();
    bool enter_data();
    void clear_input();
    void calculate();
    void quit();

    // The report entries the run calls (point_report_entry unless a test
    // hands in others).
    void set_report_entries(EntryLookup entries) { entries_ = std::move(entries); }

    // The outcome of the last run (empty before the first).
    const RunOutcome& last_outcome() const { return last_outcome_; }
    // Pause after the last column before the bar goes away (ms).
    int end_pause_ms = 800;

    // Widgets, for keyboard focus handling and tests.
    QListWidget* available_dose_list() const;
    QListWidget* selected_dose_list() const;
    QListWidget* available_column_list() const;
    QListWidget* selected_column_list() const;
    QGroupBox* initial_section() const;
    QComboBox* initial_combo() const;
    QLineEdit* study_no_edit() const { return study_no_; }
    QLineEdit* material_edit() const { return material_; }
    QLineEdit* analyst_edit() const { return analyst_; }
    QComboBox* guideline_combo() const { return guideline_; }
    QComboBox* conc_unit_combo() const { return conc_unit_; }
    QComboBox* endpoint_combo() const { return endpoint_; }
    QComboBox* media_combo() const { return media_; }
    QComboBox* species_combo() const { return species_; }
    QComboBox* title_combo() const { return title_; }
    QComboBox* sex_combo() const { return sex_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    bool confirm_data_type_selection(const std::string& type);
    // Saves the study form as the record the reports read; false (after a
    // "Save Error") when it cannot be written.
    bool save_record_for_run();
    QWidget* main_window() const;

    SheetModel* model_ = nullptr;
    form::DataSelection* selection_ = nullptr;
    QLineEdit* study_no_ = nullptr;
    QLineEdit* material_ = nullptr;
    QLineEdit* analyst_ = nullptr;
    QComboBox* guideline_ = nullptr;
    QComboBox* conc_unit_ = nullptr;
    QComboBox* endpoint_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* species_ = nullptr;
    QComboBox* title_ = nullptr;
    QComboBox* sex_ = nullptr;
    QRadioButton* pdf_radio_ = nullptr;
    QRadioButton* word_radio_ = nullptr;

    RunOutcome last_outcome_;
    bool running_ = false;
    EntryLookup entries_;
};

}  // namespace ostrivan::point
