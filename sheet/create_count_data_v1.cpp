/*
 * Runs a two-step form for count tables: the design fields come first, then a block of name fields
 * whose number the design sets. Next, or Return in the last design field, builds the block, whose
 * own callback checks all the input and saves the layout. Title, output file and window sizing are
 * passed in by the derived dialog, so the steps here are shared.
 */
#include "sheet/create_count_data_v1.h"

#include "shell/user_interaction.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrivan::templates {

namespace {
std::string text_of(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
}  // namespace

CountTemplateDialog::CountTemplateDialog(QWidget* parent, const QString& module, const QString& title,
                                         const QString& subtitle, std::string file_name,
                                         WindowSize (*window_size)(bool, int, int))
    : TemplateDialog(parent, module, title, subtitle, 500, 430, true),
      file_name_(std::move(file_name)),
      window_size_(window_size)
{
    auto* group = make_group("Test Design");
    group->setObjectName("test_design");
    auto* grid = static_cast<QGridLayout*>(group->layout());
    num_total_dose_entry_ =
        add_entry_row(grid, 0, "Number of Doses (including Control):", "num_total_dose_entry", 20);
    num_control_replicates_entry_ =
        add_entry_row(grid, 1, "Number of Control Replicates:", "num_control_replicates_entry", 20);
    num_dose_replicates_entry_ =
        add_entry_row(grid, 2, "Number of Dose Replicates:", "num_dose_replicates_entry", 20);
    num_custom_columns_entry_ =
        add_entry_row(grid, 3, "Number of Column Header:", "num_custom_columns_entry", 20);
    pc_ = new PositiveControlFields(this, group);
    grid->addWidget(pc_, 4, 0, 1, 2);
    body()->addWidget(group);

    next_button_ = make_button("Next", "next_button");
    connect(next_button_, &QPushButton::clicked, this, [this] { show_custom_columns_inline(); });
    body()->addWidget(next_button_, 0, Qt::AlignHCenter);
    body()->addStretch(1);

    // Changes in the positive control fields alter the inputs of the size calculation, so each one
    // triggers a resize.
    connect(pc_, &PositiveControlFields::changed, this, [this] { adjust_window_size(); });
    show();
}

// The four fixed fields come first, then whatever pc_ reports at the moment. With two positive
// control fields the list has six entries and ends with the second of them; with none it ends with
// the column count.
std::vector<QLineEdit*> CountTemplateDialog::return_order() const
{
    std::vector<QLineEdit*> order{num_total_dose_entry_, num_control_replicates_entry_,
                                  num_dose_replicates_entry_, num_custom_columns_entry_};
    for (auto* e : pc_->fields_in_order())
        order.push_back(e);
    return order;
}

// The order is rebuilt on every call because the last field depends on the current positive
// control fields.
void CountTemplateDialog::design_return(QLineEdit* field)
{
    const auto order = return_order();
    if (!order.empty() && order.back() == field)
        show_custom_columns_inline();
    else
        focus_next();
}

void CountTemplateDialog::adjust_window_size()
{
    grow_to(window_size_(pc_->included(), pc_->dose_field_count(), name_field_count()));
}

void CountTemplateDialog::show_custom_columns_inline()
{
    // The old block goes before the count is checked, so a refused count leaves no name fields
    // from an earlier one.
    remove_name_block();
    auto n = check_name_count(text_of(num_custom_columns_entry_), false, observations_count_message);
    if (auto* refusal = std::get_if<Refusal>(&n)) {
        refuse(*refusal);
        return;
    }
    // From now on Next runs through Return in the last design field.
    if (next_button_) {
        // This can run inside the button's own clicked signal, so deletion waits for the event
        // loop and hide() takes it off the screen meanwhile. The null pointer makes later passes
        // skip this branch.
        next_button_->deleteLater();
        next_button_->hide();
        next_button_ = nullptr;
    }
    // The last body item is the stretch added in the constructor. With group, button and stretch
    // the count is 3, so index 2 puts the block ahead of the stretch.
    show_name_block(body(), body()->count() - 1, "Endpoints Observed/Measured",
                    {"1. \"Dose\" and \"Replicate No.\" are added automatically. Please enter names for\n"
                     "     additional columns below.",
                     "2. If multiple measurements or observations are taken per replicate, please enter\n"
                     "    enter the \"Average\" only."},
                    std::get<int>(n), 30, [this] { handle_custom_columns(); });
    // Must follow the block's creation, since the size depends on the number of name fields.
    adjust_window_size();
}

void CountTemplateDialog::handle_custom_columns()
{
    // Qt does not support exceptions leaving a slot, so standard ones end here as a message.
    try {
        CountInput in;
        in.doses = text_of(num_total_dose_entry_);
        in.control_replicates = text_of(num_control_replicates_entry_);
        in.dose_replicates = text_of(num_dose_replicates_entry_);
        in.positive_controls = pc_->included();
        in.pc_count = pc_->count_text();
        in.pc_replicates = pc_->replicates_text();
        in.pc_doses = pc_->dose_texts();
        in.name_fields = name_field_texts();
        in.expected_names = num_custom_columns();
        auto checked = check_count(in);
        if (auto* refusal = std::get_if<Refusal>(&checked)) {
            refuse(*refusal);
            return;
        }
        const auto& d = std::get<CountDesign>(checked);
        // A null pointer tells count_layout that there are no positive controls; otherwise it
        // points into checked, which outlives the call.
        const table::Table layout = count_layout(control_label(), d.doses, d.control_replicates,
                                                 d.dose_replicates, d.positive_controls ? &d.pc : nullptr,
                                                 d.names);
        save_df(layout, file_name_, WriteFailureStyle::ExecutionError,
                QString("raised in %1::handle_custom_columns while writing %2")
                    .arg(objectName(), QString::fromStdString(file_name_)));
    } catch (const std::exception& e) {
        // The two-argument arg() substitutes in one pass, so a %2 inside the exception text stays
        // as it is.
        show_error("Execution Error",
                   QString("An unexpected error occurred:\n%1\n\n%2")
                       .arg(QString::fromUtf8(e.what()), QString("raised in %1::handle_custom_columns").arg(objectName())),
                   this);
    }
}

CreateCountData::CreateCountData(QWidget* parent)
    : CountTemplateDialog(parent, "create_count_data_v1", "Create Count Data", "(Ex: OECD TG 471, OECD TG 490...)",
                          count_file, &count_window_size)
{
}

}  // namespace ostrivan::templates
