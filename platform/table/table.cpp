/*
 * A column-wise table: each column holds its own cells and storage type, and the row labels, with
 * an optional second level, run beside them. Every edit has to keep all these lists at the same
 * length, so row operations apply one mask, order or insertion to each of them in turn. Sorting,
 * grouping and selection first compute row positions and then gather or move the entries. Storage
 * types are widened when single values arrive and inferred afresh when a whole column is replaced.
 * Column labels may repeat, and a lookup by label takes the first match.
 */
#include "platform/table/table.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ostrivan::table {

namespace {

std::vector<Label> number_labels(std::size_t n, std::int64_t start = 0)
{
    std::vector<Label> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(start + static_cast<std::int64_t>(i));
    return out;
}

// Sorted, unique, in-range positions as a keep/drop mask.
std::vector<char> drop_mask(const std::vector<std::size_t>& positions, std::size_t n)
{
    // The positions may come in any order. Repeats collapse into one flag and positions at or past
    // n are ignored: {5, 1, 1} with n = 3 marks only entry 1.
    std::vector<char> drop(n, 0);
    for (std::size_t p : positions)
        if (p < n)
            drop[p] = 1;
    return drop;
}

// Removes the marked entries in place and keeps the order of the rest. The write index trails the
// read index: for a, b, c, d with b and d marked, c moves to slot 1 and the vector shrinks to 2.
// The mask must cover every entry of v.
template <typename T>
void compact(std::vector<T>& v, const std::vector<char>& drop)
{
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size(); ++r)
        if (!drop[r]) {
            // Until the first dropped entry both indexes are equal, and moving an entry onto
            // itself could leave it without its value.
            if (w != r)
                v[w] = std::move(v[r]);
            ++w;
        }
    v.resize(w);
}

// Copies, so a position may occur more than once and its entry is then repeated. Positions are not
// checked here; take_rows does that first.
template <typename T>
std::vector<T> gather(const std::vector<T>& v, const std::vector<std::size_t>& order)
{
    std::vector<T> out;
    out.reserve(order.size());
    for (std::size_t i : order)
        out.push_back(v[i]);
    return out;
}

// The entries of `v` in the given order (a permutation), moved.
template <typename T>
void permute(std::vector<T>& v, const std::vector<std::size_t>& order)
{
    // Each position must occur exactly once: a repeated one would read an entry already moved
    // away, and an omitted one would lose its entry.
    std::vector<T> out;
    out.reserve(order.size());
    for (std::size_t i : order)
        out.push_back(std::move(v[i]));
    v = std::move(out);
}

// The widest of two storage types, for columns that meet in concat.
StorageType wider(StorageType a, StorageType b)
{
    if (a == b)
        return a;
    // Equal types were handled above, so Float32 with Float32 stays as it is, while Float32 with
    // Int64 becomes Float64. Boolean with any number type becomes General.
    auto numeric = [](StorageType t) {
        return t == StorageType::Float64 || t == StorageType::Float32 || t == StorageType::Int64;
    };
    if (numeric(a) && numeric(b))
        return StorageType::Float64;
    return StorageType::General;
}

// Group key identity: text by its bytes, numbers by value (1 == 1.0),
// booleans apart from numbers.
struct KeyHash {
    // Must give equal hashes to whatever KeyEqual calls equal. Whole and real numbers therefore
    // both hash through their double value, which puts 1 and 1.0 in one bucket. Large whole
    // numbers that round to the same double merely collide, and KeyEqual still tells them apart.
    std::size_t operator()(const Cell& c) const
    {
        switch (c.kind()) {
        case CellKind::Text:
            return std::hash<std::string>()(c.as_text()) ^ 0x1;
        case CellKind::Integer:
        case CellKind::Real: {
            double v = *c.to_number();
            if (v == 0.0)
                v = 0.0;  // -0.0 and 0.0 are one key
            return std::hash<double>()(v) ^ 0x2;
        }
        case CellKind::Boolean:
            return c.as_bool() ? 0x13 : 0x17;
        case CellKind::Missing:
            return 0x19;
        }
        return 0;
    }
};
// Numbers are compared here and not through cell equality, which would keep 1 and 1.0 apart
// because their kinds differ. Everything else falls through to it.
struct KeyEqual {
    bool operator()(const Cell& a, const Cell& b) const
    {
        if (a.is_number() && b.is_number()) {
            if (a.is_integer() && b.is_integer())
                return a.as_integer() == b.as_integer();
            return *a.to_number() == *b.to_number();
        }
        return a == b;
    }
};

// NaN joins the missing cells, so group_by and natural sorting treat both alike and NaN does not
// enter the hash index.
bool missing_key(const Cell& c)
{
    return c.is_missing() || (c.is_real() && std::isnan(c.as_real()));
}

}  // namespace

