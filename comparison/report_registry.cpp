/*
 * Keeps one map from analysis name and report format to the function that writes that report;
 * registering, finding and forgetting all go through this map, and a lookup hands back a copy of
 * the entry.
 */
#include "comparison/report_registry.h"

#include <map>
#include <utility>

namespace ostrivan::comparison {

namespace {

std::map<std::pair<std::string, ReportFormat>, ReportEntry>& registry()
{
    // Built on the first call, so a registration made while other static objects are being set up
    // still finds a constructed map.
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
    // Uses find rather than operator[], which would add an empty entry for each unknown analysis
    // asked for.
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

}  // namespace ostrivan::comparison
