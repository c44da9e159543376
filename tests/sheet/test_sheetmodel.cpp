/*
 * Checks SheetModel both through its getters and directly through its df table, so that the value
 * shown to a caller and the cell actually stored are pinned down separately. A model starts from a
 * row and column count or from a prepared Table moved into it, and edits are then applied in
 * sequence. Later expectations in a test rest on the state that the earlier calls left behind. The
 * two label helpers flatten names into vectors, so one comparison covers order, content and count.
 */
#include "sheet/app_sheetmodel.h"

#include <gtest/gtest.h>

namespace ostrivan {
namespace {

using table::Cell;
using table::Label;
using table::StorageType;
using table::Table;

std::vector<std::string> labels(const SheetModel& m)
{
    std::vector<std::string> out;
    for (std::size_t c = 0; c < m.getColumnCount(); ++c)
        out.push_back(m.getColumnName(c));
    return out;
}

// Reads the first level of each row label; the optional second level, which stacked imports have,
// is left out.
std::vector<std::string> row_labels(const Table& t)
{
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.row_count(); ++r)
        out.push_back(t.row_label(r).first.text());
    return out;
}

TEST(SheetModel, NewModelOfTheGridHas40RowsAndColumnsAToT)
{
    SheetModel m(40, 20);
    ASSERT_EQ(m.getRowCount(), 40u);
    ASSERT_EQ(m.getColumnCount(), 20u);
    EXPECT_EQ(m.getColumnName(0), "A");
    EXPECT_EQ(m.getColumnName(19), "T");
    for (std::size_t r = 0; r < 40; ++r)
        EXPECT_EQ(m.getValueAt(r, 5), Cell(std::string())) << r;
    // The stored cell is missing although getValueAt returned an empty text for the same kind of
    // cell, so the conversion happens on reading and df keeps the difference.
    EXPECT_TRUE(m.df.at(3, 3).is_missing());
    // No more than the 26 letters.
    EXPECT_EQ(SheetModel(1, 30).getColumnCount(), 26u);
}

TEST(SheetModel, EmptyTextIsStoredAsMissingAndOtherValuesUnchanged)
{
    SheetModel m(3, 2);
    m.setValueAt(Cell("12"), 0, 0);
    EXPECT_EQ(m.df.at(0, 0), Cell("12"));
    m.setValueAt(Cell(""), 0, 0);
    EXPECT_TRUE(m.df.at(0, 0).is_missing());
    EXPECT_EQ(m.getValueAt(0, 0), Cell(""));
    m.setValueAt(Cell(5.0), 1, 1);
    EXPECT_EQ(m.df.at(1, 1), Cell(5.0));
    EXPECT_EQ(m.getTextAt(1, 1), "5.0");
    EXPECT_THROW(m.setValueAt(Cell("x"), 3, 0), std::out_of_range);
}

TEST(SheetModel, DeleteRowsKeepsOrderAndLabelsAndAddRowsContinuesNumbering)
{
    SheetModel m(40, 2);
    for (std::size_t r = 0; r < 40; ++r)
        m.setValueAt(Cell(std::to_string(r)), r, 0);
    std::vector<std::size_t> first31;
    for (std::size_t r = 0; r <= 30; ++r)
        first31.push_back(r);
    first31.push_back(30);   // duplicate counts once
    first31.push_back(400);  // outside: ignored
    m.deleteRows(first31);
    // Rows 0 to 30 are 31 distinct rows, so 40 - 31 = 9 remain; counting the repeated 30 again
    // would give 8.
    ASSERT_EQ(m.getRowCount(), 9u);
    for (std::size_t r = 0; r < 9; ++r)
        EXPECT_EQ(m.getTextAt(r, 0), std::to_string(31 + r));
    EXPECT_EQ(row_labels(m.df).front(), "31");

    SheetModel n(10, 1);
    n.deleteRows({1, 2});
    // Eight rows are left, labelled 0 and 3 to 9. New labels continue after the highest label, 9,
    // and not after the row count, which would repeat label 8.
    n.autoAddRows(2);
    auto l = row_labels(n.df);
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[8], "10");
    EXPECT_EQ(l[9], "11");
    EXPECT_TRUE(n.df.at(9, 0).is_missing());
    n.autoAddRows(0);
    n.autoAddRows(-3);
    EXPECT_EQ(n.getRowCount(), 10u);
}

