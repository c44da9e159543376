#pragma once
// The quantal-data template, in two layouts: the endpoint layout (organisms
// per replicate in `No. Exposed`, one column per observation time; written as
// ecotox_quantal_initial_data.csv) and the statistical layout (an
// initial-exposed column named by the scientist, further data columns and
// optional positive controls; written as statistic_quantal_initial_data.csv).

#include "sheet/template_dialog.h"

class QRadioButton;

namespace ostrivan::templates {

class CreateQuantalData : public TemplateDialog {
    Q_OBJECT
public:
    explicit CreateQuantalData(QWidget* parent = nullptr);

    // 0: endpoint layout (the preset), 1: statistical layout.
    int analysis_mode() const { return analysis_mode_; }
    // Empties the form and builds the layout of `mode` anew.
    void refresh_ui(int mode);

    // Next and Submit of the endpoint layout.
    void show_custom_columns_inline_ecotox();
    void handle_ecotox_submit();
    // Next and Submit of the statistical layout.
    void show_custom_columns_inline();
    void handle_custom_columns();

    PositiveControlFields* positive_controls() const { return pc_; }

protected:
    void design_return(QLineEdit* field) override;

private:
    void draw_ecotox_ui();
    void draw_statistical_ui();
    void adjust_window_size();
    int screen_height() const;
    std::vector<QLineEdit*> statistical_return_order() const;

    int analysis_mode_ = 0;
    QRadioButton* endpoint_radio_ = nullptr;
    QRadioButton* statistical_radio_ = nullptr;
    QWidget* content_frame_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QLineEdit* num_total_dose_entry_ = nullptr;
    QLineEdit* num_control_replicates_entry_ = nullptr;
    QLineEdit* num_dose_replicates_entry_ = nullptr;
    QLineEdit* num_custom_columns_entry_ = nullptr;
    QLineEdit* no_animals_entry_ = nullptr;
    QLineEdit* initial_exposed_header_entry_ = nullptr;
    PositiveControlFields* pc_ = nullptr;
    QPushButton* next_button_ = nullptr;
};

}  // namespace ostrivan::templates