// ------------------------------------------------------------ construction

Table Table::with_shape(std::size_t rows, std::vector<Label> column_labels, StorageType type)
{
    // The cells start out empty and the type is stored as given, without being widened for them.
    Table t;
    t.row_labels_ = number_labels(rows);
    t.columns_.reserve(column_labels.size());
    for (auto& label : column_labels)
        t.columns_.push_back(Column{std::move(label), std::vector<Cell>(rows), type});
    return t;
}

Table Table::from_columns(std::vector<Column> columns)
{
    // The length is read before the columns are moved on. No columns means no rows here; the
    // overload with row labels can build rows without columns.
    const std::size_t n = columns.empty() ? 0 : columns.front().cells.size();
    return from_columns(std::move(columns), number_labels(n));
}

Table Table::from_columns(std::vector<Column> columns, std::vector<Label> row_labels)
{
    // The first column sets the expected length, or the row labels do when there are no columns.
    // The columns' storage types are taken over as they are, not inferred.
    const std::size_t n = columns.empty() ? row_labels.size() : columns.front().cells.size();
    if (row_labels.size() != n)
        throw std::invalid_argument(std::to_string(row_labels.size()) + " row labels for " + std::to_string(n) +
                                    " rows");
    Table t;
    for (const auto& c : columns)
        if (c.cells.size() != n)
            throw std::invalid_argument("column '" + c.label.text() + "' has " +
                                        std::to_string(c.cells.size()) + " cells, expected " +
                                        std::to_string(n));
    t.columns_ = std::move(columns);
    t.row_labels_ = std::move(row_labels);
    return t;
}

// Turns rows into columns. A row shorter than the header is filled up with empty cells, a longer
// one throws: with three columns, a row of two cells gets one empty cell at its end. Types can be
// inferred only after the last row, when each column is complete.
Table Table::from_rows(std::vector<Label> column_labels, const std::vector<std::vector<Cell>>& rows)
{
    const std::size_t ncol = column_labels.size();
    Table t;
    t.columns_.resize(ncol);
    for (std::size_t c = 0; c < ncol; ++c) {
        t.columns_[c].label = std::move(column_labels[c]);
        t.columns_[c].cells.reserve(rows.size());
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.size() > ncol)
            throw std::invalid_argument("row " + std::to_string(r) + " has " +
                                        std::to_string(row.size()) + " cells for " +
                                        std::to_string(ncol) + " columns");
        for (std::size_t c = 0; c < ncol; ++c)
            t.columns_[c].cells.push_back(c < row.size() ? row[c] : Cell());
    }
    for (auto& col : t.columns_)
        col.type = infer_storage_type(col.cells);
    t.row_labels_ = number_labels(rows.size());
    return t;
}

// ------------------------------------------------------------ checks

void Table::check_row(std::size_t row) const
{
    // Positions are unsigned, so this one comparison covers the whole valid range; in an empty
    // table every position throws.
    if (row >= row_count())
        throw std::out_of_range("row position " + std::to_string(row) + " is outside the table (" +
                                std::to_string(row_count()) + " rows)");
}

void Table::check_column(std::size_t column) const
{
    if (column >= column_count())
        throw std::out_of_range("column position " + std::to_string(column) +
                                " is outside the table (" + std::to_string(column_count()) +
                                " columns)");
}

// ------------------------------------------------------------ cells

const Cell& Table::at(std::size_t row, std::size_t column) const
{
    check_row(row);
    // The parameter hides the method of the same name, hence the explicit this. The method also
    // does the column check.
    return this->column(column).cells[row];
}

const Cell& Table::at(std::size_t row, const Label& column) const
{
    return at(row, column_position(column));
}

// Both positions are checked before anything changes. The type is widened first, because the value
// is moved away on the next line. It does not narrow again: replacing the only text cell of a
// General column by a number leaves the column General.
void Table::set(std::size_t row, std::size_t column, Cell value)
{
    check_row(row);
    check_column(column);
    Column& col = columns_[column];
    col.type = widened_type(col.type, value);
    col.cells[row] = std::move(value);
}

void Table::set(std::size_t row, const Label& column, Cell value)
{
    set(row, column_position(column), std::move(value));
}

std::vector<Cell> Table::row_cells(std::size_t row) const
{
    check_row(row);
    std::vector<Cell> out;
    out.reserve(column_count());
    for (const auto& col : columns_)
        out.push_back(col.cells[row]);
    return out;
}

// ------------------------------------------------------------ columns

const Column& Table::column(std::size_t position) const
{
    check_column(position);
    // The reference points into the column list, so inserting, deleting or moving columns can
    // invalidate it.
    return columns_[position];
}

