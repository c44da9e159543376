/*
 * Checks the calculations behind the sheet view without showing a widget: pixel geometry,
 * scrolling, selection and clipboard text. Columns are located through a list of edges built from
 * their widths, rows through a top offset and one common height. A Selection keeps state between
 * calls, with a click setting the anchor for later drags, so the order of calls within a test
 * matters. Copying turns model cells into tab-separated text, parsing turns such text into a
 * block, and pasting writes a block into a model.
 */
#include "sheet/sheet_view.h"

#include <gtest/gtest.h>

namespace ostrivan::sheetview {
namespace {

using table::Cell;

// A fixed-pitch measure: every character 7 pixels wide.
double seven(const QString& t)
{
    return 7.0 * t.size();
}

TEST(SheetGeometry, PositionsCellsAndHitTests)
{
    // Twenty widths give 21 edges, so column i lies between pos[i] and pos[i + 1].
    const auto pos = column_positions(0, std::vector<double>(20, 110));
    ASSERT_EQ(pos.size(), 21u);
    EXPECT_EQ(pos.back(), 2200);
    // Row 2 starts at 1 + 2 * 22 = 45, where 1 is the offset of the first row and 22 the row
    // height.
    EXPECT_EQ(cell_coords(2, 3, pos, 1, 22), (CellRect{330, 45, 440, 67}));

    struct Case {
        double x;
        std::optional<std::size_t> col;
    };
    // A column owns its right edge but not its left one: 110 is still column 0, and 0 is no
    // column.
    for (const Case& c : {Case{0, std::nullopt}, Case{-3, std::nullopt}, Case{0.5, 0}, Case{110, 0},
                          Case{110.5, 1}, Case{2200, 19}, Case{2200.5, std::nullopt}})
        EXPECT_EQ(column_at(c.x, pos), c.col) << c.x;

    // The top pixel row belongs to row 0; rows past the table are reported.
    EXPECT_EQ(row_at(0, 1, 22), 0);
    EXPECT_EQ(row_at(1, 1, 22), 0);
    EXPECT_EQ(row_at(22.9, 1, 22), 0);
    // Rows go the other way: the boundary 1 + 22 = 23 already belongs to the lower row.
    EXPECT_EQ(row_at(23, 1, 22), 1);
    EXPECT_EQ(row_at(1 + 22 * 50, 1, 22), 50);
}

TEST(SheetGeometry, VisibleRowsAndColumns)
{
    // The end of a Range is exclusive: (400 - 1) / 22 = 18.1, so row 18 is partly in view and the
    // end is 19.
    EXPECT_EQ(visible_rows(0, 400, 1, 22, 40), (Range{0, 19}));
    EXPECT_EQ(visible_rows(0, 4000, 1, 22, 40), (Range{0, 40}));
    EXPECT_EQ(visible_rows(22 * 1000, 22 * 1000 + 440, 1, 22, 100000), (Range{999, 1020}));
    // Scrolled far past the table, the range still holds the last row instead of starting beyond
    // it.
    EXPECT_EQ(visible_rows(99999.0 * 22, 99999.0 * 22 + 440, 1, 22, 100), (Range{99, 100}));
    EXPECT_EQ(visible_rows(0, 400, 1, 22, 0), (Range{0, 0}));

    const auto pos = column_positions(0, {300, 110, 110, 50});
    // A column whose left edge is scrolled out of view is still visible.
    EXPECT_EQ(visible_columns(200, 500, pos), (Range{0, 3}));
    EXPECT_EQ(visible_columns(0, 100, pos), (Range{0, 1}));
    // A column that only touches the view is left out: column 0 ends at 300 and column 2 starts at
    // 410.
    EXPECT_EQ(visible_columns(300, 410, pos), (Range{1, 2}));
    EXPECT_EQ(visible_columns(600, 900, pos), (Range{4, 4}));
    EXPECT_EQ(visible_columns(0, 100, column_positions(0, {})), (Range{0, 0}));
}

TEST(SheetGeometry, CellTextFitting)
{
    struct Case {
        const char* text;
        double width;
        const char* shown;
    };
    // Text that fits the width less 10 is shown whole, but only its first line. There is also a
    // least width: at 17.9 the formula would still give 7.9 * 3 / 21 = 1.1, one character, yet
    // nothing is shown.
    const Case cases[] = {
        {"abc", 110, "abc"},
        {"abcdefghijklmnopqrstuvwxyz", 110, "abcdefghijklm"},  // (110-10)/7 = 14.28 -> 14? see below
        {"two\nlines", 110, "two"},
        {"abc", 17.9, ""},
        {"abc", 15, ""},
        {"abc", 18, "a"},  // (18-10)*3/21 = 1.14 -> 1 character
        {"", 110, ""},
    };
    for (const Case& c : cases) {
        const QString got = fit_cell_text(QString::fromUtf8(c.text), c.width, seven);
        if (std::string(c.text) == "abcdefghijklmnopqrstuvwxyz")
            EXPECT_EQ(got, QString("abcdefghijklmn"));  // floor(100 * 26 / 182) = 14
        else
            EXPECT_EQ(got, QString::fromUtf8(c.shown)) << c.text << " " << c.width;
    }
    // Headers leave a margin of 5 instead of 10: (8 - 5) * 8 / 56 = 0.4, not one whole character.
    EXPECT_EQ(fit_header_label("Response", 8, seven), QString());
    EXPECT_EQ(fit_header_label("Response", 50, seven), QString("Respon"));  // floor(45*8/56) = 6
    EXPECT_EQ(fit_header_label("Dose", 110, seven), QString("Dose"));
}

TEST(SheetGeometry, AutomaticColumnWidths)
{
    // The width has room for one character more than asked, held within 110 and 300: 61 * 7 = 427
    // is cut to 300 and 4 * 7 = 28 raised to 110.
    EXPECT_EQ(auto_column_width(60, 110, 300, seven), 300);
    EXPECT_EQ(auto_column_width(3, 110, 300, seven), 110);
    EXPECT_EQ(auto_column_width(20, 110, 300, seven), 147);  // 21 x 7
    EXPECT_EQ(auto_column_width(20, 110, 300, [](const QString& t) { return 6.9 * t.size(); }), 145);  // 144.9 up

    SheetModel m(10, 3);
    m.setValueAt(Cell(std::string(60, 'a')), 0, 0);
    std::map<std::string, double> widths{{"B", 250}, {"C", 150}};
    adjust_column_widths(m, widths, 110, 300, seven);
    // A had no stored width, so the call has to add one; otherwise operator[] would create a 0
    // here.
    EXPECT_EQ(widths["A"], 300);
    EXPECT_EQ(widths["B"], 250);  // dragged wide: kept
    EXPECT_EQ(widths["C"], 110);  // dragged to 150: sized again

    SheetModel wide(2, 26);
    for (int i = 0; i < 5; ++i)
        wide.addColumn("x" + std::to_string(i));
    std::map<std::string, double> none;
    adjust_column_widths(wide, none, 110, 300, seven);
    EXPECT_TRUE(none.empty());  // 31 columns: left alone
}

TEST(SheetGeometry, HeaderSizes)
{
    const double s9 = scale_for_font_size(9);
    EXPECT_DOUBLE_EQ(s9, 8.5);
    // The width is digits times scale plus 6, held between 45 and 500: 4 * 8.5 + 6 = 40 is raised
    // to 45, 5 digits give 48.5, and 6 * 100 + 6 = 606 is cut to 500.
    EXPECT_DOUBLE_EQ(row_header_width(9999, s9), 45);
    EXPECT_DOUBLE_EQ(row_header_width(10000, s9), 48.5);
    EXPECT_DOUBLE_EQ(row_header_width(40, s9), 45);
    EXPECT_DOUBLE_EQ(row_header_width(1, 200), 206);
    EXPECT_DOUBLE_EQ(row_header_width(123456, 100), 500);

    EXPECT_EQ(column_header_height({"A", "B"}, 22), 22);
    EXPECT_EQ(column_header_height({"A", "two\nlines"}, 22), 44);
    QString twenty = "l";
    for (int i = 1; i < 20; ++i)
        twenty += "\nl";
    // Twenty lines of 22 would take 440; the height stops at 250.
    EXPECT_EQ(column_header_height({twenty}, 22), 250);
}

TEST(SheetScrolling, WheelUnitsAndViewFractions)
{
    // The delta is divided by 40 and the fraction dropped: 240 gives 6, -80 gives -2, 39 gives 0.
    // A delta of 120 either way is the exception, giving 4 units rather than 3.
    EXPECT_EQ(wheel_units_windows(120), 4);
    EXPECT_EQ(wheel_units_windows(-120), -4);
    EXPECT_EQ(wheel_units_windows(240), 6);
    EXPECT_EQ(wheel_units_windows(39), 0);
    EXPECT_EQ(wheel_units_windows(-80), -2);

    // The caller keeps the remainder between calls, so two half notches of 60 add up to one unit;
    // a fresh 0 each time would lose them.
    int rem = 0;
    EXPECT_EQ(wheel_units_notches(120, rem), 1);
    EXPECT_EQ(wheel_units_notches(60, rem), 0);
    EXPECT_EQ(wheel_units_notches(60, rem), 1);
    EXPECT_EQ(wheel_units_notches(-240, rem), -2);

    EXPECT_EQ(drag_scroll_fraction(50, 0, 400, 2200), std::nullopt);
    // Past the end of the view the fraction is the overshoot over the total, (500 - 400) / 2000;
    // before its start it is the position itself, 100 / 2000. Results are held within 0 and 1.
    EXPECT_DOUBLE_EQ(*drag_scroll_fraction(500, 0, 400, 2000), 0.05);
    EXPECT_DOUBLE_EQ(*drag_scroll_fraction(3000, 0, 400, 2000), 1.0);
    EXPECT_DOUBLE_EQ(*drag_scroll_fraction(100, 200, 400, 2000), 0.05);
    EXPECT_DOUBLE_EQ(*drag_scroll_fraction(-10, 200, 400, 2000), 0.0);

    EXPECT_EQ(keep_in_view_fraction(23, 45, 0, 400, 880), std::nullopt);
    // The view moves just far enough: the lower edge lands on its end, 463 - 400 = 63, or, for a
    // row above the view, the upper edge on its start, 23.
    EXPECT_DOUBLE_EQ(*keep_in_view_fraction(441, 463, 0, 400, 880), 63.0 / 880);
    EXPECT_DOUBLE_EQ(*keep_in_view_fraction(23, 45, 100, 400, 880), 23.0 / 880);
}

TEST(SheetSelection, ClicksAndDrags)
{
    Selection s;
    // A click below the last row makes it current without an editor.
    EXPECT_FALSE(s.left_click(45, 2, 40));
    EXPECT_EQ(s.currentrow, 45);
    EXPECT_EQ(s.target_rows(), (std::vector<long long>{45}));
    EXPECT_TRUE(s.left_click(2, 1, 40));
    // Right of the last column: nothing changes.
    EXPECT_FALSE(s.left_click(7, std::nullopt, 40));
    EXPECT_EQ(s.currentrow, 2);
    EXPECT_EQ(s.currentcol, 1);

    EXPECT_TRUE(s.drag_to(5, 3, 40));
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{2, 3, 4, 5}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{1, 2, 3}));
    EXPECT_TRUE(s.outline);
    // The anchor stays at row 2, column 1 through both drags, so dragging back past it turns the
    // range round, and the lists still ascend.
    EXPECT_TRUE(s.drag_to(0, 0, 40));
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{0, 1}));
    // Below the table or right of it: the drag changes nothing.
    EXPECT_FALSE(s.drag_to(40, 1, 40));
    EXPECT_FALSE(s.drag_to(3, std::nullopt, 40));
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{0, 1, 2}));

    // Along one row.
    s.left_click(6, 1, 40);
    s.drag_to(6, 4, 40);
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{6}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{1, 2, 3, 4}));

    // The anchor below the table: no drag selection.
    s.left_click(50, 1, 40);
    EXPECT_FALSE(s.drag_to(3, 2, 40));
}

