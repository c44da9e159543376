#pragma once
// DefinitiveEstimation: the modal dialog that turns the data of a
// range-finding test into a proposal of definitive test concentrations.
// The user picks the observation columns, fills in the study information
// (saved as range_enter_df.csv), may set a proposed highest dose or ask
// for a limit test, and starts the analysis: the dialog writes the analysis
// table range_initial_data.csv, computes the proposal (range/range_computations.h)
// and hands the files and the computed result to the range-finding report
// (range/range_report_v1.h), which the run opens before it says "Analysis
// Complete".
//
// The dialog reads the sheet's table and never changes it.

#include "range/range_computations.h"
#include "range/range_record.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace ostrivan {
class SheetModel;
}

namespace ostrivan::range {

// "<study>_Range_Report.pdf": the study number trimmed ("Range_Report" when
// empty), every character other than a letter, digit, blank, "-" or "_"
// replaced by "_".
QString range_report_file_name(const QString& study_no);

// What the last "Estimation" reached.
struct RangeRunOutcome {
    enum class Stage {
        NotRun,
        RecordNotSaved,     // the record could not be saved (message shown)
        NoData,             // the sheet has no rows
        RowsWithoutDose,    // the user stopped: rows with an empty Dose would be left out
        NoColumns,          // nothing to analyse
        TableNotWritten,    // the analysis table could not be written
        DataRefused,        // the computation refused the data (its message shown)
        ReportMissing,      // computed; no report entry ("Module Missing")
        ReportFailed,       // the report entry gave no report
        ReportSaved,        // the report is saved (and opened)
        Failed,             // an unexpected failure (message shown)
    };
    Stage stage = Stage::NotRun;
    std::filesystem::path report_folder;
    std::filesystem::path report_path;
    std::optional<RangeComputation> computation;
};

class DefinitiveEstimation : public QDialog {
    Q_OBJECT
public:
    // `model`: the sheet's table model (may be null); `parent`: the host frame.
    explicit DefinitiveEstimation(SheetModel* model, QWidget* parent = nullptr);
    ~DefinitiveEstimation() override;

    // "Dose", "Replicate No.", "No. Exposed": never offered, always analysed.
    static const std::vector<std::string>& EXCLUDED_COLUMNS();

    // ---- columns
    std::vector<std::string> available_columns() const;
    std::vector<std::string> selected_columns() const;
    void add_variable();
    void remove_variable();
    void add_all_variables();
    void remove_all_variables();

    // ---- the form
    // The sixteen record fields as the form holds them.
    RangeStudyRecord record_fields() const;
    // The user picks an entry of the test-type or maximum-factor list.
    void pick_test_type(const QString& text);
    void pick_max_factor(const QString& text);
    // True while the maximum factor holds a value of the user's own.
    bool max_factor_override() const { return factor_override_; }

    // ---- actions
    void show_initial_notice();
    // Validates and writes the record; `silent` asks nothing and shows
    // nothing. True when written.
    bool enter_data(const std::string& file_name = "range_enter_df.csv", bool silent = false);
    void load_data();
    void clear_input();
    void calculate();
    void quit();

    const RangeRunOutcome& last_run() const { return last_run_; }

    // Widgets, for focus handling and tests.
    QListWidget* available_column_list() const { return avail_cols_; }
    QListWidget* selected_column_list() const { return sel_cols_; }
    QLineEdit* study_no_edit() const { return study_no_; }
    QLineEdit* material_edit() const { return material_; }
    QLineEdit* analyst_edit() const { return analyst_; }
    QLineEdit* high_dose_edit() const { return high_dose_; }
    QComboBox* conc_unit_combo() const { return conc_unit_; }
    QComboBox* endpoint_combo() const { return endpoint_; }
    QComboBox* media_combo() const { return media_; }
    QComboBox* species_combo() const { return species_; }
    QComboBox* exposure_combo() const { return exposure_; }
    QComboBox* test_type_combo() const { return test_type_; }
    QComboBox* max_factor_combo() const { return max_factor_; }
    QCheckBox* limit_test_check() const { return limit_test_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SaveOutcome {
        bool saved = false;
        std::optional<RangeNotice> problem;  // nothing after a "No"
    };
    SaveOutcome save_record(const std::string& file_name, bool interactive);
    void build();
    void run_estimation();

    SheetModel* model_ = nullptr;
    bool factor_override_ = false;
    bool running_ = false;
    // The record fields without an input in the form.
    std::string add_exposure_duration_ = kNotApplicable;
    std::string add_endpoint_ = kNotApplicable;
    std::string add_endpoint_data_ = kNotApplicable;
    std::string noel_ = kNotApplicable;

    QListWidget* avail_cols_ = nullptr;
    QListWidget* sel_cols_ = nullptr;
    QLineEdit* study_no_ = nullptr;
    QLineEdit* material_ = nullptr;
    QLineEdit* analyst_ = nullptr;
    QLineEdit* high_dose_ = nullptr;
    QComboBox* conc_unit_ = nullptr;
    QComboBox* endpoint_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* species_ = nullptr;
    QComboBox* exposure_ = nullptr;
    QComboBox* test_type_ = nullptr;
    QComboBox* max_factor_ = nullptr;
    QCheckBox* limit_test_ = nullptr;

    RangeRunOutcome last_run_;
};

}  // namespace ostrivan::range