const Column& Table::column(const Label& label) const
{
    return columns_[column_position(label)];
}

std::vector<Label> Table::column_labels() const
{
    std::vector<Label> out;
    out.reserve(columns_.size());
    for (const auto& c : columns_)
        out.push_back(c.label);
    return out;
}

// Scans from the left, so among columns with the same label the first one wins. Labels compare by
// value, and integer 1 also finds 1.0.
std::optional<std::size_t> Table::find_column(const Label& label) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].label == label)
            return i;
    return std::nullopt;
}

// The throwing form of find_column, used where a label has to exist.
std::size_t Table::column_position(const Label& label) const
{
    if (auto p = find_column(label))
        return *p;
    throw std::out_of_range("no column labelled '" + label.text() + "'");
}

// Changes only the recorded type; the cells keep their kinds. coerce_to_numbers is the method that
// converts the cells themselves.
void Table::set_storage_type(std::size_t column, StorageType type)
{
    check_column(column);
    columns_[column].type = type;
}

void Table::insert_column(std::size_t position, Label label, std::vector<Cell> cells, StorageType type)
{
    // A position equal to the column count is valid and appends.
    if (position > column_count())
        throw std::out_of_range("column position " + std::to_string(position) +
                                " is past the end (" + std::to_string(column_count()) + " columns)");
    // An empty list stands for a column of empty cells, one per row, so a caller need not know the
    // row count.
    if (cells.empty())
        cells.resize(row_count());
    else if (cells.size() != row_count())
        throw std::invalid_argument("column '" + label.text() + "' has " +
                                    std::to_string(cells.size()) + " cells for " +
                                    std::to_string(row_count()) + " rows");
    // The given type is a starting point and gives way to the cells: Int64 with cells 1, missing,
    // 3 becomes Float64, and one text cell makes it General.
    for (const Cell& c : cells)
        type = widened_type(type, c);
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(position),
                    Column{std::move(label), std::move(cells), type});
}

void Table::append_column(Label label, std::vector<Cell> cells, StorageType type)
{
    insert_column(column_count(), std::move(label), std::move(cells), type);
}

// Replaces the first column with this label where it stands, keeping its position and label, or
// appends a new one. The type is inferred afresh from the new cells, so unlike with set it can
// also become narrower.
void Table::put_column(const Label& label, std::vector<Cell> cells)
{
    if (auto p = find_column(label)) {
        if (cells.size() != row_count())
            throw std::invalid_argument("column '" + label.text() + "' has " +
                                        std::to_string(cells.size()) + " cells for " +
                                        std::to_string(row_count()) + " rows");
        // Inferred before the next line moves the cells away.
        columns_[*p].type = infer_storage_type(cells);
        columns_[*p].cells = std::move(cells);
        return;
    }
    const StorageType type = infer_storage_type(cells);
    append_column(label, std::move(cells), type);
}

void Table::set_column_cells(std::size_t position, std::vector<Cell> cells)
{
    check_column(position);
    if (cells.size() != row_count())
        throw std::invalid_argument("column '" + columns_[position].label.text() + "' given " +
                                    std::to_string(cells.size()) + " cells for " +
                                    std::to_string(row_count()) + " rows");
    // As in put_column, the old type plays no part: a General column given only whole numbers
    // becomes Int64.
    columns_[position].type = infer_storage_type(cells);
    columns_[position].cells = std::move(cells);
}

void Table::delete_column(std::size_t position)
{
    check_column(position);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(position));
}

void Table::delete_columns(const std::vector<std::size_t>& positions)
{
    // Goes through the mask, so positions refer to the table before any deletion, and those
    // outside it are ignored, where delete_column throws.
    compact(columns_, drop_mask(positions, column_count()));
}

// The target counts positions after the column has been taken out, which makes it the column's
// final position: moving 0 to 2 in A, B, C, D gives B, C, A, D.
void Table::move_column(std::size_t from, std::size_t to)
{
    check_column(from);
    Column c = std::move(columns_[from]);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(from));
    // Has to follow the erase, since the list is then one shorter; a target past the end becomes
    // the last place.
    to = std::min(to, columns_.size());
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(to), std::move(c));
}

void Table::rename_column(std::size_t position, Label label)
{
    check_column(position);
    columns_[position].label = std::move(label);
}

// Renames every column with the label, not just the first, and returns how many there were; no
// match gives 0 and no error.
std::size_t Table::rename_column(const Label& from, const Label& to)
{
    std::size_t n = 0;
    for (auto& c : columns_)
        if (c.label == from) {
            c.label = to;
            ++n;
        }
    return n;
}