TEST(SheetSelection, CtrlClicksRightClicksAndSelectAll)
{
    Selection s;
    s.left_click(1, 1, 40);
    s.ctrl_click(4, 3, 40, 20);
    s.ctrl_click(4, 3, 40, 20);
    // After two equal clicks row 4 is not listed, yet column 3 is, and only once: a repeated click
    // does not treat rows and columns alike.
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{1}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{1, 3}));
    s.ctrl_click(45, 3, 40, 20);  // outside: ignored
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{1}));

    // Right click inside a 3 x 2 selection keeps it; outside selects the cell.
    s.left_click(2, 1, 40);
    s.drag_to(4, 2, 40);
    EXPECT_FALSE(s.right_click(3, 2, 40, 20));
    EXPECT_EQ(s.multiplerowlist.size(), 3u);
    EXPECT_TRUE(s.right_click(10, 5, 40, 20));
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{10}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{5}));
    EXPECT_EQ(s.currentrow, 10);
    // Below the last row: the selection stays.
    EXPECT_FALSE(s.right_click(41, 2, 40, 20));
    EXPECT_EQ(s.currentrow, 10);

    s.select_all(3, 2);
    EXPECT_EQ(s.multiplerowlist, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(s.multiplecollist, (std::vector<long long>{0, 1}));
    // endrow is one past the last selected row, and the current row 10 may lie outside the 3 rows
    // selected.
    EXPECT_EQ(s.endrow, 3);
    EXPECT_EQ(s.currentrow, 10);  // the current cell stays
}

