#pragma once
// The mixed-kind table used for every sheet, analysis table, import, export
// and report table of the program.
//
// A table is an ordered list of columns (each with a label, a storage type
// and one cell per row) and an ordered list of row labels. Storage is
// column-wise, so building, reading and editing large tables is cheap;
// inserting or deleting rows in the middle costs O(rows) per column.
//
// Conventions for the whole API:
// - Positions are 0-based positions in the current order, never labels.
// - A position out of range, or a column label that is not in the table,
//   throws std::out_of_range with a message naming the position or label.
// - Inconsistent arguments (columns of different lengths, a row longer than
//   the column list, row labels of the wrong count) throw
//   std::invalid_argument.
// - Operations named like verbs (set, insert_*, delete_*, rename_*, sort_*
//   in place) change the table; operations named like results (sorted_by,
//   select_rows, take_rows, summarize, concat) leave it unchanged and
//   return a new table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ostrivan::table {

// ---------------------------------------------------------------- Cell

enum class CellKind { Missing, Text, Integer, Real, Boolean };

// One cell: missing, UTF-8 text, whole number (int64), real (double) or
// true/false. The empty text is a value and differs from a missing cell.
class Cell {
public:
    Cell() = default;  // missing
    Cell(std::string text) : value_(std::move(text)) {}
    Cell(std::string_view text) : value_(std::in_place_type<std::string>, text) {}
    // A null pointer gives a missing cell.
    Cell(const char* text)
    {
        if (text)
            value_ = std::string(text);
    }
    Cell(bool value) : value_(value) {}
    // A char would silently become its code; write Cell("a") or Cell(int(c)).
    Cell(char) = delete;
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    Cell(T value) : value_(static_cast<std::int64_t>(value))
    {
    }
    template <typename T>
        requires std::is_floating_point_v<T>
    Cell(T value) : value_(static_cast<double>(value))
    {
    }

    static Cell missing() { return Cell(); }

    CellKind kind() const { return static_cast<CellKind>(value_.index()); }
    bool is_missing() const { return kind() == CellKind::Missing; }
    bool is_text() const { return kind() == CellKind::Text; }
    bool is_integer() const { return kind() == CellKind::Integer; }
    bool is_real() const { return kind() == CellKind::Real; }
    bool is_bool() const { return kind() == CellKind::Boolean; }
    // A whole number or a real (true/false is not a number here).
    bool is_number() const { return is_integer() || is_real(); }
    // The empty text (a missing cell is not).
    bool is_empty_text() const { return is_text() && as_text().empty(); }

    // The stored value; throw std::bad_variant_access for another kind.
    const std::string& as_text() const { return std::get<std::string>(value_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(value_); }
    double as_real() const { return std::get<double>(value_); }
    bool as_bool() const { return std::get<bool>(value_); }

    // Numeric reading of the cell: a number stays that number (a whole
    // number as double); true/false give 1 and 0; text that reads completely
    // as a finite number (text::parse_number, blanks around it allowed)
    // gives that number; missing, other text and NaN give nullopt.
    std::optional<double> to_number() const;

    // The text shown for the cell: text unchanged, a whole number plainly
    // ("12"), a real in its shortest round-trip form ("5.0", "0.125",
    // "1e-05", "nan"), true/false as "True"/"False", missing as "".
    std::string display_text() const;

    // As display_text(), but a missing cell reads "nan" (the text form that
    // column measures and some report tables use).
    std::string text_form() const;

    // Same kind and same value. A real NaN equals a real NaN (identical
    // stored content), and the whole number 1 differs from the real 1.0.
    friend bool operator==(const Cell& a, const Cell& b);

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool> value_;
};

// ---------------------------------------------------------------- Label

// A column or row label: text as a rule, but numbers are allowed (a column
// made by adding rows to an empty table is labelled 0; labels read from
// workbooks and project files keep their stored kind).
class Label {
public:
    Label() : value_(std::string()) {}
    Label(std::string text) : value_(std::move(text)) {}
    Label(std::string_view text) : value_(std::string(text)) {}
    Label(const char* text) : value_(std::string(text ? text : "")) {}
    Label(char) = delete;
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    Label(T value) : value_(static_cast<std::int64_t>(value))
    {
    }
    template <typename T>
        requires std::is_floating_point_v<T>
    Label(T value) : value_(static_cast<double>(value))
    {
    }

