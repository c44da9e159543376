/*
 * Writes tables with write_xlsx, reads them back with read_xlsx and compares cell kinds, values
 * and number formats with what went in; other cases check which input is refused and what is left
 * on disk then. The tests work in the fixture's own folder, which is created empty before a test
 * and deleted after it. The column names fill sheet row 0, so data row r of a table is found at
 * sheet row r + 1.
 */
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <clocale>
#include <filesystem>
#include <limits>
#include <unistd.h>
#include <fstream>

using namespace ostrivan::excel;
namespace fs = std::filesystem;

namespace {

class XlsxWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs in parallel from sharing a folder.
        dir_ = fs::temp_directory_path() / ("ostrivan-xlsx-writer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left this folder behind under a reused process id; its
        // files would upset the checks on files().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted to compare with a
        // literal list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

}  // namespace

// Each kind of sheet value, written and read back: the value and the number
// format it must carry.
TEST_F(XlsxWriter, WritesEachValueWithItsNumberFormat)
{
    ExportTable t;
    // The last name looks like a formula and must come back as plain text.
    t.columns = {"Dose", "Value", "=SUM(A1)"};
    struct Case { ExportValue value; CellKind kind; double number; std::string text; std::string format; };
    // Case i lands in sheet row i + 1. The type decides the format as much as the value does: the
    // double 2.5 gets "0.000", while the string "2.50" becomes the number 2.5 with "General".
    const Case cases[] = {
        {std::monostate{}, CellKind::Empty, 0, "", ""},
        {std::string(), CellKind::Empty, 0, "", ""},
        {std::nan(""), CellKind::Empty, 0, "", ""},
        {12LL, CellKind::Number, 12, "", "General"},
        {true, CellKind::Number, 1, "", "General"},
        {false, CellKind::Number, 0, "", "General"},
        {3.0, CellKind::Number, 3, "", "General"},
        {2.5, CellKind::Number, 2.5, "", "0.000"},
        {-0.125, CellKind::Number, -0.125, "", "0.000"},
        {std::string("12"), CellKind::Number, 12, "", "General"},
        {std::string("2.50"), CellKind::Number, 2.5, "", "General"},
        {std::string(" 1e-3 "), CellKind::Number, 0.001, "", "General"},
        {std::string("+4"), CellKind::Number, 4, "", "General"},
        {std::string("abc"), CellKind::Text, 0, "abc", "@"},
        {std::string("inf"), CellKind::Text, 0, "inf", "@"},
        {std::string("nan"), CellKind::Text, 0, "nan", "@"},
        {std::string("1,5"), CellKind::Text, 0, "1,5", "@"},
        {std::string("=1+1"), CellKind::Text, 0, "=1+1", "@"},
        {std::string("Größe µg/L ≥ 5"), CellKind::Text, 0, "Größe µg/L ≥ 5", "@"},
        {std::string("line\nbreak"), CellKind::Text, 0, "line\nbreak", "@"},
        {std::numeric_limits<double>::infinity(), CellKind::Text, 0, "inf", "@"},
        {DateTimeValue{45306.4375, false, false}, CellKind::Text, 0, "2024-01-15 10:30:00", "@"},
    };
    // Column 0 is filled in each row, so a row whose case is empty still holds a cell; the value
    // under test sits in column 1.
    for (const auto& c : cases)
        t.rows.push_back({std::string("x"), c.value});
    const fs::path target = dir_ / "out.xlsx";
    write_xlsx(target, t);

    const Workbook book = read_xlsx(target);
    ASSERT_EQ(book.sheets.size(), 1u);
    const Worksheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Sheet");
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        EXPECT_EQ(s.at(0, c).kind, CellKind::Text);
        EXPECT_EQ(s.at(0, c).text, t.columns[c]);
        // Headings carry "General", unlike text in the data rows, which carries "@".
        EXPECT_EQ(s.at(0, c).number_format, "General");
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Cell& got = s.at(i + 1, 1);
        const std::string where = cell_reference(i + 1, 1);
        // Stops at the first wrong kind, since the checks below depend on it; for an empty case
        // the kind is all that is compared.
        ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(cases[i].kind)) << where;
        if (got.kind == CellKind::Number) {
            EXPECT_EQ(got.number, cases[i].number) << where;
            EXPECT_EQ(got.number_format, cases[i].format) << where;
        }
        if (got.kind == CellKind::Text) {
            EXPECT_EQ(got.text, cases[i].text) << where;
            EXPECT_EQ(got.number_format, "@") << where;
        }
    }
    EXPECT_EQ(files(), std::vector<std::string>{"out.xlsx"});  // no temporary left behind
}

TEST_F(XlsxWriter, FloatPrecisionSetsTheDecimalsOfTheFormat)
{
    ExportTable t{{"v"}, {{0.5}}};
    // The expected formats are "0", "0.0" and "0.00000".
    for (int precision : {0, 1, 5}) {
        WriteOptions o;
        o.float_precision = precision;
        // Each pass writes to the same path, so replacing an existing workbook is exercised too.
        write_xlsx(dir_ / "p.xlsx", t, o);
        const Workbook book = read_xlsx(dir_ / "p.xlsx");
        const Cell& c = book.sheets.at(0).at(1, 0);
        EXPECT_EQ(c.number_format, precision == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(precision), '0'));
        // The precision changes only the display: under "0" the stored value is still 0.5.
        EXPECT_EQ(c.number, 0.5);
    }
}

