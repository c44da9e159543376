#pragma once
// Analysis tables as the analysis driver writes them, for the tests of the
// analyses that read them (trend, frequency, hypothesis tests).
#include "platform/table/table.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ostrivan::testing {

using table::Cell;
using table::Label;
using table::Table;

// `Dose`, `Replicate No.`, `column`: one row per value, doses in the given
// order.
inline Table continuous_table(const std::vector<std::pair<std::string, std::vector<double>>>& groups,
                              const std::string& column = "Weight")
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& [dose, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i) rows.push_back({Cell(dose), Cell(int(i + 1)), Cell(values[i])});
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label(column)}, rows);
}

// One quantal replicate row: dose, initial count, affected count (cells as
// they come: numbers, text, missing).
struct QuantalRow {
    Cell dose, initial, affected;
};

// `Dose`, `Replicate No.`, `No. Exposed`, `affected_column`.
inline Table quantal_table(const std::vector<QuantalRow>& rows, const std::string& affected_column = "Dead")
{
    std::vector<std::vector<Cell>> cells;
    for (std::size_t i = 0; i < rows.size(); ++i)
        cells.push_back({rows[i].dose, Cell(int(i + 1)), rows[i].initial, rows[i].affected});
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label("No. Exposed"), Label(affected_column)},
                            cells);
}

// One row per dose with the dose's totals.
inline Table quantal_totals(const std::vector<std::tuple<std::string, int, int>>& doses,
                            const std::string& affected_column = "Dead")
{
    std::vector<QuantalRow> rows;
    for (const auto& [dose, initial, affected] : doses) rows.push_back({Cell(dose), Cell(initial), Cell(affected)});
    return quantal_table(rows, affected_column);
}

}  // namespace ostrivan::testing