    bool is_text() const { return value_.index() == 0; }
    bool is_integer() const { return value_.index() == 1; }
    bool is_real() const { return value_.index() == 2; }
    bool is_number() const { return !is_text(); }

    const std::string& as_text() const { return std::get<std::string>(value_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(value_); }
    double as_real() const { return std::get<double>(value_); }
    // The label's value when it is a number (nullopt for text labels).
    std::optional<double> as_number() const;

    // Text form: text unchanged, a whole number plainly ("0"), a real in
    // shortest form ("1.0", "0.5").
    std::string text() const;

    // Text labels compare as text; number labels compare by value, so the
    // labels 1 and 1.0 are the same label. A text never equals a number
    // ("0" is not 0).
    friend bool operator==(const Label& a, const Label& b);

private:
    std::variant<std::string, std::int64_t, double> value_;
};

// A row label of a one-level (first only) or two-level (first = outer,
// second = inner) table. Tables stacked from workbook sheets have the pair
// (worksheet name, row number).
struct RowLabel {
    Label first;
    std::optional<Label> second;

    friend bool operator==(const RowLabel&, const RowLabel&) = default;
};

// ---------------------------------------------------------------- Column

// The storage type of a column. Values are always stored as cells of their
// own kind; the type records what the column was made as (and matters for
// column measures and exports). Writing a value the type cannot hold widens
// it: text or true/false into a number column, or a number into a Boolean
// column, makes it General; a real into an Int64 column makes it Float64.
enum class StorageType { General, Float64, Float32, Int64, Boolean };

// "object", "float64", "float32", "int64", "bool".
std::string storage_type_name(StorageType type);
std::optional<StorageType> storage_type_from_name(std::string_view name);

// The narrowest type that holds every value of `cells` (General for a
// column holding text, mixed kinds or only missing cells; Float64 for reals
// with missing cells or mixed whole numbers and reals).
StorageType infer_storage_type(const std::vector<Cell>& cells);

struct Column {
    Label label;
    std::vector<Cell> cells;
    StorageType type = StorageType::General;
};

// ---------------------------------------------------------------- Sorting

enum class SortOrder { Ascending, Descending };

// How a key column's cells compare.
// - Natural: numbers (whole, real and true/false by value) before text, text
//   by its UTF-8 bytes (code point order, case-sensitive); NaN and missing
//   cells always last, whatever the order.
// - Numeric: every cell through Cell::to_number(); cells without a number
//   always last, in their present order.
enum class SortCompare { Natural, Numeric };

struct SortKey {
    std::size_t column = 0;
    SortOrder order = SortOrder::Ascending;
    SortCompare compare = SortCompare::Natural;
};

// ---------------------------------------------------------------- Group-by

enum class GroupOrder {
    FirstAppearance,  // groups in the order their key first appears
    Sorted,           // groups in ascending Natural order of their keys
};

struct GroupOptions {
    GroupOrder order = GroupOrder::FirstAppearance;
    // Rows whose key is missing (or NaN) form no group unless this is set;
    // then they form one group with a missing key, placed last.
    bool keep_missing_keys = false;
};

// One group: its key (the first key cell seen for the group) and the
// positions of its rows in table order. Keys are the same when they are the
// same text, the same number (the whole number 1 and the real 1.0 are one
// key) or the same true/false value.
struct Group {
    Cell key;
    std::vector<std::size_t> rows;
};

enum class Statistic {
    Count,  // number of cells with a number
    Sum,    // sum of the numbers (0 for none)
    Mean,   // missing for none
    StdDev, // sample standard deviation, divisor n - 1; missing below 2
    Min,    // missing for none
    Max,    // missing for none
};

// ---------------------------------------------------------------- Concat

struct ConcatOptions {
    // Give the result the labels 0 .. n-1 instead of the inputs' labels.
    bool renumber_rows = false;
    // One key per input table: the result gets two-level labels
    // (key, the input's own one-level label). Empty: labels are kept as they
    // are (every input must then have the same number of levels).
    std::vector<Label> keys;
};

// ---------------------------------------------------------------- Table

class Table {
public:
    // No rows, no columns, one level of row labels.
    Table() = default;