// The columns come out in the order asked for, and a repeated position gives a repeated column.
// Both levels of row labels go along, and a position outside the table throws.
Table Table::select_columns(const std::vector<std::size_t>& positions) const
{
    Table t;
    t.row_labels_ = row_labels_;
    t.second_labels_ = second_labels_;
    t.columns_.reserve(positions.size());
    for (std::size_t p : positions)
        t.columns_.push_back(column(p));
    return t;
}

// ------------------------------------------------------------ numbers

std::vector<std::optional<double>> Table::numeric_column(std::size_t column) const
{
    // Keeps one entry per row, with no value where the cell has no number, so an index into the
    // result is still a row position. Sorting and summarize rely on that.
    const auto& cells = this->column(column).cells;
    std::vector<std::optional<double>> out;
    out.reserve(cells.size());
    for (const Cell& c : cells)
        out.push_back(c.to_number());
    return out;
}

std::vector<double> Table::numeric_column_nan(std::size_t column) const
{
    const auto& cells = this->column(column).cells;
    std::vector<double> out;
    out.reserve(cells.size());
    // Same readings as numeric_column, with NaN in place of an absent value.
    for (const Cell& c : cells)
        out.push_back(c.to_number().value_or(std::nan("")));
    return out;
}

// Converts the cells in place, and text that is not a number is lost, as it becomes an empty cell.
// "7", true, "2.5" turn into 7, 1, 2.5 and the column into Float64; "7" and true alone give Int64.
void Table::coerce_to_numbers(std::size_t column)
{
    check_column(column);
    Column& col = columns_[column];
    // An empty column has no whole numbers to show and ends as Float64.
    bool all_whole = !col.cells.empty();
    for (Cell& c : col.cells) {
        if (c.is_integer() || c.is_real()) {
            // numbers stay as they are
        } else if (c.is_bool()) {
            c = Cell(std::int64_t{c.as_bool() ? 1 : 0});
        } else if (c.is_text()) {
            // The whole-number reading is tried first, because to_number would turn "7" into a
            // real and the column could no longer be Int64.
            if (auto i = text::parse_integer(c.as_text()))
                c = Cell(static_cast<std::int64_t>(*i));
            else if (auto v = c.to_number())
                c = Cell(*v);
            else
                c = Cell();
        }
        // Tested after the conversion, so a cell just emptied also rules out Int64, and so does a
        // real with a whole value such as 2.0.
        if (!c.is_integer())
            all_whole = false;
    }
    col.type = all_whole ? StorageType::Int64 : StorageType::Float64;
}

// ------------------------------------------------------------ rows

RowLabel Table::row_label(std::size_t row) const
{
    check_row(row);
    // The second part stays unset in a one-level table, which is also the form insert_rows demands
    // of labels for such a table.
    RowLabel l{row_labels_[row], std::nullopt};
    if (second_labels_)
        l.second = (*second_labels_)[row];
    return l;
}

// Leaves a one-level table: an existing second level is dropped, as it belonged to the old labels.
void Table::set_row_labels(std::vector<Label> labels)
{
    if (labels.size() != row_count())
        throw std::invalid_argument(std::to_string(labels.size()) + " row labels for " +
                                    std::to_string(row_count()) + " rows");
    row_labels_ = std::move(labels);
    second_labels_.reset();
}

// Both lists are checked before either is stored, so a wrong length leaves the old labels in
// place.
void Table::set_row_labels(std::vector<Label> outer, std::vector<Label> inner)
{
    if (outer.size() != row_count() || inner.size() != row_count())
        throw std::invalid_argument("row labels of " + std::to_string(outer.size()) + " and " +
                                    std::to_string(inner.size()) + " entries for " +
                                    std::to_string(row_count()) + " rows");
    row_labels_ = std::move(outer);
    second_labels_ = std::move(inner);
}

void Table::renumber_rows()
{
    row_labels_ = number_labels(row_count());
    second_labels_.reset();
}

// The column is used up: its cells become the labels and it is then removed. Labels hold only text
// or numbers, so booleans turn into "True" or "False" and missing cells into empty text. Any
// second level is dropped.
void Table::set_row_labels_from_column(std::size_t position)
{
    check_column(position);
    std::vector<Label> labels;
    labels.reserve(row_count());
    for (const Cell& c : columns_[position].cells) {
        switch (c.kind()) {
        case CellKind::Text: labels.emplace_back(c.as_text()); break;
        case CellKind::Integer: labels.emplace_back(c.as_integer()); break;
        case CellKind::Real: labels.emplace_back(c.as_real()); break;
        case CellKind::Boolean: labels.emplace_back(c.display_text()); break;
        case CellKind::Missing: labels.emplace_back(std::string()); break;
        }
    }
    row_labels_ = std::move(labels);
    second_labels_.reset();
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(position));
}

