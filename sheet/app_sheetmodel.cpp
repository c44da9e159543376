/*
 * Gives the grid position-based access to one table and keeps missing cells and empty text
 * interchangeable on the way in and out. A missing cell reads as empty text, and empty text is
 * stored as missing, so opening and saving a gap leaves a gap. The row and column operations pass
 * on to `df` after screening a few inputs. Selection, column widths, undo copies and repainting
 * are left to the caller.
 */
#include "sheet/app_sheetmodel.h"

#include "platform/text/number_text.h"

#include <algorithm>

namespace ostrivan {

using table::Cell;
using table::Label;
using table::StorageType;
using table::Table;

SheetModel::SheetModel(std::size_t rows, std::size_t columns)
{
    std::vector<Label> labels;
    // Labels are single letters counted from 'A', which bounds the width: 30 columns asked for
    // give the 26 from "A" to "Z".
    const std::size_t n = std::min<std::size_t>(columns, 26);
    for (std::size_t i = 0; i < n; ++i)
        labels.emplace_back(std::string(1, static_cast<char>('A' + i)));
    df = Table::with_shape(rows, std::move(labels));
}

SheetModel::SheetModel(Table dataframe) : df(std::move(dataframe)) {}

std::string SheetModel::getColumnName(std::size_t column) const
{
    return df.column_label(column).text();
}

Cell SheetModel::getValueAt(std::size_t row, std::size_t column) const
{
    const Cell& c = df.at(row, column);
    if (c.is_missing())
        return Cell(std::string());
    return c;
}

std::string SheetModel::getTextAt(std::size_t row, std::size_t column) const
{
    return df.at(row, column).display_text();
}

void SheetModel::setValueAt(Cell value, std::size_t row, std::size_t column)
{
    if (value.is_empty_text())
        value = Cell::missing();
    df.set(row, column, std::move(value));
}

int SheetModel::getlongestEntry(std::size_t column, std::size_t row_limit) const
{
    try {
        if (df.row_count() == 0)
            return 1;
        const table::Column& col = df.column(column);
        // Reals are rounded in a Float64 column only: there 0.123456 is measured as "0.123", 5
        // characters, while a Float32 column is measured unrounded.
        const bool round3 = col.type == StorageType::Float64;
        const std::size_t n = std::min(row_limit, col.cells.size());
        std::size_t longest = 0;
        for (std::size_t r = 0; r < n; ++r) {
            const Cell& c = col.cells[r];
            std::string text;
            if (round3 && c.is_real())
                text = Cell(text::round_half_even(c.as_real(), 3)).text_form();
            else
                text = c.text_form();
            // Characters, not bytes: count the UTF-8 lead bytes.
            std::size_t chars = 0;
            for (unsigned char ch : text)
                if ((ch & 0xC0) != 0x80)
                    ++chars;
            longest = std::max(longest, chars);
        }
        return n == 0 ? 1 : static_cast<int>(longest);
    } catch (...) {
        // A failed measurement counts as 1 character, so sizing the other columns can go on.
        return 1;
    }
}

void SheetModel::autoAddRows(long long count)
{
    // Tested before the cast below, where -1 would turn into a huge unsigned row count.
    if (count <= 0)
        return;
    df.append_rows(static_cast<std::size_t>(count));
}

void SheetModel::deleteRows(const std::vector<std::size_t>& rows)
{
    df.delete_rows(rows);
}

bool SheetModel::addColumn(const std::string& label, const std::string& type)
{
    StorageType st;
    if (type == "object")
        st = StorageType::General;
    else if (type == "float32")
        st = StorageType::Float32;
    else if (type == "float64")
        st = StorageType::Float64;
    else
        return false;
    df.append_column(Label(label), {}, st);
    return true;
}

void SheetModel::deleteColumns(const std::vector<std::size_t>& columns)
{
    df.delete_columns(columns);
}

void SheetModel::moveColumn(std::size_t from, std::size_t to)
{
    df.move_column(from, to);
}

}  // namespace ostrivan
