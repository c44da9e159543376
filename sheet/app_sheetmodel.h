#pragma once
// The table model of one data sheet: position-based access to the sheet
// table for the grid, the longest entry of a column for column sizing, and
// the row and column operations of the sheet's context menu.
//
// The model owns its table (`df`); the grid replaces the whole model when a
// table is loaded and replaces `df` when undoing. Other modules read the
// cells through `df` directly.

#include "platform/table/table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ostrivan {

class SheetModel {
public:
    // An empty table of `rows` rows (labelled 0 .. rows-1) and `columns`
    // columns labelled "A", "B", ... (at most 26), every cell missing.
    explicit SheetModel(std::size_t rows = 20, std::size_t columns = 20);
    // Takes over `dataframe` as the sheet table.
    explicit SheetModel(table::Table dataframe);

    table::Table df;

    std::size_t getRowCount() const { return df.row_count(); }
    std::size_t getColumnCount() const { return df.column_count(); }
    // The column label as text.
    std::string getColumnName(std::size_t column) const;

    // The cell; a missing cell reads as the empty text.
    table::Cell getValueAt(std::size_t row, std::size_t column) const;
    // The cell as the grid shows it (missing -> "", numbers in shortest
    // decimal form).
    std::string getTextAt(std::size_t row, std::size_t column) const;
    // Stores `value`; the empty text is stored as a missing cell.
    void setValueAt(table::Cell value, std::size_t row, std::size_t column);

    // Largest number of characters among the text forms of the first
    // `row_limit` cells of the column (64-bit float columns rounded to 3
    // decimals first, a missing cell counting as "nan"); 1 for a column
    // without rows or a column that cannot be measured.
    int getlongestEntry(std::size_t column, std::size_t row_limit = 500) const;

    // Appends `count` empty rows labelled after the largest row number.
    // A table without rows keeps its columns: the new rows are added under
    // them. A count of 0 or less adds nothing.
    void autoAddRows(long long count);
    // Removes the rows at the given positions (outside ones ignored,
    // duplicates once); the other rows keep their order and labels.
    void deleteRows(const std::vector<std::size_t>& rows);
    // Appends an empty column. `type` is "object", "float32" or "float64";
    // returns false (adding nothing) for any other type name.
    bool addColumn(const std::string& label, const std::string& type = "object");
    void deleteColumns(const std::vector<std::size_t>& columns);
    // Takes the column out at `from` and inserts it at `to`, counted in the
    // order without it; `to` at or past the end puts it last.
    void moveColumn(std::size_t from, std::size_t to);
};

}  // namespace ostrivan
