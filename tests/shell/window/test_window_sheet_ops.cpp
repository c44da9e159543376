// A sheet of the workbook: its context menu, the row and column
// operations with their undo snapshot, and its own file operations
// (template files, CSV import).

#include "window_fixture.h"

#include "shell/app_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

using Messages = std::vector<std::pair<QString, QString>>;

// Each row carries its own starting index, once as text under Dose and once as an integer under n:
// numbered(3) holds Doses "0", "1", "2" beside 0, 1, 2. After rows are deleted, the Dose column
// therefore shows which of the original rows are left.
table::Table numbered(std::size_t rows)
{
    std::vector<std::vector<table::Cell>> cells;
    for (std::size_t r = 0; r < rows; ++r)
        cells.push_back({table::Cell(std::to_string(r)), table::Cell(static_cast<long long>(r))});
    return table::Table::from_rows({"Dose", "n"}, cells);
}

// Members are built in the order they are declared, so env is in place before make_window() runs
// and is torn down only after the window. s is a plain pointer that this struct does not own.
struct SheetWindow {
    WindowEnv env;
    std::unique_ptr<TestWindow> w = make_window();
    SpreadSheet* s = nullptr;
    // Without a table, s is the Sheet1 that a new window already has, an empty grid of 40 rows by
    // 20 columns. With one, a further sheet called data is added and s points to that instead.
    explicit SheetWindow(std::optional<table::Table> t = std::nullopt)
    {
        // This script ends with the constructor, so the records a test reads later from its own
        // script hold only what the test itself set off.
        ScriptedUserInteraction quiet;
        if (t) {
            w->addSheet(QString("data"), std::move(t), nullptr, true);
            s = w->sheet("data");
        } else {
            s = w->sheet("Sheet1");
        }
    }
};

}  // namespace

TEST(SheetMenu, RightClickPostsTheSameMenuInsideAndOutsideTheTable)
{
    SheetWindow sw;
    const std::vector<QString> expected = {"Copy Data\tCtrl+C", "Paste Data\tCtrl+V", "Delete Data\tDel", "---",
                                           "Add Row(s)", "Delete Row(s)", "Add Column", "Delete Column", "---",
                                           "Undo\tCtrl+Z"};
    sw.s->handle_right_click(20, 30, QPoint(100, 100));
    ASSERT_TRUE(sw.s->rightmenu);
    EXPECT_TRUE(sw.s->rightmenu->isVisible());
    EXPECT_EQ(menu_texts(sw.s->rightmenu), expected);
    // A copy, not a reference: the second click is compared with the state the first click left,
    // not with the live list.
    const auto sel_before = sw.s->sel.multiplerowlist;
    // Far below the last row: the same menu, the selection as it was.
    sw.s->handle_right_click(20, 40 * 22 + 500, QPoint(100, 100));
    // The second click was at y = 40 * 22 + 500 = 1380, which lies past 40 rows as long as a row
    // is less than about 34 high.
    ASSERT_TRUE(sw.s->rightmenu);
    EXPECT_EQ(menu_texts(sw.s->rightmenu), expected);
    EXPECT_EQ(sw.s->sel.multiplerowlist, sel_before);
    sw.s->rightmenu->close();
    // The pointer may clear only after events have run, so it is polled for up to two seconds. The
    // wait also matters for the last check: with the old menu gone, a null rightmenu there proves
    // that no new one was made.
    EXPECT_TRUE(wait_until([&] { return !sw.s->rightmenu; }, 2000));  // gone once closed

    // Menus switched off: no menu.
    sw.s->enable_menus = false;
    sw.s->handle_right_click(20, 30, QPoint(100, 100));
    EXPECT_FALSE(sw.s->rightmenu);
}

