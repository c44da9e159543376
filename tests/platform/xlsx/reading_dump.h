/*
 * Turns a workbook or a table into plain JSON and loads such JSON from disk, so that a test can
 * compare two readings with one equality check. Workbook cells are listed sparsely with their
 * references, while table cells are listed column by column with each value tagged by its kind.
 * Kind names, key names and enum numbers are part of the recorded form: changing one here makes
 * older recordings differ although the reader is unchanged.
 */
#pragma once
// A workbook and a stacked sheet table written out as JSON, every value
// exactly (kinds, numbers to the last bit, texts, number formats, storage
// types, row labels), so that a reading can be compared with one recorded
// before (fixtures/varied.xlsx.reading.json).

#include "platform/table/table.h"
#include "platform/xlsx/workbook.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace ostrivan::excel::testing {

inline const char* kind_name(CellKind k)
{
    switch (k) {
    case CellKind::Empty: return "empty";
    case CellKind::Text: return "text";
    case CellKind::Number: return "number";
    case CellKind::Boolean: return "boolean";
    case CellKind::Error: return "error";
    case CellKind::DateTime: return "datetime";
    }
    return "?";
}

inline nlohmann::json workbook_reading(const Workbook& book)
{
    nlohmann::json out{{"date1904", book.date1904}, {"sheets", nlohmann::json::array()}};
    for (const Worksheet& ws : book.sheets) {
        nlohmann::json cells = nlohmann::json::array();
        for (std::size_t r = 0; r < ws.rows(); ++r)
            for (std::size_t c = 0; c < ws.cells[r].size(); ++c) {
                const Cell& cell = ws.cells[r][c];
                // Empty cells are left out, so the row and column counts written below are what
                // shows a change in the size of the grid.
                if (!cell.empty())
                    cells.push_back({cell_reference(r, c), kind_name(cell.kind), cell.number, cell.text,
                                     cell.number_format});
            }
        // The state is stored as its enum number, so reordering SheetState would change the
        // output.
        out["sheets"].push_back({{"name", ws.name},
                                 {"state", static_cast<int>(ws.state)},
                                 {"rows", ws.rows()},
                                 {"columns", ws.columns()},
                                 {"cells", std::move(cells)}});
    }
    return out;
}

// The kind stands beside the value because an integer 1 and a real 1.0 compare equal as JSON
// numbers; the tag keeps them apart.
inline nlohmann::json label_reading(const table::Label& l)
{
    if (l.is_text())
        return {"text", l.as_text()};
    if (l.is_integer())
        return {"integer", l.as_integer()};
    return {"real", l.as_real()};
}

inline nlohmann::json table_reading(const table::Table& t)
{
    nlohmann::json columns = nlohmann::json::array();
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        nlohmann::json cells = nlohmann::json::array();
        for (const table::Cell& cell : t.cells(c)) {
            switch (cell.kind()) {
            // A missing value has a tag of its own, which keeps it distinct from an empty text.
            case table::CellKind::Missing: cells.push_back({"missing"}); break;
            case table::CellKind::Text: cells.push_back({"text", cell.as_text()}); break;
            case table::CellKind::Integer: cells.push_back({"integer", cell.as_integer()}); break;
            case table::CellKind::Real: cells.push_back({"real", cell.as_real()}); break;
            case table::CellKind::Boolean: cells.push_back({"boolean", cell.as_bool()}); break;
            }
        }
        // The storage type is recorded apart from the cells, so a column that changes type is
        // noticed even if its values stay the same.
        columns.push_back({{"label", label_reading(t.column_label(c))},
                           {"type", static_cast<int>(t.storage_type(c))},
                           {"cells", std::move(cells)}});
    }
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const table::RowLabel l = t.row_label(r);
        rows.push_back({label_reading(l.first), l.second ? label_reading(*l.second) : nlohmann::json()});
    }
    return {{"columns", std::move(columns)}, {"rows", std::move(rows)}, {"levels", t.row_label_levels()}};
}

inline nlohmann::json recorded_reading(const std::string& path)
{
    // A path that cannot be opened gives an empty stream, and parse throws on it.
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

}  // namespace ostrivan::excel::testing
