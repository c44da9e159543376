/*
 * Holds the arithmetic and state behind a table view, without drawing anything itself. The
 * geometry functions share one list of column edges, made by column_positions, to go between
 * pixels and cells and to find what is visible; text measuring comes in as a function. Selection
 * keeps the current cell, the drag anchor and the lists of chosen rows and columns, which
 * target_rows and target_cols turn into sorted lists for other code. copy_text and parse_clipboard
 * write and read tab-separated text with the same quoting, and paste_block puts a parsed block
 * into the model. Rows and columns are signed in the selection because a pointer can lie outside
 * the table.
 */
#include "sheet/sheet_view.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ostrivan::sheetview {

// ---- geometry -----------------------------------------------------------------

std::vector<double> column_positions(double x_start, const std::vector<double>& widths)
{
    // Holds one more edge than there are columns: start 0 with widths 80 and 100 gives 0, 80, 180.
    // Column c lies between entries c and c + 1, and the other functions depend on that.
    std::vector<double> positions;
    positions.reserve(widths.size() + 1);
    double x = x_start;
    positions.push_back(x);
    for (double w : widths) {
        x += w;
        positions.push_back(x);
    }
    return positions;
}

CellRect cell_coords(std::size_t row, std::size_t col, const std::vector<double>& positions,
                     double y_start, double rowheight)
{
    CellRect r;
    if (col + 1 < positions.size()) {
        r.x1 = positions[col];
        r.x2 = positions[col + 1];
    } else if (!positions.empty()) {
        // A column past the end gets zero width at the right edge of the table. The row is not
        // checked, so rows beyond the data still get coordinates.
        r.x1 = r.x2 = positions.back();
    }
    r.y1 = y_start + static_cast<double>(row) * rowheight;
    r.y2 = r.y1 + rowheight;
    return r;
}

long long row_at(double y, double y_start, double rowheight)
{
    if (rowheight <= 0)
        return 0;
    // Rounds toward zero, so with height 20 a point 5 above the first row still gives row 0, while
    // one 25 above gives -1. There is no upper limit either; callers compare the result with the
    // row count.
    return static_cast<long long>(std::trunc((y - y_start) / rowheight));
}

std::optional<std::size_t> column_at(double x, const std::vector<double>& positions)
{
    // The left edge of the table is excluded and its right edge included. With edges 0, 80, 180, x
    // = 80 belongs to column 0, x = 81 to column 1, and x = 0 to none.
    if (positions.size() < 2 || x <= positions.front() || x > positions.back())
        return std::nullopt;
    // First right edge at or beyond x.
    auto it = std::lower_bound(positions.begin() + 1, positions.end(), x);
    return static_cast<std::size_t>(it - positions.begin() - 1);
}

