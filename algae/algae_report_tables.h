#pragma once
// The cells of the algae report's own tables, made from the typed results
// of the analysis (algae_analysis.h) and nothing else: the biomass summary,
// the three control-culture tables of the validity criteria, the growth-rate
// and yield tables, the replicate summaries of the NOEC and LOEC chains and
// the engine's test tables as printed. Every cell is text; a value that does
// not exist (a missing biomass, the SD of one replicate, a test the engine
// could not compute) prints as "-", never as nan or inf.

#include "algae/algae_analysis.h"
#include "platform/table/table.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae::report_tables {

// What a value that does not exist prints as, and the note that says so.
inline constexpr const char* kNoValue = "-";
inline constexpr const char* kNoValueNote = "-: no value (not measured or not computable)";

// `value` with `decimals` decimals; "-" when missing or not finite.
std::string fixed(std::optional<double> value, int decimals);

// Dose, Replicate No. and one column per time point (the sheet's names):
// each dose group's replicates, then its Mean and SD rows; biomass with 0
// decimals.
table::Table biomass_cells(const BiomassSummary& biomass);

// Replicate No., the biomass per day ("0-day" ...) and the growth factor of
// the whole period ("0-3 day"), then the Mean row with the mean factor.
// Biomass with 0 decimals, factors with 1.
table::Table growth_factor_cells(const ControlCultures& control, const std::vector<TimePoint>& times);

// Replicate No., the section-by-section rates, their Mean, SD and CV(%) per
// replicate, then the Mean row with the mean CV; 4 decimals.
table::Table section_cv_cells(const ControlCultures& control);

// Replicate No., the average rate of the whole period and the section rates
// per replicate, then the Mean, SD and CV(%) rows over the replicates; 4
// decimals.
table::Table average_rate_cv_cells(const ControlCultures& control);

// Dose, Replicate No., the metric ("Average Growth Rate" with 4 decimals,
// "Yield" with 0) and "Inhibition (%)" (4 decimals): each group's
// replicates, then its Mean and SD rows.
table::Table metric_cells(const MetricTable& metric);

// A copy of an engine or summary table for printing: numbers with
// `decimals` decimals, missing or non-finite cells "-", text unchanged;
// the columns named in `keep` stay as they are (a missing cell there "-").
table::Table printed(const table::Table& t, int decimals, const std::vector<std::string>& keep = {"Dose"});

// True when `t` (printed or not) has a cell that prints as "-" outside
// the `Dose` column.
bool has_no_value(const table::Table& printed_table);

// A replicate summary (Dose, "1", "2", ..., Mean, SD) for printing: numbers
// with `decimals` decimals; a replicate position a group does not have stays
// blank, a Mean or SD that does not exist prints "-".
table::Table summary_cells(const table::Table& summary, int decimals);
// True when the summary's Mean or SD column has a value that does not exist.
bool summary_has_no_value(const table::Table& summary);

// Column widths (mm of the 170 mm line) for a test result table, by column
// name: wide enough for "No significant difference from control".
std::vector<double> result_widths(const table::Table& result);

// The NOEC and LOEC rows: labels and values.
table::Table noec_loec_cells(const NoecLoec& n);

// The capitalised method name of a transformation ("boxcox" -> "Boxcox").
std::string method_title(const std::string& method);

}  // namespace ostrivan::algae::report_tables
