#pragma once
// The rules of the data sheet's grid that need no window: column
// positions, cell rectangles, hit tests, the visible rows and columns, text
// fitting, automatic column widths, wheel and drag scrolling, the header
// sizes, the selection and keyboard navigation, and the clipboard text of
// a block of cells. The grid widget and its headers call these; tests drive
// them directly.

#include "sheet/app_sheetmodel.h"

#include <QFont>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrivan::sheetview {

// ---- geometry -----------------------------------------------------------------

struct CellRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Left edge of every column followed by the right edge of the last one
// (widths.size() + 1 values), starting at x_start.
std::vector<double> column_positions(double x_start, const std::vector<double>& widths);

// The rectangle of cell (row, col): x from positions[col] to positions[col]
// + width, y from y_start + row * rowheight to that + rowheight.
CellRect cell_coords(std::size_t row, std::size_t col, const std::vector<double>& positions,
                     double y_start, double rowheight);

// Row under canvas y: (y - y_start) / rowheight truncated toward zero (may
// be past the table, or negative above it).
long long row_at(double y, double y_start, double rowheight);
// Column whose span holds x, its left edge excluded and its right edge
// included; none at x <= the first left edge or right of the last column.
std::optional<std::size_t> column_at(double x, const std::vector<double>& positions);

struct Range {
    std::size_t first = 0;
    std::size_t last = 0;  // exclusive
    std::size_t size() const { return last > first ? last - first : 0; }
    friend bool operator==(const Range&, const Range&) = default;
};
// Rows met by the view from canvas y `top` to `bottom`.
Range visible_rows(double top, double bottom, double y_start, double rowheight, std::size_t rows);
// Columns whose span meets the view from canvas x `left` to `right`.
Range visible_columns(double left, double right, const std::vector<double>& positions);

// The part of a cell's text that is drawn: only the first line; nothing for
// a cell narrower than 18 pixels; otherwise cut to
// floor((width - 10) * length / measured width) characters, no ellipsis.
// `measure` gives the pixel width of a text.
QString fit_cell_text(const QString& text, double cell_width,
                      const std::function<double(const QString&)>& measure);
// The column label as the header draws it: nothing for a column of 8
// pixels or less, else the first characters that fit into width - 5.
QString fit_header_label(const QString& label, double column_width,
                         const std::function<double(const QString&)>& measure);

// Width of a column sized to its content: the width of (longest + 1)
// letters "X" in whole pixels (rounded up), kept within [cellwidth,
// maxcellwidth].
double auto_column_width(int longest_entry, double cellwidth, double maxcellwidth,
                         const std::function<double(const QString&)>& measure);

// Automatic widths of every column of `model` (a table of more than
// `limit` columns is left alone; a stored width above 200 is kept).
void adjust_column_widths(const SheetModel& model, std::map<std::string, double>& columnwidths,
                          double cellwidth, double maxcellwidth,
                          const std::function<double(const QString&)>& measure, std::size_t limit = 30);

// Pixels per character of the headers: 8.5 x font size / 9.
double scale_for_font_size(double fontsize);
// Width of the row header for row numbers up to `largest_number`: digits x
// scale + 6, kept within [45, 500].
double row_header_width(std::size_t largest_number, double scale);
// Column header height: rowheight, or rowheight x the lines of the tallest
// visible label, at most 250.
double column_header_height(const std::vector<QString>& visible_labels, double rowheight);

// ---- scrolling ---------------------------------------------------------------

// Wheel units of one wheel event. On Windows a delta d gives trunc(d / 40)
// units (positive = up) and a delta of exactly +-120 one more; elsewhere
// each notch (+-120, accumulated in `remainder`) is one unit.
int wheel_units_windows(int delta);
int wheel_units_notches(int delta, int& remainder);

