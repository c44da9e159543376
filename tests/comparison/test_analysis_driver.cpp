// The analysis driver without windows: the start checks in their order and
// their texts, the analysis tables in dose order, the type and data checks,
// the report names, and whole column loops into fake report entries with a
// recording message service.
#include "comparison/analysis_driver.h"

#include "comparison/report_registry.h"
#include "comparison/statistical_report_entry.h"
#include "comparison/statistical_study_record.h"
#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "shell/report_output.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::comparison;
namespace fs = std::filesystem;

namespace {

using Kind = RecordingFeedback::Entry::Kind;

// Points the process-wide resource root and log folder into a temporary directory for the lifetime
// of one object, so a test can write its record, hand-off and log files without touching real
// ones. A test that uses it creates it first, before asking for a logger or a record path.
struct ResourceRoot {
    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared above it: members are built in declaration
    // order, and the other way round path() would be called on an object not yet constructed.
    fs::path root{dir.path().toStdString()};
    ResourceRoot()
    {
        set_resource_root(root);
        set_log_folder_override(root / "logs");
    }
    ~ResourceRoot()
    {
        // The destructor body runs before the members are destroyed, so both global settings are
        // reset while the temporary folder still exists. QTemporaryDir then removes the folder
        // with its contents.
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
};

// Reads one column as display texts in row order. Comparing texts lets a table in memory be
// checked against one read from a file, or a number cell against a text cell, without regard to
// the kind of cell.
std::vector<std::string> column_texts(const Table& t, const std::string& column)
{
    std::vector<std::string> out;
    for (const Cell& c : t.column(column).cells)
        out.push_back(c.display_text());
    return out;
}

// A count sheet: every dose with three replicates.
Table count_sheet(const std::vector<std::string>& doses, const std::vector<std::string>& columns)
{
    // The two key columns come first and the value columns follow in the order given. Replicate r
    // of dose number i (from 0) sits in row 3*i + r - 1, and the tests that overwrite single cells
    // rely on this.
    std::vector<table::Label> labels = {"Dose", "Replicate No."};
    for (const auto& c : columns)
        labels.emplace_back(c);
    std::vector<std::vector<Cell>> rows;
    // One counter runs along each row and on through the whole sheet, so no two value cells are
    // alike and a mixed-up row or column shows. With columns A and B the first row gets 10 and 11,
    // the second 12 and 13. All are whole and non-negative, so an untouched sheet passes as count
    // data.
    int v = 10;
    for (const auto& d : doses)
        for (int r = 1; r <= 3; ++r) {
            // Dose and replicate go in as text, even when the dose looks like a number. The tests
            // that need a true number cell build their own table.
            std::vector<Cell> row = {Cell(d), Cell(std::to_string(r))};
            for (std::size_t k = 0; k < columns.size(); ++k)
                row.emplace_back(std::to_string(v++));
            rows.push_back(row);
        }
    return Table::from_rows(labels, rows);
}

// Titles of the message boxes in the order they were shown, for tests where the exact text does
// not matter.
std::vector<std::string> notice_titles(const RecordingFeedback& fb)
{
    std::vector<std::string> out;
    for (const auto& e : fb.notices())
        out.push_back(e.title);
    return out;
}

}  // namespace

// ---- start checks ------------------------------------------------------------------

TEST(StartChecks, TheFirstFailingCheckGivesItsMessage)
{
    const std::vector<std::string> doses3 = {"Control", "1", "2"};
    // One selection with the message it must give. An empty title means the selection passes, and
    // the text is then not looked at.
    struct Case {
        Selection selection;
        int min_doses;
        std::optional<std::string> title;
        std::string text;
    };
    // The rows follow the order of the checks, and a row may break later rules too, which shows
    // who speaks first. "Count" is refused like an empty type because it is not the exact text of
    // kCountData. The wording for too few groups depends on the minimum: "three" is spelled out
    // for 3, while 2 appears as a digit. The last two rows pass: a control label may have spaces
    // around it, and a plain "0" serves as the control.
    const std::vector<Case> cases = {
        // No data type is the first thing said, even with nothing selected.
        {{"", {}, {}, ""}, 3, "Selection Error", "Please explicitly select a 'Data Type' first."},
        {{"Count", {"A"}, doses3, ""}, 3, "Selection Error", "Please explicitly select a 'Data Type' first."},
        {{kCountData, {}, doses3, ""}, 3, "Error", "No columns selected for analysis."},
        {{kContinuousData, {"Weight", "No. of Exposed", "Initial Count"}, doses3, ""}, 3, "Variable Selection Error",
         "Invalid Variable(s) detected: [ No. of Exposed, Initial Count ]\n\nFor 'Count' or 'Continuous' data, please "
         "'Remove' exposure count columns (e.g., No. of Exposed) from the 'Selected Variables' list.\nThese columns "
         "are only intended for 'Quantal Data' analysis."},
        // Quantal data may carry such a name: the next check speaks.
        {{kQuantalData, {"Number of dead"}, {"Control", "1"}, "N"}, 3, "Selection Error",
         "At least three groups (including a control) must be selected."},
        {{kCountData, {"A"}, {"Control"}, ""}, 2, "Selection Error",
         "At least 2 groups (including a control) must be selected."},
        {{kCountData, {"A"}, {"1", "2", "Positive"}, ""}, 3, "Selection Error",
         "A control group must be included for comparison."},
        {{kCountData, {"A"}, {" Vehicle Control ", "1", "2"}, ""}, 3, std::nullopt, ""},
        {{kCountData, {"A"}, {"0", "1"}, ""}, 2, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto m = check_selection(c.selection, c.min_doses);
        // Stops the test at the first case where message and expectation disagree on whether there
        // is one, since m and the title are dereferenced below.
        ASSERT_EQ(m.has_value(), c.title.has_value()) << c.text;
        if (!m)
            continue;
        EXPECT_EQ(m->title, *c.title);
        EXPECT_EQ(m->text, c.text);
        // Only the refusal of exposure count columns is a warning; the other refusals are errors.
        EXPECT_EQ(m->kind, *c.title == "Variable Selection Error" ? MessageKind::Warning : MessageKind::Error);
    }
}

namespace {

// The hooks of a run that record their calls.
struct RecordingHooks {
    // One text per hook call, in call order, so that a single comparison checks the order, the
    // arguments and that nothing else was called.
    std::vector<std::string> calls;
    // The defaults describe a run that succeeds. Each test block changes one of these settings to
    // make one step fail.
    bool consolidated = true, record_complete = true, progress_stopped = false;
    // An empty path stands for a user who chose no folder.
    fs::path folder = "/tmp/reports";
    bool loop_throws = false;

    // The progress bar handed to the run. It keeps a plain pointer to the recorder, because the
    // run owns the bar and may destroy it before the test looks; the stop flag therefore lives in
    // the recorder.
    struct Bar : RunProgress {
        RecordingHooks* owner;
        explicit Bar(RecordingHooks* o) : owner(o) {}
        void update(double, const std::string&) override {}
        void stop() override { owner->progress_stopped = true; }
    };

    // Builds hooks that capture this object by pointer. The recorder must outlive the returned
    // hooks and must not be copied or moved in between; the tests keep it as a local and pass the
    // hooks on as a temporary.
    RunHooks hooks()
    {
        RunHooks h;
        h.check_consolidated = [this](const auto&, const auto&) {
            calls.push_back("consolidated");
            return consolidated;
        };
        h.enter_data = [this] {
            calls.push_back("enter_data");
            return record_complete;
        };
        h.select_report_folder = [this](int n) {
            calls.push_back("folder " + std::to_string(n));
            return folder;
        };
        h.open_progress = [this]() -> std::unique_ptr<RunProgress> {
            calls.push_back("progress");
            return std::make_unique<Bar>(this);
        };
        h.execute_loop = [this](const std::vector<std::string>& cols, const MethodSettings& s, RunProgress* p,
                                const fs::path& f) {
            // Packs what reached the loop into one text: number of columns, data type, folder, and
            // " bar" if a progress object came along. Two count columns give "loop 2 Count Data
            // /tmp/reports bar". It is recorded before the throw below, so a failing loop still
            // shows as called.
            calls.push_back("loop " + std::to_string(cols.size()) + " " + s.data_type + " " + f.string() +
                            (p ? " bar" : ""));
            if (loop_throws)
                throw std::runtime_error("boom");
            return RunOutcome{true, {}};
        };
        return h;
    }
};

}  // namespace

// Each block starts with a fresh recorder and message service and breaks one step. The list of
// recorded calls then shows how far the run came, and the notices show who told the user.
TEST(Calculate, RunsItsStepsInOrderAndStopsWhereTheyFail)
{
    // Two columns, so the folder hook is expected to be asked with 2.
    const Selection ok{kCountData, {"A", "B"}, {"Control", "1", "2"}, ""};
    {
        RecordingHooks r;
        RecordingFeedback fb;
        EXPECT_TRUE(calculate(ok, 3, fb, r.hooks()));
        EXPECT_EQ(r.calls, (std::vector<std::string>{"consolidated", "enter_data", "folder 2", "progress",
                                                     "loop 2 Count Data /tmp/reports bar"}));
        EXPECT_TRUE(fb.notices().empty());
        EXPECT_TRUE(r.progress_stopped);
    }
    {  // a refused selection calls nothing of the dialog
        RecordingHooks r;
        RecordingFeedback fb;
        // Three groups satisfy the minimum of 3, so it is the lack of a control that refuses this
        // selection.
        EXPECT_FALSE(calculate({kCountData, {"A"}, {"1", "2", "3"}, ""}, 3, fb, r.hooks()));
        EXPECT_TRUE(r.calls.empty());
        EXPECT_EQ(notice_titles(fb), std::vector<std::string>{"Selection Error"});
    }
    {  // the consolidated check speaks for itself and ends the run before the record
        RecordingHooks r;
        r.consolidated = false;
        RecordingFeedback fb;
        EXPECT_FALSE(calculate(ok, 3, fb, r.hooks()));
        EXPECT_EQ(r.calls, std::vector<std::string>{"consolidated"});
        EXPECT_TRUE(fb.notices().empty());
    }
    {  // an incomplete record is a warning and the run goes on
        RecordingHooks r;
        r.record_complete = false;
        RecordingFeedback fb;
        EXPECT_TRUE(calculate(ok, 3, fb, r.hooks()));
        ASSERT_EQ(fb.notices().size(), 1u);
        EXPECT_EQ(fb.notices()[0].title, "Warning");
        EXPECT_EQ(fb.notices()[0].text, "Study Information is incomplete.");
        // The run reached its last step in spite of the warning; the first four letters are enough
        // to recognise the loop call.
        EXPECT_EQ(r.calls.back().substr(0, 4), "loop");
    }
    {  // no folder: no bar, no loop
        RecordingHooks r;
        r.folder.clear();
        RecordingFeedback fb;
        EXPECT_FALSE(calculate(ok, 3, fb, r.hooks()));
        EXPECT_EQ(r.calls, (std::vector<std::string>{"consolidated", "enter_data", "folder 2"}));
    }
    {  // a failure that leaves the loop: one box, the bar removed
        RecordingHooks r;
        // The exception leaves the loop hook, so calculate has to turn it into its false result
        // and one box, and stop the bar on this path as well.
        r.loop_throws = true;
        RecordingFeedback fb;
        EXPECT_FALSE(calculate(ok, 3, fb, r.hooks()));
        ASSERT_EQ(fb.notices().size(), 1u);
        EXPECT_EQ(fb.notices()[0].title, "Error");
        EXPECT_EQ(fb.notices()[0].text, "An error occurred: boom");
        EXPECT_TRUE(r.progress_stopped);
    }
}

// ---- dose labels --------------------------------------------------------------------

TEST(HypothesisDoseLabels, OnlyControlsAndWholeNumbersPass)
{
    // Labels with the first one that must be refused, or nothing if all pass. A number has to fill
    // the whole label apart from spaces around it, so " 1e-3" and "-5" pass and "10 mg/L" does
    // not. "nan" and "inf" are refused although number parsers commonly accept them. The offending
    // label comes back trimmed, so a blank one is returned as an empty text. "Positive Control" is
    // not taken for a control despite the word in it.
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
        {{"Control", "1", "10", "Positive Control"}, "Positive Control"},
        {{"Control", "10 mg/L"}, "10 mg/L"},  // the driver could read 10 from it; the check does not
        {{"Control", "10 ", " 1e-3", "-5", "0.0"}, std::nullopt},
        {{" Solvent Control ", "nan"}, "nan"},
        {{"Control", "inf"}, "inf"},
        {{"Control", "-INF"}, "-INF"},
        {{"Control", "  "}, ""},
    };
    // The last label is printed with a failure to tell the cases apart.
    for (const auto& [labels, bad] : cases)
        EXPECT_EQ(first_non_numeric_dose(labels), bad) << labels.back();
    const Message m = invalid_dose_group_message("Positive Control");
    EXPECT_EQ(m.title, "Invalid Dose Group");
    EXPECT_EQ(m.text,
              "A non-numeric dose group ('Positive Control') has been detected.\n\nThis type of group (e.g., a positive "
              "control) can cause errors in Hypothesis Test analysis (NOEC/LOEC).\n\nPlease remove this group from the "
              "'Selected Dose Groups' to proceed.");
}

// ---- analysis tables ------------------------------------------------------------------

TEST(PrepareColumn, ControlsFirstThenTheFirstNumberOfEachLabelSignsIncluded)
{
    // A mix of controls, signed numbers, a number with a unit, one label without a number and two
    // labels with the same number. The sort key is the first number in the label, so "0.5 mg/L"
    // sorts as 0.5, between -0.5 and 2; "Positive" has no key and goes last.
    const std::vector<std::string> doses = {"Control", "10", "2", "Positive", "-5", "0.5 mg/L", "-0.5",
                                            "Solvent Control", "10 mg/L"};
    const Table sheet = count_sheet(doses, {"A"});
    RecordingFeedback fb;
    const auto t = prepare_single_column_data(sheet, "A", kCountData, doses, "", &fb);
    ASSERT_TRUE(t);
    // Reduces the 27 rows to one entry for each run of equal labels. If the sort tore the three
    // replicates of a dose apart, that dose would appear twice here and the comparison would fail.
    std::vector<std::string> order;
    for (const auto& d : column_texts(*t, "Dose"))
        if (order.empty() || order.back() != d)
            order.push_back(d);
    // "-5" is minus five; "10" and "10 mg/L" are both ten and keep their sheet order.
    EXPECT_EQ(order, (std::vector<std::string>{"Control", "Solvent Control", "-5", "-0.5", "0.5 mg/L", "2", "10",
                                               "10 mg/L", "Positive"}));
    EXPECT_EQ(t->column_label(0).text(), "Dose");
    EXPECT_EQ(t->column_label(1).text(), "Replicate No.");
    EXPECT_EQ(t->column_label(2).text(), "A");
    // Nine doses with three replicates each: sorting must neither drop nor repeat a row.
    EXPECT_EQ(t->row_count(), doses.size() * 3);
    EXPECT_TRUE(fb.notices().empty());

    // Labels without any number keep their sheet order after the controls.
    const std::vector<std::string> words = {"High", "Control", "Low", "Medium"};
    const auto w = prepare_single_column_data(count_sheet(words, {"A"}), "A", kCountData, words, "", &fb);
    ASSERT_TRUE(w);
    // With three replicates, rows 0, 3, 6 and 9 are the first rows of the four groups.
    EXPECT_EQ(column_texts(*w, "Dose")[0], "Control");
    EXPECT_EQ(column_texts(*w, "Dose")[3], "High");
    EXPECT_EQ(column_texts(*w, "Dose")[6], "Low");
    EXPECT_EQ(column_texts(*w, "Dose")[9], "Medium");
}

// Follows one small sheet through different selections and data types. The message service is
// shared by all the calls, so the number of notices adds up from step to step.
TEST(PrepareColumn, OnlySelectedGroupsTrimmedLabelsAndTheColumnsOfTheDataType)
{
    // The dose cells are chosen to be awkward: a text with spaces around it, a true number, and an
    // empty cell that belongs to no group. The control is not in the first row, so the sorting
    // shows too.
    Table sheet = Table::from_rows({"Dose", "Replicate No.", "Exposed", "Dead", "Other"},
                                   {{Cell(" 5 "), Cell("1"), Cell("10"), Cell("2"), Cell("x")},
                                    {Cell("Control"), Cell("1"), Cell("10"), Cell("0"), Cell("y")},
                                    {Cell(25LL), Cell("1"), Cell("10"), Cell("7"), Cell("z")},
                                    {Cell(), Cell("1"), Cell("10"), Cell("1"), Cell("w")}});
    RecordingFeedback fb;
    // The selected "5" matches the sheet's " 5 ", and the result carries the trimmed label. For
    // quantal data the initial count column is placed before the analysed one, and "Other" is left
    // out.
    const auto q = prepare_single_column_data(sheet, "Dead", kQuantalData, {"Control", "5"}, "Exposed", &fb);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->column_labels(), (std::vector<table::Label>{"Dose", "Replicate No.", "Exposed", "Dead"}));
    EXPECT_EQ(column_texts(*q, "Dose"), (std::vector<std::string>{"Control", "5"}));
    // The values moved with their doses: the row of dose 5 came first in the sheet and now stands
    // behind the control.
    EXPECT_EQ(column_texts(*q, "Dead"), (std::vector<std::string>{"0", "2"}));

