// Rows a run leaves out because their Dose cell is empty: which rows count,
// what the question says, and that the answer decides whether the run goes on.
#include "shell/rows_without_dose.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using table::Cell;
using table::Table;

namespace {

// An Excel sheet with merged dose cells: the dose only in the first row of
// each group of four.
Table merged_dose_sheet()
{
    std::vector<std::vector<Cell>> rows;
    for (const std::string dose : {"Control", "1", "2"})
        for (int r = 1; r <= 4; ++r)
            rows.push_back({r == 1 ? Cell(dose) : Cell(), Cell(std::to_string(r)), Cell("10"), Cell("1")});
    return Table::from_rows({"Dose", "Replicate No.", "Exposed", "Dead"}, rows);
}

}  // namespace

TEST(RowsWithoutDose, CountsRowsWithDataButNoDose)
{
    Table t = merged_dose_sheet();
    EXPECT_EQ(rows_without_dose(t, {"Dead", "Exposed"}),
              (std::vector<std::size_t>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    // A blank dose counts as empty; a row without data in the columns read
    // (an empty line at the end of a sheet) is no loss and is not counted.
    t.set(1, "Dose", Cell("  "));
    t.append_row({Cell(), Cell("5"), Cell(), Cell()});
    EXPECT_EQ(rows_without_dose(t, {"Dead", "Exposed"}).size(), 9u);
    EXPECT_EQ(rows_without_dose(t, {"Replicate No."}).size(), 10u);
    // Columns the sheet lacks are passed over; no Dose column: nothing to say.
    EXPECT_TRUE(rows_without_dose(t, {"Missing"}).empty());
    EXPECT_TRUE(rows_without_dose(Table::from_rows({"Dead"}, {{Cell("1")}}), {"Dead"}).empty());
}

TEST(RowsWithoutDose, TheQuestionSaysHowManyWhichAndWhy)
{
    const std::string q = rows_without_dose_question({1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23});
    EXPECT_EQ(q.find("18 row(s) with data have an empty 'Dose' cell (row 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, ...)."),
              0u)
        << q;
    EXPECT_NE(q.find("left out of the analysis"), std::string::npos);
    EXPECT_NE(q.find("merged dose cells"), std::string::npos);
    EXPECT_NE(q.find("Continue without these 18 row(s)?"), std::string::npos);
    EXPECT_EQ(rows_without_dose_question({4}).find("1 row(s) with data have an empty 'Dose' cell (row 5)."), 0u);
}

TEST(RowsWithoutDose, TheAnswerDecidesAndACompleteSheetAsksNothing)
{
    const Table t = merged_dose_sheet();
    for (const bool answer : {true, false}) {
        RecordingFeedback fb;
        fb.answers.push_back(answer);
        EXPECT_EQ(confirm_rows_without_dose(t, {"Dead"}, fb), answer);
        ASSERT_EQ(fb.entries.size(), 1u);
        EXPECT_EQ(fb.entries[0].kind, RecordingFeedback::Entry::Kind::Question);
        EXPECT_EQ(fb.entries[0].title, "Rows Without Dose");
        EXPECT_EQ(fb.entries[0].text.find("9 row(s)"), 0u);
    }
    Table full = t;
    for (std::size_t r = 0; r < full.row_count(); ++r)
        full.set(r, "Dose", Cell("1"));
    RecordingFeedback fb;
    EXPECT_TRUE(confirm_rows_without_dose(full, {"Dead"}, fb));
    EXPECT_TRUE(fb.entries.empty());
}
