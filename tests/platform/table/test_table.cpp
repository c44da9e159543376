/*
 * Exercises the table as a whole: construction, access errors, edits of rows and columns, numeric
 * reading, sorting, grouping, joining and equality. Small helpers flatten labels and cells into
 * string lists, so one comparison covers a complete result including its order. Several tests
 * start from dose_table, which builds a fresh table on each call, so edits in one test cannot
 * reach another. Two rules run through the tests: row labels are separate from row positions and
 * travel with their rows, and a column's storage type follows the cells written to it.
 */
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace ostrivan::table;

namespace {

// Number labels are turned into text as well, so a label 0 and a label "0" look alike in these
// lists.
std::vector<std::string> label_texts(const Table& t)
{
    std::vector<std::string> out;
    for (const auto& l : t.column_labels())
        out.push_back(l.text());
    return out;
}

// A two-level label is joined with a slash, and an empty first level shows as a leading slash, as
// in "/3".
std::vector<std::string> row_texts(const Table& t)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        RowLabel l = t.row_label(r);
        out.push_back(l.second ? l.first.text() + "/" + l.second->text() : l.first.text());
    }
    return out;
}

// Uses the text form, so missing cells appear as "nan" and empty text as "". A real NaN also
// prints "nan"; tests that must tell it from a missing cell ask the cell itself.
std::vector<std::string> column_texts(const Table& t, std::size_t c)
{
    std::vector<std::string> out;
    for (const auto& cell : t.cells(c))
        out.push_back(cell.text_form());
    return out;
}

// Dose / Replicate / Value, in entry order.
Table dose_table()
{
    // Doses are text, and two of them, Control and abc, are not numbers. In Value the text "7"
    // still counts as a number, while the missing cell and "n/a" do not, so five of the seven
    // cells are numeric. The rows get the labels 0 to 6.
    return Table::from_rows({"Dose", "Rep", "Value"},
                            {{"10", 1, 4.0},
                             {"Control", 1, 5.0},
                             {"2.5", 1, 3.0},
                             {"10", 2, 6.0},
                             {"Control", 2, "7"},
                             {"2.5", 2, Cell()},
                             {"abc", 1, "n/a"}});
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(TableConstruction, WithShapeFromRowsFromColumns)
{
    Table t = Table::with_shape(40, {"A", "B", "C"});
    EXPECT_EQ(t.row_count(), 40u);
    EXPECT_EQ(t.column_count(), 3u);
    EXPECT_TRUE(t.at(39, 2).is_missing());
    EXPECT_EQ(t.row_label(39).first, Label(39));
    EXPECT_EQ(t.row_label_levels(), 1u);

    Table r = Table::from_rows({"x", "y"}, {{1, "a"}, {2.5}});
    EXPECT_EQ(r.at(1, 0), Cell(2.5));
    EXPECT_TRUE(r.at(1, 1).is_missing());  // short row padded
    // 1 and 2.5 together make a float column, although the first cell stays a whole number.
    EXPECT_EQ(r.storage_type(0), StorageType::Float64);
    EXPECT_EQ(r.storage_type(1), StorageType::General);
    EXPECT_THROW(Table::from_rows({"x"}, {{1, 2}}), std::invalid_argument);

    Table c = Table::from_columns({Column{"a", {Cell(1), Cell(2)}, StorageType::Int64},
                                   Column{0, {Cell("p"), Cell("q")}, StorageType::General}});
    // A plain integer addresses a column by position, a Label by name: Label(0) finds the second
    // column here, not the first.
    EXPECT_EQ(c.at(1, Label(0)), Cell("q"));
    EXPECT_EQ(c.column_label(1).text(), "0");
    EXPECT_THROW(Table::from_columns({Column{"a", {Cell(1)}}, Column{"b", {}}}), std::invalid_argument);

    // Row labels given with the columns are kept; they must be one per row.
    Table l = Table::from_columns({Column{"a", {Cell(1), Cell(2)}}}, {Label("r1"), Label(7)});
    EXPECT_EQ(l.row_label(0).first, Label("r1"));
    EXPECT_EQ(l.row_label(1).first, Label(7));
    EXPECT_EQ(l.at(1, 0), Cell(2));
    EXPECT_THROW(Table::from_columns({Column{"a", {Cell(1), Cell(2)}}}, {Label(0)}), std::invalid_argument);
    // Labels that fit the first column do not excuse columns of unequal length.
    EXPECT_THROW(Table::from_columns({Column{"a", {Cell(1)}}, Column{"b", {}}}, {Label(0)}), std::invalid_argument);

    Table empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.next_row_number(), 0);
}