// New fraction of the scroll region for the view's leading edge while a
// drag runs past the view: p the pointer (canvas), v the view's leading
// edge, w its extent, total the table's extent. nullopt: inside the view.
std::optional<double> drag_scroll_fraction(double p, double v, double w, double total);
// New fraction that brings [a1, a2] into the view [v, v + w] (nullopt when
// it is already inside), total the table's extent.
std::optional<double> keep_in_view_fraction(double a1, double a2, double v, double w, double total);

// ---- selection -----------------------------------------------------------------

enum class ArrowKey { Up, Down, Left, Right };

// The current cell and the selection of one sheet, by position.
struct Selection {
    long long currentrow = 0;
    long long currentcol = 0;
    std::optional<long long> startrow, startcol;
    std::optional<long long> endrow, endcol;
    std::vector<long long> multiplerowlist;
    std::vector<long long> multiplecollist;
    bool allrows = false;
    // The multi-cell outline is shown (after a drag, a Ctrl + click or
    // select all) until the marks are cleared.
    bool outline = false;
    // Columns highlighted from the column header.
    std::vector<long long> highlighted_columns;

    void clear_marks() { outline = false; highlighted_columns.clear(); }

    // A left click on (row, col); col none: right of the last column,
    // nothing changes. Returns whether the cell lies in the table (the
    // editor then opens on it).
    bool left_click(long long row, std::optional<std::size_t> col, std::size_t rows);
    // Ctrl + left click: toggles the row, adds the column (cells in the
    // table only).
    void ctrl_click(long long row, std::optional<std::size_t> col, std::size_t rows, std::size_t cols);
    // Drag (and Shift + click) to (row, col); false when nothing changed.
    bool drag_to(long long row, std::optional<std::size_t> col, std::size_t rows);
    // Right click on (row, col); returns true when the clicked cell became
    // the selection.
    bool right_click(long long row, std::optional<std::size_t> col, std::size_t rows, std::size_t cols);
    void select_all(std::size_t rows, std::size_t cols);

    struct Move {
        long long row = 0;
        long long col = 0;
        bool open_editor = false;
    };
    // The arrow key rules; the returned cell becomes the whole selection
    // (see select_cell); open_editor is false when Right at the last cell or
    // Left at the first cell found no cell to move to.
    Move arrow(ArrowKey key, std::size_t rows, std::size_t cols) const;
    // The cell after (row, col) for Return: right, then wrapping to column 0
    // of the next row; none after the last cell.
    static std::optional<Move> next_cell(long long row, long long col, std::size_t rows, std::size_t cols);
    // The cell alone becomes the selection and the current cell.
    void select_cell(long long row, long long col);

    // The rows and columns copy, paste and delete act on: the selected ones
    // (or the current one when none), each once, ascending.
    std::vector<long long> target_rows() const;
    std::vector<long long> target_cols() const;
    bool row_selected(long long row) const;
    bool col_selected(long long col) const;
};

// ---- clipboard -----------------------------------------------------------------

// The clipboard text of the cells in `rows` x `cols`: one cell as its bare
// text; several as tab-separated lines, each ended by `line_ending`, fields
// holding a tab, a quote or a line break quoted. Missing cells and the
// text "nan" give empty fields. nullopt when a position lies outside the
// table.
std::optional<std::string> copy_text(const SheetModel& model, const std::vector<long long>& rows,
                                     const std::vector<long long>& cols, const std::string& line_ending);

// A parsed clipboard block: rows of fields, nullopt for a missing field of
// a short line.
using Block = std::vector<std::vector<std::optional<std::string>>>;
struct ParseError {
    std::string message;
};
// Tab-separated lines with double-quote quoting; blank lines skipped; the
// first line fixes the number of fields; a longer line is an error.
std::variant<Block, ParseError> parse_clipboard(const std::string& text);

// Writes a block into the model: one value fills every target cell in the
// table (stored as text as it is); a larger block is anchored at the first
// target row and column and cut off at the table's edges ("nan" and
// missing fields store missing cells). Returns the number of cells written.
std::size_t paste_block(SheetModel& model, const Block& block, const std::vector<long long>& rows,
                        const std::vector<long long>& cols);

}  // namespace ostrivan::sheetview
