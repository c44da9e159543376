/*
 * Builds cells of each kind, keeps them in a grid that grows on demand, and turns cells and
 * positions into text. A grid already read can be replayed to a CellSink in the same order of
 * calls a streaming reader uses: the workbook, then for each worksheet its start, its cells and
 * its end. Date cells keep only a serial, so their text depends on the date system passed in.
 */
#include "platform/xlsx/workbook.h"

#include "platform/text/number_text.h"
#include "platform/xlsx/number_format.h"

#include <algorithm>
#include <cmath>

namespace ostrivan::excel {

Cell Cell::make_text(std::string t)
{
    Cell c;
    c.kind = CellKind::Text;
    c.text = std::move(t);
    return c;
}

Cell Cell::make_number(double v, std::string format)
{
    Cell c;
    c.kind = CellKind::Number;
    c.number = v;
    c.number_format = std::move(format);
    return c;
}

Cell Cell::make_boolean(bool b)
{
    Cell c;
    c.kind = CellKind::Boolean;
    c.number = b ? 1.0 : 0.0;
    return c;
}

Cell Cell::make_error(std::string code)
{
    Cell c;
    c.kind = CellKind::Error;
    c.text = std::move(code);
    return c;
}

Cell Cell::make_datetime(double serial, std::string format)
{
    Cell c;
    c.kind = CellKind::DateTime;
    c.number = serial;
    c.number_format = std::move(format);
    return c;
}

std::size_t Worksheet::columns() const
{
    std::size_t n = 0;
    for (const auto& row : cells)
        n = std::max(n, row.size());
    return n;
}

const Cell& Worksheet::at(std::size_t row, std::size_t column) const
{
    // One shared empty cell stands for every position outside the grid, so the returned reference
    // is valid there too. References into the grid itself can dangle after set(), which may
    // reallocate.
    static const Cell empty;
    if (row >= cells.size() || column >= cells[row].size())
        return empty;
    return cells[row][column];
}

void Worksheet::set(std::size_t row, std::size_t column, Cell cell)
{
    // Only the target row is widened; rows added on the way stay without cells.
    if (row >= cells.size())
        cells.resize(row + 1);
    auto& r = cells[row];
    if (column >= r.size())
        r.resize(column + 1);
    r[column] = std::move(cell);
}

void send_workbook(const Workbook& book, CellSink& sink)
{
    sink.start_workbook(book.date1904);
    for (const Worksheet& ws : book.sheets) {
        sink.start_sheet(ws.name, ws.state);
        // Sent ahead of the cells because empty ones are skipped below, and the sink could not
        // learn the full size from the rest.
        sink.extent(ws.rows(), ws.columns());
        for (std::size_t r = 0; r < ws.rows(); ++r)
            for (std::size_t c = 0; c < ws.cells[r].size(); ++c)
                if (!ws.cells[r][c].empty())
                    sink.cell(r, c, Cell(ws.cells[r][c]));
        sink.end_sheet();
    }
}

std::string cell_text(const Cell& cell, bool date1904)
{
    switch (cell.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Text:
    case CellKind::Error:
        return cell.text;
    case CellKind::Boolean:
        return cell.boolean() ? "True" : "False";
    case CellKind::Number:
        // The bound keeps the cast within long long and within the whole numbers a double holds
        // exactly.
        if (text::is_whole(cell.number) && std::fabs(cell.number) < 1e15)
            return std::to_string(static_cast<long long>(cell.number));
        return text::shortest_real(cell.number);
    case CellKind::DateTime: {
        const bool time_only = cell.number < 1 && is_time_only_format_code(cell.number_format);
        // A serial with no calendar text, such as a negative one, falls back to its plain number.
        if (auto t = serial_to_text(cell.number, date1904, time_only))
            return *t;
        return text::shortest_real(cell.number);
    }
    }
    return {};
}

std::string cell_reference(std::size_t row, std::size_t column)
{
    std::string letters;
    std::size_t n = column + 1;
    // Letters are digits from 1 to 26 without a zero, hence the n - 1. Column 26 gives n = 27:
    // remainder 0 is "A", then n = 1 gives another "A", so "AA".
    while (n > 0) {
        const std::size_t rem = (n - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rem));
        n = (n - 1) / 26;
    }
    return letters + std::to_string(row + 1);
}

}  // namespace ostrivan::excel
