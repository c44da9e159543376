/*
 * Collects a growth-test design as raw text from four entry fields and a checkbox, and on Submit
 * turns it into a saved table layout. The widgets do no parsing: check_algae receives the strings
 * and answers with either a refusal or a typed design, and only a design reaches save_df.
 */
#include "sheet/create_algae_data_v1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrivan::templates {

namespace {
// A null field reads as empty text, so the check sees it as a blank entry.
std::string text_of(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
}  // namespace

CreateAlgaeData::CreateAlgaeData(QWidget* parent)
    : TemplateDialog(parent, "create_algae_data_v1", "Create Algae and Cyanobacteria Test Data",
                     "\"Please, input the Biomass (cells/mL) as shown in example (Ex: 5000)\"", 500, 430, true)
{
    auto* group = make_group("Test Design");
    group->setObjectName("test_design");
    // The unchecked cast relies on make_group having given the group a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(group->layout());
    num_total_dose_entry_ =
        add_entry_row(grid, 0, "Enter Total No. of Doses (including Control):", "num_total_dose_entry", 20);
    num_control_replicates_entry_ =
        add_entry_row(grid, 1, "Enter No. of Control Replicates:", "num_control_replicates_entry", 20);
    num_dose_replicates_entry_ =
        add_entry_row(grid, 2, "Enter No. of Dose Replicates:", "num_dose_replicates_entry", 20);
    initial_biomass_entry_ =
        add_entry_row(grid, 3, "Initial Biomass (cells/mL) Concentration:", "initial_biomass_entry", 20);
    include_96h_ = new QCheckBox("Include 96-hours column (Optional)", group);
    include_96h_->setObjectName("include_96h_check");
    // Entry rows take 0 to 3, so the checkbox goes in row 4 across both columns.
    grid->addWidget(include_96h_, 4, 0, 1, 2);
    body()->addWidget(group);

    auto* submit = make_button("Submit", "submit_button");
    connect(submit, &QPushButton::clicked, this, [this] { handle_input(); });
    body()->addWidget(submit, 0, Qt::AlignHCenter);
    body()->addStretch(1);
    show();
}

void CreateAlgaeData::handle_input()
{
    AlgaeInput in;
    in.doses = text_of(num_total_dose_entry_);
    in.control_replicates = text_of(num_control_replicates_entry_);
    in.dose_replicates = text_of(num_dose_replicates_entry_);
    in.initial_biomass = text_of(initial_biomass_entry_);
    in.include_96h = include_96h_->isChecked();
    auto checked = check_algae(in);
    // Returning here keeps a refused input from being written; std::get below would throw on a
    // Refusal.
    if (auto* refusal = std::get_if<Refusal>(&checked)) {
        refuse(*refusal);
        return;
    }
    // The reference points into checked, which must stay alive until save_df returns.
    const auto& d = std::get<AlgaeDesign>(checked);
    save_df(algae_layout(d.doses, d.control_replicates, d.dose_replicates, d.initial_biomass, control_label(),
                         d.duration_hours),
            algae_file, WriteFailureStyle::FileError);
}

}  // namespace ostrivan::templates
