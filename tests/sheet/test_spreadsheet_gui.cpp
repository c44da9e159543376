// The data sheet driven like a user drives it: mouse clicks and drags on
// the grid and the column header, keys into the grid and the cell editor,
// the clipboard; every test checks the table model afterwards.
#include "sheet/app_spreadsheet_v1.h"
#include "shell/user_interaction.h"

#include <cstdlib>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrivan {
namespace {

using table::Cell;
using table::Label;
using table::Table;

// Every sheet reads ~/.hesk/default.conf: point the home folder at a
// temporary folder for the whole program.
class HomeEnvironment : public ::testing::Environment {
public:
    // Runs before the first test, so the override is in place when the first sheet looks for its
    // settings. The folder is new and empty, which makes the sheets start from defaults whatever
    // the user's real home holds.
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        set_user_home_override(std::filesystem::path(dir_->path().toStdString()));
    }
    void TearDown() override
    {
        // The override goes first, so the home path does not point at a folder that has already
        // been removed.
        set_user_home_override(std::nullopt);
        dir_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
// The variable exists to run the registration during static initialization, ahead of the test run.
// GoogleTest takes ownership of the environment and deletes it, so it must not be deleted here.
const auto* const home_env = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

// Holds one window with a sheet and a plain entry field as a second place for the focus. Only the
// window is owned here; sheet and other belong to it through Qt's parent relation and die with it.
class SheetTest : public ::testing::Test {
protected:
    // May be called again within a test: assigning the new window destroys the previous one
    // together with its sheet, so pointers taken from the old sheet are invalid afterwards. A
    // failed assertion in here leaves this helper but does not stop the calling test.
    void open(std::optional<Table> table = std::nullopt)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        other = new QLineEdit(window.get());
        layout->addWidget(other);
        sheet = new SpreadSheet(window.get(), nullptr, std::move(table));
        layout->addWidget(sheet, 1);
        window->resize(900, 600);
        sheet->show();
        window->show();
        window->activateWindow();
        // Keyboard focus is given to widgets of the active window, so the key helpers would find
        // no target before this wait succeeds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    QPoint cellPoint(long long row, long long col) const
    {
        // Cell coordinates are relative to the whole table, mouse positions to the visible canvas,
        // so the scroll offset is subtracted. A cell from x = 110 to 220 has its centre at 165;
        // with the view scrolled by 100 the click goes to 65. A cell scrolled out of view gives a
        // point outside the canvas.
        const auto r = sheet->getCellCoords(row, col);
        return QPoint(static_cast<int>((r.x1 + r.x2) / 2 - sheet->xview()),
                      static_cast<int>((r.y1 + r.y2) / 2 - sheet->yview()));
    }
    void click(long long row, long long col, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(sheet->canvas(), Qt::LeftButton, mods, cellPoint(row, col));
        QApplication::processEvents();
    }
    // Press on one cell, move with the button held, release on another.
    void drag(long long r1, long long c1, long long r2, long long c2)
    {
        QWidget* c = sheet->canvas();
        QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, cellPoint(r1, c1));
        // One move jumps straight to the end cell, so the selection has to be worked out from the
        // two ends and cannot rely on passing over the cells between them.
        send_move(c, cellPoint(r2, c2), Qt::LeftButton);
        QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, cellPoint(r2, c2));
        QApplication::processEvents();
    }
    static void send_move(QWidget* w, QPoint p, Qt::MouseButtons buttons)
    {
        // Built by hand so that the held buttons can be stated. For a move the changed button is
        // NoButton, while the buttons argument tells a drag from mere hovering.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Keys go where the keyboard focus is, as typed.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The target is looked up for each key, because opening or closing the cell editor moves
        // the focus between the editor and the canvas.
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, static_cast<Qt::Key>(k), mods);
        QApplication::processEvents();
    }
    void type(const QString& text)
    {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClicks(f, text);
    }
    // The cell editor opens 10 ms after an arrow move.
    void waitForEditor()
    {
        // Waiting 30 ms leaves a margin over the timer. Tests that expect no editor need the wait
        // as well, or they would pass merely because the timer had not fired yet.
        QTest::qWait(30);
        QApplication::processEvents();
    }
    std::string text(std::size_t r, std::size_t c) const { return sheet->model().getTextAt(r, c); }

    // Declared before window, so it is destroyed after it and is still there while the sheet is
    // torn down. Messages the sheet shows are read back from here.
    ScriptedUserInteraction scripted;
    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    SpreadSheet* sheet = nullptr;
};

// Each text names its own origin, column letter in lower case and then row, so b2 comes from
// column B, row 2. A test can thus tell moved or pasted data from data that stayed. The letters
// limit it to 26 columns.
Table numbered(std::size_t rows, std::size_t cols)
{
    std::vector<Label> labels;
    for (std::size_t c = 0; c < cols; ++c)
        labels.emplace_back(std::string(1, static_cast<char>('A' + c)));
    Table t = Table::with_shape(rows, labels);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            t.set(r, c, Cell(std::string(1, static_cast<char>('a' + c)) + std::to_string(r)));
    return t;
}

