#include "trend/trend_reports.h"

#include "trend/frequency_analysis_report.h"
#include "trend/trend_analysis_report.h"

namespace ostrivan::trend {

void register_trend_reports()
{
    comparison::register_statistical_entries(trend_analysis_entry_spec());
    comparison::register_statistical_entries(frequency_analysis_entry_spec());
}

}  // namespace ostrivan::trend