TEST(TableAccess, ErrorsNameWhatIsWrong)
{
    Table t = dose_table();
    EXPECT_EQ(t.at(1, Label("Dose")), Cell("Control"));
    // EXPECT_THROW would check only the type; the message has to be caught to verify that it names
    // the requested column.
    try {
        (void)t.at(0, Label("Dosis"));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("Dosis"), std::string::npos);
    }
    // With 7 rows and 3 columns, 7 and 3 are the first positions outside. The insertions below go
    // one further, because inserting directly after the last element is a position of its own.
    EXPECT_THROW((void)t.at(7, 0), std::out_of_range);
    EXPECT_THROW((void)t.at(0, 3), std::out_of_range);
    EXPECT_THROW(t.set(0, 3, Cell(1)), std::out_of_range);
    EXPECT_THROW(t.insert_column(4, "z"), std::out_of_range);
    EXPECT_THROW(t.insert_rows(8, 1), std::out_of_range);
    // A wrong number of cells is an invalid argument, as opposed to a wrong position, which is out
    // of range.
    EXPECT_THROW(t.append_column("z", {Cell(1)}), std::invalid_argument);
    EXPECT_EQ(t.find_column("Rep"), 1u);
    EXPECT_EQ(t.find_column("rep"), std::nullopt);
}

TEST(TableEditing, SetWidensTheStorageTypeAndKeepsOtherCells)
{
    Table t = Table::with_shape(3, {"A"});
    // An empty cell list stands for a column of missing cells at the table's full height.
    t.append_column("F", {}, StorageType::Float32);
    t.set(1, 1, Cell("text"));
    EXPECT_EQ(t.storage_type(1), StorageType::General);
    EXPECT_EQ(t.at(1, 1), Cell("text"));
    EXPECT_TRUE(t.at(0, 1).is_missing());
    EXPECT_TRUE(t.at(2, 1).is_missing());

    Table n = Table::from_rows({"n"}, {{1}, {2}});
    // Must hold before the write, otherwise the Float64 result below would not prove any widening.
    ASSERT_EQ(n.storage_type(0), StorageType::Int64);
    n.set(0, "n", Cell(0.5));
    EXPECT_EQ(n.storage_type(0), StorageType::Float64);
    EXPECT_EQ(n.at(1, 0), Cell(2));  // other cells keep their own kind
}

TEST(TableEditing, DeleteRowsKeepsOrderAndLabels)
{
    Table t = Table::with_shape(40, {"A"});
    for (std::size_t r = 0; r < 40; ++r)
        t.set(r, 0, Cell(static_cast<int>(r) * 10));
    std::vector<std::size_t> drop;
    for (std::size_t r = 0; r <= 30; ++r)
        drop.push_back(r);
    drop.push_back(5);    // duplicate
    drop.push_back(400);  // outside
    // Positions refer to the table before the deletion and act as a set: the repeated 5 removes
    // nothing more and 400 matches no row. So 31 of 40 rows go, and the 9 left keep their labels
    // 31 to 39.
    t.delete_rows(drop);
    EXPECT_EQ(row_texts(t), (Strings{"31", "32", "33", "34", "35", "36", "37", "38", "39"}));
    EXPECT_EQ(t.at(0, 0), Cell(310));
    EXPECT_EQ(t.at(8, 0), Cell(390));
}