    // A sheet number (Excel import) is selected by its label.
    const auto n = prepare_single_column_data(sheet, "Dead", kCountData, {"25", "Control"}, "", &fb);
    ASSERT_TRUE(n);
    EXPECT_EQ(column_texts(*n, "Dose"), (std::vector<std::string>{"Control", "25"}));
    // The number 25 from the sheet has become the text "25" in the analysis table, so the doses
    // there can be compared as labels.
    EXPECT_TRUE(n->at(1, "Dose").is_text());
    EXPECT_TRUE(fb.notices().empty());

    // Count and continuous data need Replicate No.; the box comes each time.
    Table no_rep = sheet;
    // Works on a copy, because the complete sheet is needed again for the last call.
    no_rep.delete_column(no_rep.column_position("Replicate No."));
    EXPECT_FALSE(prepare_single_column_data(no_rep, "Dead", kCountData, {"Control", "5"}, "", &fb));
    ASSERT_EQ(fb.notices().size(), 1u);
    EXPECT_EQ(fb.notices()[0].title, "Data Error");
    EXPECT_EQ(fb.notices()[0].text, "Quantitative/Count data must contain 'Replicate No.' column.");
    // Quantal data go without it.
    EXPECT_TRUE(prepare_single_column_data(no_rep, "Dead", kQuantalData, {"Control", "5"}, "Exposed", &fb));
    // A column the sheet lacks is never replaced by another column.
    EXPECT_FALSE(prepare_single_column_data(sheet, "Gone", kCountData, {"Control"}, "", &fb));
    EXPECT_EQ(fb.notices().back().text, "The column 'Gone' was not found in the data sheet.");
}