TEST(SheetSelection, ArrowKeysAndReturn)
{
    struct Case {
        long long row, col;
        ArrowKey key;
        long long to_row, to_col;
        bool editor;
    };
    // 5 rows x 4 columns.
    const Case cases[] = {
        {0, 0, ArrowKey::Up, 0, 0, true},     // same cell again, editor reopened
        {4, 2, ArrowKey::Down, 4, 2, true},
        {2, 2, ArrowKey::Down, 3, 2, true},
        {3, 3, ArrowKey::Right, 4, 0, true},  // wraps to the next row
        {4, 0, ArrowKey::Left, 3, 3, true},   // wraps to the row above
        {4, 3, ArrowKey::Right, 4, 3, false}, // last cell
        {0, 0, ArrowKey::Left, 0, 0, false},  // first cell
        {1, 1, ArrowKey::Left, 1, 0, true},
    };
    // At the top or bottom edge, Up and Down return the same cell and still open the editor. It
    // stays closed only where Left or Right has no cell left to wrap to. Each case needs its own
    // Selection, as arrow starts from the current cell.
    for (const Case& c : cases) {
        Selection s;
        s.select_cell(c.row, c.col);
        const auto m = s.arrow(c.key, 5, 4);
        EXPECT_EQ(m.row, c.to_row) << c.row << "," << c.col;
        EXPECT_EQ(m.col, c.to_col) << c.row << "," << c.col;
        EXPECT_EQ(m.open_editor, c.editor) << c.row << "," << c.col;
    }
    EXPECT_EQ(Selection::next_cell(3, 3, 5, 4)->row, 4);
    EXPECT_EQ(Selection::next_cell(3, 3, 5, 4)->col, 0);
    EXPECT_EQ(Selection::next_cell(3, 1, 5, 4)->col, 2);
    EXPECT_FALSE(Selection::next_cell(4, 3, 5, 4).has_value());
}