TEST_F(SheetTest, NewSheetShows40RowsAndColumnsAToT)
{
    open();
    EXPECT_EQ(sheet->rows, 40u);
    EXPECT_EQ(sheet->cols, 20u);
    EXPECT_EQ(sheet->model().getColumnName(19), "T");
    // 20 columns of 110 pixels each.
    EXPECT_DOUBLE_EQ(sheet->tablewidth, 2200);
    // The scroll range is the table height, 40 x 22 + 10 = 890, less the part that fits into the
    // canvas; it is zero when everything fits.
    EXPECT_EQ(sheet->Yscrollbar()->maximum(), std::max(0, 40 * 22 + 10 - sheet->canvas()->height()));
    EXPECT_EQ(sheet->fontsize, 9);  // from the default settings file
    EXPECT_EQ(sheet->align, "w");
    EXPECT_EQ(QApplication::focusWidget(), sheet->canvas());
}

TEST_F(SheetTest, TypingIntoCellsAndMovingWithArrowsAndReturn)
{
    open();
    click(0, 0);
    ASSERT_NE(sheet->cellentry(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->cellentry());
    type("12.5");
    key(Qt::Key_Right);  // saves, moves
    // Typed digits are stored as text, not converted to a number.
    EXPECT_EQ(sheet->model().df.at(0, 0), Cell("12.5"));
    // The current cell moves at once, while the editor for it opens later; hence the wait before
    // the editor is looked at.
    EXPECT_EQ(sheet->sel.currentcol, 1);
    waitForEditor();
    ASSERT_NE(sheet->cellentry(), nullptr);
    EXPECT_EQ(sheet->current_edit_col, 1);
    type("Control");
    key(Qt::Key_Down);
    EXPECT_EQ(text(0, 1), "Control");
    EXPECT_EQ(sheet->sel.currentrow, 1);
    waitForEditor();
    type("x");
    key(Qt::Key_Left);
    EXPECT_EQ(text(1, 1), "x");
    waitForEditor();
    key(Qt::Key_Up);
    waitForEditor();
    EXPECT_EQ(sheet->sel.currentrow, 0);
    EXPECT_EQ(sheet->sel.currentcol, 0);
    // The editor shows the stored text; Return moves to the right.
    ASSERT_NE(sheet->cellentry(), nullptr);
    EXPECT_EQ(sheet->cellentry()->text(), "12.5");
    key(Qt::Key_Return);
    waitForEditor();
    EXPECT_EQ(sheet->sel.currentcol, 1);
    // Clearing the text stores a missing cell.
    sheet->cellentry()->clear();
    // Stores the emptied text and moves on to column 2, where the next editor opens.
    key(Qt::Key_Return);
    EXPECT_TRUE(sheet->model().df.at(0, 1).is_missing());
    // Delete and BackSpace in the editor edit its text only.
    waitForEditor();
    type("abc");
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    EXPECT_EQ(text(0, 2), "ab");
    // Return at the last column goes to column 0 of the next row.
    click(3, 19);
    // The click before this lies in column 19, far right of the visible part, so the later check
    // for a scroll offset of zero means something.
    type("end");
    key(Qt::Key_Return);
    waitForEditor();
    EXPECT_EQ(text(3, 19), "end");
    EXPECT_EQ(sheet->sel.currentrow, 4);
    EXPECT_EQ(sheet->sel.currentcol, 0);
    ASSERT_NE(sheet->cellentry(), nullptr);
    EXPECT_GT(sheet->xview(), -1);
    EXPECT_EQ(sheet->xview(), 0);  // scrolled back to column 0
}

TEST_F(SheetTest, ReturnInTheLastCellSaysSoAndOpensNoEditor)
{
    open(numbered(3, 2));
    click(2, 1);
    type("last");
    key(Qt::Key_Return);
    waitForEditor();
    EXPECT_EQ(text(2, 1), "b2last");  // the cursor starts at the end of the text
    EXPECT_EQ(sheet->cellentry(), nullptr);
    ASSERT_EQ(scripted.messages().size(), 1u);
    EXPECT_EQ(scripted.messages()[0].title, "End of Table");
    EXPECT_EQ(scripted.messages()[0].text, "You have reached the last cell.");
    // Right on the last cell leaves the editor closed too.
    click(2, 1);
    // Right has nowhere to go from row 2, column 1 of a 3 by 2 table, and unlike Return at a row
    // end it must not move to another row.
    key(Qt::Key_Right);
    waitForEditor();
    EXPECT_EQ(sheet->cellentry(), nullptr);
    EXPECT_EQ(sheet->sel.currentrow, 2);
}

TEST_F(SheetTest, AnUnchangedNumberKeepsItsKindAndTypingStoresText)
{
    Table t = Table::from_rows({Label("Dose"), Label("Response")}, {{Cell(5.0), Cell(5.0)}});
    open(std::move(t));
    click(0, 0);
    EXPECT_EQ(sheet->cellentry()->text(), "5.0");
    key(Qt::Key_Right);
    // The editor showed 5.0 and was left untouched. Writing its text back would have turned the
    // number into the text 5.0, so an unchanged text must not be stored.
    EXPECT_EQ(sheet->model().df.at(0, 0), Cell(5.0));
    waitForEditor();
    sheet->cellentry()->clear();
    type("5");
    // The text 5 differs from the 5.0 shown at first, so this counts as an edit and is stored as
    // text, even though the numeric value is the same.
    key(Qt::Key_Left);
    EXPECT_EQ(sheet->model().df.at(0, 1), Cell("5"));
}

TEST_F(SheetTest, LosingTheFocusSavesTheEdit)
{
    open();
    click(4, 2);
    type("typed");
    other->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // A second round handles work that was queued while the first one ran, such as steps put off
    // by the focus change.
    QApplication::processEvents();
    EXPECT_EQ(text(4, 2), "typed");
    EXPECT_EQ(sheet->cellentry(), nullptr);
}

TEST_F(SheetTest, ShiftAndCtrlSelectRanges)
{
    open(numbered(20, 6));
    click(2, 1);
    click(5, 3, Qt::ShiftModifier);
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{2, 3, 4, 5}));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(sheet->cellentry(), nullptr);
    // Dragging back over the anchor.
    drag(2, 1, 0, 0);
    // The drag runs upwards and to the left from row 2, column 1, yet both lists come out in
    // ascending order with the anchor included.
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{0, 1}));

    // Typed text survives a Shift + click.
    click(7, 2);
    type("kept");
    click(9, 4, Qt::ShiftModifier);
    EXPECT_EQ(text(7, 2), "c7kept");
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{7, 8, 9}));

    // Two Ctrl + clicks on one cell: its row unselected, its column selected.
    click(1, 1);
    // The cell clicked before, 1, 1, stays part of the selection: Ctrl adds to what is there
    // instead of starting anew.
    click(4, 5, Qt::ControlModifier);
    click(4, 5, Qt::ControlModifier);
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{1}));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{1, 5}));

    // Ctrl+A selects everything; the current cell stays.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sheet->sel.multiplerowlist.size(), 20u);
    EXPECT_EQ(sheet->sel.multiplecollist.size(), 6u);
    EXPECT_EQ(sheet->sel.currentrow, 1);
}

