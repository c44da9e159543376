// The generated layouts of the data templates and the window sizes their
// dialogs grow to.

#include "platform/csv/csv.h"
#include "sheet/template_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrivan::templates {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> header(const table::Table& t)
{
    // The labels' texts in column order, so one expectation covers both names and order.
    std::vector<std::string> out;
    for (const auto& l : t.column_labels())
        out.push_back(l.text());
    return out;
}

// Every cell must be text; the rows as texts.
Rows rows(const table::Table& t)
{
    Rows out;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < t.column_count(); ++c) {
            // A cell that is not text fails here without ending the test; the placeholder below
            // keeps as_text from being called on it, and the row keeps its full width.
            EXPECT_TRUE(t.at(r, c).is_text()) << "row " << r << " column " << c;
            row.push_back(t.at(r, c).is_text() ? t.at(r, c).as_text() : "<not text>");
        }
        out.push_back(std::move(row));
    }
    return out;
}

TEST(CountLayout, VehicleControlWithOnePositiveControl)
{
    PositiveControls pc{1, 2, {1}};
    // D = 3, C = 3, R = 2. The control is one of the D groups, so it takes C = 3 rows and the
    // other D - 1 = 2 groups take 2 rows each. The positive control adds 1 group of 2 rows: 3 + 4
    // + 2 = 9, with the replicate number starting again at 1 in each group.
    const auto t = count_layout("Vehicle Control", 3, 3, 2, &pc, {"Revertants"});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "Revertants"}));
    EXPECT_EQ(rows(t), (Rows{{"Vehicle Control", "1", ""},
                             {"Vehicle Control", "2", ""},
                             {"Vehicle Control", "3", ""},
                             {"", "1", ""},
                             {"", "2", ""},
                             {"", "1", ""},
                             {"", "2", ""},
                             {"", "1", ""},
                             {"", "2", ""}}));
    // Empty cells are empty fields in the file.
    EXPECT_EQ(csv::write_table(t, {.line_end = "\n"}),
              "Dose,Replicate No.,Revertants\nVehicle Control,1,\nVehicle Control,2,\nVehicle Control,3,\n"
              ",1,\n,2,\n,1,\n,2,\n,1,\n,2,\n");
}

TEST(CountLayout, RowsOfEachKindFollowTheCounts)
{
    struct Case {
        const char* what;
        int D, C, R;
        std::optional<PositiveControls> pc;
        std::size_t rows;
        std::size_t control_rows;
    };
    // The rows are C + (D - 1) * R plus Q for each dose group of the positive controls. A zero or
    // negative count gives no rows and takes none off the other kinds: with d = {-1, 2} and Q = 2
    // there are 2 + 1 * 2 + 0 + 2 * 2 = 8.
    const std::vector<Case> cases = {
        {"D = 1 gives control rows only", 1, 3, 2, std::nullopt, 3, 3},
        {"D = 1 with positive controls", 1, 3, 2, PositiveControls{1, 2, {2}}, 7, 3},
        {"C = 0: no control rows", 3, 0, 2, std::nullopt, 4, 0},
        {"R = 0: control rows only", 4, 3, 0, std::nullopt, 3, 3},
        {"P = 0: no positive-control rows", 2, 2, 2, PositiveControls{0, 3, {}}, 4, 2},
        {"negative Q: no positive-control rows", 2, 2, 2, PositiveControls{2, -1, {1, 1}}, 4, 2},
        {"negative d_i: none for that control", 2, 2, 2, PositiveControls{2, 2, {-1, 2}}, 8, 2},
        {"negative D: control rows only", -3, 2, 2, std::nullopt, 2, 2},
    };
    for (const auto& c : cases) {
        const auto t = count_layout("Solvent Control", c.D, c.C, c.R, c.pc ? &*c.pc : nullptr, {"a", "b"});
        EXPECT_EQ(t.row_count(), c.rows) << c.what;
        std::size_t controls = 0;
        for (std::size_t r = 0; r < t.row_count(); ++r)
            controls += t.at(r, 0).as_text() == "Solvent Control";
        EXPECT_EQ(controls, c.control_rows) << c.what;
        // Together with the count above this fixes the order: the control rows have to fill the
        // top, as each row after them has an empty dose.
        for (std::size_t r = c.control_rows; r < t.row_count(); ++r)
            EXPECT_EQ(t.at(r, 0).as_text(), "") << c.what;
    }
}