// Returns a half-open range of rows that touch the window. With start 0 and height 20, a window
// from 45 to 100 gives 2 to 6, that is rows 2 to 5; row 5 begins exactly at the lower edge and is
// included.
Range visible_rows(double top, double bottom, double y_start, double rowheight, std::size_t rows)
{
    if (rows == 0 || rowheight <= 0)
        return {0, 0};
    const auto n = static_cast<long long>(rows);
    long long first = static_cast<long long>(std::floor((top - y_start) / rowheight));
    long long last = static_cast<long long>(std::floor((bottom - y_start) / rowheight)) + 1;
    // first is limited before last, because last uses it as its lower bound. A window below the
    // table still yields the last row, and one well above it yields an empty range.
    first = std::clamp<long long>(first, 0, n - 1);
    last = std::clamp<long long>(last, first, n);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

Range visible_columns(double left, double right, const std::vector<double>& positions)
{
    if (positions.size() < 2)
        return {0, 0};
    const std::size_t cols = positions.size() - 1;
    // First column whose right edge lies beyond `left`, then every column
    // whose left edge lies before `right`.
    auto first_it = std::upper_bound(positions.begin() + 1, positions.end(), left);
    std::size_t first = static_cast<std::size_t>(first_it - positions.begin() - 1);
    // No right edge lies beyond the window's left side, so the range is empty. The return also
    // ensures first <= cols for the clamp below, which requires ordered bounds.
    if (first >= cols)
        return {cols, cols};
    // The final edge is left out of the search because no column starts there. With edges 0, 80,
    // 180, a window from 0 to 80 gives the range 0 to 1, so a column that only touches the window
    // is not included.
    auto last_it = std::lower_bound(positions.begin(), positions.end() - 1, right);
    std::size_t last = static_cast<std::size_t>(last_it - positions.begin());
    last = std::clamp(last, first, cols);
    return {first, last};
}

// Cuts the first line of a text to the cell by proportion, taking all characters as equally wide.
// Ten characters measuring 100 in a cell of width 60 leave 50 after the margin of 10, so 5 are
// kept. The result is an estimate, since narrow and wide letters differ.
QString fit_cell_text(const QString& text, double cell_width,
                      const std::function<double(const QString&)>& measure)
{
    QString line = text;
    const qsizetype br = line.indexOf(QLatin1Char('\n'));
    if (br >= 0)
        line.truncate(br);
    // Removes what a Windows line ending leaves behind once the text is cut at the newline.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.isEmpty() || cell_width < 18)
        return {};
    const double measured = measure(line);
    // Written as a negation so that a NaN measurement also ends here instead of reaching the
    // division.
    if (!(measured > 0))
        return {};
    const auto n = static_cast<qsizetype>(std::floor((cell_width - 10.0) * line.size() / measured));
    return n >= line.size() ? line : line.left(std::max<qsizetype>(0, n));
}

// Uses the same proportion as fit_cell_text with a margin of 5, but keeps line breaks, because
// column_header_height makes room for labels of several lines.
QString fit_header_label(const QString& label, double column_width,
                         const std::function<double(const QString&)>& measure)
{
    if (column_width <= 8 || label.isEmpty())
        return {};
    const double measured = measure(label);
    if (!(measured > 0))
        return {};
    const auto n = static_cast<qsizetype>(std::floor((column_width - 5.0) * label.size() / measured));
    return n >= label.size() ? label : label.left(std::max<qsizetype>(0, n));
}

double auto_column_width(int longest_entry, double cellwidth, double maxcellwidth,
                         const std::function<double(const QString&)>& measure)
{
    // Measures one character more than the longest entry as spare room; a longest entry of 9 is
    // measured as ten X. A negative length counts as 0, so the probe is never empty.
    const QString probe(std::max(0, longest_entry) + 1, QLatin1Char('X'));
    // Whole pixels, as text measuring reports them.
    const double w = std::ceil(measure(probe));
    // The inner max keeps the upper bound from falling below the lower one, a case in which
    // std::clamp is undefined. If the two limits conflict, cellwidth wins.
    return std::clamp(w, cellwidth, std::max(cellwidth, maxcellwidth));
}

// Refits every column from its longest entry, but does nothing at all above `limit` columns.
// Widths are stored by label, so columns with the same label share one entry.
void adjust_column_widths(const SheetModel& model, std::map<std::string, double>& columnwidths,
                          double cellwidth, double maxcellwidth,
                          const std::function<double(const QString&)>& measure, std::size_t limit)
{
    const std::size_t cols = model.getColumnCount();
    if (cols > limit)
        return;
    for (std::size_t c = 0; c < cols; ++c) {
        const std::string label = model.getColumnName(c);
        auto it = columnwidths.find(label);
        // A stored width over 200 is kept as it is; exactly 200 is computed again.
        if (it != columnwidths.end() && it->second > 200)
            continue;
        columnwidths[label] = auto_column_width(model.getlongestEntry(c), cellwidth, maxcellwidth, measure);
    }
}

double scale_for_font_size(double fontsize)
{
    // Scales in proportion from 8.5 at font size 9, so size 18 gives 17.
    return 8.5 * fontsize / 9.0;
}

double row_header_width(std::size_t largest_number, double scale)
{
    // Width follows the number of digits: at scale 8.5, a six-digit number needs 6 * 8.5 + 6 = 57,
    // while three digits need 31.5 and get the minimum of 45.
    const std::size_t digits = std::to_string(largest_number).size();
    return std::clamp(static_cast<double>(digits) * scale + 6.0, 45.0, 500.0);
}

double column_header_height(const std::vector<QString>& visible_labels, double rowheight)
{
    // The label with the most lines sets the height: two line breaks at row height 20 give 60. The
    // cap of 250 applies last, even to a row height above it.
    double h = rowheight;
    for (const QString& label : visible_labels) {
        if (label.contains(QLatin1Char('\n')))
            h = std::max(h, rowheight * static_cast<double>(label.count(QLatin1Char('\n')) + 1));
    }
    return std::min(h, 250.0);
}

// ---- scrolling ---------------------------------------------------------------

int wheel_units_windows(int delta)
{
    // One unit per 40, rounded toward zero, so a delta of 30 gives 0 and is not carried over. A
    // delta of exactly 120 gives 3 + 1 = 4 units, while 240 gives a plain 6.
    int units = static_cast<int>(std::trunc(delta / 40.0));
    if (delta == 120)
        units += 1;
    else if (delta == -120)
        units -= 1;
    return units;
}

int wheel_units_notches(int delta, int& remainder)
{
    // The caller keeps the remainder between events so that small steps add up: 100 gives 0 and
    // leaves 100, then 50 gives 1 and leaves 30. Division rounds toward zero, so the remainder
    // keeps its sign and scrolling up works the same way.
    remainder += delta;
    const int units = remainder / 120;
    remainder -= units * 120;
    return units;
}

// Finds the scroll fraction that brings a pointer outside the window back to the nearer edge; no
// value means it is inside. With the window at 100, length 300 and total 1000, p = 450 gives (450
// - 300) / 1000 = 0.15, which puts p at the far edge.
std::optional<double> drag_scroll_fraction(double p, double v, double w, double total)
{
    if (!(total > 0))
        return std::nullopt;
    if (p < v)
        return std::max(0.0, p / total);
    if (p > v + w)
        return std::min(1.0, (p - w) / total);
    return std::nullopt;
}

std::optional<double> keep_in_view_fraction(double a1, double a2, double v, double w, double total)
{
    if (!(total > 0))
        return std::nullopt;
    // The near edge is tested first, so when an item sticks out on both sides its start is brought
    // into view rather than its end.
    if (a1 < v)
        return a1 / total;
    if (a2 > v + w)
        return (a2 - w) / total;
    return std::nullopt;
}

// ---- selection -----------------------------------------------------------------

namespace {

// Counts upward whichever end comes first and includes both: 5 and 3 give 3, 4, 5. A drag upward
// or to the left therefore yields the same list as the opposite one.
std::vector<long long> span(long long a, long long b)
{
    std::vector<long long> out;
    const long long lo = std::min(a, b), hi = std::max(a, b);
    out.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (long long i = lo; i <= hi; ++i)
        out.push_back(i);
    return out;
}

// The fallback means that callers get at least one index, even after the last chosen row has been
// toggled off.
std::vector<long long> unique_sorted(const std::vector<long long>& v, long long fallback)
{
    if (v.empty())
        return {fallback};
    std::vector<long long> out(v);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool contains(const std::vector<long long>& v, long long x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

bool Selection::left_click(long long row, std::optional<std::size_t> col, std::size_t rows)
{
    // Cleared before the column is tested, so a click beside the columns still ends a whole-table
    // state and removes the marks, but leaves the current cell where it was.
    allrows = false;
    clear_marks();
    if (!col)
        return false;
    const auto c = static_cast<long long>(*col);
    // This cell becomes the anchor from which drag_to spans. The row is stored even when it lies
    // outside the table; the return value tells whether it is a real one.
    startrow = endrow = row;
    startcol = endcol = c;
    currentrow = row;
    currentcol = c;
    multiplerowlist = {row};
    multiplecollist = {c};
    return row >= 0 && row < static_cast<long long>(rows);
}

// Toggles the row but only adds the column, so clicking the same cell twice drops its row and
// keeps its column. The current cell and the drag anchor do not move.
void Selection::ctrl_click(long long row, std::optional<std::size_t> col, std::size_t rows, std::size_t cols)
{
    if (!col || row < 0 || row >= static_cast<long long>(rows) || *col >= cols)
        return;
    auto it = std::find(multiplerowlist.begin(), multiplerowlist.end(), row);
    if (it != multiplerowlist.end())
        multiplerowlist.erase(it);
    else
        multiplerowlist.push_back(row);
    const auto c = static_cast<long long>(*col);
    if (!contains(multiplecollist, c))
        multiplecollist.push_back(c);
    outline = true;
}

bool Selection::drag_to(long long row, std::optional<std::size_t> col, std::size_t rows)
{
    const auto n = static_cast<long long>(rows);
    if (!col)
        return false;
    row = std::max<long long>(row, 0);  // above the first row while scrolling up
    // The anchor stays fixed during a drag because only the end is written below; without one, the
    // current cell serves.
    const long long anchor_row = startrow.value_or(currentrow);
    const long long anchor_col = startcol.value_or(currentcol);
    // Leaves the selection unchanged when the pointer is below the last row or the anchor is no
    // longer a row of the table.
    if (row >= n || anchor_row >= n || anchor_row < 0)
        return false;
    const auto c = static_cast<long long>(*col);
    endrow = row;
    endcol = c;
    // Both lists are rebuilt from the anchor at each step, so dragging back shrinks the selection.
    // From row 4 to row 2 the rows are 2, 3, 4.
    multiplecollist = span(anchor_col, c);
    if (row != anchor_row)
        multiplerowlist = span(anchor_row, row);
    else
        multiplerowlist = {currentrow};
    outline = true;
    return true;
}

// Returns true when the click moved the selection to the clicked cell. A click inside a selection
// of several cells returns false and keeps it, so a command that follows can act on the whole
// selection.
bool Selection::right_click(long long row, std::optional<std::size_t> col, std::size_t rows, std::size_t cols)
{
    allrows = false;
    if (!col || row < 0 || row >= static_cast<long long>(rows) || *col >= cols)
        return false;
    const auto c = static_cast<long long>(*col);
    const auto trs = target_rows();
    const auto tcs = target_cols();
    const bool inside = contains(trs, row) && contains(tcs, c);
    if (inside && (trs.size() > 1 || tcs.size() > 1))
        return false;
    select_cell(row, c);
    return true;
}

void Selection::select_all(std::size_t rows, std::size_t cols)
{
    multiplerowlist.clear();
    multiplecollist.clear();
    for (std::size_t r = 0; r < rows; ++r)
        multiplerowlist.push_back(static_cast<long long>(r));
    for (std::size_t c = 0; c < cols; ++c)
        multiplecollist.push_back(static_cast<long long>(c));
    // The current cell is not moved. endrow and endcol receive the counts here, one past the last
    // index, whereas drag_to stores the index itself.
    startrow = 0;
    startcol = 0;
    endrow = static_cast<long long>(rows);
    endcol = static_cast<long long>(cols);
    outline = true;
}

// Works out the target of an arrow key without changing the selection; the caller applies it. Up
// and Down stop at the edge, while Left and Right run on through the rows: with 4 columns, Right
// from (0, 3) gives (1, 0), and Left from there leads back. At the very first or last cell, Left
// or Right stays put and asks for no editor.
Selection::Move Selection::arrow(ArrowKey key, std::size_t rows, std::size_t cols) const
{
    const auto nr = static_cast<long long>(rows), nc = static_cast<long long>(cols);
    Move m{currentrow, currentcol, true};
    switch (key) {
    case ArrowKey::Up:
        if (m.row > 0)
            --m.row;
        break;
    case ArrowKey::Down:
        if (m.row < nr - 1)
            ++m.row;
        break;
    case ArrowKey::Right:
        if (m.col < nc - 1) {
            ++m.col;
        } else if (m.row < nr - 1) {
            ++m.row;
            m.col = 0;
        } else {
            m.open_editor = false;
        }
        break;
    case ArrowKey::Left:
        if (m.col > 0) {
            --m.col;
        } else if (m.row > 0) {
            --m.row;
            m.col = nc - 1;
        } else {
            m.open_editor = false;
        }
        break;
    }
    // Covers an empty table and a current cell that is no longer inside it, for which an editor
    // would have no cell to open on.
    if (m.row < 0 || m.row >= nr || m.col < 0 || m.col >= nc)
        m.open_editor = false;
    return m;
}

std::optional<Selection::Move> Selection::next_cell(long long row, long long col, std::size_t rows,
                                                     std::size_t cols)
{
    const auto nr = static_cast<long long>(rows), nc = static_cast<long long>(cols);
    // Goes right, then to the start of the next row, and gives no value after the last cell. The
    // flag is false if the target is not a real cell, for instance when there are no columns.
    if (col < nc - 1)
        return Move{row, col + 1, row >= 0 && row < nr};
    if (row < nr - 1)
        return Move{row + 1, 0, nc > 0 && row + 1 >= 0};
    return std::nullopt;
}

void Selection::select_cell(long long row, long long col)
{
    currentrow = row;
    currentcol = col;
    // Anchor, end and both lists are set together, so a following drag starts from this cell and
    // no part of an older selection remains.
    startrow = endrow = row;
    startcol = endcol = col;
    multiplerowlist = {row};
    multiplecollist = {col};
    clear_marks();
}

std::vector<long long> Selection::target_rows() const
{
    // Sorts and removes duplicates, so rows picked as 5 then 2 come back as 2, 5. With an empty
    // list the current row is returned.
    return unique_sorted(multiplerowlist, currentrow);
}

std::vector<long long> Selection::target_cols() const
{
    return unique_sorted(multiplecollist, currentcol);
}

bool Selection::row_selected(long long row) const
{
    // Looks at the list itself, without the fallback of target_rows: with all rows toggled off,
    // the current row does not count as selected here.
    return contains(multiplerowlist, row);
}

bool Selection::col_selected(long long col) const
{
    return contains(multiplecollist, col);
}

// ---- clipboard -----------------------------------------------------------------

namespace {

// The indexes must have been checked by the caller, since a negative one would turn into a huge
// unsigned value in the cast. The text nan, which stands for a missing cell, is copied as an empty
// field.
std::string clip_field(const SheetModel& model, long long r, long long c)
{
    std::string t = model.getTextAt(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    return t == "nan" ? std::string() : t;
}

std::string quoted(const std::string& field)
{
    // Only a field with a tab, quote or line break needs quotes. Inside them each quote is
    // doubled, so a"b becomes "a""b", which parse_clipboard reads back as a"b.
    if (field.find_first_of("\t\"\r\n") == std::string::npos)
        return field;
    std::string out = "\"";
    for (char ch : field) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

}  // namespace

std::optional<std::string> copy_text(const SheetModel& model, const std::vector<long long>& rows,
                                     const std::vector<long long>& cols, const std::string& line_ending)
{
    const auto nr = static_cast<long long>(model.getRowCount());
    const auto nc = static_cast<long long>(model.getColumnCount());
    if (rows.empty() || cols.empty())
        return std::nullopt;
    // Every index is checked before any text is built, so one bad row or column means no copy at
    // all rather than a partial one.
    for (long long r : rows)
        if (r < 0 || r >= nr)
            return std::nullopt;
    for (long long c : cols)
        if (c < 0 || c >= nc)
            return std::nullopt;
    // A single cell is copied as plain text, with neither quotes nor a line ending, so that it can
    // be pasted into ordinary text fields unchanged.
    if (rows.size() == 1 && cols.size() == 1)
        return clip_field(model, rows[0], cols[0]);
    std::string out;
    for (long long r : rows) {
        bool first = true;
        for (long long c : cols) {
            if (!first)
                out += '\t';
            first = false;
            out += quoted(clip_field(model, r, c));
        }
        // Each row ends with the line ending, the last one included; the parser does not take that
        // as an extra row.
        out += line_ending;
    }
    return out;
}

// Reads the text one character at a time into fields and records, skipping blank lines. The first
// record sets the width: shorter ones are filled up with empty optionals, and a longer one is an
// error. Text without any record gives an empty block, not an error.
std::variant<Block, ParseError> parse_clipboard(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool in_quotes = false;
    bool field_started = false;  // something (even quotes) was read for this record
    std::size_t i = 0;
    auto end_record = [&]() {
        record.push_back(field);
        field.clear();
        // A line holding nothing at all is a blank line.
        const bool blank = record.size() == 1 && record[0].empty() && !field_started;
        if (!blank)
            records.push_back(std::move(record));
        // The record may have been moved from, and clear puts it into a known empty state before
        // it is filled again.
        record.clear();
        field_started = false;
    };
    while (i < text.size()) {
        const char ch = text[i];
        if (in_quotes) {
            if (ch == '"') {
                // Two quotes in a row inside a quoted field stand for one; the second is skipped
                // so that it does not end the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                // Tabs and line breaks inside quotes are ordinary text here, so one field can hold
                // several lines.
                field += ch;
            }
            ++i;
            continue;
        }
        // A quote opens a quoted field only at its start; in 5"x it is an ordinary character.
        // Setting field_started makes a line with just an empty quoted field count as a record
        // instead of a blank line.
        if (ch == '"' && field.empty()) {
            in_quotes = true;
            field_started = true;
        } else if (ch == '\t') {
            record.push_back(field);
            field.clear();
            field_started = true;
        } else if (ch == '\r' || ch == '\n') {
            // A carriage return followed by a newline is one line end; a carriage return alone
            // counts as one too.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            end_record();
        } else {
            field += ch;
            field_started = true;
        }
        ++i;
    }
    if (in_quotes)
        return ParseError{"unterminated quoted field"};
    // Closes a last line that has no line ending. After a final line ending all three are empty,
    // so no extra record is made.
    if (field_started || !field.empty() || !record.empty())
        end_record();

    Block block;
    if (records.empty())
        return block;
    const std::size_t width = records.front().size();
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].size() > width)
            return ParseError{"Expected " + std::to_string(width) + " fields in line " + std::to_string(r + 1) +
                              ", saw " + std::to_string(records[r].size())};
        // Fields that the line did not have stay without a value, unlike fields that were present
        // but empty; paste_block writes the former as missing cells.
        std::vector<std::optional<std::string>> row(width);
        for (std::size_t c = 0; c < records[r].size(); ++c)
            row[c] = std::move(records[r][c]);
        block.push_back(std::move(row));
    }
    return block;
}

// Returns the number of cells written. A single value fills every chosen cell, while a larger
// block is laid out once from the top left of the selection. Positions outside the table are
// skipped, and the table is not enlarged.
std::size_t paste_block(SheetModel& model, const Block& block, const std::vector<long long>& rows,
                        const std::vector<long long>& cols)
{
    if (block.empty() || block.front().empty() || rows.empty() || cols.empty())
        return 0;
    const auto nr = static_cast<long long>(model.getRowCount());
    const auto nc = static_cast<long long>(model.getColumnCount());
    std::size_t written = 0;
    if (block.size() == 1 && block.front().size() == 1) {
        const std::string value = block[0][0].value_or(std::string());
        for (long long r : rows) {
            if (r < 0 || r >= nr)
                continue;
            for (long long c : cols) {
                if (c < 0 || c >= nc)
                    continue;
                model.setValueAt(table::Cell(value), static_cast<std::size_t>(r), static_cast<std::size_t>(c));
                ++written;
            }
        }
        return written;
    }
    // The anchor joins the smallest row and the smallest column, whatever the order of selection.
    // With rows 5 and 3 and column 2, a block of two by two fills rows 3 to 4 and columns 2 to 3.
    const long long ar = *std::min_element(rows.begin(), rows.end());
    const long long ac = *std::min_element(cols.begin(), cols.end());
    for (std::size_t i = 0; i < block.size(); ++i) {
        const long long r = ar + static_cast<long long>(i);
        if (r < 0 || r >= nr)
            continue;
        for (std::size_t j = 0; j < block[i].size(); ++j) {
            const long long c = ac + static_cast<long long>(j);
            if (c < 0 || c >= nc)
                continue;
            const auto& f = block[i][j];
            // Reverses clip_field only in part: the text nan and absent fields become missing
            // cells, but an empty field is written as empty text.
            table::Cell value = (!f || *f == "nan") ? table::Cell::missing() : table::Cell(*f);
            model.setValueAt(std::move(value), static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            ++written;
        }
    }
    return written;
}

}  // namespace ostrivan::sheetview