TEST(SheetMenu, EntriesRunTheirOperations)
{
    SheetWindow sw(numbered(3));
    ScriptedUserInteraction script;
    // The answer is queued before the entry runs, because addRows asks for the number while it is
    // working: 3 rows plus 2 make the 5 expected below.
    script.answer_integer(2);
    sw.s->handle_right_click(20, 30, QPoint(10, 10));
    QMenu* menu = sw.s->rightmenu;
    ASSERT_TRUE(menu);
    // The entry is looked up by object name and triggered directly, so its operation has finished
    // by the time the row count is read.
    for (QAction* a : menu->actions())
        if (a->objectName() == "Add Row(s)")
            a->trigger();
    EXPECT_EQ(sw.s->model().df.row_count(), 5u);
    // A single record means that opening the menu asked nothing; the only question came from the
    // entry.
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].title, "Now many rows?");
    EXPECT_EQ(script.records()[0].text, "Number of rows:");
}

TEST(SheetRows, AddRowsAppendsEmptyRowsAndUndoTakesThemAway)
{
    SheetWindow sw;
    ASSERT_EQ(sw.s->model().df.row_count(), 40u);
    // A cancelled prompt and an answer of 0 are both no change. Neither may leave a snapshot in
    // prevdf, or a later undo would have a step that changed nothing.
    for (const std::optional<int>& answer : {std::optional<int>(), std::optional<int>(0)}) {
        ScriptedUserInteraction script;
        script.answer_integer(answer);
        sw.s->addRows();
        EXPECT_EQ(sw.s->model().df.row_count(), 40u);
        EXPECT_FALSE(sw.s->prevdf);
    }
    ScriptedUserInteraction script;
    script.answer_integer(5);
    sw.s->addRows();
    const table::Table& t = sw.s->model().df;
    ASSERT_EQ(t.row_count(), 45u);
    EXPECT_EQ(t.column_count(), 20u);
    // Row 44 is the last of the 40 + 5 rows, counted from 0. Its cells must read as empty text in
    // all 20 columns.
    for (std::size_t c = 0; c < t.column_count(); ++c)
        EXPECT_EQ(sw.s->model().getTextAt(44, c), "");
    // The sheet keeps its own row count beside the table, and it has to follow both the change and
    // the undo: 45 here, 40 again below.
    EXPECT_EQ(sw.s->rows, 45u);
    sw.s->undo();
    EXPECT_EQ(sw.s->model().df.row_count(), 40u);
    EXPECT_EQ(sw.s->rows, 40u);
}