SheetModel sample()
{
    // Row 3 and column 2 stay empty; the other cells cover what copying treats differently: a
    // double, an integer, a tab, quotes and the text nan.
    SheetModel m(4, 3);
    m.setValueAt(Cell("a"), 0, 0);
    m.setValueAt(Cell(5.0), 0, 1);
    m.setValueAt(Cell("x\ty"), 1, 0);
    m.setValueAt(Cell("say \"hi\""), 1, 1);
    m.setValueAt(Cell("nan"), 2, 0);
    m.setValueAt(Cell(std::int64_t{12}), 2, 1);
    return m;
}

TEST(SheetClipboard, CopyText)
{
    const SheetModel m = sample();
    // A single cell is copied without a line end, while each row of a larger block ends with the
    // one passed in.
    EXPECT_EQ(copy_text(m, {0}, {1}, "\n"), std::optional<std::string>("5.0"));
    EXPECT_EQ(copy_text(m, {3}, {2}, "\n"), std::optional<std::string>(""));
    // Row 2 holds the text nan in column 0, which is copied as an empty field, just like a missing
    // cell.
    EXPECT_EQ(copy_text(m, {0, 2}, {0, 2}, "\r\n"), std::optional<std::string>("a\t\r\n\t\r\n"));
    EXPECT_EQ(copy_text(m, {1, 2}, {0, 1}, "\n"),
              std::optional<std::string>("\"x\ty\"\t\"say \"\"hi\"\"\"\n\t12\n"));
    EXPECT_EQ(copy_text(m, {3, 4}, {0}, "\n"), std::nullopt);  // row 4 lies outside
    EXPECT_EQ(copy_text(m, {0}, {-1}, "\n"), std::nullopt);
}