TEST_F(SheetTest, CopyABlockAndPasteItElsewhereThenUndo)
{
    Table t = numbered(10, 4);
    t.set(1, 1, Cell::missing());
    open(std::move(t));
    click(0, 0);
    click(1, 1, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    // Tabs separate the columns and every row of the block ends with a line feed. The missing cell
    // b1 becomes an empty field, so the second row still has its tab and the block keeps its
    // shape.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a0\tb0\na1\t\n");

    // A full copy from before both pastes; the end of the test uses it to show that the first
    // paste cannot be undone any more.
    const Table before = sheet->model().df;
    click(5, 2);  // opens the editor; Ctrl+V there pastes
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(5, 2), "a0");
    EXPECT_EQ(text(5, 3), "b0");
    EXPECT_EQ(text(6, 2), "a1");
    // The empty field is written too: it replaces d6 with a missing cell instead of leaving the
    // old text.
    EXPECT_TRUE(sheet->model().df.at(6, 3).is_missing());
    EXPECT_EQ(text(7, 2), "c7");  // untouched
    // Cut off at the right edge: the table does not grow.
    click(8, 3);
    key(Qt::Key_V, Qt::ControlModifier);
    // The 2 by 2 block starts in the last column, so its first column lands in rows 8 and 9 and
    // its second column is dropped.
    EXPECT_EQ(text(8, 3), "a0");
    EXPECT_EQ(text(9, 3), "a1");
    EXPECT_EQ(sheet->model().getColumnCount(), 4u);
    EXPECT_EQ(sheet->model().getRowCount(), 10u);

    // One undo brings back the table before the last paste only.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(8, 3), "d8");
    EXPECT_EQ(text(5, 2), "a0");
    QApplication::processEvents();
    // The snapshot was used up by the first undo, so this one changes nothing and the table still
    // differs from the one before the first paste.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(5, 2), "a0");
    EXPECT_NE(sheet->model().df, before);
}

TEST_F(SheetTest, OneValuePastedFillsTheSelectionAndDeleteClearsIt)
{
    open(numbered(10, 4));
    QGuiApplication::clipboard()->setText("7");
    drag(2, 1, 4, 2);
    // One value is repeated into all six selected cells, rows 2 to 4 by columns 1 and 2; the
    // neighbours checked below must keep their own text.
    key(Qt::Key_V, Qt::ControlModifier);
    for (std::size_t r = 2; r <= 4; ++r)
        for (std::size_t c = 1; c <= 2; ++c)
            EXPECT_EQ(text(r, c), "7") << r << "," << c;
    EXPECT_EQ(text(1, 1), "b1");
    EXPECT_EQ(text(5, 2), "c5");
    QApplication::processEvents();  // the paste flags clear when idle
    EXPECT_FALSE(sheet->performing_paste);

    key(Qt::Key_Delete);
    for (std::size_t r = 2; r <= 4; ++r)
        for (std::size_t c = 1; c <= 2; ++c)
            EXPECT_TRUE(sheet->model().df.at(r, c).is_missing());
    // Deleting took a snapshot of its own after the paste. Undo therefore returns the pasted 7 and
    // not the original c3.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(3, 2), "7");
}