TEST(SheetRows, DeleteRowsBySelectionOrCurrentRow)
{
    // After a deletion the selection moves to a row that still exists. Deleting row 5 selects row
    // 4, the one above; deleting row 0 leaves nothing above it, so the list becomes empty;
    // deleting the block 3 to 6 selects row 0.
    struct Case {
        std::vector<long long> selected;
        long long current;
        std::vector<std::string> doses_left;
        std::vector<long long> selected_after;
    };
    const std::vector<Case> cases = {
        {{3, 4, 5, 6}, 3, {"0", "1", "2", "7", "8", "9"}, {0}},
        {{5}, 5, {"0", "1", "2", "3", "4", "6", "7", "8", "9"}, {4}},
        {{0}, 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {}},
        // A current row outside the table deletes nothing.
        {{12}, 12, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {12}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh sheet, since the selection and the undo snapshot would otherwise
        // carry over from the case before.
        SheetWindow sw(numbered(10));
        ScriptedUserInteraction script;
        sw.s->sel.multiplerowlist = c.selected;
        sw.s->sel.currentrow = c.current;
        sw.s->deleteRow();
        EXPECT_TRUE(script.records().empty());  // no question
        const table::Table& t = sw.s->model().df;
        std::vector<std::string> doses;
        for (std::size_t r = 0; r < t.row_count(); ++r)
            doses.push_back(t.at(r, 0).as_text());
        EXPECT_EQ(doses, c.doses_left) << c.current;
        EXPECT_EQ(sw.s->sel.multiplerowlist, c.selected_after) << c.current;
        // Undo also runs after the case that deleted nothing, so it must leave a full table of 10
        // rows alone.
        sw.s->undo();
        EXPECT_EQ(sw.s->model().df.row_count(), 10u);
    }
}

TEST(SheetColumns, AddColumnRefusesATakenNameAndAppendsOtherwise)
{
    SheetWindow sw(numbered(2));
    {
        ScriptedUserInteraction script;
        // The name is checked before anything is changed: a taken one gives a message, a false
        // result and no snapshot.
        EXPECT_FALSE(sw.s->addColumn("Dose", "object"));
        EXPECT_EQ(shown(script), (Messages{{"Name exists", "Name already exists!"}}));
        EXPECT_FALSE(sw.s->prevdf);  // no snapshot taken
        // The type can be refused too: x is a free name, yet int8 is turned down and the table
        // stays at 2 columns.
        EXPECT_FALSE(sw.s->addColumn("x", "int8"));
        EXPECT_EQ(sw.s->model().df.column_count(), 2u);
    }
    ScriptedUserInteraction script;
    EXPECT_TRUE(sw.s->addColumn("Weight", "float64"));
    const table::Table& t = sw.s->model().df;
    ASSERT_EQ(t.column_count(), 3u);
    EXPECT_EQ(t.column_label(2), table::Label("Weight"));
    EXPECT_EQ(t.storage_type(2), table::StorageType::Float64);
    // Cells of a new column start out missing, not as zero, even when the column is numeric.
    EXPECT_TRUE(t.at(0, 2).is_missing());
    EXPECT_EQ(sw.s->cols, 3u);
    // The empty name is a label too while no column has it.
    EXPECT_TRUE(sw.s->addColumn("", "object"));
    EXPECT_EQ(sw.s->model().df.column_count(), 4u);
    EXPECT_TRUE(script.messages().empty());
}

TEST(SheetColumns, AddColumnThroughItsForm)
{
    reset_quit_state();  // earlier windows may have ended the event loop
    SheetWindow sw(numbered(2));
    ScriptedUserInteraction script;
    bool seen = false;
    // addColumn() does not return until its form is closed, so the form has to be filled in from
    // inside that wait. The timer is set beforehand and fires once the form's event loop is
    // running.
    QTimer::singleShot(0, [&] {
        // The test has no pointer to the form, so it searches the top-level windows and skips any
        // form that is not visible.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<MultipleValDialog*>(top);
            if (!form || !form->isVisible())
                continue;
            seen = form->windowTitle() == "New Column" && form->field_count() == 2;
            auto* type = qobject_cast<QComboBox*>(form->field(0));
            auto* name = qobject_cast<QLineEdit*>(form->field(1));
            if (type && name) {
                EXPECT_EQ(type->currentText(), "object");
                type->setCurrentText("float32");
                name->setText("Length");
            }
            // Accepting stands outside the check of the two fields on purpose: if a field had
            // another widget type, the form would still close and the test would fail instead of
            // hanging.
            form->accept();
        }
    });
    sw.s->addColumn();
    // Without this check, a callback that never found the form would go unnoticed until the column
    // checks, with no hint of the cause.
    EXPECT_TRUE(seen);
    const table::Table& t = sw.s->model().df;
    ASSERT_EQ(t.column_count(), 3u);
    EXPECT_EQ(t.column_label(2), table::Label("Length"));
    EXPECT_EQ(t.storage_type(2), table::StorageType::Float32);
}

TEST(SheetColumns, DeleteColumnsAsksAndUndoBringsThemBack)
{
    SheetWindow sw(numbered(3));
    // Taken by value, so it keeps the original labels and cells while the sheet's own table
    // changes.
    const table::Table before = sw.s->model().df;
    {
        ScriptedUserInteraction script;
        script.answer_yes_no(false);
        sw.s->selectAll();
        sw.s->deleteColumn();
        ASSERT_EQ(script.records().size(), 1u);
        EXPECT_EQ(script.records()[0].title, "Delete");
        EXPECT_EQ(script.records()[0].text, "Delete Column(s)?");
        EXPECT_EQ(sw.s->model().df, before);
    }
    ScriptedUserInteraction script;
    script.answer_yes_no(true);
    // There is no second selectAll(): this call relies on the selection having outlived the
    // refused deletion above.
    sw.s->deleteColumn();
    EXPECT_EQ(sw.s->model().df.column_count(), 0u);
    // The selection falls back to column 0 even though no column is left, so code that reads
    // multiplecollist cannot take its entries for existing columns.
    EXPECT_EQ(sw.s->sel.multiplecollist, std::vector<long long>{0});
    sw.s->undo();
    EXPECT_EQ(sw.s->model().df, before);
}

