// The workbook of sheets: adding, removing, copying, renaming, closing with
// the save prompt, and ending the program.

#include "window_fixture.h"

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {
using K = ScriptedUserInteraction::Kind;

// Writes straight into the sheet's table without going through any editing in the window. The
// sheet is not checked for null, so it must exist, and the row and column must lie within its
// grid.
void put(SpreadSheet* s, std::size_t row, std::size_t col, table::Cell v)
{
    s->model().df.set(row, col, std::move(v));
}
}  // namespace

TEST(Workbook, NewSheetsAreProposedTheNextFreeNumberAndAddedAtTheEnd)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    EXPECT_EQ(w->propose_sheet_name(), "Sheet2");
    script.answer_text(QString("Sheet2"));
    w->addSheet();
    script.answer_text(QString("Sheet3"));
    w->addSheet();
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(w->getCurrentSheet(), "Sheet1");  // adding does not select
    // The two notions of current differ here: currenttable() follows the sheet added last, while
    // getCurrentSheet() follows the selected tab, which is still Sheet1.
    EXPECT_EQ(w->currenttable(), w->sheet("Sheet3"));
    EXPECT_EQ(w->propose_sheet_name(), "Sheet4");

    // With Sheet2 removed there are three tabs again, and Sheet3 is taken.
    w->nb()->setCurrentIndex(1);
    // deleteSheet() takes the selected tab and no name, so index 1, Sheet2, has to be selected
    // first.
    w->deleteSheet();
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Sheet1", "Sheet3"}));
    // Two tabs are left and Sheet2 is free again, yet it is not proposed: the proposal goes past
    // Sheet3, the highest number in use.
    EXPECT_EQ(w->propose_sheet_name(), "Sheet4");
    EXPECT_TRUE(script.messages().empty());  // removing asks nothing

    // A new sheet is the default empty grid: 40 rows, columns A to T.
    const table::Table& t = w->sheet("Sheet3")->model().df;
    EXPECT_EQ(t.row_count(), 40u);
    ASSERT_EQ(t.column_count(), 20u);
    EXPECT_EQ(t.column_label(0), table::Label("A"));
    EXPECT_EQ(t.column_label(19), table::Label("T"));
}

TEST(Workbook, SheetNamePromptRefusesBlankAndTakenNames)
{
    WindowEnv env;
    auto w = make_window();
    struct Case {
        std::optional<QString> typed;
        std::vector<std::pair<QString, QString>> messages;
    };
    const std::vector<Case> cases = {
        {QString(""), {{"Whoops", "Name should not be blank."}}},
        {QString("Sheet1"), {{"Name exists", "Sheet name already exists!"}}},
        {std::nullopt, {}},  // cancelled: nothing said
        // Names are exact: another case or a blank make another name.
        {QString("sheet1"), {}},
        {QString("Sheet1 "), {}},
    };
    // All cases share one window, so the expected tab count carries over: it stays 1 for the first
    // three and ends at 3 after the two accepted names.
    int tabs = 1;
    for (const auto& c : cases) {
        ScriptedUserInteraction script;
        script.answer_text(c.typed);
        auto added = w->addSheet();
        EXPECT_EQ(shown(script), c.messages) << c.typed.value_or("<cancel>").toStdString();
        // One record for the prompt and one for each message: after a refusal the name is not
        // asked for again, the command simply ends.
        ASSERT_EQ(script.records().size(), 1 + c.messages.size());
        EXPECT_EQ(script.records()[0].title, "New Sheet Name?");
        EXPECT_EQ(script.records()[0].text, "Enter Sheet Name:");
        // A result is there only if a sheet was made. It must equal the typed text exactly, so
        // "Sheet1 " keeps its trailing blank.
        if (added) {
            ++tabs;
            EXPECT_EQ(*added, *c.typed);
        }
        EXPECT_EQ(w->nb()->count(), tabs);
    }
    EXPECT_EQ(w->tab_names(), (std::vector<QString>{"Sheet1", "sheet1", "Sheet1 "}));
}

TEST(Workbook, TheLastSheetCannotBeRemoved)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    // A new window has a single sheet, so the very first removal already meets the limit.
    w->deleteSheet();
    EXPECT_EQ(shown(script), (std::vector<std::pair<QString, QString>>{
                                 {"Cannot Delete", "You cannot delete the last sheet."}}));
    EXPECT_EQ(script.messages()[0].message_kind, MessageKind::Information);
    EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"});
}

