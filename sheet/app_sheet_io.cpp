#include "sheet/app_sheet_io.h"

#include "platform/csv/csv.h"
#include "platform/text/number_text.h"
#include "platform/xls/xls_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <cmath>
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ostrivan::sheetio {

namespace {

// Every size is checked before it is built; should memory run out all the
// same, the reason is said in words, never as the exception's name.
constexpr const char* kOutOfMemory = "The file is too large to import: the memory ran out while it was read.";

// The column label a header cell stands for.
table::Label header_label(const excel::Cell& cell, bool date1904, std::size_t position)
{
    if (cell.kind == excel::CellKind::Number) {
        if (text::is_whole(cell.number) && std::fabs(cell.number) < 9.0e15)
            return table::Label(static_cast<std::int64_t>(cell.number));
        return table::Label(cell.number);
    }
    std::string t = excel::cell_text(cell, date1904);
    if (t.empty())
        return table::Label("Unnamed: " + std::to_string(position));
    return table::Label(std::move(t));
}

// Hash of a label that agrees with its equality: text labels by their text,
// number labels by their value (1 and 1.0 are one label).
struct LabelHash {
    std::size_t operator()(const table::Label& l) const
    {
        if (l.is_text())
            return std::hash<std::string>{}(l.as_text());
        const double v = *l.as_number();
        return std::hash<double>{}(v == 0.0 ? 0.0 : v) ^ 0x9E3779B97F4A7C15ull;
    }
};

using LabelSet = std::unordered_set<table::Label, LabelHash>;

// Labels made unique as the CSV reader does: a repeat gets ".1", ".2", ...,
// the first suffix no earlier label holds. Each base remembers the suffix
// it reached, so a header of n equal labels takes time linear in n.
std::vector<table::Label> unique_labels(std::vector<table::Label> labels)
{
    std::vector<table::Label> out;
    out.reserve(labels.size());
    LabelSet used;
    used.reserve(labels.size() * 2);
    std::unordered_map<std::string, std::size_t> next_suffix;
    for (auto& label : labels) {
        if (used.insert(label).second) {
            out.push_back(std::move(label));
            continue;
        }
        const std::string base = label.text();
        std::size_t& k = next_suffix[base];
        for (k = std::max<std::size_t>(k, 1);; ++k) {
            table::Label candidate(base + "." + std::to_string(k));
            if (used.insert(candidate).second) {
                out.push_back(std::move(candidate));
                ++k;
                break;
            }
        }
    }
    return out;
}

table::Cell sheet_cell(const excel::Cell& cell, bool date1904)
{
    switch (cell.kind) {
    case excel::CellKind::Empty:
        return table::Cell::missing();
    case excel::CellKind::Text:
    case excel::CellKind::Error:
        return table::Cell(cell.text);
    case excel::CellKind::Boolean:
        return table::Cell(cell.boolean());
    case excel::CellKind::Number:
        if (text::is_whole(cell.number) && std::fabs(cell.number) < 9.0e15)
            return table::Cell(static_cast<std::int64_t>(cell.number));
        return table::Cell(cell.number);
    case excel::CellKind::DateTime:
        return table::Cell(excel::cell_text(cell, date1904));
    }
    return table::Cell::missing();
}

// A column of numbers only that also holds gaps or fractions is a column of
// reals: its whole numbers become reals too, as they would in any numeric
// column of a data-analysis table. Other columns keep each cell's kind.
void settle_numeric_column(std::vector<table::Cell>& cells)
{
    bool all_numbers = true, any_number = false, any_gap = false, any_real = false;
    for (const auto& c : cells) {
        if (c.is_missing())
            any_gap = true;
        else if (c.is_number()) {
            any_number = true;
            any_real = any_real || c.is_real();
        } else
            all_numbers = false;
    }
    if (!all_numbers || !any_number || !(any_gap || any_real))
        return;
    for (auto& c : cells)
        if (c.is_integer())
            c = table::Cell(static_cast<double>(c.as_integer()));
}

// The imported table is dense (every column holds a cell for every row), so
// one value far from the others (a number in row 1,048,576, a text in
// column XFD) makes a rectangle of billions of cells. Its size is checked
// before anything is built: each worksheet's, and the stacked result's.
void check_sheet_size(const std::string& sheet, std::uint64_t rows, std::uint64_t columns)
{
    const std::uint64_t cells = rows * columns;  // both below 2^32: no overflow
    if (cells > kMaxImportCells)
        throw SheetIoError("The workbook is too large to import: its worksheet \"" + sheet + "\" spans " +
                           text::grouped_count(rows) + " rows by " + text::grouped_count(columns) + " columns (" +
                           text::grouped_count(cells) + " cells; at most " + text::grouped_count(kMaxImportCells) +
                           " cells can be imported).");
}

void check_stack_size(std::uint64_t rows, std::uint64_t columns)
{
    const std::uint64_t cells = rows * columns;
    if (cells > kMaxImportCells)
        throw SheetIoError("The workbook is too large to import: its worksheets stacked span " + text::grouped_count(rows) +
                           " rows by " + text::grouped_count(columns) + " columns (" + text::grouped_count(cells) +
                           " cells; at most " + text::grouped_count(kMaxImportCells) + " cells can be imported).");
}

}  // namespace

table::Table read_csv_table(const std::filesystem::path& path)
{
    try {
        return csv::read_file(path, csv::ReadOptions{',', csv::CellReading::AllText});
    } catch (const std::bad_alloc&) {
        throw SheetIoError(kOutOfMemory);
    } catch (const std::exception& e) {
        throw SheetIoError(e.what());
    }
}

table::Table read_template_table(const std::filesystem::path& path)
{
    table::Table t = read_csv_table(path);
    for (std::size_t c = 0; c < t.column_count(); ++c)
        for (std::size_t r = 0; r < t.row_count(); ++r)
            if (t.at(r, c).is_missing())
                t.set(r, c, table::Cell(std::string()));
    return t;
}

table::Table stack_workbook(const excel::Workbook& book)
{
    // Columns of the result by label, in order of first appearance.
    std::vector<table::Label> labels;
    std::vector<std::vector<table::Cell>> columns;
    std::vector<table::Label> outer, inner;
    std::size_t total_rows = 0;
    std::unordered_map<table::Label, std::size_t, LabelHash> position;  // of each label in `labels`

    for (const auto& ws : book.sheets) {
        if (ws.rows() == 0)
            continue;
        const std::size_t width = ws.columns();
        const std::size_t data_rows = ws.rows() - 1;
        check_sheet_size(ws.name, data_rows, width);
        std::vector<table::Label> header;
        header.reserve(width);
        for (std::size_t c = 0; c < width; ++c)
            header.push_back(header_label(ws.at(0, c), book.date1904, c));
        header = unique_labels(std::move(header));

        // Where each of this worksheet's columns lands in the result.
        std::vector<std::size_t> target(width);
        for (std::size_t c = 0; c < width; ++c) {
            const auto [it, added] = position.try_emplace(header[c], labels.size());
            if (added)
                labels.push_back(header[c]);
            target[c] = it->second;
        }
        check_stack_size(total_rows + data_rows, labels.size());
        columns.resize(labels.size(), std::vector<table::Cell>(total_rows, table::Cell::missing()));
        for (auto& col : columns)
            col.resize(total_rows + data_rows, table::Cell::missing());
        for (std::size_t r = 0; r < data_rows; ++r) {
            outer.emplace_back(ws.name);
            inner.emplace_back(static_cast<std::int64_t>(r));
            const auto& row = ws.cells[r + 1];
            for (std::size_t c = 0; c < row.size() && c < width; ++c)
                columns[target[c]][total_rows + r] = sheet_cell(row[c], book.date1904);
        }
        total_rows += data_rows;
    }

    std::vector<table::Column> cols;
    cols.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        settle_numeric_column(columns[i]);
        table::StorageType type = table::infer_storage_type(columns[i]);
        cols.push_back(table::Column{labels[i], std::move(columns[i]), type});
    }
    table::Table t = table::Table::from_columns(std::move(cols));
    if (t.column_count() == 0) {
        // Rows without any column cannot be held: a workbook of empty
        // worksheets is an empty table.
        return t;
    }
    t.set_row_labels(std::move(outer), std::move(inner));
    return t;
}

