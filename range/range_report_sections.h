#pragma once
// What the range-finding report prints, made from the typed result of the
// computations (range_computations.h) and the analysis table as read: the
// cells of its tables, the labels its figures carry and the statements
// that say how the proposal came about. Nothing here draws; the report
// (range_report_v1.h) lays these out, and tests read them directly.
//
// Every number comes from the result as the computations decided it;
// nothing is computed again here.

#include "range/range_computations.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::range {

// ---- what the record says ------------------------------------------------------------

// The endpoint prefix as printed: the record's ("LC", "EC", ...), "LC" when
// it gave none or only the form's "'Direct input'" hint.
std::string endpoint_prefix(const RangeSettings& settings);

// "{prefix}50" ("LC50").
std::string endpoint_name(const RangeSettings& settings);

// ---- Table 1 ---------------------------------------------------------------------------

// The analysis table as read, each column printed by its kind: a column
// whose every cell is blank or reads as a number is numeric (blank cells
// are missing values); it prints its values as whole numbers when each is
// written as one and none is missing, else every value with 1 decimal and a
// missing one as "nan". The "Dose" column prints whole numbers the same
// way and other numbers in their shortest form with at least one decimal
// (10.0, 1.5). A column with any other text prints as typed.
table::Table data_summary_cells(const table::Table& data);

// True when some cell of the analysis table is missing or blank.
bool data_has_missing_value(const table::Table& data);

// ---- Table 2 ---------------------------------------------------------------------------

// "Dose" (1 to 5), then one column "Factor {f:.2f}" per factor; the
// concentrations with 3 decimals (small ones keep two significant digits).
table::Table factor_table_cells(const FactorTable& table);

// "The Predicted acute definitive test concentrations according to factor"
// (chronic: "... chronic ...").
std::string factor_table_title(TestType type);

// What Table 2 shows beyond its decimals note: the centre it spaces from,
// the limit test's reference columns, factors left out.
std::vector<std::string> factor_table_notes(const RangeFindingResult& r, const std::string& unit);

// ---- the estimates -----------------------------------------------------------------------

// The estimate of a column as the figure labels and the table print it: 3
// decimals from a fit, 2 for the start value that stands in for a failed
// acute fit; nothing without an estimate.
std::optional<std::string> estimate_text(const ColumnFit& fit);

// One row per response column: "Observation", "Highest Response (%)",
// "{EP}50 ({unit})" and "Estimated by" (the fit, the start value after a
// failed fit, or why there is no estimate).
table::Table estimate_table_cells(const RangeFindingResult& r, const std::string& unit);
std::string estimate_table_title(const RangeFindingResult& r);
std::vector<std::string> estimate_table_notes(const RangeFindingResult& r);

// ---- the proposal and how it was reached ------------------------------------------------------

// The proposal in one sentence: the five concentrations and the factor, or
// the limit test and why.
std::string proposal_statement(const RangeFindingResult& r, const std::string& unit);

// The steps that led to the proposal, one statement each: how the responses
// were formed, the observation and centre used, the factor, the trend and
// its adjustment (acute), the proposed highest dose, the rounding. `data`
// is the analysis table (for the observation at time 0 that acute tests
// leave out).
std::vector<std::string> derivation_steps(const RangeFindingResult& r, const std::string& unit,
                                          const table::Table& data);

// What the figure shows beyond its legends: doses of 0 that a logarithmic
// axis cannot show, assumed curves, the curve the predicted concentrations
// sit on.
std::vector<std::string> figure_notes(const RangeFindingResult& r);

// ---- number texts ------------------------------------------------------------------------------

// A tested dose as entered: whole numbers plainly, others in their
// shortest form ("2.5", "0.125").
std::string dose_text(double dose);
// A number with `decimals` places.
std::string fixed(double value, int decimals);
// A computed value (a mean) with at most four decimals, trailing zeros dropped.
std::string value_text(double value);
// The concentrations of a series in the proposal's decimals, joined by ", ".
std::string series_text(const std::vector<double>& values, int decimals);

}  // namespace ostrivan::range
