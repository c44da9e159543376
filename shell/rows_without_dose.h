#pragma once
// Rows that a run leaves out because their Dose cell is empty. Such a row
// belongs to no dose group, so no analysis can use it; an imported sheet
// with merged dose cells keeps the dose only in the first row of each
// group, which would silently shrink every group. Before a run goes on it
// says how many rows are left out and why, and lets the user stop.
//
// Widget-free: the question goes to the Feedback the caller hands in.

#include "platform/feedback/feedback.h"
#include "platform/table/table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ostrivan {

// The positions (from 0) of the rows whose Dose cell is missing or blank
// while at least one of `data_columns` holds something; columns the table
// lacks are passed over. Without a Dose column: none.
std::vector<std::size_t> rows_without_dose(const table::Table& sheet, const std::vector<std::string>& data_columns);

// The question for those rows: their count, the first few row numbers as
// the sheet shows them (from 1), why they are left out and how to keep
// them.
std::string rows_without_dose_question(const std::vector<std::size_t>& rows);

// Asks (title "Rows Without Dose") when there are such rows; true when
// there are none or the user goes on, false when the user stops the run.
bool confirm_rows_without_dose(const table::Table& sheet, const std::vector<std::string>& data_columns,
                               Feedback& feedback);

}  // namespace ostrivan