TEST(SheetModel, AddingRowsToATableWithoutRowsKeepsItsColumns)
{
    // A data layout whose rows were all deleted keeps its standard columns.
    Table t = Table::from_rows({Label("Dose"), Label("Replicate No."), Label("Response")},
                               {{Cell("Control"), Cell("1"), Cell("3.2")}});
    SheetModel m(std::move(t));
    m.deleteRows({0});
    ASSERT_EQ(m.getRowCount(), 0u);
    m.autoAddRows(3);
    EXPECT_EQ(labels(m), (std::vector<std::string>{"Dose", "Replicate No.", "Response"}));
    ASSERT_EQ(m.getRowCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_TRUE(m.df.at(r, c).is_missing());
    EXPECT_EQ(row_labels(m.df), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(SheetModel, AddedRowsOfAStackedImportStartAfterTheRowCount)
{
    Table t = Table::with_shape(3, {Label("A")});
    t.set_row_labels({Label("S1"), Label("S1"), Label("S2")}, {Label(0), Label(1), Label(0)});
    SheetModel m(std::move(t));
    // With two label levels the numbering differs: the second level of the new rows starts at the
    // row count plus one, 3 + 1 = 4, although the highest existing second label is 1.
    m.autoAddRows(2);
    ASSERT_EQ(m.getRowCount(), 5u);
    ASSERT_TRUE(m.df.row_label(3).second.has_value());
    EXPECT_EQ(m.df.row_label(3).second->text(), "4");
    EXPECT_EQ(m.df.row_label(4).second->text(), "5");
}

TEST(SheetModel, LongestEntry)
{
    SheetModel empty(40, 1);
    EXPECT_EQ(empty.getlongestEntry(0), 3);  // "nan"

    Table f = Table::from_columns({table::Column{Label("x"), {Cell(2.0 / 3.0)}, StorageType::Float64}});
    EXPECT_EQ(SheetModel(std::move(f)).getlongestEntry(0), 5);  // 0.667

    // A general column is not rounded.
    Table g = Table::from_columns({table::Column{Label("x"), {Cell(2.0 / 3.0)}, StorageType::General}});
    EXPECT_EQ(SheetModel(std::move(g)).getlongestEntry(0), 18);  // 0.6666666666666666

    SheetModel norows(0, 2);
    EXPECT_EQ(norows.getlongestEntry(1), 1);
    EXPECT_EQ(norows.getlongestEntry(7), 1);  // no such column: measure fails

    // The 900 character entry sits in row 600, beyond the rows measured by default, so the first
    // result below comes from row 11. Passing 700 as the second argument extends the measuring far
    // enough to reach it.
    SheetModel m(900, 1);
    m.setValueAt(Cell(std::string(900, 'x')), 600, 0);
    m.setValueAt(Cell("abcd"), 10, 0);
    m.setValueAt(Cell("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9"), 11, 0);  // five characters, ten bytes
    EXPECT_EQ(m.getlongestEntry(0), 5);
    EXPECT_EQ(m.getlongestEntry(0, 700), 900);
}

TEST(SheetModel, ColumnOperations)
{
    SheetModel m(2, 4);
    m.moveColumn(0, 2);
    EXPECT_EQ(labels(m), (std::vector<std::string>{"B", "C", "A", "D"}));
    // A target past the end means the last place: B leaves the front and lands behind D.
    m.moveColumn(0, 99);
    EXPECT_EQ(labels(m), (std::vector<std::string>{"C", "A", "D", "B"}));

    ASSERT_TRUE(m.addColumn("conc", "float32"));
    EXPECT_EQ(m.df.storage_type(4), StorageType::Float32);
    // Float32 cannot hold a text, so storing one turns the whole column into a general column
    // instead of rejecting the value.
    m.setValueAt(Cell("abc"), 1, 4);
    EXPECT_EQ(m.df.at(1, 4), Cell("abc"));
    EXPECT_TRUE(m.df.at(0, 4).is_missing());
    EXPECT_EQ(m.df.storage_type(4), StorageType::General);

    EXPECT_TRUE(m.addColumn("w", "float64"));
    EXPECT_TRUE(m.addColumn("", "object"));
    EXPECT_FALSE(m.addColumn("bad", "int8"));
    EXPECT_EQ(m.getColumnCount(), 7u);
    // The columns are now C, A, D, B, conc, w and the unnamed one. Positions refer to this order
    // before anything is removed, so 0 and 5 take out C and w; the repeated 5 and the 40 have no
    // further effect.
    m.deleteColumns({0, 5, 5, 40});
    EXPECT_EQ(labels(m), (std::vector<std::string>{"A", "D", "B", "conc", ""}));
}

}  // namespace
}  // namespace ostrivan