    // `rows` rows labelled 0 .. rows-1 under the given column labels, every
    // cell missing.
    static Table with_shape(std::size_t rows, std::vector<Label> column_labels,
                            StorageType type = StorageType::General);
    // Columns of equal length; rows labelled 0 .. n-1. The storage type of
    // each column is kept as given.
    static Table from_columns(std::vector<Column> columns);
    // The same with the given one-level row labels, one per row (a reader
    // that builds them beside the columns passes them in).
    static Table from_columns(std::vector<Column> columns, std::vector<Label> row_labels);
    // Rows of cells under the given labels; a short row is padded with
    // missing cells, a longer row throws. Storage types are inferred.
    static Table from_rows(std::vector<Label> column_labels,
                           const std::vector<std::vector<Cell>>& rows);

    // -- shape
    std::size_t row_count() const { return row_labels_.size(); }
    std::size_t column_count() const { return columns_.size(); }
    bool empty() const { return row_count() == 0 || column_count() == 0; }

    // -- cells
    const Cell& at(std::size_t row, std::size_t column) const;
    const Cell& at(std::size_t row, const Label& column) const;
    // Stores the value (widening the column's storage type as needed).
    void set(std::size_t row, std::size_t column, Cell value);
    void set(std::size_t row, const Label& column, Cell value);
    std::vector<Cell> row_cells(std::size_t row) const;

    // -- columns
    const Column& column(std::size_t position) const;
    const Column& column(const Label& label) const;
    const std::vector<Cell>& cells(std::size_t column) const { return this->column(column).cells; }
    const Label& column_label(std::size_t position) const { return column(position).label; }
    std::vector<Label> column_labels() const;
    // Position of the first column with that label.
    std::optional<std::size_t> find_column(const Label& label) const;
    bool has_column(const Label& label) const { return find_column(label).has_value(); }
    // Position of the first column with that label, or std::out_of_range.
    std::size_t column_position(const Label& label) const;

    StorageType storage_type(std::size_t column) const { return this->column(column).type; }
    void set_storage_type(std::size_t column, StorageType type);

    // Inserts before `position` (== column_count() appends). `cells` empty
    // means every cell missing; otherwise it must have row_count() cells.
    void insert_column(std::size_t position, Label label, std::vector<Cell> cells = {},
                       StorageType type = StorageType::General);
    void append_column(Label label, std::vector<Cell> cells = {},
                       StorageType type = StorageType::General);
    // Replaces the cells of the first column with that label, or appends a
    // new column when there is none. The storage type is inferred.
    void put_column(const Label& label, std::vector<Cell> cells);
    // Replaces the cells of the column at `position` (row_count() cells);
    // the storage type is inferred from the new cells.
    void set_column_cells(std::size_t position, std::vector<Cell> cells);
    void delete_column(std::size_t position);
    // Positions out of range are ignored; duplicates count once.
    void delete_columns(const std::vector<std::size_t>& positions);
    // Takes the column out and inserts it at `to`, counted in the order
    // without it; `to` at or past the end puts it last.
    void move_column(std::size_t from, std::size_t to);
    void rename_column(std::size_t position, Label label);
    // Renames every column labelled `from` (returns how many).
    std::size_t rename_column(const Label& from, const Label& to);
    // New table with only the given columns, in the given order.
    Table select_columns(const std::vector<std::size_t>& positions) const;

    // -- numeric reading
    // Cell::to_number() of each cell of the column.
    std::vector<std::optional<double>> numeric_column(std::size_t column) const;
    // The same with NaN for cells without a number.
    std::vector<double> numeric_column_nan(std::size_t column) const;
    // Replaces the column's cells by their numbers: whole numbers stay whole
    // numbers, reals stay reals, true/false become 1 and 0, text that reads
    // as a number becomes that real (or whole number when it is written as
    // one, "12"), everything else missing. The type becomes Float64 (Int64
    // when every cell ends up a whole number).
    void coerce_to_numbers(std::size_t column);

