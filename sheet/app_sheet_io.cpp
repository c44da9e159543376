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

// Stacks the worksheets of a workbook into one table as their cells
// arrive: each worksheet's cells go straight into its columns (the header
// row kept aside), and at the worksheet's end its columns join the
// result's under their labels. A size that cannot be imported is told
// when the workbook has been read, as if the whole workbook had been read
// first; from then on nothing more is built.
class WorkbookStacker final : public excel::CellSink {
public:
    void start_workbook(bool date1904) override { date1904_ = date1904; }

    void start_sheet(const std::string& name, excel::SheetState) override
    {
        name_ = name;
        rows_ = columns_ = 0;
        hint_rows_ = 0;
        reserved_ = 0;
        header_.clear();
        sheet_columns_.clear();
        oversize_ = false;
    }

    void reserve(std::size_t rows, std::size_t columns) override
    {
        // Room for a column's cells is reserved as the column begins, and
        // only for a declared range that could be imported.
        if (rows > 1 && static_cast<std::uint64_t>(rows - 1) * columns <= kMaxImportCells)
            hint_rows_ = rows - 1;
    }

    void extent(std::size_t rows, std::size_t columns) override { grow(rows, columns); }

    void cell(std::size_t row, std::size_t column, excel::Cell&& cell) override
    {
        if (failed())
            return;
        grow(row + 1, column + 1);
        if (row == 0) {
            if (column >= header_.size())
                header_.resize(column + 1);
            header_[column] = std::move(cell);
            return;
        }
        if (oversize_ || cell.empty())
            return;
        if (column >= sheet_columns_.size())
            sheet_columns_.resize(column + 1);
        auto& cells = sheet_columns_[column];
        if (cells.empty() && hint_rows_ > 0 && reserved_ + hint_rows_ <= kMaxReservedCells) {
            cells.reserve(hint_rows_);
            reserved_ += hint_rows_;
        }
        if (cells.size() < row)
            cells.resize(row, table::Cell::missing());
        if (cell.kind == excel::CellKind::Text || cell.kind == excel::CellKind::Error)
            cells[row - 1] = table::Cell(std::move(cell.text));
        else
            cells[row - 1] = sheet_cell(cell, date1904_);
    }

    void end_sheet() override
    {
        if (failed() || rows_ == 0)
            return;
        const std::size_t width = columns_;
        const std::size_t data_rows = rows_ - 1;
        if (!deferred([&] { check_sheet_size(name_, data_rows, width); }))
            return;
        std::vector<table::Label> header;
        header.reserve(width);
        static const excel::Cell empty;
        for (std::size_t c = 0; c < width; ++c)
            header.push_back(header_label(c < header_.size() ? header_[c] : empty, date1904_, c));
        header = unique_labels(std::move(header));

        // Where each of this worksheet's columns lands in the result.
        std::vector<std::size_t> target(width);
        for (std::size_t c = 0; c < width; ++c) {
            const auto [it, added] = position_.try_emplace(header[c], labels_.size());
            if (added)
                labels_.push_back(header[c]);
            target[c] = it->second;
        }
        if (!deferred([&] { check_stack_size(total_rows_ + data_rows, labels_.size()); }))
            return;
        columns_of_result_.resize(labels_.size());
        std::vector<bool> filled(labels_.size(), false);
        for (std::size_t c = 0; c < width && c < sheet_columns_.size(); ++c) {
            auto& cells = sheet_columns_[c];
            auto& out = columns_of_result_[target[c]];
            filled[target[c]] = true;
            if (out.empty() && total_rows_ == 0) {
                out = std::move(cells);
                out.resize(data_rows, table::Cell::missing());
            } else {
                out.resize(total_rows_ + data_rows, table::Cell::missing());
                std::move(cells.begin(), cells.end(), out.begin() + static_cast<std::ptrdiff_t>(total_rows_));
            }
            std::vector<table::Cell>().swap(cells);
        }
        for (std::size_t i = 0; i < labels_.size(); ++i)
            if (!filled[i])
                columns_of_result_[i].resize(total_rows_ + data_rows, table::Cell::missing());
        outer_.reserve(total_rows_ + data_rows);
        inner_.reserve(total_rows_ + data_rows);
        for (std::size_t r = 0; r < data_rows; ++r) {
            outer_.emplace_back(name_);
            inner_.emplace_back(static_cast<std::int64_t>(r));
        }
        total_rows_ += data_rows;
    }

    // The stacked table; throws SheetIoError when the workbook is too
    // large to import.
    table::Table finish()
    {
        if (failed())
            throw SheetIoError(error_);
        std::vector<table::Column> cols;
        cols.reserve(labels_.size());
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            settle_numeric_column(columns_of_result_[i]);
            table::StorageType type = table::infer_storage_type(columns_of_result_[i]);
            cols.push_back(table::Column{labels_[i], std::move(columns_of_result_[i]), type});
        }
        table::Table t = table::Table::from_columns(std::move(cols));
        if (t.column_count() == 0) {
            // Rows without any column cannot be held: a workbook of empty
            // worksheets is an empty table.
            return t;
        }
        t.set_row_labels(std::move(outer_), std::move(inner_));
        return t;
    }

private:
    bool failed() const { return !error_.empty(); }

    // Runs a size check; a failure is kept for finish() and everything
    // built so far is let go.
    template <typename Check>
    bool deferred(Check&& check)
    {
        try {
            check();
            return true;
        } catch (const SheetIoError& e) {
            error_ = e.what();
            release();
            return false;
        }
    }

    void release()
    {
        std::vector<std::vector<table::Cell>>().swap(sheet_columns_);
        std::vector<std::vector<table::Cell>>().swap(columns_of_result_);
        std::vector<table::Label>().swap(outer_);
        std::vector<table::Label>().swap(inner_);
    }

    // The worksheet's extent grows; once its data rows by its columns pass
    // what can be imported, its cells are no longer kept (its size is
    // refused at its end).
    void grow(std::size_t rows, std::size_t columns)
    {
        rows_ = std::max(rows_, rows);
        columns_ = std::max(columns_, columns);
        if (!oversize_ && rows_ > 0 && static_cast<std::uint64_t>(rows_ - 1) * columns_ > kMaxImportCells) {
            oversize_ = true;
            std::vector<std::vector<table::Cell>>().swap(sheet_columns_);
        }
    }

    bool date1904_ = false;
    // The worksheet being read.
    std::string name_;
    std::size_t rows_ = 0, columns_ = 0;  // its grid so far
    std::size_t hint_rows_ = 0;
    // Room reserved by the hint is bounded, so that a declared range that
    // lies cannot take much memory for few cells.
    static constexpr std::size_t kMaxReservedCells = 2'000'000;
    std::size_t reserved_ = 0;
    std::vector<excel::Cell> header_;
    std::vector<std::vector<table::Cell>> sheet_columns_;  // data rows from 0
    bool oversize_ = false;
    // The result so far.
    std::vector<table::Label> labels_;
    std::unordered_map<table::Label, std::size_t, LabelHash> position_;  // of each label in labels_
    std::vector<std::vector<table::Cell>> columns_of_result_;
    std::vector<table::Label> outer_, inner_;
    std::size_t total_rows_ = 0;
    std::string error_;
};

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
    WorkbookStacker stacker;
    excel::send_workbook(book, stacker);
    return stacker.finish();
}

table::Table read_excel_table(const std::filesystem::path& path)
{
    try {
        WorkbookStacker stacker;
        excel::read_excel_file(path, stacker);
        return stacker.finish();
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
