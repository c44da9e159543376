#include "sheet/app_sheet_io.h"

#include "platform/csv/csv.h"
#include "platform/text/number_text.h"
#include "platform/xls/xls_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <cmath>
#include <set>
#include <unordered_map>

namespace ostrivan::sheetio {

namespace {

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

// Labels made unique as the CSV reader does: a repeat gets ".1", ".2", ...
std::vector<table::Label> unique_labels(std::vector<table::Label> labels)
{
    std::vector<table::Label> out;
    out.reserve(labels.size());
    for (auto& label : labels) {
        bool taken = false;
        for (const auto& l : out)
            taken = taken || l == label;
        if (!taken) {
            out.push_back(std::move(label));
            continue;
        }
        const std::string base = label.text();
        for (int k = 1;; ++k) {
            table::Label candidate(base + "." + std::to_string(k));
            bool used = false;
            for (const auto& l : out)
                used = used || l == candidate;
            if (!used) {
                out.push_back(std::move(candidate));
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

}  // namespace

table::Table read_csv_table(const std::filesystem::path& path)
{
    try {
        return csv::read_file(path, csv::ReadOptions{',', csv::CellReading::AllText});
    } catch (const std::exception& e) {
        throw SheetIoError(e.what());
    }
}

std::string csv_import_error(const std::filesystem::path& path, const std::string& reason)
{
    return "Could not read data from " + path.string() + ":\n" + reason +
           "\n\nA CSV file is read with the comma (',') as its separator and its first line as the column names.";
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

    for (const auto& ws : book.sheets) {
        if (ws.rows() == 0)
            continue;
        const std::size_t width = ws.columns();
        std::vector<table::Label> header;
        for (std::size_t c = 0; c < width; ++c)
            header.push_back(header_label(ws.at(0, c), book.date1904, c));
        header = unique_labels(std::move(header));

        // Where each of this worksheet's columns lands in the result.
        std::vector<std::size_t> target(width);
        for (std::size_t c = 0; c < width; ++c) {
            std::size_t pos = labels.size();
            for (std::size_t i = 0; i < labels.size(); ++i)
                if (labels[i] == header[c]) {
                    pos = i;
                    break;
                }
            if (pos == labels.size()) {
                labels.push_back(header[c]);
                columns.emplace_back(total_rows, table::Cell::missing());
            }
            target[c] = pos;
        }
        const std::size_t data_rows = ws.rows() - 1;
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