// ---- type check ----------------------------------------------------------------------

TEST(TypeCheck, NumbersMustFitTheDataType)
{
    // Builds a table from parallel lists: row 0 is the control and the later rows are dose 5. The
    // lists must be equally long, since dead is read by the index of exposed. Count and continuous
    // cases use the same table and pass no initial count column, so only "Dead" is judged there.
    const auto quantal = [](std::vector<std::string> exposed, std::vector<std::string> dead) {
        std::vector<std::vector<Cell>> rows;
        for (std::size_t i = 0; i < exposed.size(); ++i)
            rows.push_back({Cell(i ? "5" : "Control"), Cell("1"), Cell(exposed[i]), Cell(dead[i])});
        return Table::from_rows({"Dose", "Replicate No.", "Exposed", "Dead"}, rows);
    };
    // The table is built ready for the check, so no selection or sorting is involved. Only a part
    // of the message is compared, because the full texts are long.
    struct Case {
        std::string name;
        Table table;
        std::string data_type, initial;
        std::optional<std::string> title;  // nothing: passes
        std::string text_part;
    };
    // Numbers are judged by value, not by spelling: "10.0" and "4.0" are whole, 2.5 is not. The
    // upper limit for quantal data is checked within a row: 4 affected of 3 exposed is refused,
    // although the other row has 10. In "continuous" the values -0.3 and 2.5 pass, which would
    // both be refused as count data.
    const std::vector<Case> cases = {
        {"quantal fine", quantal({"10", "10.0"}, {"0", "4"}), kQuantalData, "Exposed", std::nullopt, ""},
        // A row with an empty affected cell is not compared.
        {"quantal empty cell", quantal({"10", "3"}, {"0", ""}), kQuantalData, "Exposed", std::nullopt, ""},
        {"quantal no initial", quantal({"10", "10"}, {"0", "4"}), kQuantalData, "", "Configuration Error",
         "Initial Count Column is missing for Quantal Data."},
        {"quantal initial absent", quantal({"10", "10"}, {"0", "4"}), kQuantalData, "Alive", "Configuration Error",
         "Initial Count Column is missing for Quantal Data."},
        {"quantal no numbers", quantal({"10", "10"}, {"-", "x"}), kQuantalData, "Exposed", "Data Type Error",
         "The affected column 'Dead' holds no numbers in the selected dose groups."},
        {"quantal no initial numbers", quantal({"", "n/a"}, {"1", "2"}), kQuantalData, "Exposed", "Data Type Error",
         "The initial count column 'Exposed' holds no numbers"},
        {"quantal fraction", quantal({"10", "10"}, {"0", "2.5"}), kQuantalData, "Exposed", "Data Type Error",
         "Quantal Data requires non-negative integers for BOTH"},
        {"quantal negative", quantal({"-10", "10"}, {"0", "2"}), kQuantalData, "Exposed", "Data Type Error",
         "Data Structure Mismatch:\n\n"},
        {"quantal too many", quantal({"10", "3"}, {"0", "4"}), kQuantalData, "Exposed", "Data Error",
         "Logical Error in Data:\n\nThe number of 'Affected' subjects cannot exceed the 'Initial Count'."},
        {"count fraction", quantal({"10", "10"}, {"0", "2.5"}), kCountData, "", "Data Type Error",
         "Data Structure Mismatch for 'Dead':\n\nCount Data (e.g., Ames revertants, MN counts) requires strictly "
         "non-negative integers."},
        {"count negative", quantal({"10", "10"}, {"0", "-1"}), kCountData, "", "Data Type Error",
         "Please change the Data Type to 'Quantitative/Continuous Data'."},
        {"count whole", quantal({"10", "10"}, {"0", "4.0"}), kCountData, "", std::nullopt, ""},
        {"continuous", quantal({"10", "10"}, {"-0.3", "2.5"}), kContinuousData, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // A new message service for each case, so the expected number of boxes is either none or
        // one.
        RecordingFeedback fb;
        const bool ok = validate_data_type_match(c.table, "Dead", c.data_type, c.initial, fb);
        EXPECT_EQ(ok, !c.title.has_value()) << c.name;
        if (!c.title) {
            EXPECT_TRUE(fb.notices().empty()) << c.name;
            continue;
        }
        // Must be an ASSERT: the lines below read the first notice and would run past the end of
        // an empty list.
        ASSERT_EQ(fb.notices().size(), 1u) << c.name;
        EXPECT_EQ(fb.notices()[0].message, MessageKind::Error) << c.name;
        EXPECT_EQ(fb.notices()[0].title, *c.title) << c.name;
        EXPECT_NE(fb.notices()[0].text.find(c.text_part), std::string::npos) << c.name << ": " << fb.notices()[0].text;
    }
}

// ---- data checks -----------------------------------------------------------------------

TEST(DataChecks, GroupsWithFewerThanThreeNumbersAreNamed)
{
    // Comes before the logger is fetched, so the log folder override is already in place.
    ResourceRoot root;
    const auto log = general_logger();
    // Rows 0 to 2 are the control, 3 to 5 dose 2 and 6 to 8 dose 10.
    Table sheet = count_sheet({"Control", "2", "10"}, {"A", "B"});
    // In A: dose 10 holds one number; in B: dose 2 holds none.
    sheet.set(6, "A", Cell("-"));
    // Together with the "-" above this leaves only row 8 as a number, hence n=1 for dose 10 in A.
    sheet.set(7, "A", Cell(""));
    // All three replicates of dose 2 lose their number in B. That is n=0, which the message lists
    // apart from groups that merely have too few.
    for (std::size_t r = 3; r < 6; ++r)
        sheet.set(r, "B", Cell("n.d."));
    {
        RecordingFeedback fb;
        // Both columns are checked before anything is said, so the two faults share one box
        // instead of giving one each.
        EXPECT_FALSE(check_data_validity_consolidated(sheet, {"A", "B"}, {"Control", "10", "2"}, "", fb, log));
        ASSERT_EQ(fb.notices().size(), 1u);
        EXPECT_EQ(fb.notices()[0].title, "Data Warning");
        EXPECT_EQ(fb.notices()[0].text,
                  "Invalid data detected:\n- Less than 3 replicates: [ 10 (in A, n=1) ]\n- No data (n=0): [ 2 (in B) "
                  "]\n\nAll values in these group(s) are empty, '-', or non-numeric.\nPlease 'Remove' these group(s) "
                  "from the [Selected Dose Groups] list and try again.");
    }
    {  // the initial-count column is not counted; unselected groups are not looked at
        RecordingFeedback fb;
        // Both faults drop out here: dose 10 is not selected, and B, empty at dose 2, is named as
        // the initial count column. Column A has three numbers in each remaining group.
        EXPECT_TRUE(check_data_validity_consolidated(sheet, {"A", "B"}, {"Control", "2"}, "B", fb, log));
        EXPECT_TRUE(fb.notices().empty());
    }
    {  // a sheet without Dose is said, not silently refused
        RecordingFeedback fb;
        EXPECT_FALSE(check_data_validity_consolidated(Table::from_rows({"A"}, {{Cell("1")}}), {"A"}, {"Control"}, "",
                                                      fb, log));
        EXPECT_EQ(notice_titles(fb), std::vector<std::string>{"Data Error"});
    }
    {  // the written file is read back and its last column counted per group
        const fs::path file = root.root / "check.csv";
        RecordingFeedback fb;
        // The single-column table ends with column A, so A is what the file check counts. Dose 10
        // still has its one number there.
        auto t = prepare_single_column_data(sheet, "A", kCountData, {"Control", "2", "10"}, "", &fb);
        ASSERT_TRUE(t && write_csv(*t, file));
        // The check on the file names the dose without a column, unlike the check across columns
        // above.
        EXPECT_FALSE(check_data_validity(file, fb, log));
        ASSERT_EQ(fb.notices().size(), 1u);
        EXPECT_EQ(fb.notices()[0].text,
                  "Invalid data detected: Dose 10 has less than 3 replicates.\n\nAll values in these group(s) are "
                  "empty, '-', or non-numeric.\nPlease 'Remove' these group(s) from the [Selected Dose Groups] list "
                  "and try again.");
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the next line reads it.
        std::ofstream(root.root / "nodose.csv") << "Group,A\n1,2\n";
        // A file without a Dose column and a file that does not exist are both refused without a
        // box; the count below is still the 1 from before.
        EXPECT_FALSE(check_data_validity(root.root / "nodose.csv", fb, log));
        EXPECT_FALSE(check_data_validity(root.root / "missing.csv", fb, log));
        EXPECT_EQ(fb.notices().size(), 1u);
    }
}

// ---- report names ---------------------------------------------------------------------

TEST(ReportNames, StudyColumnAndSuffixCleanedForAFileName)
{
    // Spaces and hyphens survive, while ")", "(", "/" and "." each become one underscore. An empty
    // study name is replaced by "Multi_Group". In "_g__trend" the first of the two underscores is
    // the closing bracket and the second is the separator.
    EXPECT_EQ(statistical_report_stem("ex) Test-1234", "Dead", "hypothesis_report"), "ex_ Test-1234_Dead_hypothesis_report");
    EXPECT_EQ(statistical_report_stem("", "Body weight (g)", "trend_analysis_report"),
              "Multi_Group_Body weight _g__trend_analysis_report");
    EXPECT_EQ(statistical_report_stem("S/01", "a.b", "x"), "S_01_a_b_x");
}

// ---- the column loop --------------------------------------------------------------------

namespace {

// Runs the real column loop with a fake PDF entry and services that only record. The entry keeps
// copies of what it was given, and the tests compare these with the outcome, the boxes and the
// files on disk.
struct LoopFixture : testing::Test {
    ResourceRoot root;
    RecordingFeedback fb;
    // Copies of the requests. The table pointer inside them must not be followed after the call,
    // which is why the tables are copied on their own below.
    std::vector<ReportRequest> requests;
    // The table passed in memory and the hand-off file as it stood during the same call, at
    // matching indexes.
    std::vector<Table> tables_seen, files_seen;
    std::vector<fs::path> opened;
    std::vector<int> pauses;
    std::vector<std::pair<double, std::string>> bar;
    // Looked up at the time of each call, so a test can change it between two runs without
    // registering the entry again.
    std::set<std::string> failing;  // headers whose entry returns false
    AnalysisSpec spec;
    fs::path folder;
    // The end of every summary box: the folder the reports went to.
    std::string in_folder() const { return "\n\nReport folder:\n" + fs::absolute(folder).lexically_normal().string(); }

    struct Bar : RunProgress {
        LoopFixture* f;
        explicit Bar(LoopFixture* fx) : f(fx) {}
        void update(double p, const std::string& t) override { f->bar.emplace_back(p, t); }
        void stop() override {}
    } progress{this};

    void SetUp() override
    {
        // Must equal the name used for registering and unregistering the entry; the loop finds its
        // report writer through it.
        spec.analysis = "test_analysis";
        spec.title = "Test Analysis";
        spec.csv_file_name = "test_initial_data.csv";
        spec.report_suffix = "test_report";
        spec.pdf_module = "test_pdf_report_v1";
        spec.pdf_entry = "test_create_pdf";
        spec.word_module = "test_word_report_v1";
        spec.word_entry = "test_create_word";
        // Only named here, not created. The fake entry writes with an ofstream, which makes no
        // directories, so the loop has to create the folder before it calls the entry.
        folder = root.root / "reports";
        register_report_entry("test_analysis", ReportFormat::Pdf, [this](const ReportRequest& r) {
            requests.push_back(r);
            // A deep look at the table is possible only now, so it is copied before the entry
            // returns.
            tables_seen.push_back(*r.table);
            csv::ReadOptions o;
            // The file is read inside the call because the next column reuses the same path.
            files_seen.push_back(csv::read_file(r.table_path, o));
            // Checked after the recording, so a column that fails on purpose still counts as one
            // that reached its entry.
            if (failing.count(r.header_name))
                return false;
            // The stream closes at the end of this statement; the report is complete on disk
            // before success is returned.
            std::ofstream(r.report_path) << "%PDF-1.4 report of " << r.header_name;
            return true;
        });
    }
    // The registered function holds a pointer to this fixture and the registry outlives it.
    // Without this step a later lookup could call into a destroyed object.
    void TearDown() override { unregister_report_entries("test_analysis"); }

    LoopServices services()
    {
        LoopServices s;
        s.feedback = &fb;
        s.progress = &progress;
        // Notes the milliseconds instead of waiting, which keeps the tests fast.
        s.pause = [this](int ms) { pauses.push_back(ms); };
        s.open_report = [this](const fs::path& p) { opened.push_back(p); };
        return s;
    }
    // Runs the loop with the fixture's spec and folder. Study and format have defaults because
    // most tests do not depend on them.
    RunOutcome run(const Table& sheet, const std::vector<std::string>& columns, const MethodSettings& settings,
                   const std::string& study = "S1", const std::string& format = "PDF")
    {
        return execute_analysis_loop(sheet, columns, settings, spec, {study, format, folder}, services());
    }
};

}  // namespace

// Four columns, four fates: two reports whose cleaned names are equal, one column stopped by the
// type check, and one refused by its entry. The loop must carry on after each failure and report
// them together at the end.
TEST_F(LoopFixture, OneOutcomePerColumnEntriesCalledOnceNamesNeverCollide)
{
    Table sheet = count_sheet({"Control", "1", "2"}, {"a/b", "a_b", "Bad", "Dead"});
    // Row 4 is the second replicate of dose 1. One fraction is enough to make the column unfit for
    // count data.
    sheet.set(4, "Bad", Cell("2.5"));
    failing = {"Dead"};
    const MethodSettings settings{kCountData, {"Control", "1", "2"}, ""};
    const RunOutcome out = run(sheet, {"a/b", "a_b", "Bad", "Dead"}, settings);

    ASSERT_EQ(out.columns.size(), 4u);
    EXPECT_TRUE(out.reached_end);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Produced);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::Produced);
    EXPECT_EQ(out.columns[2].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[3].status, ColumnStatus::Failed);
    // Cleaned names that collide get "_2": the first report is never overwritten.
    EXPECT_EQ(out.columns[0].report, folder / "S1_a_b_test_report.pdf");
    // Both "a/b" and "a_b" clean to "a_b", so the second stem gets its number before the
    // extension.
    EXPECT_EQ(out.columns[1].report, folder / "S1_a_b_test_report_2.pdf");
    EXPECT_TRUE(fs::exists(out.columns[0].report) && fs::exists(out.columns[1].report));

    // Every entry call carries the four arguments and the table; nothing twice.
    ASSERT_EQ(requests.size(), 3u);  // "Bad" never reached its entry
    EXPECT_EQ(requests[0].header_name, "a/b");
    EXPECT_EQ(requests[1].header_name, "a_b");
    EXPECT_EQ(requests[2].header_name, "Dead");
    // All columns are handed over through this one file under the resource root.
    const fs::path hand_off = root.root / "hesk/app_support/test_initial_data.csv";
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].table_path, hand_off);
        EXPECT_TRUE(requests[i].report_path.is_absolute());
        EXPECT_EQ(requests[i].data_type, kCountData);
        EXPECT_EQ(requests[i].feedback, &fb);
        // The table in memory is the file, cell for cell.
        EXPECT_EQ(tables_seen[i].column_labels(), files_seen[i].column_labels());
        for (std::size_t c = 0; c < tables_seen[i].column_count(); ++c)
            EXPECT_EQ(column_texts(tables_seen[i], tables_seen[i].column_label(c).text()),
                      column_texts(files_seen[i], files_seen[i].column_label(c).text()));
    }
    // Only produced reports are opened; every column that reached its entry pauses.
    EXPECT_EQ(opened, (std::vector<fs::path>{out.columns[0].report, out.columns[1].report}));
    // Three pauses of 500 for "a/b", "a_b" and "Dead"; "Bad" adds none. The 800 comes once, at the
    // end of the loop.
    EXPECT_EQ(pauses, (std::vector<int>{500, 500, 500, 800}));
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.front().second, "Processing 'a/b' (1/4)...");
    // The first of four columns shows 1/4 = 25 percent while it is still being processed, so the
    // bar counts the current column as done.
    EXPECT_DOUBLE_EQ(bar.front().first, 25.0);
    EXPECT_EQ(bar.back(), (std::pair<double, std::string>{100.0, "2/4 reports generated."}));

    const auto notes = fb.notices();
    // One box for the type check of "Bad" and one summary. An entry that returns false adds no box
    // from the loop, so "Dead" is named only in the summary.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].title, "Data Type Error");
    EXPECT_EQ(notes[1].title, "Analysis Partially Complete");
    EXPECT_EQ(notes[1].message, MessageKind::Warning);
    EXPECT_EQ(notes[1].text,
              "2 of 4 report(s) were successfully generated.\n\nThe following 2 column(s) failed:\n  - Bad\n  - "
              "Dead\n\nPlease check the log for details." + in_folder());
}

