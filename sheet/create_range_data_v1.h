#pragma once
// The range-finding template: dose groups of replicate vessels with the same
// number of organisms, observed at several times, with or without a control
// group labelled "Control". Writes range_initial_data.csv.

#include "sheet/template_dialog.h"

namespace ostrivan::templates {

class CreateRangeData : public TemplateDialog {
    Q_OBJECT
public:
    explicit CreateRangeData(QWidget* parent = nullptr);

    bool including_control() const;

    // Next: reads the number of observation times and shows the name block.
    void show_custom_columns_inline();
    // Submit: checks the fields and writes the layout.
    void handle_custom_columns();

protected:
    void design_return(QLineEdit* field) override;

private:
    void update_input_forms();

    QComboBox* control_choice_ = nullptr;
    QWidget* design_host_ = nullptr;
    QLineEdit* num_dose_entry_ = nullptr;
    QLineEdit* num_control_replicates_entry_ = nullptr;
    QLineEdit* num_dose_replicates_entry_ = nullptr;
    QLineEdit* no_animals_entry_ = nullptr;
    QLineEdit* num_custom_columns_entry_ = nullptr;
    QPushButton* next_button_ = nullptr;
};

}  // namespace ostrivan::templates