TEST(SheetClipboard, ParseRoundTripsWhatCopyWrites)
{
    const SheetModel m = sample();
    const std::string text = *copy_text(m, {0, 1, 2}, {0, 1}, "\r\n");
    auto parsed = parse_clipboard(text);
    ASSERT_TRUE(std::holds_alternative<Block>(parsed));
    const Block b = std::get<Block>(parsed);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0][0], "a");
    EXPECT_EQ(b[0][1], "5.0");
    EXPECT_EQ(b[1][0], "x\ty");
    EXPECT_EQ(b[1][1], "say \"hi\"");
    EXPECT_EQ(b[2][0], "");

    auto blank_lines = std::get<Block>(parse_clipboard("1\t2\n\n3\n"));
    // The empty line is skipped, so the line with 3 becomes row 1.
    ASSERT_EQ(blank_lines.size(), 2u);
    EXPECT_EQ(blank_lines[1][0], "3");
    EXPECT_EQ(blank_lines[1][1], std::nullopt);  // short line: missing

    auto multi = std::get<Block>(parse_clipboard("\"two\nlines\"\tb\n"));
    ASSERT_EQ(multi.size(), 1u);
    EXPECT_EQ(multi[0][0], "two\nlines");

    // A line longer than the first is an error, while the shorter one above was filled up with a
    // missing field.
    EXPECT_TRUE(std::holds_alternative<ParseError>(parse_clipboard("1\t2\n3\t4\t5\n")));
    EXPECT_TRUE(std::holds_alternative<ParseError>(parse_clipboard("\"open")));
    EXPECT_TRUE(std::get<Block>(parse_clipboard("\n\n")).empty());
}

TEST(SheetClipboard, PasteOneValueFillsTheSelectionAndBlocksAreCutAtTheEdges)
{
    SheetModel m(4, 3);
    // The value goes into each selected cell as the text 7, not as a number.
    paste_block(m, std::get<Block>(parse_clipboard("7")), {0, 1, 2}, {1, 2});
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 1; c < 3; ++c)
            EXPECT_EQ(m.df.at(r, c), Cell("7"));
    EXPECT_TRUE(m.df.at(3, 1).is_missing());
    EXPECT_TRUE(m.df.at(0, 0).is_missing());

    // One value "nan" is stored as that text.
    paste_block(m, std::get<Block>(parse_clipboard("nan")), {3}, {0, 5});
    EXPECT_EQ(m.df.at(3, 0), Cell("nan"));

    // A 3 x 3 block from the second-last row writes two rows; nan and
    // missing fields store missing cells; the table never grows.
    SheetModel n(4, 3);
    // Both cells are there to be cleared: old by a nan field, keep by the field that the short
    // second line lacks.
    n.setValueAt(Cell("keep"), 3, 2);
    n.setValueAt(Cell("old"), 2, 1);
    const std::size_t written =
        paste_block(n, std::get<Block>(parse_clipboard("a\tnan\tz\n1\n4\t5\t6\n")), {2}, {0});
    // Rows 2 and 3 take 3 fields each, those stored as missing counted too; the third line falls
    // below the table.
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(n.getRowCount(), 4u);
    EXPECT_EQ(n.df.at(2, 0), Cell("a"));
    EXPECT_TRUE(n.df.at(2, 1).is_missing());
    EXPECT_EQ(n.df.at(2, 2), Cell("z"));
    EXPECT_EQ(n.df.at(3, 0), Cell("1"));
    EXPECT_TRUE(n.df.at(3, 2).is_missing());  // missing field of a short line

    // Anchored at the smallest selected row and column.
    SheetModel k(5, 4);
    // The lists are unsorted, yet the block starts at (1, 1). A block of several values is written
    // once, not repeated: the selected row 3 lies past its two lines and stays empty.
    paste_block(k, std::get<Block>(parse_clipboard("p\tq\nr\ts\n")), {3, 1, 2}, {2, 1});
    EXPECT_EQ(k.df.at(1, 1), Cell("p"));
    EXPECT_EQ(k.df.at(1, 2), Cell("q"));
    EXPECT_EQ(k.df.at(2, 1), Cell("r"));
    EXPECT_EQ(k.df.at(2, 2), Cell("s"));
    EXPECT_TRUE(k.df.at(3, 1).is_missing());
    // Right edge.
    paste_block(k, std::get<Block>(parse_clipboard("1\t2\t3\n")), {0}, {3});
    // Column 3 is the last of four, so the values 2 and 3 are dropped.
    EXPECT_EQ(k.df.at(0, 3), Cell("1"));
    EXPECT_EQ(k.getColumnCount(), 4u);
}

}  // namespace
}  // namespace ostrivan::sheetview