TEST(Workbook, RenameLeavesEverythingForBlankUnchangedTakenOrCancelled)
{
    WindowEnv env;
    auto w = make_window();
    {
        ScriptedUserInteraction s;
        w->addSheet(QString("Sheet2"));
    }
    struct Case {
        std::optional<QString> typed;
        std::vector<QString> tabs;
        std::vector<QString> order;
    };
    // The cases run one after another on the same window, and tab 0 must still be called Sheet1
    // for the first four. The one that really renames therefore has to come last.
    const std::vector<Case> cases = {
        {QString("Sheet2"), {"Sheet1", "Sheet2"}, {"Sheet1", "Sheet2"}},
        {QString(""), {"Sheet1", "Sheet2"}, {"Sheet1", "Sheet2"}},
        {QString("Sheet1"), {"Sheet1", "Sheet2"}, {"Sheet1", "Sheet2"}},
        {std::nullopt, {"Sheet1", "Sheet2"}, {"Sheet1", "Sheet2"}},
        // A new name keeps the tab's place; in the workbook's order the
        // renamed sheet moves to the end.
        {QString("Doses"), {"Doses", "Sheet2"}, {"Sheet2", "Doses"}},
    };
    // Kept from before the renaming, to show further down that Doses is the very same sheet object
    // and not a copy under a new name.
    SpreadSheet* first = w->sheet("Sheet1");
    for (const auto& c : cases) {
        ScriptedUserInteraction script;
        script.answer_text(c.typed);
        w->nb()->setCurrentIndex(0);
        w->renameSheet();
        // Unlike adding a sheet, renaming refuses without a word: even the taken name Sheet2 gives
        // only the prompt's own record.
        EXPECT_TRUE(script.messages().empty());
        ASSERT_EQ(script.records().size(), 1u);
        EXPECT_EQ(script.records()[0].title, "New sheet name?");
        // Tabs and workbook order are checked apart because they part ways on a real rename: the
        // tabs read Doses, Sheet2 while sheet_names() gives Sheet2, Doses.
        EXPECT_EQ(w->tab_names(), c.tabs);
        EXPECT_EQ(w->sheet_names(), c.order);
    }
    EXPECT_EQ(w->sheet("Doses"), first);
    EXPECT_EQ(w->sheet("Sheet1"), nullptr);
    EXPECT_EQ(w->getCurrentTable(), first);
}

TEST(Workbook, CopyHasItsOwnCellsAndSettingsAndComesBackNotBold)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    SpreadSheet* original = w->sheet("Sheet1");
    put(original, 0, 0, table::Cell("control"));
    put(original, 1, 0, table::Cell(2.5));
    // These settings are changed from their defaults first, so that a copy which merely started
    // with defaults would be noticed.
    original->fontstyle = "bold";
    original->floatprecision = 5;
    original->columnwidths["A"] = 250;  // wider than an automatic width

    script.answer_text(QString("Copy"));
    w->copySheet();
    SpreadSheet* copy = w->sheet("Copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(w->getCurrentTable(), copy);  // the copy is selected
    EXPECT_EQ(copy->model().df, original->model().df);
    EXPECT_EQ(copy->floatprecision, 5);
    EXPECT_EQ(copy->columnwidths["A"], 250);
    // The font style is the one setting here that does not come along. The copy starts with an
    // empty style and a font that is not bold, while the original stays bold.
    EXPECT_EQ(copy->fontstyle, "");
    EXPECT_EQ(original->fontstyle, "bold");
    EXPECT_FALSE(copy->thefont.bold());

    // Cells are copied, not shared.
    put(original, 0, 0, table::Cell("vehicle"));
    EXPECT_EQ(copy->model().df.at(0, 0), table::Cell("control"));
}