TEST(CountLayout, NoEndpointNamesGivesTheFixedColumnsOnly)
{
    const auto t = count_layout("Control", 2, 1, 1, nullptr, {});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No."}));
    EXPECT_EQ(rows(t), (Rows{{"Control", "1"}, {"", "1"}}));
    // A name holding a comma or a quote is quoted in the file.
    EXPECT_EQ(csv::write_table(count_layout("Control", 1, 1, 1, nullptr, {"Mass, mg", "Length \"mm\""}),
                               {.line_end = "\n"}),
              "Dose,Replicate No.,\"Mass, mg\",\"Length \"\"mm\"\"\"\nControl,1,,\n");
}

TEST(RangeLayout, IncludingControlExampleHoldsBlanks)
{
    // D = 3 includes the control, giving 2 control rows and 2 groups of 2. The cells to fill in
    // hold one blank, unlike the empty ones of count_layout.
    const auto t = range_layout(true, 3, 2, 2, 10, {"24-hour", "48-hour"});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "No. Exposed", "24-hour", "48-hour"}));
    EXPECT_EQ(rows(t), (Rows{{"Control", "1", "10", " ", " "},
                             {"Control", "2", "10", " ", " "},
                             {" ", "1", "10", " ", " "},
                             {" ", "2", "10", " ", " "},
                             {" ", "1", "10", " ", " "},
                             {" ", "2", "10", " ", " "}}));
    // A cell of one blank is written as that blank, not as an empty field.
    const std::string text = csv::write_table(t, {.line_end = "\n"});
    // The inner find gives the end of the header, the outer one the end of the first data row, so
    // exactly two lines are compared.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "Dose,Replicate No.,No. Exposed,24-hour,48-hour\nControl,1,10, , \n");
    // The leading line end ties the match to the start of a line, which shows that the dose field
    // is one blank and nothing more.
    EXPECT_NE(text.find("\n ,1,10, , \n"), std::string::npos);
}

// Different values of C and R tell the two apart: without the control, C = 7 has no effect and R =
// 3 sets the rows; with it and D = 1, C = 2 sets them and R = 5 has no group to apply to.
TEST(RangeLayout, ControlOptionAndCounts)
{
    // Excluding control: D dose groups of R rows, C ignored.
    EXPECT_EQ(rows(range_layout(false, 1, 7, 3, 10, {"Day-1"})),
              (Rows{{" ", "1", "10", " "}, {" ", "2", "10", " "}, {" ", "3", "10", " "}}));
    // Including control with D = 1: the control rows only.
    EXPECT_EQ(rows(range_layout(true, 1, 2, 5, 4, {})), (Rows{{"Control", "1", "4"}, {"Control", "2", "4"}}));
    // n = 0: the three fixed columns.
    EXPECT_EQ(header(range_layout(false, 2, 0, 1, 5, {})),
              (std::vector<std::string>{"Dose", "Replicate No.", "No. Exposed"}));
}

TEST(QuantalLayout, EndpointExample)
{
    const auto t = quantal_endpoint_layout("Control", 3, 2, 2, 10, {"24h", "48h"});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "No. Exposed", "24h", "48h"}));
    EXPECT_EQ(rows(t), (Rows{{"Control", "1", "10", "", ""},
                             {"Control", "2", "10", "", ""},
                             {"", "1", "10", "", ""},
                             {"", "2", "10", "", ""},
                             {"", "1", "10", "", ""},
                             {"", "2", "10", "", ""}}));
}

TEST(QuantalLayout, StatisticalWithTwoPositiveControls)
{
    PositiveControls pc{2, 3, {1, 2}};
    // The header of the exposed column is passed with blanks around it and comes out trimmed.
    const auto t = quantal_statistical_layout("0.0", 2, 2, 1, &pc, "  Live at start ", {"Dead"});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "Live at start", "Dead"}));
    Rows expected{{"0.0", "1", "", ""}, {"0.0", "2", "", ""}, {"", "1", "", ""}};
    // Dose counts 1 and 2 make 3 groups of 3 replicates, 9 rows below the first 3.
    for (int group = 0; group < 3; ++group)
        for (int rep = 1; rep <= 3; ++rep)
            expected.push_back({"", std::to_string(rep), "", ""});
    EXPECT_EQ(rows(t), expected);
}

TEST(QuantalLayout, StatisticalDefaultsAndMissingDoseCounts)
{
    // An empty header gives the default; a positive control without a dose
    // count counts as one dose group.
    PositiveControls pc{2, 2, {3}};
    const auto t = quantal_statistical_layout("Control", 1, 1, 1, &pc, "   ", {});
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "Initial Exposed Data"}));
    // One control row, 3 * 2 rows for the first positive control and 1 * 2 for the second, which
    // the list leaves out.
    EXPECT_EQ(t.row_count(), 1u + 3 * 2 + 1 * 2);
    EXPECT_EQ(quantal_statistical_layout("Control", 2, 2, 2, nullptr, "", {}).row_count(), 4u);
}