// Two runs on the same sheet, one where all columns succeed and one where none does. The mixed
// case has its own test above.
TEST_F(LoopFixture, SummariesSayWhatHappened)
{
    const Table sheet = count_sheet({"Control", "1", "2"}, {"A", "B"});
    const MethodSettings settings{kCountData, {"Control", "1", "2"}, ""};
    {
        const RunOutcome out = run(sheet, {"A", "B"}, settings, "");
        EXPECT_EQ(out.produced(), 2);
        EXPECT_EQ(out.columns[0].report, folder / "Multi_Group_A_test_report.pdf");
        ASSERT_FALSE(fb.notices().empty());
        EXPECT_EQ(fb.notices().back().title, "Analysis Complete");
        EXPECT_EQ(fb.notices().back().text, "All 2 report(s) have been successfully generated." + in_folder());
        EXPECT_EQ(bar.back().second, "All reports successfully generated!");
    }
    // The message service belongs to the fixture and still holds the first run's boxes. The bar is
    // not cleared, but only its last entry is read.
    fb.entries.clear();
    failing = {"A", "B"};
    {
        const RunOutcome out = run(sheet, {"A", "B"}, settings);
        EXPECT_EQ(out.produced(), 0);
        EXPECT_EQ(fb.notices().back().title, "Analysis Failed");
        EXPECT_EQ(fb.notices().back().text,
                  "All 2 report(s) failed to generate.\n\nPlease check the data and try again." + in_folder());
        EXPECT_EQ(bar.back().second, "Report generation failed.");
    }
}