table::Table read_excel_table(const std::filesystem::path& path)
{
    try {
        return stack_workbook(excel::read_excel_file(path));
    } catch (const SheetIoError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw SheetIoError(kOutOfMemory);
    } catch (const std::exception& e) {
        throw SheetIoError(e.what());
    }
}

void export_excel(const table::Table& table, const std::filesystem::path& path, int float_precision)
{
    excel::ExportTable out;
    out.columns.reserve(table.column_count());
    for (std::size_t c = 0; c < table.column_count(); ++c)
        out.columns.push_back(table.column_label(c).text());
    out.rows.resize(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        auto& row = out.rows[r];
        row.reserve(table.column_count());
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            const table::Cell& cell = table.at(r, c);
            switch (cell.kind()) {
            case table::CellKind::Missing: row.emplace_back(std::monostate{}); break;
            case table::CellKind::Text: row.emplace_back(cell.as_text()); break;
            case table::CellKind::Integer: row.emplace_back(static_cast<long long>(cell.as_integer())); break;
            case table::CellKind::Real: row.emplace_back(cell.as_real()); break;
            case table::CellKind::Boolean: row.emplace_back(cell.as_bool()); break;
            }
        }
    }
    excel::WriteOptions options;
    options.float_precision = float_precision;
    options.sheet_name = "Sheet";
    try {
        excel::write_xlsx(path, out, options);
    } catch (const std::exception& e) {
        throw SheetIoError(e.what());
    }
}

bool has_dose_column(const table::Table& table)
{
    return table.has_column(table::Label("Dose"));
}

void export_csv(const table::Table& table, const std::filesystem::path& path)
{
    if (!has_dose_column(table))
        throw SheetIoError(kDoseColumnMissing);
    table::Table copy = table;
    copy.renumber_rows();  // row labels are never written
    try {
        csv::write_file(copy, path);
    } catch (const std::exception& e) {
        throw SheetIoError(e.what());
    }
}

}  // namespace ostrivan::sheetio