// Moves the row labels into ordinary columns at the given position, outer level first, and numbers
// the rows from 0 instead. It needs one name per level, and a position equal to the column count
// appends.
void Table::row_labels_to_columns(const std::vector<Label>& names, std::size_t position)
{
    if (names.size() != row_label_levels())
        throw std::invalid_argument(std::to_string(names.size()) + " names for " +
                                    std::to_string(row_label_levels()) + " levels of row labels");
    if (position > column_count())
        throw std::out_of_range("column position " + std::to_string(position) +
                                " is past the end (" + std::to_string(column_count()) + " columns)");
    auto as_cells = [](const std::vector<Label>& labels) {
        std::vector<Cell> cells;
        cells.reserve(labels.size());
        for (const Label& l : labels) {
            if (l.is_text())
                cells.emplace_back(l.as_text());
            else if (l.is_integer())
                cells.emplace_back(l.as_integer());
            else
                cells.emplace_back(l.as_real());
        }
        return cells;
    };
    std::vector<Column> added;
    added.push_back(Column{names[0], as_cells(row_labels_), StorageType::General});
    if (second_labels_)
        added.push_back(Column{names[1], as_cells(*second_labels_), StorageType::General});
    // General above is only a placeholder; labels that are all whole numbers give an Int64 column.
    for (auto& c : added)
        c.type = infer_storage_type(c.cells);
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(position),
                    std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    // Comes last, because it discards the labels that were just copied into cells.
    renumber_rows();
}

// The number for the next unlabelled row. Labels 0, 1, 7 give 8, and 0, 2.5 give floor(2.5) + 1 =
// 3. A text or NaN label, or a second level, leaves no largest number to continue from, so the row
// count plus one is used: three text labels give 4.
std::int64_t Table::next_row_number() const
{
    if (row_labels_.empty())
        return 0;
    if (second_labels_)
        return static_cast<std::int64_t>(row_count()) + 1;
    double largest = -std::numeric_limits<double>::infinity();
    for (const Label& l : row_labels_) {
        auto v = l.as_number();
        if (!v || std::isnan(*v))
            return static_cast<std::int64_t>(row_count()) + 1;
        largest = std::max(largest, *v);
    }
    return static_cast<std::int64_t>(std::floor(largest)) + 1;
}

// Inserts empty rows before the given position. Labels are either supplied for every new row or
// generated. All checks come before the first change to the table, so a call rejected by them
// leaves it untouched.
void Table::insert_rows(std::size_t position, std::size_t count, std::vector<RowLabel> labels)
{
    if (position > row_count())
        throw std::out_of_range("row position " + std::to_string(position) + " is past the end (" +
                                std::to_string(row_count()) + " rows)");
    if (count == 0)
        return;
    std::vector<Label> first, second;
    first.reserve(count);
    if (labels.empty()) {
        // Generated numbers continue from the existing ones and no row is renumbered: two rows
        // inserted at position 1 under labels 0, 1, 2 give 0, 3, 4, 1, 2.
        const std::int64_t start = next_row_number();
        for (std::size_t i = 0; i < count; ++i) {
            first.emplace_back(start + static_cast<std::int64_t>(i));
        }
        if (second_labels_) {
            // Two-level tables keep two levels: the new rows get an empty
            // outer label and the numbers as inner label.
            second = std::move(first);
            first.assign(count, Label(std::string()));
        }
    } else {
        if (labels.size() != count)
            throw std::invalid_argument(std::to_string(labels.size()) + " row labels for " +
                                        std::to_string(count) + " new rows");
        for (auto& l : labels) {
            // A label with a different number of levels would leave the second list shorter or
            // longer than the first.
            if (l.second.has_value() != second_labels_.has_value())
                throw std::invalid_argument("row label '" + l.first.text() +
                                            "' has the wrong number of levels for this table");
            first.push_back(std::move(l.first));
            if (l.second)
                second.push_back(std::move(*l.second));
        }
    }
    const auto at = static_cast<std::ptrdiff_t>(position);
    row_labels_.insert(row_labels_.begin() + at, std::make_move_iterator(first.begin()),
                       std::make_move_iterator(first.end()));
    if (second_labels_)
        second_labels_->insert(second_labels_->begin() + at, std::make_move_iterator(second.begin()),
                               std::make_move_iterator(second.end()));
    for (auto& col : columns_) {
        col.cells.insert(col.cells.begin() + at, count, Cell());
        // The new cells are empty, so an Int64 column becomes Float64 and a Boolean one General.
        col.type = widened_type(col.type, Cell());
    }
}

void Table::append_rows(std::size_t count, std::vector<RowLabel> labels)
{
    insert_rows(row_count(), count, std::move(labels));
}

