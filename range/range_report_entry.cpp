/*
 * Supplies the function that makes the report: the replacement held in one shared static while it
 * is non-empty, otherwise a wrapper around range_finding_create_pdf.
 */
#include "range/range_report_entry.h"

#include "range/range_report_v1.h"

namespace ostrivan::range {

namespace {

RangeReportEntry& override_entry()
{
    static RangeReportEntry e;
    return e;
}

}  // namespace

RangeReportEntry range_report_entry()
{
    if (override_entry())
        return override_entry();
    return [](const RangeReportHandOff& h) { return range_finding_create_pdf(h); };
}

void set_range_report_entry_override(RangeReportEntry entry) { override_entry() = std::move(entry); }

}  // namespace ostrivan::range