TEST(Workbook, CloseStudyAnswers)
{
    WindowEnv env;
    // The result has three states: no value when closing was called off, false when the workbook
    // was closed without saving, true when it was saved and closed. Callers must not treat the
    // empty result like false, since the workbook is then still open.
    struct Case {
        Answer answer;
        std::optional<QString> save_path;  // the save dialog's answer after Yes
        std::optional<bool> result;
        bool still_open;
    };
    const std::vector<Case> cases = {
        {Answer::Cancel, std::nullopt, std::nullopt, true},
        {Answer::No, std::nullopt, false, false},
        // Yes, then the save dialog is cancelled: nothing is lost, the
        // workbook stays open and unchanged.
        {Answer::Yes, std::nullopt, std::nullopt, true},
        {Answer::Yes, qstr(env.work() / "closed.osv"), true, false},
    };
    for (const auto& c : cases) {
        auto w = make_window();
        ScriptedUserInteraction script;
        put(w->sheet("Sheet1"), 0, 0, table::Cell("kept"));
        script.answer_yes_no_cancel(c.answer);
        // A path is queued only for Yes, as the save dialog opens in no other case. An empty path
        // stands for cancelling that dialog, which calls off the closing as well.
        if (c.answer == Answer::Yes)
            script.answer_path(c.save_path);
        EXPECT_EQ(w->closeStudy(), c.result);
        EXPECT_EQ(script.records()[0].title, "Close Study");
        EXPECT_EQ(script.records()[0].text, "Save this study?");
        EXPECT_EQ(w->projopen(), c.still_open);
        if (c.still_open) {
            ASSERT_TRUE(w->sheet("Sheet1"));
            // The cell was filled before the question, so finding it here shows that the sheet was
            // kept and not replaced by a new one.
            EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("kept"));
        } else {
            EXPECT_EQ(w->nb()->count(), 0);
            EXPECT_EQ(w->windowTitle(), "Ostrivan");
        }
        EXPECT_TRUE(script.messages().empty());
    }
    // Only the last case gives a path, so this file can come from that save alone.
    EXPECT_TRUE(fs::is_regular_file(env.work() / "closed.osv"));
}

TEST(Workbook, ClosingTheWindowOrExitAsksToSaveAndCancelKeepsRunning)
{
    WindowEnv env;
    // Both ways of ending must behave alike: closing the window itself and the exit command.
    for (bool by_exit : {false, true}) {
        auto w = make_window();
        {
            ScriptedUserInteraction script;
            script.answer_yes_no_cancel(Answer::Cancel);
            if (by_exit)
                w->request_exit();
            else
                w->close();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->nb()->count(), 1);
            // The question comes once for each attempt, not a second time when the exit goes on to
            // the window.
            ASSERT_EQ(script.records().size(), 1u);
            EXPECT_EQ(script.records()[0].title, "Close Study");
        }
        {
            // The same window is asked again after the Cancel, so a refused attempt must leave it
            // able to close later. No then ends it without a save dialog.
            ScriptedUserInteraction script;
            script.answer_yes_no_cancel(Answer::No);
            if (by_exit)
                w->request_exit();
            else
                w->close();
            EXPECT_FALSE(w->isVisible());
        }
    }
}

TEST(Workbook, AfterAClosedWorkbookSheetsCanBeAddedAndAreNotDroppedUnasked)
{
    WindowEnv env;
    auto w = make_window();
    {
        // loadStudy() closes the open workbook before it asks for a file. Cancelling the file
        // dialog therefore does not bring the old workbook back: the call returns false with no
        // tabs left.
        ScriptedUserInteraction script;
        script.answer_yes_no_cancel(Answer::No);
        script.answer_path(std::nullopt);  // the file dialog is cancelled
        EXPECT_FALSE(w->loadStudy());
        EXPECT_EQ(w->nb()->count(), 0);
        EXPECT_EQ(w->getCurrentTable(), nullptr);
        // Commands that need a sheet do nothing.
        w->copySheet();
        w->renameSheet();
        EXPECT_FALSE(w->exportCSV());
        // The two records are the closing question and the file dialog. Copying, renaming and
        // exporting added none, so with no sheet they return before asking anything.
        EXPECT_EQ(script.records().size(), 2u);
    }
    {
        ScriptedUserInteraction script;
        script.answer_text(QString("Sheet1"));
        // Adding a sheet to the empty window must make it count as an open workbook again, or the
        // next command would drop the typed cell without asking.
        ASSERT_TRUE(w->addSheet());
        put(w->sheet("Sheet1"), 0, 0, table::Cell("typed"));
    }
    // Replacing that workbook asks first.
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::Cancel);
    // Cancel at the closing question stops newStudy() before it replaces anything: it returns
    // false and the typed cell is still there.
    EXPECT_FALSE(w->newStudy());
    EXPECT_EQ(script.records().at(0).title, "Close Study");
    EXPECT_EQ(w->sheet("Sheet1")->model().df.at(0, 0), table::Cell("typed"));
}