// Adds an empty row at the end and then fills it from the left through set, which adapts the
// column types. A row with fewer cells than columns leaves the rest empty.
void Table::append_row(std::vector<Cell> cells, std::optional<RowLabel> label)
{
    if (cells.size() > column_count())
        throw std::invalid_argument("row of " + std::to_string(cells.size()) + " cells for " +
                                    std::to_string(column_count()) + " columns");
    std::vector<RowLabel> labels;
    if (label)
        labels.push_back(std::move(*label));
    // Taken before the insertion, when the row count is exactly the position the new row will get.
    const std::size_t r = row_count();
    insert_rows(r, 1, std::move(labels));
    for (std::size_t c = 0; c < cells.size(); ++c)
        set(r, c, std::move(cells[c]));
}

void Table::delete_row(std::size_t position)
{
    // delete_rows ignores positions outside the table, so the range error has to be raised here.
    check_row(position);
    delete_rows({position});
}

// One mask, built from the original positions, is applied to every column and both label levels,
// so the remaining rows stay aligned. Deleting {0, 2} from a, b, c, d leaves b and d.
void Table::delete_rows(const std::vector<std::size_t>& positions)
{
    const auto drop = drop_mask(positions, row_count());
    // Nothing to drop, as with an empty list or only positions outside the table, so the lists are
    // not walked.
    if (std::find(drop.begin(), drop.end(), 1) == drop.end())
        return;
    for (auto& col : columns_)
        compact(col.cells, drop);
    if (second_labels_)
        compact(*second_labels_, drop);
    compact(row_labels_, drop);
}

Table Table::take_rows(const std::vector<std::size_t>& positions) const
{
    // Checked up front, because gather indexes without a test. Rows may be repeated or reordered,
    // and each keeps its labels. Column types are carried over and not inferred again, so an empty
    // selection still has the types of its source.
    for (std::size_t p : positions)
        check_row(p);
    Table t;
    t.columns_.reserve(columns_.size());
    for (const auto& col : columns_)
        t.columns_.push_back(Column{col.label, gather(col.cells, positions), col.type});
    t.row_labels_ = gather(row_labels_, positions);
    if (second_labels_)
        t.second_labels_ = gather(*second_labels_, positions);
    return t;
}

// The predicate sees the whole table and a row position, so it can test several columns. It runs
// once per row from the top, and the kept rows stay in order.
Table Table::select_rows(const std::function<bool(const Table&, std::size_t)>& keep) const
{
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < row_count(); ++r)
        if (keep(*this, r))
            rows.push_back(r);
    return take_rows(rows);
}

void Table::apply_row_order(const std::vector<std::size_t>& order)
{
    // The order must list every row position exactly once, as sort_order produces it; nothing is
    // checked here. Entry i names the old row that moves to position i.
    for (auto& col : columns_)
        permute(col.cells, order);
    permute(row_labels_, order);
    if (second_labels_)
        permute(*second_labels_, order);
}

// ------------------------------------------------------------ sorting

std::vector<std::size_t> Table::sort_order(const std::vector<SortKey>& keys) const
{
    // Returns row positions and leaves the table alone. For a column 3, 1, 2 in ascending order
    // the result is 1, 2, 0: old row 1 comes first.
    for (const auto& k : keys)
        check_column(k.column);
    std::vector<std::size_t> order(row_count());
    std::iota(order.begin(), order.end(), std::size_t{0});

    // Numeric keys are converted once.
    std::vector<std::vector<std::optional<double>>> numbers(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k].compare == SortCompare::Numeric)
            numbers[k] = numeric_column(keys[k].column);

    // Goes through the keys in turn, and the first one that tells the rows apart decides. Rows
    // equal on all keys give false both ways, as the sort requires.
    auto less = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const bool desc = keys[k].order == SortOrder::Descending;
            int c = 0;
            if (keys[k].compare == SortCompare::Numeric) {
                const auto& x = numbers[k][a];
                const auto& y = numbers[k][b];
                // Settled before the direction is looked at: 3, "x", 5 in descending order give 5,
                // 3, "x". When neither row has a number, the next key decides.
                if (!x || !y) {
                    // cells without a number last, whatever the order
                    if (x.has_value() != y.has_value())
                        return x.has_value();
                    continue;
                }
                c = *x < *y ? -1 : (*x > *y ? 1 : 0);
            } else {
                const Cell& x = columns_[keys[k].column].cells[a];
                const Cell& y = columns_[keys[k].column].cells[b];
                const bool mx = missing_key(x), my = missing_key(y);
                if (mx || my) {
                    // Same rule for natural comparison: row a goes first when only b is missing.
                    // It has to precede compare_natural, whose result is reversed for descending
                    // keys and would bring the missing cells to the front.
                    if (mx != my)
                        return my;
                    continue;
                }
                c = compare_natural(x, y);
            }
            if (c != 0)
                return desc ? c > 0 : c < 0;
        }
        return false;
    };
    // A stable sort keeps rows with equal keys in their present order, so sorting by one column
    // and later by another preserves the first order within ties.
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

