#pragma once
// AlgaeEstimation: the modal dialog of the algae and cyanobacteria growth
// inhibition test, opened by a data sheet on itself. It holds the test type,
// the study form with its record algae_enter_df.csv and the report format;
// "Estimation" hands the sheet and the form to run_algae (algae_run.h),
// which does everything else without a window.
//
// The dialog reads the sheet's table and never changes it.

#include "algae/algae_run.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ostrivan {
class SheetModel;
}

namespace ostrivan::algae {

class AlgaeEstimation : public QDialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    explicit AlgaeEstimation(SheetModel* model, QWidget* parent = nullptr);
    ~AlgaeEstimation() override;

    // The form's values as they stand (placeholder and "'Direct input'" included).
    AlgaeStudyRecord study_fields() const;
    std::string test_type() const;  // "" when neither button is chosen
    void set_test_type(const std::string& type);
    std::string selected_report_format() const;  // "PDF" or "Word"
    void set_selected_report_format(const std::string& format);

    // ---- actions
    void load_data();
    bool enter_data();
    void clear_input();
    void calculate();
    void quit();

    const AlgaeRunOutcome& last_outcome() const { return last_outcome_; }
    // Bootstrap draws of the interpolation limits (tests may lower it).
    int bootstrap_draws = 1000;

    QLineEdit* study_no_edit() const { return study_no_; }
    QLineEdit* material_edit() const { return material_; }
    QLineEdit* analyst_edit() const { return analyst_; }
    QComboBox* guideline_combo() const { return guideline_; }
    QComboBox* species_combo() const { return species_; }
    QComboBox* conc_unit_combo() const { return conc_unit_; }
    QComboBox* media_combo() const { return media_; }
    QComboBox* exposure_combo() const { return exposure_; }

private:
    void build();
    QWidget* main_window() const;

    SheetModel* model_ = nullptr;
    QButtonGroup* type_group_ = nullptr;
    QRadioButton* limit_radio_ = nullptr;
    QRadioButton* definitive_radio_ = nullptr;
    QLineEdit* study_no_ = nullptr;
    QLineEdit* material_ = nullptr;
    QLineEdit* analyst_ = nullptr;
    QComboBox* guideline_ = nullptr;
    QComboBox* species_ = nullptr;
    QComboBox* conc_unit_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* exposure_ = nullptr;
    QRadioButton* pdf_radio_ = nullptr;
    QRadioButton* word_radio_ = nullptr;
    AlgaeRunOutcome last_outcome_;
    bool running_ = false;
};

}  // namespace ostrivan::algae
