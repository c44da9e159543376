#include "comparison/report_registry.h"

#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <fstream>
#include <map>
#include <utility>

namespace ostrivan::comparison {

namespace {

std::map<std::pair<std::string, ReportFormat>, ReportEntry>& registry()
{
    static std::map<std::pair<std::string, ReportFormat>, ReportEntry> r;
    return r;
}

}  // namespace

ReportFormat report_format_of(std::string_view format)
{
    return format == "Word" ? ReportFormat::Word : ReportFormat::Pdf;
}

std::string format_name(ReportFormat format) { return format == ReportFormat::Word ? "Word" : "PDF"; }

std::string format_extension(ReportFormat format) { return format == ReportFormat::Word ? ".docx" : ".pdf"; }

void register_report_entry(std::string_view analysis, ReportFormat format, ReportEntry entry)
{
    registry()[{std::string(analysis), format}] = std::move(entry);
}

ReportEntry find_report_entry(std::string_view analysis, ReportFormat format)
{
    const auto it = registry().find({std::string(analysis), format});
    return it == registry().end() ? ReportEntry{} : it->second;
}

bool report_entry_available(std::string_view analysis, ReportFormat format)
{
    return static_cast<bool>(find_report_entry(analysis, format));
}

void unregister_report_entries(std::string_view analysis)
{
    registry().erase({std::string(analysis), ReportFormat::Pdf});
    registry().erase({std::string(analysis), ReportFormat::Word});
}

bool save_pdf_report(PdfReport& pdf, const std::filesystem::path& report_path)
{
    return output_pdf(pdf, report_path, false);
}

bool save_word_report(WordReport& doc, const std::filesystem::path& report_path, Feedback* feedback)
{
    // An earlier report held open by another program is refused by the
    // toolkit with its own "File in Use" box; one box is enough.
    std::error_code ec;
    const bool held_open = std::filesystem::exists(report_path, ec) &&
                           !std::ofstream(report_path, std::ios::binary | std::ios::app).is_open();
    if (output_word(doc, report_path))
        return true;
    if (held_open)
        return false;
    const std::string text = "Failed to save the Word report:\n" + report_path.string() +
                             "\n\nThe previous report (if any) has been restored.";
    OST_LOG_ERROR(general_logger(), "Word report not saved: {}", report_path.string());
    if (feedback)
        feedback->notice(MessageKind::Error, "Report Error", text);
    else
        show_error("Report Error", QString::fromStdString(text));
    return false;
}

}  // namespace ostrivan::comparison