Table Table::sorted_by(const std::vector<SortKey>& keys) const
{
    // Copies the rows into a new table, while sort_by moves them within this one.
    return take_rows(sort_order(keys));
}

void Table::sort_by(const std::vector<SortKey>& keys)
{
    apply_row_order(sort_order(keys));
}

// ------------------------------------------------------------ grouping

std::vector<Group> Table::group_by(std::size_t key_column, GroupOptions options) const
{
    // One pass over the key column. The index maps a key to its place in the group list; it holds
    // positions, not pointers, as the list may reallocate while it grows. Keys a, b, a give group
    // a with rows 0, 2 and group b with row 1.
    const auto& cells = column(key_column).cells;
    std::vector<Group> groups;
    std::unordered_map<Cell, std::size_t, KeyHash, KeyEqual> index;
    std::optional<Group> missing_group;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const Cell& key = cells[r];
        if (missing_key(key)) {
            // Missing keys are collected outside the index, or their rows are left out altogether,
            // depending on the option.
            if (options.keep_missing_keys) {
                if (!missing_group)
                    missing_group = Group{Cell(), {}};
                missing_group->rows.push_back(r);
            }
            continue;
        }
        // For a new key the stored number is the slot the push below fills; for a known key
        // nothing is stored and the existing slot comes back. The group keeps the key as first
        // seen, so 1 followed by 1.0 stays 1.
        auto [it, inserted] = index.try_emplace(key, groups.size());
        if (inserted)
            groups.push_back(Group{key, {}});
        groups[it->second].rows.push_back(r);
    }
    // Runs only after all rows are assigned, since sorting makes the positions in the index stale.
    // Keys that tie, such as true and 1, keep their order of appearance.
    if (options.order == GroupOrder::Sorted)
        std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
            return compare_natural(a.key, b.key) < 0;
        });
    // Added after the sort, so the missing group is last in either order.
    if (missing_group)
        groups.push_back(std::move(*missing_group));
    return groups;
}

// One result row per group: the key column first, then one column for each requested value column.
// The key position is checked by group_by, before it is used directly below.
Table Table::summarize(std::size_t key_column, const std::vector<std::size_t>& value_columns,
                       Statistic statistic, GroupOptions options) const
{
    for (std::size_t c : value_columns)
        check_column(c);
    const auto groups = group_by(key_column, options);
    std::vector<Column> out;
    out.push_back(Column{columns_[key_column].label, {}, columns_[key_column].type});
    for (const auto& g : groups)
        out[0].cells.push_back(g.key);
    for (std::size_t c : value_columns) {
        const auto values = numeric_column(c);
        Column col{columns_[c].label, {}, statistic == Statistic::Count ? StorageType::Int64
                                                                         : StorageType::Float64};
        for (const auto& g : groups) {
            std::vector<double> xs;
            xs.reserve(g.rows.size());
            // Cells without a number are skipped, so Count gives the numbers in a group and not
            // its rows: 1, "x", 3 have count 2 and mean 2.
            for (std::size_t r : g.rows)
                if (values[r])
                    xs.push_back(*values[r]);
            auto s = compute_statistic(xs, statistic);
            // compute_statistic returns a double, so the count is stored from the size to be a
            // whole number, matching the column's Int64 type.
            if (statistic == Statistic::Count)
                col.cells.emplace_back(static_cast<std::int64_t>(xs.size()));
            else if (s)
                col.cells.emplace_back(*s);
            else
                col.cells.emplace_back();
        }
        out.push_back(std::move(col));
    }
    return from_columns(std::move(out));
}

// ------------------------------------------------------------ stacking