TEST(SheetFiles, TemplateFilesLoadWithEmptyCellsAndMissingOnesAreReported)
{
    SheetWindow sw(numbered(2));
    const table::Table before = sw.s->model().df;
    {
        ScriptedUserInteraction script;
        EXPECT_FALSE(sw.s->load_count());
        EXPECT_EQ(shown(script), (Messages{{"File Not Found", QString::fromUtf8("초기 데이터 파일을 찾을 수 없습니다:\n"
                                                                                  "count_initial_data.csv")}}));
        EXPECT_EQ(sw.s->model().df, before);
    }
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before load_range() reads it. The second data line has only two of the three
    // fields.
    std::ofstream(sw.env.support() / "range_initial_data.csv") << "Dose,Replicate No.,No. Exposed\n"
                                                                   "Control,1, \n"
                                                                   ",2\n";
    {
        ScriptedUserInteraction script;
        ASSERT_TRUE(sw.s->load_range());
        EXPECT_TRUE(script.records().empty());
        const table::Table& t = sw.s->model().df;
        ASSERT_EQ(t.row_count(), 2u);
        EXPECT_EQ(t.at(0, 2), table::Cell(" "));  // a blank stays a blank
        EXPECT_EQ(t.at(1, 0), table::Cell(""));
        EXPECT_EQ(t.at(1, 2), table::Cell(""));   // a short line: empty, not missing
    }
    // Two column names but three values: a line that is too long is an error, while the short line
    // above was filled up with an empty cell.
    std::ofstream(sw.env.support() / "algae_initial_data.csv") << "Dose,x\n1,2,3\n";
    ScriptedUserInteraction script;
    EXPECT_FALSE(sw.s->load_algae_data());
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0].title, "Load Error");
    // Only the start of the message is fixed here; the text after the blank line is left open.
    EXPECT_TRUE(script.messages()[0].text.startsWith(QString::fromUtf8("데이터 로드 중 오류가 발생했습니다:\n"
                                                                       "algae_initial_data.csv\n\n")));
    EXPECT_EQ(sw.s->model().df.row_count(), 2u);
}

TEST(SheetFiles, CsvImportReplacesTheTableOrKeepsItOnFailure)
{
    SheetWindow sw(numbered(2));
    const fs::path good = sw.env.work() / "good.csv";
    std::ofstream(good) << "Dose,Value\n0.10,1e3\n";
    const fs::path bad = sw.env.work() / "bad.csv";
    std::ofstream(bad) << "Dose\n1,2\n";
    {
        ScriptedUserInteraction script;
        // Given a path, the import opens no file dialog, so no answer is queued. The file fails
        // because its data line has more values than the header has names.
        EXPECT_FALSE(sw.s->importCSV(qstr(bad)));
        ASSERT_EQ(script.messages().size(), 1u);
        EXPECT_EQ(script.messages()[0].title, "Import Error");
        EXPECT_EQ(sw.s->model().df, numbered(2));
    }
    ScriptedUserInteraction script;
    script.answer_path(qstr(good));
    ASSERT_TRUE(sw.s->importCSV());
    EXPECT_EQ(script.records()[0].title, "Open CSV Data");
    // Imported values stay text exactly as written: as numbers, 0.10 would lose its last zero and
    // 1e3 would turn into 1000.
    EXPECT_EQ(sw.s->model().df.at(0, 0), table::Cell("0.10"));
    EXPECT_EQ(sw.s->model().df.at(0, 1), table::Cell("1e3"));
    // What is remembered is the folder of the chosen file, not the file itself.
    EXPECT_EQ(sw.s->importpath, qstr(sw.env.work()));
}