TEST(AlgaeLayout, ExampleAndDurations)
{
    // C = 3 and (2 - 1) * 2 give 5 rows. The last argument fills the 0-hours column of each row,
    // while the later times stay empty.
    const auto t = algae_layout(2, 3, 2, "5000");
    EXPECT_EQ(header(t), (std::vector<std::string>{"Dose", "Replicate No.", "0-hours", "24-hours", "48-hours",
                                                   "72-hours"}));
    EXPECT_EQ(rows(t), (Rows{{"Control", "1", "5000", "", "", ""},
                             {"Control", "2", "5000", "", "", ""},
                             {"Control", "3", "5000", "", "", ""},
                             {"", "1", "5000", "", "", ""},
                             {"", "2", "5000", "", "", ""}}));

    // The value is kept as text with its blanks and spelling, not read as a number. A duration of
    // 96 adds one time column to the default's four.
    const auto t96 = algae_layout(1, 1, 1, " 5e3 ", "Vehicle", 96);
    EXPECT_EQ(header(t96).size(), 7u);
    EXPECT_EQ(header(t96).back(), "96-hours");
    EXPECT_EQ(rows(t96), (Rows{{"Vehicle", "1", " 5e3 ", "", "", "", ""}}));
    EXPECT_EQ(header(algae_layout(1, 1, 1, "1", "Control", 48)).size(), 6u);
    // C = 0 and R = 0: the header only.
    EXPECT_EQ(algae_layout(3, 0, 0, "100").row_count(), 0u);
    // With D = 0 the term D - 1 does not go negative and eat into the 2 control rows.
    EXPECT_EQ(algae_layout(0, 2, 2, "100").row_count(), 2u);
}

TEST(LayoutRows, CountsWithoutOverflow)
{
    // The control count comes first here, before the number of groups, while the layout functions
    // take D before C: 3 + (4 - 1) * 2 = 9.
    EXPECT_EQ(rows_of_groups(3, 4, 2), 9);
    EXPECT_EQ(rows_of_groups(-1, -5, 7), 0);
    // The sum, about 4.6e18, is far past 32 bits but fits a signed 64-bit integer, so it has to be
    // multiplied in the wide type.
    EXPECT_EQ(rows_of_groups(2147483647, 2147483647, 2147483647),
              2147483647LL + 2147483646LL * 2147483647LL);
    EXPECT_EQ(rows_of_positive_controls({2, 3, {1}}), 6);
    // Without dose counts each control counts as one group. Only a result above the limit is asked
    // for, not an exact number.
    EXPECT_GT(rows_of_positive_controls({2147483647, 2147483647, {}}), max_layout_rows);
}

TEST(WindowGrowth, SizesByDialog)
{
    EXPECT_EQ(count_window_size(true, 2, 3), (WindowSize{600, 765}));
    // The base height is 460; the flag alone adds 65 even with a count of 0, as the next line
    // shows.
    EXPECT_EQ(count_window_size(false, 0, 0), (WindowSize{600, 460}));
    EXPECT_EQ(count_window_size(true, 0, 0), (WindowSize{600, 525}));
    EXPECT_EQ(count_window_size(false, 0, 30), (WindowSize{600, 1500}));  // no cap
    EXPECT_EQ(quantitative_window_size(false, 0, 20), (WindowSize{580, 900}));
    EXPECT_EQ(quantitative_window_size(true, 1, 2), (WindowSize{580, 420 + 110 + 156}));
    EXPECT_EQ(quantitative_window_size(false, 0, 0), (WindowSize{580, 420}));
    EXPECT_EQ(quantal_statistical_window_size(true, 1, 2, 1080), (WindowSize{580, 600 + 138 + 80}));
    EXPECT_EQ(quantal_statistical_window_size(false, 0, 0, 1080), (WindowSize{580, 600}));
    // The last argument bounds the height at 100 less than itself: 800 gives 700 here, and 1080
    // gives 980 for the count of 30 below.
    EXPECT_EQ(quantal_statistical_window_size(false, 0, 10, 800), (WindowSize{580, 700}));
    EXPECT_EQ(quantal_endpoint_window_size(3, 1080), (WindowSize{550, 655}));
    EXPECT_EQ(quantal_endpoint_window_size(30, 1080), (WindowSize{550, 980}));
    EXPECT_EQ(range_window_size(2), (WindowSize{580, 540}));
    EXPECT_EQ(range_window_size(0), (WindowSize{580, 480}));
}

}  // namespace
}  // namespace ostrivan::templates