Table Table::concat(const std::vector<Table>& tables, const ConcatOptions& options)
{
    // All compatibility checks come first. The rows are then stacked in two passes: one fixes the
    // result columns, the other copies cells and labels.
    if (!options.keys.empty() && options.keys.size() != tables.size())
        throw std::invalid_argument(std::to_string(options.keys.size()) + " keys for " +
                                    std::to_string(tables.size()) + " tables");
    // Keys become the outer level and a table's own labels the inner one, so there is no room for
    // a second level of its own. With renumbering the old labels are discarded and their levels do
    // not matter.
    if (!options.keys.empty() && !options.renumber_rows)
        for (const auto& t : tables)
            if (t.row_label_levels() != 1)
                throw std::invalid_argument("tables with two-level row labels cannot be stacked under keys");
    if (options.keys.empty() && !options.renumber_rows && !tables.empty()) {
        const std::size_t levels = tables.front().row_label_levels();
        for (const auto& t : tables)
            if (t.row_label_levels() != levels)
                throw std::invalid_argument(
                    "tables with different numbers of row-label levels cannot be stacked");
    }

    // Union of the columns: the k-th column labelled L in a table matches
    // the k-th column labelled L of the result.
    Table result;
    // where[ti][c] is the result column that takes column c of table ti; the second pass reads it.
    std::vector<std::vector<std::size_t>> where(tables.size());
    for (std::size_t ti = 0; ti < tables.size(); ++ti) {
        const Table& t = tables[ti];
        std::vector<std::size_t> used;
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            const Label& label = t.columns_[c].label;
            // Tells repeated labels apart by counting the same label further left. With result
            // columns A, A, B, a table with columns A, B, A maps to 0, 2, 1.
            std::size_t occurrence = 0;
            for (std::size_t p = 0; p < c; ++p)
                if (t.columns_[p].label == label)
                    ++occurrence;
            std::optional<std::size_t> target;
            std::size_t seen = 0;
            // The counter advances only on a matching label, because the right side of the && is
            // skipped otherwise.
            for (std::size_t rc = 0; rc < result.columns_.size(); ++rc)
                if (result.columns_[rc].label == label && seen++ == occurrence) {
                    target = rc;
                    break;
                }
            if (!target) {
                target = result.columns_.size();
                // A new column starts with this table's type. Earlier tables that lack it are
                // accounted for in the second pass, where their padding widens it.
                result.columns_.push_back(Column{label, {}, t.columns_[c].type});
            } else if (ti > 0) {
                auto& rt = result.columns_[*target].type;
                rt = wider(rt, t.columns_[c].type);
            }
            where[ti].push_back(*target);
        }
    }

    std::size_t total = 0;
    for (const auto& t : tables)
        total += t.row_count();
    for (auto& col : result.columns_)
        col.cells.reserve(total);

    std::vector<Label> first, second;
    first.reserve(total);
    // Keys always add a level; without them all tables have the same number of levels, so the
    // first one speaks for all.
    const bool two_levels =
        !options.renumber_rows &&
        (!options.keys.empty() || (!tables.empty() && tables.front().row_label_levels() == 2));
    std::vector<char> filled(result.columns_.size());
    for (std::size_t ti = 0; ti < tables.size(); ++ti) {
        const Table& t = tables[ti];
        // Cleared for every table, as the flags mark which result columns this table has supplied.
        std::fill(filled.begin(), filled.end(), 0);
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            auto& dst = result.columns_[where[ti][c]].cells;
            dst.insert(dst.end(), t.columns_[c].cells.begin(), t.columns_[c].cells.end());
            filled[where[ti][c]] = 1;
        }
        // Result columns this table lacks are padded, so that all columns are equally long before
        // the next table is added. Padding turns an Int64 column into Float64; a table without
        // rows adds no cells and leaves the type alone.
        for (std::size_t rc = 0; rc < result.columns_.size(); ++rc)
            if (!filled[rc]) {
                auto& col = result.columns_[rc];
                col.cells.insert(col.cells.end(), t.row_count(), Cell());
                if (t.row_count() > 0)
                    col.type = widened_type(col.type, Cell());
            }
        if (!options.renumber_rows) {
            if (!options.keys.empty()) {
                // The key is repeated for each row of the table and so ties the stacked rows to
                // their source.
                first.insert(first.end(), t.row_count(), options.keys[ti]);
                second.insert(second.end(), t.row_labels_.begin(), t.row_labels_.end());
            } else {
                first.insert(first.end(), t.row_labels_.begin(), t.row_labels_.end());
                if (t.second_labels_)
                    second.insert(second.end(), t.second_labels_->begin(), t.second_labels_->end());
            }
        }
    }
    if (options.renumber_rows)
        result.row_labels_ = number_labels(total);
    else {
        result.row_labels_ = std::move(first);
        // Set only for two-level results. An empty but present second level would make the table
        // unequal to a one-level one.
        if (two_levels)
            result.second_labels_ = std::move(second);
    }
    return result;
}

// Strict: labels, column order and storage types must match as well as the cells, so equal numbers
// stored as Int64 and Float64 make two tables differ. NaN cells in the same place count as equal.
bool operator==(const Table& a, const Table& b)
{
    if (a.row_labels_ != b.row_labels_ || a.second_labels_ != b.second_labels_ ||
        a.columns_.size() != b.columns_.size())
        return false;
    for (std::size_t c = 0; c < a.columns_.size(); ++c) {
        const auto& x = a.columns_[c];
        const auto& y = b.columns_[c];
        if (!(x.label == y.label) || x.type != y.type || x.cells != y.cells)
            return false;
    }
    return true;
}

}  // namespace ostrivan::table