// A table of many rows survives the round trip cell by cell.
TEST_F(XlsxWriter, RoundTripOfAStudyTable)
{
    ExportTable t;
    t.columns = {"Dose", "Replicate", "Response", "Note"};
    // Rows 0 to 49 are controls, then each block of 50 shares a dose: row 50 gets 0.5 and row 499
    // gets 9 * 0.5 = 4.5. Replicates cycle from 1 to 5, and every seventh note is empty.
    for (int i = 0; i < 500; ++i)
        t.rows.push_back({i < 50 ? ExportValue(std::string("control")) : ExportValue(static_cast<double>(i / 50) * 0.5),
                          static_cast<long long>(i % 5 + 1), 1.0 / (i + 3), i % 7 == 0 ? ExportValue{} : ExportValue(std::string("n") + std::to_string(i))});
    write_xlsx(dir_ / "study.xlsx", t);
    // Copied, not bound by reference, because the workbook returned by read_xlsx is gone at the
    // end of this statement.
    const Worksheet s = read_xlsx(dir_ / "study.xlsx").sheets.at(0);
    ASSERT_EQ(s.rows(), t.rows.size() + 1);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (r < 50) {
            EXPECT_EQ(s.at(r + 1, 0).text, "control");
        } else {
            EXPECT_EQ(s.at(r + 1, 0).number, std::get<double>(t.rows[r][0]));
        }
        // The reader gives numbers as double, so the integer is converted before comparing.
        EXPECT_EQ(s.at(r + 1, 1).number, static_cast<double>(std::get<long long>(t.rows[r][1])));
        // libxlsxwriter prints numbers with 16 significant digits.
        EXPECT_NEAR(s.at(r + 1, 2).number, std::get<double>(t.rows[r][2]), 1e-16);
        if (r % 7 == 0) {
            EXPECT_TRUE(s.at(r + 1, 3).empty());
        } else {
            EXPECT_EQ(s.at(r + 1, 3).text, std::get<std::string>(t.rows[r][3]));
        }
    }
}

TEST_F(XlsxWriter, FailureLeavesTheExistingFileUntouched)
{
    const fs::path target = dir_ / "keep.xlsx";
    {
        // The unnamed stream is closed at the end of the statement, so the contents are on disk
        // before write_xlsx runs.
        std::ofstream(target) << "old contents";
    }
    // Excel allows 32767 characters in a cell.
    ExportTable t{{"a"}, {{std::string(40000, 'x')}}};
    try {
        write_xlsx(target, t);
        FAIL() << "a cell longer than Excel allows must not be written";
    } catch (const WriteError& e) {
        // The message must name the cell at fault: first column, first row under the heading.
        EXPECT_NE(std::string(e.what()).find("A2"), std::string::npos) << e.what();
    }
    std::ifstream in(target);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents, "old contents");
    EXPECT_EQ(files(), std::vector<std::string>{"keep.xlsx"});

    // Missing parent folders are not created; the write fails instead.
    EXPECT_THROW(write_xlsx(dir_ / "no" / "such" / "folder.xlsx", ExportTable{{"a"}, {}}), WriteError);
    WriteOptions bad_name;
    // Excel forbids '/' in a sheet name.
    bad_name.sheet_name = "a/b";
    EXPECT_THROW(write_xlsx(dir_ / "name.xlsx", ExportTable{{"a"}, {}}, bad_name), WriteError);
    ExportTable wide;
    // One column more than the 16384 a sheet can hold.
    wide.columns.assign(16385, "c");
    EXPECT_THROW(write_xlsx(dir_ / "wide.xlsx", wide), WriteError);
    // None of the three refused writes left a file, whole or partial.
    EXPECT_EQ(files(), std::vector<std::string>{"keep.xlsx"});
}

TEST_F(XlsxWriter, InvalidUtf8AndControlCharactersStayReadable)
{
    // The byte 0xFF occurs in no valid UTF-8 and is replaced by U+FFFD. The control character 0x07
    // cannot stand literally in XML 1.0, yet must come back unchanged.
    ExportTable t{{"a"}, {{std::string("bad \xff byte")}, {std::string("bell\x07")}}};
    write_xlsx(dir_ / "u.xlsx", t);
    const Worksheet s = read_xlsx(dir_ / "u.xlsx").sheets.at(0);
    EXPECT_EQ(s.at(1, 0).text, "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(s.at(2, 0).text, "bell\x07");
}

// Under a locale with a decimal comma the C library prints "2,5"; the file
// must still hold "2.5". Needs such a locale on the machine.
TEST_F(XlsxWriter, NumbersDoNotFollowTheLocale)
{
    // Copied into a string, because later setlocale calls may overwrite the buffer it returns.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* comma_locale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            comma_locale = name;
            break;
        }
    // A failed setlocale changes nothing, so there is no locale to restore before skipping.
    if (!comma_locale)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The string covers parsing as well as printing: a parser that follows the locale would stop
    // at the point in "0.125".
    ExportTable t{{"v"}, {{2.5}, {std::string("0.125")}, {1e-7}}};
    write_xlsx(dir_ / "l.xlsx", t);
    // Restored before reading, so that only the writer runs under the comma locale and later tests
    // are not affected.
    std::setlocale(LC_ALL, previous.c_str());
    const Workbook book = read_xlsx(dir_ / "l.xlsx");
    EXPECT_EQ(book.sheets.at(0).at(1, 0).number, 2.5) << comma_locale;
    EXPECT_EQ(book.sheets.at(0).at(2, 0).number, 0.125);
    EXPECT_EQ(book.sheets.at(0).at(3, 0).number, 1e-7);
}