TEST_F(SheetTest, PasteOverTypedTextStoresItFirstAndUndoKeepsIt)
{
    open(numbered(5, 3));
    QGuiApplication::clipboard()->setText("pasted");
    click(1, 1);
    type("typed");
    // The order matters here: the editor's text goes into the table, then the snapshot is taken,
    // then the paste overwrites the cell. With the snapshot first, undo would bring back b1 and
    // lose what was typed.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(1, 1), "pasted");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(1, 1), "b1typed");
}

TEST_F(SheetTest, CopyOfAnEmptyCellPastesNothingAndPositionsBelowTheTableAreSkipped)
{
    open(numbered(5, 3));
    click(0, 0);
    sheet->cellentry()->clear();
    key(Qt::Key_Return);
    click(0, 0);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    // Taken after the cell was cleared, as that edit is intended; both the paste and the later
    // Delete must leave the table equal to this copy.
    const Table before = sheet->model().df;
    click(2, 2);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sheet->model().df, before);

    // A click below the last row: current, no editor; copy and delete do nothing.
    QGuiApplication::clipboard()->setText("unchanged");
    // Row 8 does not exist in a table of five rows, but cell coordinates can still be computed for
    // it, and the canvas is tall enough to be clicked there.
    click(8, 1);
    EXPECT_EQ(sheet->sel.currentrow, 8);
    EXPECT_EQ(sheet->cellentry(), nullptr);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
    key(Qt::Key_Delete);
    EXPECT_EQ(sheet->model().df.row_count(), 5u);
    EXPECT_EQ(sheet->model().df, before);
}

TEST_F(SheetTest, ResizeAndMoveAColumnFromTheHeader)
{
    open(numbered(6, 4));
    ColumnHeader* h = sheet->colheader();
    const int y = h->height() / 2;
    // Copied as a number, because the resize below changes col_positions.
    const double right0 = sheet->col_positions[1];
    // Rest on the divider at the right edge of column A, drag it to x = 200.
    send_move(h, QPoint(static_cast<int>(right0) + 3, y), Qt::NoButton);
    // The move without a button comes first because it settles whether the pointer is on a
    // divider. The press that follows then starts a resize and not a column drag.
    ASSERT_TRUE(h->atdivider());
    // The pointer is 3 pixels inside column B, yet the column to resize is A, the one to the left
    // of the divider.
    EXPECT_EQ(h->nearestcol(), 0u);
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(right0) + 3, y));
    send_move(h, QPoint(200, y), Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
    EXPECT_DOUBLE_EQ(sheet->columnwidths["A"], 200);
    EXPECT_DOUBLE_EQ(sheet->col_positions[1], 200);
    EXPECT_EQ(sheet->model().getColumnName(0), "A");

    // Near the left edge of the first column there is no divider.
    send_move(h, QPoint(2, y), Qt::NoButton);
    EXPECT_FALSE(h->atdivider());

    // Releasing 2 pixels right of a column's left edge gives 5 pixels.
    const double right1 = sheet->col_positions[2];
    send_move(h, QPoint(static_cast<int>(right1), y), Qt::NoButton);
    ASSERT_TRUE(h->atdivider());
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(right1), y));
    send_move(h, QPoint(202, y), Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(202, y));
    // Column B starts at x = 200, so the release at 202 asks for a width of 2, which is raised to
    // the smallest width of 5.
    EXPECT_DOUBLE_EQ(sheet->columnwidths["B"], 5);
    // Gives B a usable width again. In a column 5 pixels wide the middle would lie within reach of
    // a divider, and the presses below would resize instead of select or drag.
    sheet->resizeColumn(1, 110);

    // Drag column A onto column C: B, C, A, D with A current; its width follows it.
    const auto mid = [&](int c) {
        // Positions are read at each call, so the points stay right after columns have been
        // resized or moved.
        return QPoint(static_cast<int>((sheet->col_positions[c] + sheet->col_positions[c + 1]) / 2), y);
    };
    send_move(h, mid(0), Qt::NoButton);
    ASSERT_FALSE(h->atdivider());
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, mid(0));
    EXPECT_EQ(sheet->sel.currentcol, 0);
    send_move(h, mid(2), Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, mid(2));
    std::vector<std::string> names;
    for (std::size_t c = 0; c < 4; ++c)
        names.push_back(sheet->model().getColumnName(c));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "A", "D"}));
    EXPECT_EQ(sheet->sel.currentcol, 2);
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{2}));
    // The data moved along with the label: column 2 now holds what used to be in column 0.
    EXPECT_EQ(text(3, 2), "a3");
    // Widths are stored by column label and not by position, so the 200 set for A is found again
    // at its new place.
    EXPECT_DOUBLE_EQ(sheet->columnWidth(2), 200);
    EXPECT_FALSE(sheet->prevdf.has_value());  // moving takes no undo snapshot

    // Shift and Ctrl presses in the header.
    QTest::mouseClick(h, Qt::LeftButton, Qt::NoModifier, mid(0));
    QTest::mouseClick(h, Qt::LeftButton, Qt::ShiftModifier, mid(3));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{0, 1, 2, 3}));
    // In the header, Ctrl on a selected column takes it out. This differs from Ctrl + click in the
    // grid, where a second click leaves the column selected.
    QTest::mouseClick(h, Qt::LeftButton, Qt::ControlModifier, mid(1));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{0, 2, 3}));
}

