#pragma once
// The algae and cyanobacteria growth-inhibition template: a control group and
// dose groups of replicate cultures with the biomass measured at 0, 24, 48,
// 72 and optionally 96 hours, the initial biomass already in `0-hours`.
// Writes algae_initial_data.csv.

#include "sheet/template_dialog.h"

class QCheckBox;

namespace ostrivan::templates {

class CreateAlgaeData : public TemplateDialog {
    Q_OBJECT
public:
    explicit CreateAlgaeData(QWidget* parent = nullptr);

    // Submit: checks the fields and writes the layout.
    void handle_input();

private:
    QLineEdit* num_total_dose_entry_ = nullptr;
    QLineEdit* num_control_replicates_entry_ = nullptr;
    QLineEdit* num_dose_replicates_entry_ = nullptr;
    QLineEdit* initial_biomass_entry_ = nullptr;
    QCheckBox* include_96h_ = nullptr;
};

}  // namespace ostrivan::templates
