// The "Create Data Sheet" commands of the main window: a fresh workbook
// holding the empty data layout that a template dialog wrote.
#include "shell/app_menu_v4.h"

#include "sheet/app_spreadsheet_v1.h"
#include "sheet/create_data_flow.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <filesystem>

namespace ostrivan {

bool HESK::_load_generated_csv_to_current_table(SpreadSheet* table, const std::string& csv_filename,
                                                const std::function<bool()>& fallback_load,
                                                const std::string& fallback_name)
{
    if (!table)
        return false;
    try {
        const auto path = resource_path(std::filesystem::path("hesk/app_support") / csv_filename);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const bool ok = table->importCSV(QString::fromStdString(path.string()));
            if (ok)
                OST_LOG_INFO(general_logger(), "Generated CSV loaded successfully: {}", path.string());
            return ok;
        }
        OST_LOG_WARNING(general_logger(), "Generated CSV file not found: {}", path.string());
        fallback_load();
        OST_LOG_INFO(general_logger(), "Fallback load method executed: {}", fallback_name);
        return true;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Failed to load generated CSV '{}': {}", csv_filename, e.what());
        return false;
    }
}

void HESK::createData(const std::string& kind)
{
    const auto template_kind = templates::template_kind_from_data_type(kind);
    if (!template_kind) {
        OST_LOG_ERROR(general_logger(), "Unknown data sheet type: {}", kind);
        show_error("Error", QString("Unknown data sheet type: %1").arg(QString::fromStdString(kind)), this);
        return;
    }

    // 1. Close the workbook; Cancel (or a save that did not happen) ends
    //    the command before any dialog opens.
    if (!closeStudy().has_value())
        return;

    // 2. An empty workbook while the dialog runs.
    remove_all_sheets();
    filename_.clear();
    projopen_ = false;
    setWindowTitle("Ostrivan");

    // 3. The dialog, modal; only a file written in this run counts.
    const templates::TemplateOutcome outcome = templates::run_create_data(*template_kind, this);

    if (!outcome.saved) {
        newStudy();
        templates::show_creation_canceled(this);
        return;
    }

    // 4. The layout as the only sheet "Sheet1", every cell as text.
    addSheet(QString("Sheet1"), std::nullopt, nullptr, true);
    projopen_ = true;
    SpreadSheet* sheet = getCurrentTable();
    if (!sheet)
        return;
    switch (*template_kind) {
    case templates::TemplateKind::RangeFinding:
        sheet->load_range();
        break;
    case templates::TemplateKind::Count:
        _load_generated_csv_to_current_table(sheet, "count_initial_data.csv", [sheet] { return sheet->load_count(); },
                                             "load_count");
        break;
    case templates::TemplateKind::Quantal:
        if (outcome.analysis_mode == 0)
            _load_generated_csv_to_current_table(sheet, "ecotox_quantal_initial_data.csv",
                                                 [sheet] { return sheet->load_quantal(); }, "load_quantal");
        else
            _load_generated_csv_to_current_table(sheet, "statistic_quantal_initial_data.csv",
                                                 [sheet] { return sheet->load_statistical_quantal(); },
                                                 "load_statistical_quantal");
        break;
    case templates::TemplateKind::Quantitative:
        sheet->load_quantitative();
        break;
    case templates::TemplateKind::Algae:
        sheet->load_algae_data();
        break;
    }
}

}  // namespace ostrivan