TEST_F(SheetTest, RowHeaderAndCornerSelect)
{
    open(numbered(30, 3));
    RowHeader* rh = sheet->rowheader();
    // The view is at the top, so no scroll offset is subtracted; 11 is half the row height of 22.
    const auto rowPoint = [&](int r) { return QPoint(10, static_cast<int>(sheet->getCellCoords(r, 0).y1 + 11)); };
    QTest::mouseClick(rh, Qt::LeftButton, Qt::NoModifier, rowPoint(3));
    EXPECT_EQ(sheet->sel.currentrow, 3);
    QTest::mouseClick(rh, Qt::LeftButton, Qt::ShiftModifier, rowPoint(6));
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{3, 4, 5, 6}));
    QTest::mouseClick(rh, Qt::LeftButton, Qt::ControlModifier, rowPoint(4));
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{3, 5, 6}));
    EXPECT_EQ(rh->headerWidth(), 45);

    QTest::mouseClick(sheet->rowindexheader(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(sheet->sel.multiplerowlist.size(), 30u);
    EXPECT_EQ(sheet->sel.multiplecollist.size(), 3u);
    // The corner widens the selection to everything but leaves the current row where the first
    // click in the row header put it.
    EXPECT_EQ(sheet->sel.currentrow, 3);
}

TEST_F(SheetTest, WheelScrollsByUnitsAndStopsAtTheEnds)
{
    open(numbered(200, 3));
    const double unit = sheet->scrollUnit();
    // An angle delta of 120 is one notch of a common mouse wheel; the negative sign turns it
    // downwards.
    QWheelEvent down(QPointF(50, 50), sheet->canvas()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet->canvas(), &down);
    EXPECT_NEAR(sheet->yview(), unit, 1.0);
    EXPECT_EQ(sheet->Yscrollbar()->value(), static_cast<int>(sheet->yview()));
    // This holds because one notch moves the view by at least a full row.
    EXPECT_GT(sheet->visiblerows.first, 0u);
    QWheelEvent up(QPointF(50, 50), sheet->canvas()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(sheet->canvas(), &up);
    EXPECT_EQ(sheet->yview(), 0);
    QApplication::sendEvent(sheet->canvas(), &up);
    EXPECT_EQ(sheet->yview(), 0);
    // At the bottom a further notch does not move the view.
    sheet->set_yviews(1.0);
    // The argument of set_yviews is a fraction of the table height. 1.0 would put the end of the
    // table at the top edge, so the view stops earlier, with the last row still in sight.
    const double bottom = sheet->yview();
    QApplication::sendEvent(sheet->canvas(), &down);
    EXPECT_EQ(sheet->yview(), bottom);
    // The last visible row is given as one past the end: 200 stands for row 199.
    EXPECT_EQ(sheet->visiblerows.last, 200u);
}

TEST_F(SheetTest, ShortcutsActOnlyOnTheSheetWithTheFocus)
{
    open(numbered(5, 3));
    // Has the same contents as the first sheet, so the text at 1, 1 shows which of the two a key
    // has reached. The window owns it.
    auto* second = new SpreadSheet(window.get(), nullptr, numbered(5, 3));
    window->layout()->addWidget(second);
    second->show();
    QApplication::processEvents();

    // Typing Delete in another entry field changes no sheet.
    click(1, 1);
    key(Qt::Key_Escape);
    other->setFocus();
    QApplication::processEvents();
    key(Qt::Key_Delete);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text(1, 1), "b1");
    // Had Ctrl+A reached the sheet, five rows would be selected here.
    EXPECT_EQ(sheet->sel.multiplerowlist.size(), 1u);

    // Delete in the first sheet, Ctrl+Z in the second: the first stays cleared.
    sheet->canvas()->setFocus();
    key(Qt::Key_Delete);
    EXPECT_TRUE(sheet->model().df.at(1, 1).is_missing());
    second->canvas()->setFocus();
    // The second sheet has no snapshot of its own, so the key changes nothing there, and it must
    // not use the snapshot of the first sheet either.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sheet->model().df.at(1, 1).is_missing());
    EXPECT_EQ(second->model().getTextAt(1, 1), "b1");
}

TEST_F(SheetTest, UndoRestoresAndResizesColumnsButEditsAreNotUndone)
{
    open(numbered(5, 3));
    click(0, 0);
    type("edit");
    key(Qt::Key_Return);
    key(Qt::Key_Z, Qt::ControlModifier);  // no snapshot yet
    EXPECT_EQ(text(0, 0), "a0edit");
    // The editor may have opened on the next cell by now (10 ms after Return):
    // let it store and close on losing the focus before the key arrives.
    sheet->canvas()->setFocus();
    // Lets the loss of focus be handled in full, so that the Delete below reaches the canvas and
    // clears the cell instead of editing text.
    QApplication::processEvents();
    key(Qt::Key_Delete);
    EXPECT_TRUE(sheet->model().df.at(0, 1).is_missing());
    sheet->sel.select_cell(0, 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    // The snapshot was taken at the Delete, after the edit had been stored, so undoing the Delete
    // does not take the edit back.
    EXPECT_EQ(text(0, 0), "a0edit");
    EXPECT_EQ(text(0, 1), "b0");
    // Undo uses the snapshot up, which is why a second undo in a row has nothing to restore.
    EXPECT_FALSE(sheet->prevdf.has_value());
}

TEST_F(SheetTest, DisplaySettingsAreAppliedCheckedAndCarriedOverToANewSheet)
{
    open(numbered(5, 3));
    // Good and bad entries are mixed on purpose. The text 12 is converted to a number and Center
    // to lower case; a row height that is no number, an unknown name and a colour entry that is no
    // map are passed over without stopping the entries around them.
    apply_options(SettingMap{{"font", "Arial"}, {"fontsize", "12"}, {"fontstyle", "Bold"}, {"align", "Center"},
                             {"cellwidth", 150}, {"showindex", 1}, {"rowheight", "tall"}, {"no_such", 3},
                             {"columncolors", "not a map"}},
                  *sheet);
    EXPECT_EQ(sheet->font, "Arial");
    EXPECT_EQ(sheet->fontsize, 12);
    EXPECT_EQ(sheet->thefont.pointSize(), 12);
    EXPECT_TRUE(sheet->thefont.bold());
    EXPECT_EQ(sheet->align, "center");
    EXPECT_EQ(sheet->cellwidth, 150);
    EXPECT_TRUE(sheet->showindex);
    EXPECT_EQ(sheet->rowheight, 22);
    EXPECT_TRUE(sheet->columncolors.empty());

    sheet->resizeColumn(1, 250);
    sheet->columncolors["C"] = "#ffeeee";
    click(1, 0);
    click(3, 2, Qt::ShiftModifier);
    const SettingMap snapshot = getAttributes(*sheet);
    // The table itself is not part of the settings, so they can be carried over to a sheet that
    // shows other data.
    EXPECT_EQ(snapshot.count("_model"), 0u);
    // Pixel sizes and widths go out as whole numbers.
    EXPECT_EQ(snapshot.at("cellwidth"), SettingValue(150));
    for (const auto& [label, width] : snapshot.at("columnwidths").as<SettingMap>())
        EXPECT_TRUE(width.is<long long>()) << label;
    // Rows 1 to 3 come from the click and the Shift + click above; the selection travels with the
    // display settings.
    EXPECT_EQ(snapshot.at("multiplerowlist"), SettingValue(SettingList{1, 2, 3}));

    // Has the window as parent and is also held by a unique_ptr. That works because the copy is
    // destroyed first, at the end of the test, and a destroyed QWidget removes itself from its
    // parent.
    auto copy = std::make_unique<SpreadSheet>(window.get(), nullptr, numbered(5, 3));
    setAttributes(*copy, snapshot);
    // Follows setAttributes because thefont is derived from the font name, size and style that
    // were just carried over.
    copy->setFont();
    EXPECT_EQ(copy->columnwidths["B"], 250);
    EXPECT_EQ(copy->columncolors["C"], "#ffeeee");
    EXPECT_EQ(copy->align, "center");
    EXPECT_EQ(copy->thefont.pointSize(), 12);
    EXPECT_EQ(copy->sel.multiplecollist, (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(copy->sel.startrow, 1);
    copy->show();
    EXPECT_DOUBLE_EQ(copy->columnWidth(1), 250);  // sizing keeps a width above 200
}

TEST_F(SheetTest, TablesWithoutRowsOrColumnsTakeClicksAndKeysSafely)
{
    // The three shapes are neither rows nor columns, columns without rows, and rows without
    // columns. Each is taken by value so that it can be moved into the sheet.
    for (Table t : {Table(), Table::with_shape(0, {Label("Dose"), Label("Response")}),
                    Table::with_shape(3, std::vector<Label>{})}) {
        open(std::move(t));
        const std::size_t rows = sheet->model().getRowCount(), cols = sheet->model().getColumnCount();
        QTest::mouseClick(sheet->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QTest::mouseClick(sheet->canvas(), Qt::RightButton, Qt::NoModifier, QPoint(30, 10));
        QGuiApplication::clipboard()->setText("1\t2\n3\t4\n");
        sheet->canvas()->setFocus();
        for (int k : {int(Qt::Key_Right), int(Qt::Key_Left), int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Delete)})
            key(k);
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Z, Qt::ControlModifier);
        // An arrow key could have scheduled an editor, so the check for none has to come after the
        // delay.
        waitForEditor();
        EXPECT_EQ(sheet->model().getRowCount(), rows);
        EXPECT_EQ(sheet->model().getColumnCount(), cols);
        EXPECT_EQ(sheet->cellentry(), nullptr);
        // The product is zero as soon as one of the two ranges is empty, so a single check fits
        // all three shapes.
        EXPECT_EQ(sheet->visiblerows.size() * sheet->visiblecols.size(), 0u);
        QImage image(sheet->canvas()->size(), QImage::Format_RGB32);
        QPainter p(&image);
        sheet->renderGrid(p, image.size());
        p.end();
        EXPECT_EQ(image.pixelColor(20, 20), QColor(217, 217, 217));  // the empty canvas colour
        // Destroys the sheet before the next shape is tried; sheet and other must not be used
        // until open sets them again.
        window.reset();
    }
}

TEST_F(SheetTest, AClickRightOfTheLastColumnSavesTheEditOnly)
{
    open(numbered(5, 3));
    click(1, 1);
    click(2, 2, Qt::ShiftModifier);
    click(1, 1);
    type("!");
    // 40 pixels past the right edge of the last column, converted to canvas coordinates. The
    // assertion after it makes sure that the canvas really extends that far.
    const int beyond = static_cast<int>(sheet->tablewidth + 40 - sheet->xview());
    ASSERT_LT(beyond, sheet->canvas()->width());
    QTest::mouseClick(sheet->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(beyond, 30));
    EXPECT_EQ(text(1, 1), "b1!");
    EXPECT_EQ(sheet->cellentry(), nullptr);
    EXPECT_EQ(sheet->sel.currentrow, 1);
    EXPECT_EQ(sheet->sel.currentcol, 1);
}

TEST_F(SheetTest, DraggingPastTheViewScrollsIt)
{
    // 500 rows of 22 pixels are far taller than the window, so there are rows below the view to
    // scroll to.
    open(numbered(500, 3));
    QWidget* c = sheet->canvas();
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, cellPoint(2, 0));
    // The pointer below the grid, over a row that exists.
    send_move(c, QPoint(50, c->height() + 30), Qt::LeftButton);
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(50, c->height() + 30));
    EXPECT_GT(sheet->yview(), 0);
    const long long end = sheet->sel.multiplerowlist.back();
    EXPECT_EQ(sheet->sel.multiplerowlist.front(), 2);
    // The row under the pointer is worked out after the scrolling, so the selection must end at
    // the row that lies there now and not at the one that was there when the move began.
    EXPECT_EQ(end, sheet->get_row_clicked(c->height() + 30));
    EXPECT_GE(static_cast<long long>(sheet->visiblerows.last), end);
}

TEST_F(SheetTest, ASheetShownByItsTabIsLaidOut)
{
    // Builds its own window, because open shows the sheet itself. Here the sheet becomes visible
    // through its tab alone, and that must be enough to size and lay it out.
    window = std::make_unique<QWidget>();
    auto* tabs = new QTabWidget(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(tabs);
    Table t = numbered(5, 2);
    t.set(0, 1, Cell(std::string(60, 'w')));
    // Created without a parent; addTab hands it over to the tab widget, which then owns it.
    auto* inTab = new SpreadSheet(nullptr, nullptr, std::move(t));
    tabs->addTab(inTab, "Sheet1");
    window->resize(800, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The 60 letters would need more room than this, so the width stops at its upper limit of 300.
    EXPECT_DOUBLE_EQ(inTab->columnWidth(1), 300);  // sized on first showing
    EXPECT_GT(inTab->visiblerows.size(), 0u);
}

// Records the context menu requests of right clicks.
class MenuSheet : public SpreadSheet {
public:
    using SpreadSheet::SpreadSheet;
    // Returning null keeps a real menu from opening during the test; the counter shows that the
    // request was made.
    QMenu* popupMenu(const QPoint&) override
    {
        ++menus;
        return nullptr;
    }
    int menus = 0;
};

TEST_F(SheetTest, RightClickKeepsASelectionItLiesInAndAsksForTheMenu)
{
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* menusheet = new MenuSheet(window.get(), nullptr, numbered(10, 4));
    // The fixture's cellPoint and drag work on sheet, so it must point at this sheet too;
    // menusheet is kept for access to the counter.
    sheet = menusheet;
    layout->addWidget(sheet);
    window->resize(700, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drag(2, 1, 4, 2);
    QTest::mouseClick(sheet->canvas(), Qt::RightButton, Qt::NoModifier, cellPoint(3, 2));
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{2, 3, 4}));
    EXPECT_EQ(sheet->sel.multiplecollist, (std::vector<long long>{1, 2}));
    EXPECT_EQ(menusheet->menus, 1);
    // Row 8, column 3 lies outside the dragged range, so this right click replaces the selection
    // with that one cell before the menu is requested.
    QTest::mouseClick(sheet->canvas(), Qt::RightButton, Qt::NoModifier, cellPoint(8, 3));
    EXPECT_EQ(sheet->sel.multiplerowlist, (std::vector<long long>{8}));
    EXPECT_EQ(sheet->sel.currentcol, 3);
    EXPECT_EQ(sheet->cellentry(), nullptr);  // a right click opens no editor
    // Below the last row: the same menu, the selection as it was.
    const int below = static_cast<int>(sheet->getCellCoords(12, 0).y1 + 5 - sheet->yview());
    QTest::mouseClick(sheet->canvas(), Qt::RightButton, Qt::NoModifier, QPoint(30, below));
    EXPECT_EQ(sheet->sel.currentrow, 8);
    EXPECT_EQ(menusheet->menus, 3);
}

TEST_F(SheetTest, HeaderSizesFollowLabelsAndRowNumbers)
{
    Table t = Table::with_shape(12000, {Label("Dose"), Label("Two\nlines")});
    open(std::move(t));
    EXPECT_EQ(sheet->colheader()->headerHeight(), 44);
    EXPECT_EQ(sheet->colheader()->height(), 44);
    // At the top the row numbers have at most two digits, which would need 2 x 8.5 + 6 = 23
    // pixels, so the smallest width of 45 applies.
    EXPECT_DOUBLE_EQ(sheet->rowheader()->headerWidth(), 45);
    // Rows numbered from 10000 on widen the row header: 5 x 8.5 + 6.
    sheet->set_yviews(9999.0 * 22 / (12000.0 * 22 + 10));
    EXPECT_GE(sheet->visiblerows.last, 10000u);
    EXPECT_DOUBLE_EQ(sheet->rowheader()->headerWidth(), 48.5);

    // Shown row labels of a stacked import: one label column per level.
    Table s = Table::with_shape(3, {Label("A")});
    s.set_row_labels({Label("Sheet1"), Label("Sheet1"), Label("Sheet2")}, {Label(0), Label(1), Label(0)});
    open(std::move(s));
    sheet->showindex = true;
    // Setting showindex directly changes nothing on screen by itself; the header widths are worked
    // out anew by this redraw.
    sheet->redraw();
    ASSERT_EQ(sheet->rowheader()->widths().size(), 2u);
    // The longest label of the first level, Sheet1, has 6 characters, giving 57 pixels; the second
    // level has one digit, giving 14.5. Together they exceed the smallest width, so the sum is
    // used as it is.
    EXPECT_DOUBLE_EQ(sheet->rowheader()->widths()[0], 6 * 8.5 + 6);
    EXPECT_DOUBLE_EQ(sheet->rowheader()->widths()[1], 1 * 8.5 + 6);
    EXPECT_DOUBLE_EQ(sheet->rowheader()->headerWidth(), 57 + 14.5);
}

TEST_F(SheetTest, AFewHundredRowsDrawAsACleanGrid)
{
    Table t = Table::with_shape(300, {Label("Dose"), Label("Replicate No."), Label("Response"), Label("Note")});
    for (std::size_t r = 0; r < 300; ++r) {
        // Four rows share a dose. The integer division comes first, so rows 4 to 7 give 10 and
        // rows 8 to 11 give 20, while the first four rows are the control.
        t.set(r, 0, Cell(r < 4 ? std::string("Control") : std::to_string(r / 4 * 10)));
        t.set(r, 1, Cell(std::to_string(r % 4 + 1)));
        t.set(r, 2, Cell(std::to_string(0.5 + static_cast<double>(r % 7) * 1.25)));
        if (r % 9 == 0)
            t.set(r, 3, Cell(std::string("a long note that is cut at the edge of its cell")));
    }
    open(std::move(t));
    click(2, 1);
    drag(5, 1, 8, 2);
    // The clicks may have moved the view, and the checks below count on row 0 being at the top.
    sheet->set_yviews(0.0);
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The screenshot is kept only when asked for (to look at the grid by eye).
    if (const char* keep = std::getenv("SHEET_GRID_KEEP"))
        shot.save(QString::fromLocal8Bit(keep));
    EXPECT_EQ(sheet->visiblerows.first, 0u);
    // 40 rows need 880 pixels and the window is 600 high, so just part of the 300 rows may be
    // counted as visible.
    EXPECT_LT(sheet->visiblerows.last, 40u);

    // A grid line runs down the left edge of column 1, in the grid colour.
    QImage grid(sheet->canvas()->size(), QImage::Format_RGB32);
    QPainter p(&grid);
    sheet->renderGrid(p, grid.size());
    // Painting has to be finished before the pixels of the image are read.
    p.end();
    const int x = static_cast<int>(sheet->col_positions[1]);
    // A height of 311 falls inside row 14, which spans 308 to 330, so the colour comes from the
    // vertical line and not from a line between two rows.
    EXPECT_EQ(grid.pixelColor(x, 300 + 11), QColor("#C5C5C5"));
    // 40 pixels further right is the inside of a cell, past its short text. When the canvas is
    // lower than 660 pixels the sample is taken 3 pixels above its bottom edge, which also shows
    // that the grid is painted all the way down.
    EXPECT_EQ(grid.pixelColor(x + 40, 30 * 22 > grid.height() ? grid.height() - 3 : 300), QColor(Qt::white));
}

}  // namespace
}  // namespace ostrivan