    // -- rows
    RowLabel row_label(std::size_t row) const;
    std::size_t row_label_levels() const { return second_labels_ ? 2 : 1; }
    // One-level labels.
    void set_row_labels(std::vector<Label> labels);
    // Two-level labels (outer, inner).
    void set_row_labels(std::vector<Label> outer, std::vector<Label> inner);
    // Labels 0 .. n-1, one level.
    void renumber_rows();
    // The column's cells become the (one-level) row labels and the column is
    // removed: text, whole numbers and reals keep their kind, true/false
    // become "True"/"False" and a missing cell the empty text.
    void set_row_labels_from_column(std::size_t position);
    // The row labels become columns inserted before `position` (one per
    // level, named by `names`, which must hold row_label_levels() labels),
    // and the rows are labelled 0 .. n-1.
    void row_labels_to_columns(const std::vector<Label>& names, std::size_t position = 0);
    // The label the next appended row gets by default: the largest whole
    // first-level label + 1 (labels that are all numbers), or row_count() + 1
    // when some label is not a number; 0 for a table without rows.
    std::int64_t next_row_number() const;

    // Inserts `count` rows of missing cells before `position`
    // (== row_count() appends). `labels` empty gives default labels
    // (next_row_number(), +1, ...; on a two-level table the outer label is
    // the empty text); otherwise it must hold `count` labels of the table's
    // number of levels.
    void insert_rows(std::size_t position, std::size_t count, std::vector<RowLabel> labels = {});
    void append_rows(std::size_t count, std::vector<RowLabel> labels = {});
    // Appends one row of cells (padded with missing cells; longer throws).
    void append_row(std::vector<Cell> cells, std::optional<RowLabel> label = std::nullopt);
    void delete_row(std::size_t position);
    // Rows not listed stay in order with their labels; positions out of
    // range are ignored; duplicates count once.
    void delete_rows(const std::vector<std::size_t>& positions);

    // New table of the listed rows in the listed order (repeats allowed),
    // labels kept.
    Table take_rows(const std::vector<std::size_t>& positions) const;
    // New table of the rows for which `keep(table, row)` is true, in order.
    Table select_rows(const std::function<bool(const Table&, std::size_t)>& keep) const;

    // -- sorting (stable: rows that compare equal keep their order)
    std::vector<std::size_t> sort_order(const std::vector<SortKey>& keys) const;
    Table sorted_by(const std::vector<SortKey>& keys) const;
    void sort_by(const std::vector<SortKey>& keys);

    // -- grouping
    std::vector<Group> group_by(std::size_t key_column, GroupOptions options = {}) const;
    // One row per group: the key column, then one column per value column
    // holding the statistic of the group's numbers (Cell::to_number; cells
    // without a number skipped). Count gives whole numbers, the others reals
    // (or missing as noted at Statistic). Rows are labelled 0 .. groups-1.
    Table summarize(std::size_t key_column, const std::vector<std::size_t>& value_columns,
                    Statistic statistic, GroupOptions options = {}) const;

    // -- stacking
    // Rows of every table in turn under the union of their columns (in order
    // of first appearance; a column is matched by label, duplicates by
    // occurrence). Cells of columns a table lacks are missing. A column keeps
    // its storage type when all inputs agree, else the widest.
    static Table concat(const std::vector<Table>& tables, const ConcatOptions& options = {});

    // Same column labels, storage types, cells and row labels.
    friend bool operator==(const Table& a, const Table& b);

private:
    void check_row(std::size_t row) const;
    void check_column(std::size_t column) const;
    void apply_row_order(const std::vector<std::size_t>& order);

    std::vector<Column> columns_;
    std::vector<Label> row_labels_;                    // first level, one per row
    std::optional<std::vector<Label>> second_labels_;  // second level when present
};

// Storage type after writing `value` into a column of type `type`.
StorageType widened_type(StorageType type, const Cell& value);

// The statistic of a list of numbers (see Statistic); nullopt where the
// statistic is missing.
std::optional<double> compute_statistic(const std::vector<double>& values, Statistic statistic);

// Natural-order comparison of two cells (see SortCompare::Natural): -1, 0,
// or 1; missing and NaN compare after everything else and equal each other.
int compare_natural(const Cell& a, const Cell& b);

}  // namespace ostrivan::table