TEST(TableEditing, NewRowLabelsContinueFromTheLargest)
{
    Table t = Table::with_shape(10, {"A", "B"});
    t.delete_rows({1, 2});
    // Eight rows remain, with 9 as the largest label, so the new ones get 10 and 11. Numbering by
    // row count would have produced 8 and 9 again.
    t.append_rows(2);
    EXPECT_EQ(row_texts(t), (Strings{"0", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));

    // Labels that are not all numbers: the number of rows + 1 onward.
    Table s = Table::with_shape(3, {"A"});
    s.set_row_labels({Label("x"), Label(7), Label("y")});
    // The 7 is ignored because its neighbours are text: 3 rows + 1 = 4.
    EXPECT_EQ(s.next_row_number(), 4);

    // Real labels: the largest, floored, + 1.
    s.set_row_labels({Label(0.5), Label(2.5), Label(1)});
    EXPECT_EQ(s.next_row_number(), 3);
}

TEST(TableEditing, InsertRowsInTheMiddle)
{
    Table t = Table::from_rows({"a", "b"}, {{1, "x"}, {2, "y"}, {3, "z"}});
    t.insert_rows(1, 2, {RowLabel{"p", std::nullopt}, RowLabel{"q", std::nullopt}});
    EXPECT_EQ(row_texts(t), (Strings{"0", "p", "q", "1", "2"}));
    // The old cells still print as "2" and "3", not "2.0": the column's type widens while the
    // cells keep their integer kind.
    EXPECT_EQ(column_texts(t, 0), (Strings{"1", "nan", "nan", "2", "3"}));
    EXPECT_EQ(column_texts(t, 1), (Strings{"x", "nan", "nan", "y", "z"}));
    // A whole-number column that gets missing cells is now a float column.
    EXPECT_EQ(t.storage_type(0), StorageType::Float64);
    // Labels, when given, must match the number of new rows, and they must have as many levels as
    // the table's labels.
    EXPECT_THROW(t.insert_rows(0, 2, {RowLabel{"only one", std::nullopt}}), std::invalid_argument);
    EXPECT_THROW(t.insert_rows(0, 1, {RowLabel{"s", Label(1)}}), std::invalid_argument);

    // A short row is padded with missing cells, a row longer than the table is refused.
    t.append_row({Cell(9)});
    EXPECT_EQ(t.row_count(), 6u);
    EXPECT_EQ(t.at(5, 0), Cell(9));
    EXPECT_TRUE(t.at(5, 1).is_missing());
    EXPECT_THROW(t.append_row({Cell(1), Cell(2), Cell(3)}), std::invalid_argument);
}

TEST(TableEditing, TwoLevelRowLabelsStayTwoLevel)
{
    Table t = Table::with_shape(2, {"A"});
    t.set_row_labels({Label("Sheet1"), Label("Sheet1")}, {Label(0), Label(1)});
    EXPECT_EQ(t.row_label_levels(), 2u);
    t.append_rows(1);
    EXPECT_EQ(t.row_label_levels(), 2u);
    // The appended row has an empty first level. Its number is 3, not 2, since the first-level
    // labels are text and the count rule applies: 2 rows + 1.
    EXPECT_EQ(row_texts(t), (Strings{"Sheet1/0", "Sheet1/1", "/3"}));
    t.delete_rows({0});
    EXPECT_EQ(row_texts(t), (Strings{"Sheet1/1", "/3"}));
    // Renumbering discards both levels and starts again from 0 with a single one.
    t.renumber_rows();
    EXPECT_EQ(t.row_label_levels(), 1u);
    EXPECT_EQ(row_texts(t), (Strings{"0", "1"}));
    EXPECT_THROW(t.set_row_labels({Label(1)}), std::invalid_argument);
}

TEST(TableEditing, RowLabelsToAndFromColumns)
{
    Table t = Table::from_rows({"Dose", "v"}, {{"Control", 1}, {Cell(), 2}, {true, 3}, {2.5, 4}});
    // The column leaves the table when it becomes the row labels. A missing cell turns into an
    // empty label and true into "True", while 2.5 stays a number.
    t.set_row_labels_from_column(0);
    EXPECT_EQ(label_texts(t), (Strings{"v"}));
    EXPECT_EQ(row_texts(t), (Strings{"Control", "", "True", "2.5"}));
    EXPECT_TRUE(t.row_label(3).first.is_real());

    Table x = Table::from_rows({"v"}, {{1}, {2}});
    x.set_row_labels({Label("S1"), Label("S2")}, {Label(0), Label(0)});
    // One name per label level is required. The refused call leaves the table as it was, which the
    // correct call right after it relies on.
    EXPECT_THROW(x.row_labels_to_columns({Label("sheet")}), std::invalid_argument);
    // The levels become the leading columns in their order, and the rows are then labelled 0, 1
    // again.
    x.row_labels_to_columns({Label("sheet"), Label("row")});
    EXPECT_EQ(label_texts(x), (Strings{"sheet", "row", "v"}));
    EXPECT_EQ(column_texts(x, 0), (Strings{"S1", "S2"}));
    EXPECT_EQ(x.at(1, 1), Cell(0));
    // Number labels come back as whole-number cells, so the new column is inferred as Int64.
    EXPECT_EQ(x.storage_type(1), StorageType::Int64);
    EXPECT_EQ(x.row_label_levels(), 1u);
    EXPECT_EQ(row_texts(x), (Strings{"0", "1"}));

    x.set_column_cells(2, {Cell("a"), Cell("b")});
    // Replacing all cells also sets the type anew: this column held whole numbers before.
    EXPECT_EQ(x.storage_type(2), StorageType::General);
    EXPECT_THROW(x.set_column_cells(2, {Cell("a")}), std::invalid_argument);
}

TEST(TableEditing, MoveColumn)
{
    struct Case { std::size_t from, to; Strings expected; };
    // The target is the column's position after the move. For 0 to 2, taking out A leaves B, C, D,
    // and A then goes in at index 2, giving B, C, A, D. A target beyond the end means last.
    const Case cases[] = {
        {0, 2, {"B", "C", "A", "D"}},
        {0, 3, {"B", "C", "D", "A"}},
        {0, 99, {"B", "C", "D", "A"}},
        {3, 0, {"D", "A", "B", "C"}},
        {1, 1, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        Table t = Table::with_shape(1, {"A", "B", "C", "D"});
        // A marked cell shows that the data moves together with its label.
        t.set(0, 0, Cell("a-cell"));
        t.move_column(c.from, c.to);
        EXPECT_EQ(label_texts(t), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(t.at(0, "A"), Cell("a-cell"));
    }
}

TEST(TableEditing, ColumnsInsertDeleteRenamePut)
{
    Table t = dose_table();
    t.insert_column(1, "New", {}, StorageType::Float64);
    EXPECT_EQ(label_texts(t), (Strings{"Dose", "New", "Rep", "Value"}));
    EXPECT_TRUE(t.at(3, 1).is_missing());
    // As with rows, a repeated position counts once and one outside is ignored.
    t.delete_columns({1, 1, 17});
    EXPECT_EQ(label_texts(t), (Strings{"Dose", "Rep", "Value"}));
    t.rename_column(1, "Replicate No.");
    // Renaming by label returns how many columns were renamed, not where they are: Value stands at
    // position 2, yet the result is 1.
    EXPECT_EQ(t.rename_column(Label("Value"), Label(0)), 1u);
    EXPECT_EQ(label_texts(t), (Strings{"Dose", "Replicate No.", "0"}));
    // An existing label has its cells replaced in place; an unknown one, as in the next call, is
    // appended at the end.
    t.put_column("Dose", std::vector<Cell>(7, Cell("d")));
    t.put_column("Extra", std::vector<Cell>(7, Cell(1.0)));
    EXPECT_EQ(label_texts(t), (Strings{"Dose", "Replicate No.", "0", "Extra"}));
    EXPECT_EQ(t.at(6, 0), Cell("d"));
    EXPECT_EQ(t.storage_type(3), StorageType::Float64);
    EXPECT_THROW(t.put_column("Dose", {Cell(1)}), std::invalid_argument);

    // The list sets the order of the result as well as the choice of columns.
    Table s = t.select_columns({3, 0});
    EXPECT_EQ(label_texts(s), (Strings{"Extra", "Dose"}));
    EXPECT_EQ(s.row_count(), 7u);
}

TEST(TableNumbers, NumericColumnAndCoercion)
{
    Table t = dose_table();
    const auto values = t.numeric_column(2);
    const std::vector<std::optional<double>> expected = {4.0, 5.0, 3.0, 6.0, 7.0, std::nullopt, std::nullopt};
    EXPECT_EQ(values, expected);
    // The same reading with NaN in place of an empty optional, hence isnan below: NaN compares
    // unequal to itself as a double.
    const auto nan = t.numeric_column_nan(0);
    EXPECT_EQ(nan[0], 10.0);
    EXPECT_TRUE(std::isnan(nan[1]));
    EXPECT_EQ(nan[2], 2.5);

    Table c = Table::from_rows({"x"}, {{"12"}, {" 2.50 "}, {"abc"}, {true}, {""}, {3}});
    // Works in place. Text that holds a whole number becomes an integer cell, true becomes 1, and
    // whatever has no number becomes missing. The 2.5 and the missing cells then make the column
    // Float64.
    c.coerce_to_numbers(0);
    EXPECT_EQ(c.at(0, 0), Cell(12));
    EXPECT_EQ(c.at(1, 0), Cell(2.5));
    EXPECT_TRUE(c.at(2, 0).is_missing());
    EXPECT_EQ(c.at(3, 0), Cell(1));
    EXPECT_TRUE(c.at(4, 0).is_missing());
    EXPECT_EQ(c.at(5, 0), Cell(3));
    EXPECT_EQ(c.storage_type(0), StorageType::Float64);

    Table w = Table::from_rows({"x"}, {{"1"}, {"2"}});
    w.coerce_to_numbers(0);
    EXPECT_EQ(w.storage_type(0), StorageType::Int64);
}

TEST(TableSort, StableMultiKeyNumeric)
{
    Table t = dose_table();
    // By dose as a number: 2.5, 2.5, 10, 10, then the labels without a
    // number in their present order (Control, Control, abc).
    Table s = t.sorted_by({SortKey{0, SortOrder::Ascending, SortCompare::Numeric}});
    EXPECT_EQ(column_texts(s, 0), (Strings{"2.5", "2.5", "10", "10", "Control", "Control", "abc"}));
    EXPECT_EQ(row_texts(s), (Strings{"2", "5", "0", "3", "1", "4", "6"}));  // labels travel
    EXPECT_EQ(t.at(0, 0), Cell("10"));  // the original is unchanged

    // Descending keeps the cells without a number last; rows tied on the
    // first key (also two without a number) are ordered by the second.
    Table d = t.sorted_by({SortKey{0, SortOrder::Descending, SortCompare::Numeric},
                           SortKey{1, SortOrder::Descending}});
    EXPECT_EQ(column_texts(d, 0), (Strings{"10", "10", "2.5", "2.5", "Control", "Control", "abc"}));
    // The three rows without a dose number tie on the first key and hold replicates 1, 2, 1 in
    // entry order. Descending gives 2, 1, 1, and stability puts Control's 1 before abc's.
    EXPECT_EQ(column_texts(d, 1), (Strings{"2", "1", "2", "1", "2", "1", "1"}));
}

TEST(TableSort, NaturalOrderOnMixedCells)
{
    Table t = Table::from_rows({"k"}, {{"b"}, {Cell()}, {2}, {"10"}, {0.5}, {"9"}, {std::nan("")}, {"B"}});
    t.sort_by({SortKey{0}});
    EXPECT_EQ(column_texts(t, 0), (Strings{"0.5", "2", "10", "9", "B", "b", "nan", "nan"}));
    t.sort_by({SortKey{0, SortOrder::Descending}});
    // Only the present values are reversed. Turning the whole ascending result around would have
    // put the two "nan" cells first.
    EXPECT_EQ(column_texts(t, 0), (Strings{"b", "B", "9", "10", "2", "0.5", "nan", "nan"}));
    // The missing cell and the NaN keep their relative order (stable).
    EXPECT_TRUE(t.at(6, 0).is_missing());
    // Both cells print as "nan", so only their kind shows which is which.
    EXPECT_TRUE(t.at(7, 0).is_real());
}

TEST(TableRows, SelectAndTake)
{
    Table t = dose_table();
    Table c = t.select_rows([](const Table& tb, std::size_t r) { return tb.at(r, 0) == Cell("Control"); });
    EXPECT_EQ(c.row_count(), 2u);
    EXPECT_EQ(row_texts(c), (Strings{"1", "4"}));
    EXPECT_EQ(column_texts(c, 2), (Strings{"5.0", "7"}));
    // Unlike delete_rows, this follows the list literally: repeats give repeated rows with the
    // same label, and a position outside throws.
    Table k = t.take_rows({6, 6, 0});
    EXPECT_EQ(row_texts(k), (Strings{"6", "6", "0"}));
    EXPECT_THROW(t.take_rows({7}), std::out_of_range);
    Table none = t.select_rows([](const Table&, std::size_t) { return false; });
    EXPECT_EQ(none.row_count(), 0u);
    // A selection that matches nothing still keeps the columns.
    EXPECT_EQ(none.column_count(), 3u);
}

TEST(TableGroup, OrderOfFirstAppearanceAndSorted)
{
    Table t = Table::from_rows({"Dose", "v"}, {{10, 1}, {0, 2}, {10.0, 3}, {"a", 4}, {Cell(), 5}, {0, 6}});
    auto g = t.group_by(0);
    ASSERT_EQ(g.size(), 3u);  // 10 and 10.0 are one key; the missing key is left out
    // The group carries the key cell of its first row, here the integer 10 and not the real 10.0;
    // equality of cells would tell them apart.
    EXPECT_EQ(g[0].key, Cell(10));
    EXPECT_EQ(g[0].rows, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(g[1].rows, (std::vector<std::size_t>{1, 5}));
    EXPECT_EQ(g[2].key, Cell("a"));

    // The second option keeps the group of the missing key, and the sorted order places it last.
    auto s = t.group_by(0, GroupOptions{GroupOrder::Sorted, true});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].key, Cell(0));
    EXPECT_EQ(s[1].key, Cell(10));
    EXPECT_EQ(s[2].key, Cell("a"));
    EXPECT_TRUE(s[3].key.is_missing());
    EXPECT_EQ(s[3].rows, (std::vector<std::size_t>{4}));
}

TEST(TableGroup, SummarizeSkipsCellsWithoutANumber)
{
    Table t = dose_table();
    // Expected values: pandas 1.5 groupby(sort=False) sum/mean/std/count
    // after pd.to_numeric(errors="coerce") on Value.
    struct Case { Statistic stat; Strings values; };
    // Dose 10 holds 4 and 6, Control holds 5 and the text "7", 2.5 has a single number and abc has
    // none. So one value gives no standard deviation, and an empty group still has sum 0 and count
    // 0 while its mean and maximum are missing.
    const Case cases[] = {
        {Statistic::Sum, {"10.0", "12.0", "3.0", "0.0"}},
        {Statistic::Mean, {"5.0", "6.0", "3.0", "nan"}},
        {Statistic::StdDev, {"1.4142135623730951", "1.4142135623730951", "nan", "nan"}},
        {Statistic::Count, {"2", "2", "1", "0"}},
        {Statistic::Max, {"6.0", "7.0", "3.0", "nan"}},
    };
    for (const auto& c : cases) {
        Table s = t.summarize(0, {2}, c.stat);
        EXPECT_EQ(label_texts(s), (Strings{"Dose", "Value"}));
        EXPECT_EQ(column_texts(s, 0), (Strings{"10", "Control", "2.5", "abc"}));
        EXPECT_EQ(column_texts(s, 1), c.values) << static_cast<int>(c.stat);
    }
    EXPECT_EQ(t.summarize(0, {2}, Statistic::Count).storage_type(1), StorageType::Int64);
}

TEST(TableConcat, UnionOfColumnsAndWorksheetKeys)
{
    Table a = Table::from_rows({"Dose", "x"}, {{0, 1.5}, {1, 2.5}});
    Table b = Table::from_rows({"y", "Dose"}, {{"p", 5}});
    Table s = Table::concat({a, b});
    // Columns appear in the order in which they are first met, so the order within the second
    // table does not matter for Dose.
    EXPECT_EQ(label_texts(s), (Strings{"Dose", "x", "y"}));
    EXPECT_EQ(column_texts(s, 0), (Strings{"0", "1", "5"}));
    EXPECT_EQ(column_texts(s, 1), (Strings{"1.5", "2.5", "nan"}));
    EXPECT_EQ(column_texts(s, 2), (Strings{"nan", "nan", "p"}));
    // Row labels are kept by default and may therefore repeat.
    EXPECT_EQ(row_texts(s), (Strings{"0", "1", "0"}));
    EXPECT_EQ(s.storage_type(0), StorageType::Int64);

    // The keys become a first label level in front of the labels each table already had.
    Table k = Table::concat({a, b}, ConcatOptions{false, {Label("Sheet1"), Label("Data 2")}});
    EXPECT_EQ(k.row_label_levels(), 2u);
    EXPECT_EQ(row_texts(k), (Strings{"Sheet1/0", "Sheet1/1", "Data 2/0"}));

    Table n = Table::concat({a, b}, ConcatOptions{true, {}});
    EXPECT_EQ(row_texts(n), (Strings{"0", "1", "2"}));

    // There must be one key per table.
    EXPECT_THROW(Table::concat({a, b}, ConcatOptions{false, {Label("one")}}), std::invalid_argument);
    // Label levels must agree between the tables, and keys cannot be put on labels that already
    // have two levels. Renumbering drops the old labels, so the mixed join further down works: 3 +
    // 2 = 5 rows.
    EXPECT_THROW(Table::concat({k, a}), std::invalid_argument);
    EXPECT_THROW(Table::concat({k}, ConcatOptions{false, {Label("again")}}), std::invalid_argument);
    EXPECT_EQ(Table::concat({k, a}, ConcatOptions{true, {}}).row_count(), 5u);
    EXPECT_EQ(Table::concat({}).row_count(), 0u);
}

TEST(TableConcat, DuplicateLabelsMatchByOccurrence)
{
    Table a = Table::from_rows({"v", "v"}, {{1, 2}});
    Table b = Table::from_rows({"v"}, {{3.5}});
    // The only v of the second table goes to the first v of the joined one; the second v has no
    // partner and is filled with a missing cell.
    Table s = Table::concat({a, b});
    EXPECT_EQ(label_texts(s), (Strings{"v", "v"}));
    EXPECT_EQ(column_texts(s, 0), (Strings{"1", "3.5"}));
    EXPECT_EQ(column_texts(s, 1), (Strings{"2", "nan"}));
    EXPECT_EQ(s.storage_type(0), StorageType::Float64);
}

TEST(TableEquality, ComparesLabelsTypesAndCells)
{
    Table a = dose_table();
    Table b = dose_table();
    EXPECT_EQ(a, b);
    // Value is General already because it contains text, so the write changes just this cell and
    // not the column's type.
    b.set(5, 2, Cell(""));
    EXPECT_FALSE(a == b);  // empty text is not missing
    Table c = dose_table();
    // The labels were 0 to 6 from the start, so renumbering must leave an equal table.
    c.renumber_rows();
    EXPECT_EQ(a, c);
    // A single differing row label is enough to make the tables unequal.
    c.set_row_labels({Label(0), Label(1), Label(2), Label(3), Label(4), Label(5), Label("x")});
    EXPECT_FALSE(a == c);
}