// The initial count column may stay among the selected columns of a quantal run. It is skipped as
// an analysis column, yet still appears in the table of the column that is analysed.
TEST_F(LoopFixture, QuantalRunSkipsTheInitialCountColumnAndCountsTheRest)
{
    Table sheet = count_sheet({"Control", "1", "2"}, {"Exposed", "Dead"});
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        sheet.set(r, "Exposed", Cell("10"));
        // Gives 0, 1, 2, 3, 0, 1, ... down the rows. At most 3 of 10 are affected, so the check
        // against the initial count passes.
        sheet.set(r, "Dead", Cell(std::to_string(r % 4)));
    }
    const RunOutcome out = run(sheet, {"Exposed", "Dead"}, {kQuantalData, {"Control", "1", "2"}, "Exposed"});
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Skipped);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::Produced);
    // Skipped columns stay in the outcome list but not in the total, so the summary speaks of 1
    // report and not of 1 of 2.
    EXPECT_EQ(out.counted(), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(tables_seen[0].column_labels(),  // the table pointer holds only during the call
              (std::vector<table::Label>{"Dose", "Replicate No.", "Exposed", "Dead"}));
    EXPECT_EQ(requests[0].data_type, kQuantalData);
    EXPECT_EQ(fb.notices().back().text, "All 1 report(s) have been successfully generated." + in_folder());
}

