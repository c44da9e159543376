/*
 * Builds one of two forms for quantal data inside a single dialog and turns the typed fields into
 * a saved layout. The radio buttons call refresh_ui, which empties the content frame and draws the
 * form of the chosen mode. In either form, Next checks the number of name columns and shows the
 * name block, and Submit collects the texts, has them checked, and saves only a design that
 * passed. analysis_mode_ decides the form, the meaning of Return and the file name, so it must be
 * set before a form is drawn.
 */
#include "sheet/create_quantal_data_v2.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrivan::templates {

namespace {
// A null field reads as empty text, so a field that the present form lacks can be passed here
// without a test.
std::string text_of(const QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
const char* endpoint_subtitle = "(Ex: OECD TG 202, OECD TG 203...)";
const char* statistical_subtitle = "(Ex: OECD TG 473, OECD TG 474...)";
}  // namespace

CreateQuantalData::CreateQuantalData(QWidget* parent)
    : TemplateDialog(parent, "create_quantal_data_v2", "Create Quantal Data", endpoint_subtitle, 580, 530, true)
{
    // The choice stands outside the content frame, so rebuilding the form leaves the radio buttons
    // alive, which matters because refresh_ui runs from their own click signal.
    auto* choice = new QGroupBox("Select Analysis Type", this);
    auto* row = new QHBoxLayout(choice);
    endpoint_radio_ = new QRadioButton("Endpoint Analysis (Ecotox)", choice);
    endpoint_radio_->setObjectName("endpoint_radio");
    statistical_radio_ = new QRadioButton("Statistical Analysis", choice);
    statistical_radio_->setObjectName("statistical_radio");
    auto* group = new QButtonGroup(this);
    group->addButton(endpoint_radio_, 0);
    group->addButton(statistical_radio_, 1);
    // setChecked does not emit clicked, so neither this preset nor the call in refresh_ui starts
    // another rebuild.
    endpoint_radio_->setChecked(true);
    row->addWidget(endpoint_radio_);
    row->addWidget(statistical_radio_);
    body()->addWidget(choice);
    // A click rebuilds the form, also on the layout already chosen.
    connect(endpoint_radio_, &QRadioButton::clicked, this, [this] { refresh_ui(0); });
    connect(statistical_radio_, &QRadioButton::clicked, this, [this] { refresh_ui(1); });

    content_frame_ = new QWidget(this);
    content_frame_->setObjectName("quantal_content");
    content_layout_ = new QVBoxLayout(content_frame_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(content_frame_, 1);
    // Drawn directly because analysis_mode_ starts at 0 and the frame is still empty, so there is
    // nothing for refresh_ui to clear.
    draw_ecotox_ui();
    show();
}

int CreateQuantalData::screen_height() const
{
    // Uses the dialog's own screen, then the primary one; with no screen at all, 1080 stands in so
    // that the size calculations still get a usable height.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 1080;
}

void CreateQuantalData::refresh_ui(int mode)
{
    // A value other than 1 selects the endpoint form, so analysis_mode_ holds only 0 or 1.
    analysis_mode_ = mode == 1 ? 1 : 0;
    (analysis_mode_ == 1 ? statistical_radio_ : endpoint_radio_)->setChecked(true);
    // The name block sits in content_layout_ too, so it is taken down through the base class
    // before the loop below deletes whatever the layout still holds.
    remove_name_block();
    // Empty the content frame: its widgets, its nested layouts and the
    // stretch at its end.
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        // takeAt hands over the item but leaves its widget alive, so both are deleted. A stretch
        // has no widget, and deleting the null pointer does nothing.
        delete item->widget();
        delete item;
    }
    // The widgets behind these pointers are gone. Each form sets only the fields it has, and the
    // rest must stay null because text_of and the tests of pc_ rely on it.
    num_total_dose_entry_ = num_control_replicates_entry_ = num_dose_replicates_entry_ = nullptr;
    num_custom_columns_entry_ = no_animals_entry_ = initial_exposed_header_entry_ = nullptr;
    pc_ = nullptr;
    next_button_ = nullptr;
    set_subtitle(analysis_mode_ == 1 ? statistical_subtitle : endpoint_subtitle);
    if (analysis_mode_ == 1)
        draw_statistical_ui();
    else
        draw_ecotox_ui();
}

void CreateQuantalData::draw_ecotox_ui()
{
    auto* group = make_group("Test Design (Ecotox)", content_frame_);
    group->setObjectName("test_design");
    // The cast relies on make_group giving the group a grid layout; it is not checked at run time.
    auto* grid = static_cast<QGridLayout*>(group->layout());
    num_total_dose_entry_ =
        add_entry_row(grid, 0, "Enter No. of Doses (including Control):", "num_total_dose_entry", 20);
    num_control_replicates_entry_ =
        add_entry_row(grid, 1, "Enter No. of Control Replicates:", "num_control_replicates_entry", 20);
    num_dose_replicates_entry_ =
        add_entry_row(grid, 2, "Enter No. of Dose Replicates:", "num_dose_replicates_entry", 20);
    no_animals_entry_ = add_entry_row(grid, 3, "Enter No. of Organisms per Replicate:", "no_animals_entry", 20);
    num_custom_columns_entry_ =
        add_entry_row(grid, 4, "How many observation times?:", "num_custom_columns_entry", 20);
    content_layout_->addWidget(group);
    next_button_ = make_button("Next", "next_button", content_frame_);
    // The button is connected to the Next method of this form; the statistical form makes its own
    // button with its own connection.
    connect(next_button_, &QPushButton::clicked, this, [this] { show_custom_columns_inline_ecotox(); });
    content_layout_->addWidget(next_button_, 0, Qt::AlignHCenter);
    // The stretch takes the spare height, which keeps the form at the top of the frame.
    content_layout_->addStretch(1);
}

void CreateQuantalData::draw_statistical_ui()
{
    auto* group = make_group("Test Design (Statistical)", content_frame_);
    group->setObjectName("test_design");
    auto* grid = static_cast<QGridLayout*>(group->layout());
    num_total_dose_entry_ =
        add_entry_row(grid, 0, "Number of Doses (including Control):", "num_total_dose_entry", 20);
    num_control_replicates_entry_ =
        add_entry_row(grid, 1, "Number of Control Replicates:", "num_control_replicates_entry", 20);
    num_dose_replicates_entry_ =
        add_entry_row(grid, 2, "Number of Dose Replicates:", "num_dose_replicates_entry", 20);
    initial_exposed_header_entry_ = add_entry_row(grid, 3, "Please enter Header Name for Initial Exposed Data:",
                                                  "initial_exposed_header_entry", 20);
    num_custom_columns_entry_ =
        add_entry_row(grid, 4, "Number of Additional Columns:", "num_custom_columns_entry", 20);
    // The positive-control fields exist only in this form, so a non-null pc_ also tells the other
    // methods that they are present.
    pc_ = new PositiveControlFields(this, group);
    grid->addWidget(pc_, 5, 0, 1, 2);
    connect(pc_, &PositiveControlFields::changed, this, [this] { adjust_window_size(); });
    content_layout_->addWidget(group);
    next_button_ = make_button("Next", "next_button", content_frame_);
    connect(next_button_, &QPushButton::clicked, this, [this] { show_custom_columns_inline(); });
    content_layout_->addWidget(next_button_, 0, Qt::AlignHCenter);
    // This stretch must stay the last item, since show_custom_columns_inline places the name block
    // by counting back one from the end.
    content_layout_->addStretch(1);
}

// Lists the fields from top to bottom, ending with those the positive-control part reports at the
// moment of the call. design_return compares against the last entry, so the list is built anew
// each time; with no positive-control fields, the column count is last.
std::vector<QLineEdit*> CreateQuantalData::statistical_return_order() const
{
    std::vector<QLineEdit*> order{num_total_dose_entry_, num_control_replicates_entry_,
                                  num_dose_replicates_entry_, initial_exposed_header_entry_,
                                  num_custom_columns_entry_};
    if (pc_)
        for (auto* e : pc_->fields_in_order())
            order.push_back(e);
    return order;
}

void CreateQuantalData::design_return(QLineEdit* field)
{
    // Return moves to the next field; in the last field of the form it acts
    // as Next, in both layouts.
    if (analysis_mode_ == 0) {
        // This form has a fixed set of fields, so the last one can be named directly.
        if (field == num_custom_columns_entry_)
            show_custom_columns_inline_ecotox();
        else
            focus_next();
        return;
    }
    const auto order = statistical_return_order();
    if (!order.empty() && order.back() == field)
        show_custom_columns_inline();
    else
        focus_next();
}

void CreateQuantalData::adjust_window_size()
{
    // Only the statistical form has a size that depends on positive controls; the endpoint form
    // grows in its own Next method.
    if (analysis_mode_ != 1 || !pc_)
        return;
    grow_to(quantal_statistical_window_size(pc_->included(), pc_->dose_field_count(), name_field_count(),
                                            screen_height()));
}

// Checks the number of observation times and opens one name field for each. The Next button stays
// in place here, so the user can change the number and press it again, and the block is inserted
// just below it.
void CreateQuantalData::show_custom_columns_inline_ecotox()
{
    auto n = check_name_count(text_of(num_custom_columns_entry_), true, observations_count_message);
    if (auto* refusal = std::get_if<Refusal>(&n)) {
        refuse(*refusal);
        return;
    }
    const int count = std::get<int>(n);
    show_name_block(content_layout_, content_layout_->indexOf(next_button_) + 1, "Observation Time Points",
                    {"Enter Observation Time (e.g., 24h, 48h, 24-hour, 48-hour, or Day-1)"}, count, 20,
                    [this] { handle_ecotox_submit(); });
    grow_to(quantal_endpoint_window_size(count, screen_height()));
}

// Shows the name fields for the additional columns. The old block is removed before the check, so
// a refused number leaves no name fields from an earlier count on screen. Next disappears after
// the first accepted number; from then on, Return in the last field of the form is the way to get
// here again.
void CreateQuantalData::show_custom_columns_inline()
{
    remove_name_block();
    auto n = check_name_count(text_of(num_custom_columns_entry_), true, additional_columns_count_message);
    if (auto* refusal = std::get_if<Refusal>(&n)) {
        refuse(*refusal);
        return;
    }
    // The button may be the sender of the click being handled, so it is deleted later from the
    // event loop and hidden at once. The null test covers later calls through Return, when it is
    // already gone.
    if (next_button_) {
        next_button_->hide();
        next_button_->deleteLater();
        next_button_ = nullptr;
    }
    // The note quotes the header as it stands when Next is pressed; a later edit of the field
    // changes the saved column but not this text.
    const QString header = QString::fromStdString(initial_exposed_header_text(text_of(initial_exposed_header_entry_)));
    const QString note = QString("\"Dose\", \"Replicate No.\", \"%1\" columns are added automatically.\n"
                                 "Please enter names for additional columns only.")
                             .arg(header);
    // Inserts the block before the final stretch. On the first press the layout still holds the
    // group, the hidden button and the stretch, so count() is 3 and the block goes in at index 2.
    show_name_block(content_layout_, content_layout_->count() - 1, "Additional Data Columns", {note},
                    std::get<int>(n), 35, [this] { handle_custom_columns(); });
    // Called after the block is shown because the size depends on the number of name fields.
    adjust_window_size();
}

// Reads the fields afresh at Submit, so edits made after Next count. A refusal returns before
// save_df, leaving the form open with its texts for correction.
void CreateQuantalData::handle_ecotox_submit()
{
    QuantalEndpointInput in;
    in.doses = text_of(num_total_dose_entry_);
    in.control_replicates = text_of(num_control_replicates_entry_);
    in.dose_replicates = text_of(num_dose_replicates_entry_);
    in.organisms = text_of(no_animals_entry_);
    in.name_fields = name_field_texts();
    // Passed beside the texts so that the check has the expected number of names as well as the
    // fields themselves.
    in.expected_names = num_custom_columns();
    auto checked = check_quantal_endpoint(in);
    if (auto* refusal = std::get_if<Refusal>(&checked)) {
        refuse(*refusal);
        return;
    }
    const auto& d = std::get<QuantalEndpointDesign>(checked);
    save_df(quantal_endpoint_layout(control_label(), d.doses, d.control_replicates, d.dose_replicates,
                                    d.organisms, d.names),
            analysis_mode_ == 0 ? ecotox_quantal_file : statistic_quantal_file, WriteFailureStyle::SaveError);
}

// Statistical counterpart of handle_ecotox_submit, with the named exposed column and the optional
// positive controls in place of the organism count.
void CreateQuantalData::handle_custom_columns()
{
    QuantalStatisticalInput in;
    in.doses = text_of(num_total_dose_entry_);
    in.control_replicates = text_of(num_control_replicates_entry_);
    in.dose_replicates = text_of(num_dose_replicates_entry_);
    in.initial_exposed_header = text_of(initial_exposed_header_entry_);
    in.positive_controls = pc_ && pc_->included();
    // The positive-control texts are handed over even when the option is off; in.positive_controls
    // tells the check whether they apply.
    if (pc_) {
        in.pc_count = pc_->count_text();
        in.pc_replicates = pc_->replicates_text();
        in.pc_doses = pc_->dose_texts();
    }
    in.name_fields = name_field_texts();
    in.expected_names = num_custom_columns();
    auto checked = check_quantal_statistical(in);
    if (auto* refusal = std::get_if<Refusal>(&checked)) {
        refuse(*refusal);
        return;
    }
    const auto& d = std::get<QuantalStatisticalDesign>(checked);
    // A null pointer stands for a design without positive controls. Otherwise it points into
    // checked, which outlives this call.
    save_df(quantal_statistical_layout(control_label(), d.doses, d.control_replicates, d.dose_replicates,
                                       d.positive_controls ? &d.pc : nullptr, d.initial_exposed_header, d.names),
            analysis_mode_ == 0 ? ecotox_quantal_file : statistic_quantal_file, WriteFailureStyle::SaveError);
}

}  // namespace ostrivan::templates
