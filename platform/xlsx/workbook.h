#pragma once
// A workbook as read from an Excel file (.xlsx or .xls), independent of the
// sheet table: worksheets in workbook order, each a dense grid of cells that
// keeps everything the file said about a value (its kind, its number, its
// text and its number format), so nothing is lost before the conversion into
// a data sheet.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivan::excel {

enum class CellKind : std::uint8_t {
    Empty,     // no value (also a cell that carries only formatting)
    Text,      // `text`
    Number,    // `number`, with `number_format`
    Boolean,   // `number` is 1 or 0
    Error,     // `text` is the error code as Excel shows it, e.g. "#DIV/0!"
    DateTime,  // `number` is the serial day number, `number_format` a date or time format
};

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0.0;
    std::string text;
    // The number-format code of Number, DateTime and Text cells ("General",
    // "0.000", "yyyy-mm-dd", "@", ...); empty for the other kinds.
    std::string number_format;

    bool empty() const { return kind == CellKind::Empty; }
    bool boolean() const { return number != 0.0; }

    static Cell make_text(std::string t);
    static Cell make_number(double v, std::string format = "General");
    static Cell make_boolean(bool b);
    static Cell make_error(std::string code);
    static Cell make_datetime(double serial, std::string format);
};

enum class SheetState : std::uint8_t { Visible, Hidden, VeryHidden };

struct Worksheet {
    std::string name;
    SheetState state = SheetState::Visible;
    // Row-major; the grid ends at the last row that holds a value, and each
    // row at its last value (rows may differ in length; at() reads past
    // their ends as empty).
    std::vector<std::vector<Cell>> cells;

    std::size_t rows() const { return cells.size(); }
    std::size_t columns() const;
    // The cell at a 0-based position; an empty cell outside the grid.
    const Cell& at(std::size_t row, std::size_t column) const;
    // Grows the grid as needed.
    void set(std::size_t row, std::size_t column, Cell cell);
};

struct Workbook {
    std::vector<Worksheet> sheets;
    // True when the serial numbers of DateTime cells count from 1904-01-01.
    bool date1904 = false;
};

// Receives a workbook's cells as a reader finds them, so that a caller can
// build what it needs without the grid of the whole workbook in memory.
// The reader has checked its limits before it hands a cell on.
class CellSink {
public:
    virtual ~CellSink() = default;
    // Once, before the first worksheet.
    virtual void start_workbook(bool date1904) = 0;
    // Each worksheet in workbook order, its cells between its start and end
    // (chart and dialog sheets, which hold no cells, are not announced).
    virtual void start_sheet(const std::string& name, SheetState state) = 0;
    // The used range the worksheet declares, from A1: a hint for reserving
    // room, which may be missing or wrong.
    virtual void reserve(std::size_t rows, std::size_t columns) { (void)rows, (void)columns; }
    // The worksheet's grid spans at least `rows` by `columns` (a grid read
    // before may end in empty cells, which are not handed on).
    virtual void extent(std::size_t rows, std::size_t columns) { (void)rows, (void)columns; }
    // A cell at a 0-based position, in the order of the file (usually row
    // by row). A position may come again: the later cell replaces it.
    virtual void cell(std::size_t row, std::size_t column, Cell&& cell) = 0;
    virtual void end_sheet() = 0;
};

// Hands a workbook already read to a sink: each worksheet's extent, then
// its cells with values row by row.
void send_workbook(const Workbook& book, CellSink& sink);

// Any failure to read a workbook: a missing or damaged part, a file that is
// not an Excel workbook, or one that exceeds the reading limits. what() is a
// sentence that can be shown to the user as it stands.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds that keep a damaged or hostile file from exhausting memory,
// checked as the file is read. A cell of the grid takes about 80 bytes, so
// the cell limits keep a workbook within about 800 MB.
struct ReadLimits {
    // Largest uncompressed size of any one part, and of all parts together
    // (an .xls file is one part: its whole compound file).
    std::uint64_t max_part_bytes = 256ull << 20;
    std::uint64_t max_total_bytes = 512ull << 20;
    // Most cells the grid of one worksheet may take (each row counts up to
    // its last value, each row before the last value counts one).
    std::uint64_t max_sheet_cells = 10'000'000;
    // The same for all worksheets of the workbook together.
    std::uint64_t max_workbook_cells = 10'000'000;
};

// The text a cell stands for, as a column label or wherever a value must be
// shown as text: text and error codes as they are; whole numbers below 1e15
// without a fraction ("12", "-3"), other numbers in their shortest exact
// form ("2.5", "1e-05"); true/false as "True"/"False"; dates and times as
// serial_to_text gives them ("2024-01-15 00:00:00", "12:30:00"); empty
// cells as "".
std::string cell_text(const Cell& cell, bool date1904);

// "A1"-style name of a 0-based cell position ("A1", "AA10", "XFD1048576").
std::string cell_reference(std::size_t row, std::size_t column);

}  // namespace ostrivan::excel
