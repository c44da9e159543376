/*
 * Maps each kind of test data to its name and to its dialog, and runs that dialog to a result.
 * run_create_data builds the dialog through make_template_dialog, waits until it closes, and
 * copies what it reports into a TemplateOutcome before the dialog is destroyed. A new kind needs a
 * case in both switches and an entry in the list that template_kind_from_data_type searches.
 */
#include "sheet/create_data_flow.h"

#include "sheet/create_algae_data_v1.h"
#include "sheet/create_count_data_v1.h"
#include "sheet/create_quantal_data_v2.h"
#include "sheet/create_quantitative_data_v1.h"
#include "sheet/create_range_data_v1.h"
#include "shell/user_interaction.h"

namespace ostrivan::templates {

std::string data_type_name(TemplateKind kind)
{
    switch (kind) {
    case TemplateKind::RangeFinding: return "range_finding";
    case TemplateKind::Count: return "count";
    case TemplateKind::Quantal: return "quantal";
    case TemplateKind::Quantitative: return "quantitative";
    case TemplateKind::Algae: return "algae";
    }
    return {};
}

std::optional<TemplateKind> template_kind_from_data_type(const std::string& data_type)
{
    // Searches by calling data_type_name, so the spelling of each name is kept in one place; the
    // comparison is exact, and "Count" finds nothing.
    for (auto kind : {TemplateKind::RangeFinding, TemplateKind::Count, TemplateKind::Quantal,
                      TemplateKind::Quantitative, TemplateKind::Algae})
        if (data_type_name(kind) == data_type)
            return kind;
    return std::nullopt;
}

std::unique_ptr<TemplateDialog> make_template_dialog(TemplateKind kind, QWidget* parent)
{
    switch (kind) {
    case TemplateKind::RangeFinding: return std::make_unique<CreateRangeData>(parent);
    case TemplateKind::Count: return std::make_unique<CreateCountData>(parent);
    case TemplateKind::Quantal: return std::make_unique<CreateQuantalData>(parent);
    case TemplateKind::Quantitative: return std::make_unique<CreateQuantitativeData>(parent);
    case TemplateKind::Algae: return std::make_unique<CreateAlgaeData>(parent);
    }
    return nullptr;
}

TemplateOutcome run_create_data(TemplateKind kind, QWidget* parent)
{
    TemplateOutcome outcome;
    auto dialog = make_template_dialog(kind, parent);
    // The untouched outcome already reads as not saved, with no file and mode 0.
    if (!dialog)
        return outcome;
    dialog->exec();
    outcome.saved = dialog->saved();
    if (outcome.saved)
        outcome.file = dialog->written_file();
    // Only the quantal dialog has a mode; it is read even when nothing was saved.
    if (auto* quantal = dynamic_cast<CreateQuantalData*>(dialog.get()))
        outcome.analysis_mode = quantal->analysis_mode();
    return outcome;
}

void show_creation_canceled(QWidget* parent)
{
    show_info("Creation Canceled",
              "Data Sheet creation was canceled or failed.\n\n"
              "Please start over by selecting a data sheet type from the 'Create Data Sheet' menu.",
              parent);
}

}  // namespace ostrivan::templates