// An entry's own word is not enough: the loop also looks for the report file. Column A throws and
// column B returns true without writing, and both must end as failed with a box of their own.
TEST_F(LoopFixture, EntriesThatFailOrClaimSuccessWithoutAFileCountAsFailed)
{
    const Table sheet = count_sheet({"Control", "1", "2"}, {"A", "B"});
    // Takes the place of the entry from SetUp under the same name and format. TearDown removes it
    // in the same way.
    register_report_entry("test_analysis", ReportFormat::Pdf, [this](const ReportRequest& r) -> bool {
        requests.push_back(r);
        if (r.header_name == "A")
            throw std::runtime_error("the writer broke");
        return true;  // but writes nothing
    });
    const RunOutcome out = run(sheet, {"A", "B"}, {kCountData, {"Control", "1", "2"}, ""});
    EXPECT_EQ(out.produced(), 0);
    EXPECT_EQ(requests.size(), 2u);  // once each, no second call
    EXPECT_TRUE(opened.empty());
    const auto notes = fb.notices();
    // One box for each column and then the summary.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].title, "Report Error");
    EXPECT_EQ(notes[0].text, "Failed to generate the PDF report for 'A':\nthe writer broke\n\nThe previous report (if "
                             "any) has been restored.");
    EXPECT_EQ(notes[1].title, "Report Error");
    EXPECT_NE(notes[1].text.find("was not written"), std::string::npos);
    EXPECT_EQ(notes[2].title, "Analysis Failed");
}

