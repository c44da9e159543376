#pragma once
// Statistical_Analysis_Dialog: the modal dialog in which the user sets up
// one of the five statistical analyses on a sheet: the data type, for
// quantal data the column of initially exposed subjects, the dose groups,
// the columns, the study information with its record, and the report
// format. "Estimation" hands the choices to the analysis driver
// (comparison/analysis_driver.h), which runs every selected column into the
// report entry registered for the analysis and format.
//
// The five analyses are classes of their own over this one dialog
// (Hypothesis_Estimation, Two_Group_Comparison, Multi_Group_Comparison in
// comparison/, Trend_Analysis and Frequency_Analysis in trend/); they
// differ only in their DialogSpec. The dialog reads the sheet's table and
// never changes it; it computes nothing itself.

#include "comparison/analysis_driver.h"
#include "comparison/statistical_study_record.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace ostrivan {
class SheetModel;
}
namespace ostrivan::form {
class DataSelection;
}

namespace ostrivan::comparison {

// The study form of the hypothesis tests (five columns, with the test
// species and an editable sex) or the shared form of the other four.
enum class StudyForm { Hypothesis, Shared };

struct DialogSpec {
    AnalysisSpec run;
    std::string subtitle;
    StudyForm form = StudyForm::Shared;
    std::string record_file;      // kSharedRecordFile or kHypothesisRecordFile
    std::string log_name, log_file;  // the dialog's own log
    bool refuse_non_numeric_doses = false;  // hypothesis and trend
    bool two_groups_only = false;           // two-group comparison
};

class Statistical_Analysis_Dialog : public QDialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host
    // frame the sheet made for the dialog.
    Statistical_Analysis_Dialog(const DialogSpec& spec, SheetModel* model, QWidget* parent);
    ~Statistical_Analysis_Dialog() override;

    const DialogSpec& spec() const { return spec_; }

    // ---- state read by the run
    std::string selected_data_type() const;
    // As a click on the radio button would (any other text clears it).
    void set_selected_data_type(const std::string& type);
    std::string initial_count_column() const;
    // As picking it from the list would.
    void set_initial_count_column(const std::string& column);
    std::vector<std::string> available_doses() const;
    std::vector<std::string> selected_doses() const;
    std::vector<std::string> available_columns() const;
    std::vector<std::string> selected_columns() const;
    std::string selected_report_format() const;  // "PDF" or "Word"
    void set_selected_report_format(const std::string& format);
    // The study values as the record stores them (placeholders empty).
    StudyRecord study_record() const;
    std::filesystem::path record_path() const;

    // ---- list buttons: the highlighted entry is the list's current row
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
    // Saves the study record; true only when it was saved complete.
    bool enter_data(bool show_msg = true);
    void clear_input();
    void calculate();
    void quit();

    // The dialog's part of the driver's run.
    bool check_data_validity_consolidated(const std::vector<std::string>& columns,
                                          const std::vector<std::string>& doses);

    // The outcome of the last run that reached the column loop.
    const std::optional<RunOutcome>& last_outcome() const { return last_outcome_; }
    // Pauses of the run (ms): after each report and before the summary.
    int column_pause_ms = 500;
    int end_pause_ms = 800;

    // Widgets, for tests.
    QGroupBox* initial_section() const;
    QComboBox* initial_combo() const;
    QListWidget* available_dose_list() const;
    QListWidget* selected_dose_list() const;
    QListWidget* available_column_list() const;
    QListWidget* selected_column_list() const;
    QLineEdit* study_no_edit() const { return study_no_; }
    QLineEdit* material_edit() const { return material_; }
    QLineEdit* analyst_edit() const { return analyst_; }
    QComboBox* guideline_combo() const { return guideline_; }
    QComboBox* conc_unit_combo() const { return conc_unit_; }
    QComboBox* sex_combo() const { return sex_; }
    QComboBox* media_combo() const { return media_; }
    QComboBox* title_combo() const { return title_; }
    QComboBox* species_combo() const { return species_; }  // null in the shared form
    QComboBox* exposure_combo() const { return exposure_; }

private:
    void build();
    void build_study_form(QGroupBox* box);
    RunOutcome execute_loop(const std::vector<std::string>& columns, const MethodSettings& settings,
                            RunProgress* progress, const std::filesystem::path& folder, Feedback& feedback);
    QWidget* main_window() const;
    std::shared_ptr<spdlog::logger> log() const;
    const table::Table& sheet() const;

    DialogSpec spec_;
    SheetModel* model_ = nullptr;
    bool running_ = false;

    form::DataSelection* selection_ = nullptr;
    QLineEdit* study_no_ = nullptr;
    QLineEdit* material_ = nullptr;
    QLineEdit* analyst_ = nullptr;
    QComboBox* guideline_ = nullptr;
    QComboBox* conc_unit_ = nullptr;
    QComboBox* sex_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* title_ = nullptr;
    QComboBox* species_ = nullptr;
    QComboBox* exposure_ = nullptr;
    QRadioButton* pdf_radio_ = nullptr;
    QRadioButton* word_radio_ = nullptr;

    std::optional<RunOutcome> last_outcome_;
};

}  // namespace ostrivan::comparison
