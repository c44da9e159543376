/*
 * Builds the range-finding form and turns its fields into a saved layout. The control choice
 * decides which fields exist: update_input_forms rebuilds the design group at each change of that
 * choice. Next checks the number of observation times and opens the name block, and Submit reads
 * all fields again, checks them and saves. The Next button also marks the place in the dialog's
 * layout where the design group and the name block are inserted, so it must exist before either.
 */
#include "sheet/create_range_data_v1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrivan::templates {

namespace {
// Returns empty text for a null field, which is how the missing control-replicate field reaches
// the check.
std::string text_of(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
}  // namespace

CreateRangeData::CreateRangeData(QWidget* parent)
    : TemplateDialog(parent, "create_range_data_v1", "Create Range-Finding Test Data",
                     "(Determination of Test Concentrations for the Definitive Test)", 550, 440, false)
{
    auto* options = new QGroupBox("Control Options", this);
    auto* row = new QHBoxLayout(options);
    row->addWidget(new QLabel("Control in DataFrame:", options));
    control_choice_ = new QComboBox(options);
    control_choice_->setObjectName("control_choice");
    control_choice_->addItems({"Including Control", "Excluding Control"});
    // Set before the signal is connected below, so the preset does not build the form while the
    // Next button is still missing.
    control_choice_->setCurrentText("Excluding Control");
    row->addWidget(control_choice_);
    body()->addWidget(options);

    next_button_ = make_button("Next", "next_button");
    connect(next_button_, &QPushButton::clicked, this, [this] { show_custom_columns_inline(); });
    body()->addWidget(next_button_, 0, Qt::AlignHCenter);
    body()->addStretch(1);
    // The first build is called by hand, since the preset was chosen before the connection
    // existed.
    update_input_forms();

    connect(control_choice_, &QComboBox::currentTextChanged, this, [this] { update_input_forms(); });
    show();
}

bool CreateRangeData::including_control() const
{
    // Compares the visible text, so this string must match the item added in the constructor
    // letter for letter.
    return control_choice_->currentText() == "Including Control";
}

// Deleting the group also deletes the fields in it and takes it out of the layout; on the first
// call the pointer is null and nothing happens.
void CreateRangeData::update_input_forms()
{
    // The "Test Design" group is built anew, with empty fields.
    delete design_host_;
    // Cleared because only the form with a control sets it again; the other field pointers are
    // replaced on each build.
    num_control_replicates_entry_ = nullptr;
    design_host_ = make_group("Test Design");
    design_host_->setObjectName("test_design");
    auto* grid = static_cast<QGridLayout*>(design_host_->layout());
    const bool control = including_control();
    // Counts grid rows as they are added, so the optional field leaves no gap: dose replicates
    // stand in row 2 with a control and in row 1 without.
    int r = 0;
    num_dose_entry_ = add_entry_row(grid, r++,
                                    control ? "Enter No. of Dose (including Control):"
                                            : "Enter No. of Dose (excluding Control):",
                                    "num_dose_entry", 30);
    if (control)
        num_control_replicates_entry_ = add_entry_row(grid, r++, "Enter No. of Control Replicates:",
                                                      "num_control_replicates_entry", 30);
    num_dose_replicates_entry_ =
        add_entry_row(grid, r++, "Enter No. of Dose Replicates:", "num_dose_replicates_entry", 30);
    no_animals_entry_ = add_entry_row(grid, r++, "Enter No. of Organisms per Replicate:", "no_animals_entry", 30);
    num_custom_columns_entry_ =
        add_entry_row(grid, r++, "How many observation times?:", "num_custom_columns_entry", 30);
    // Under the control options, above the Next button.
    body()->insertWidget(body()->indexOf(next_button_), design_host_);
    // A successful Next hides the button, so a changed control choice has to bring it back for the
    // new, empty form.
    next_button_->setVisible(true);
}

// Return acts as Next from whichever design field it is pressed in, without moving through the
// fields first.
void CreateRangeData::design_return(QLineEdit*) { show_custom_columns_inline(); }

void CreateRangeData::show_custom_columns_inline()
{
    // The old block goes and the button returns before the check, so a refused number leaves the
    // form ready for another try.
    remove_name_block();
    next_button_->setVisible(true);
    auto n = check_name_count(text_of(num_custom_columns_entry_), false, observations_count_message);
    if (auto* refusal = std::get_if<Refusal>(&n)) {
        refuse(*refusal);
        return;
    }
    const int count = std::get<int>(n);
    next_button_->setVisible(false);
    // A hidden widget keeps its place in the layout, so its index is still valid and the block
    // lands where the button was, above the stretch.
    const int at = body()->indexOf(next_button_);
    show_name_block(body(), at + 1, "Observation Time Points",
                    {"Please enter the observation Time (or Day) in the columns below!!\n"
                     "(example: 24-hour, Day-1, Day-3)"},
                    count, 30, [this] { handle_custom_columns(); });
    grow_to(range_window_size(count));
}

// Collects the fields as they are now, not as they were at Next; a refusal returns before anything
// is written.
void CreateRangeData::handle_custom_columns()
{
    RangeInput in;
    in.include_control = including_control();
    in.doses = text_of(num_dose_entry_);
    // Empty when the control is excluded, because the field pointer is then null.
    in.control_replicates = text_of(num_control_replicates_entry_);
    in.dose_replicates = text_of(num_dose_replicates_entry_);
    in.organisms = text_of(no_animals_entry_);
    in.name_fields = name_field_texts();
    in.expected_names = num_custom_columns();
    auto checked = check_range(in);
    if (auto* refusal = std::get_if<Refusal>(&checked)) {
        refuse(*refusal);
        return;
    }
    const auto& d = std::get<RangeDesign>(checked);
    save_df(range_layout(d.include_control, d.doses, d.control_replicates, d.dose_replicates, d.organisms,
                         d.names),
            range_file, WriteFailureStyle::FileError);
}

}  // namespace ostrivan::templates