// Only a PDF entry is registered, so asking for Word finds none. The lookup has to come before any
// column is worked on: the columns stay NotRun, no hand-off file appears, and a single box
// replaces the summary.
TEST_F(LoopFixture, WithoutARegisteredEntryModuleMissingAndNothingWritten)
{
    const Table sheet = count_sheet({"Control", "1", "2"}, {"A"});
    const RunOutcome out = run(sheet, {"A"}, {kCountData, {"Control", "1", "2"}, ""}, "S1", "Word");
    EXPECT_FALSE(out.reached_end);
    ASSERT_EQ(out.columns.size(), 1u);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::NotRun);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(fs::exists(root.root / "hesk/app_support/test_initial_data.csv"));
    ASSERT_EQ(fb.notices().size(), 1u);
    EXPECT_EQ(fb.notices()[0].title, "Module Missing");
    EXPECT_EQ(fb.notices()[0].text, "The Word report of the 'Test Analysis' analysis is not available in this version "
                                    "(test_word_report_v1: test_create_word).\n\nNo report was generated.");
    EXPECT_TRUE(pauses.empty());
}

// ---- study records and report saving ----------------------------------------------

TEST(StudyRecords, TextComesBackAsWrittenAndReportsNeverPrintNan)
{
    ResourceRoot root;
    StudyRecord rec;
    // Fills each column of the record. The study "007" and the value "1.50" would lose their zeros
    // if they were read as numbers, and the empty analyst makes the record incomplete.
    for (const auto& c : hypothesis_record_columns())
        rec.values.emplace_back(c, c == "study" ? "007" : c == "conc" ? "1.50" : c == "analyst" ? "" : "v");
    const fs::path path = study_record_path(kHypothesisRecordFile);
    write_study_record(rec, path);
    // Incomplete, and yet written just before: completeness is something the caller asks about,
    // not a condition for saving.
    EXPECT_FALSE(rec.complete());
    const LoadedRecord back = load_study_record(path, {"study", "species"});
    ASSERT_FALSE(back.error);
    EXPECT_EQ(back.values.at("study"), "007");
    EXPECT_EQ(back.values.at("conc"), "1.50");
    EXPECT_EQ(back.values.at("analyst"), "");

    // One required column that the file lacks is enough for an error, and the values are then left
    // empty instead of partly filled.
    const LoadedRecord lacking = load_study_record(path, {"study", "guideline", "media2"});
    ASSERT_TRUE(lacking.error);
    EXPECT_EQ(lacking.error->title, "Error");
    EXPECT_TRUE(lacking.values.empty());
    EXPECT_EQ(load_study_record(root.root / "none.csv", {}).error->text, "No saved data found.");

    // What a report reads with numbers recognised: a missing analyst is empty.
    csv::ReadOptions o;
    // The same file read with type recognition, where an empty cell could come back as something
    // other than a text. The value for the report must still be an empty text.
    o.cells = csv::CellReading::InferTypes;
    const Table t = csv::read_file(path, o);
    EXPECT_EQ(study_record_value(t, "analyst"), "");
    EXPECT_EQ(study_record_value(t, "no_column"), "");
    // The hint texts of the input form count as not filled in, so a report prints nothing for
    // them.
    const Table hints = Table::from_rows({"study", "guideline"}, {{Cell("ex) Test-1234"), Cell("'Direct input'")}});
    EXPECT_EQ(study_record_value(hints, "study"), "");
    EXPECT_EQ(study_record_value(hints, "guideline"), "");
}

namespace {
// A document whose save always fails and leaves the target file alone. The other two overrides are
// there only because the interface requires them.
struct FailingWord : WordReport {
    bool save(const fs::path&, std::string& error) override
    {
        error = "disk full";
        return false;
    }
    std::size_t body_paragraph_count() const override { return 0; }
    void add_page_break() override {}
};
}  // namespace

TEST(ReportSaving, AFailedWordSaveIsToldAndTheEarlierReportStays)
{
    ResourceRoot root;
    const fs::path report = root.root / "R.docx";
    // Closed at the end of the statement, so the earlier report is fully on disk before the save
    // is tried.
    std::ofstream(report) << "earlier report";
    FailingWord doc;
    RecordingFeedback fb;
    // The failure is told through the callback, and the single box expected below shows that it
    // runs once. It captures by reference, which is fine here because the locals outlive the call.
    EXPECT_FALSE(save_word_document(doc, report, [&] { tell_word_save_failure(fb, report); }));
    ASSERT_EQ(fb.notices().size(), 1u);
    EXPECT_EQ(fb.notices()[0].title, "Report Error");
    EXPECT_EQ(fb.notices()[0].text,
              "Failed to save the Word report:\n" + report.string() + "\n\nThe previous report (if any) has been restored.");
    // Reads the whole file back: the text must be unchanged, not merely the file still present.
    std::ifstream in(report);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "earlier report");
}
