// Single BIFF8 records, in workbooks built in memory: every cell record and
// the string continuation rules, including the ones LibreOffice does not
// write.
#include "platform/xls/xls_reader.h"

#include "biff_builder.h"

#include <gtest/gtest.h>

using namespace ostrivan::excel;
using namespace ostrivan::excel::testing;

namespace {

std::string xf(unsigned format_id)
{
    std::string b;
    put16(b, 0);
    put16(b, format_id);
    b += std::string(16, '\0');
    return record(0x00E0, b);
}

std::string format(unsigned id, const std::u16string& code)
{
    std::string b;
    put16(b, id);
    return record(0x041E, b + unicode_string(code, false));
}

// XF 0 General, 1 built-in date 14, 2 custom 164 "dd/mm/yyyy", 3 custom 165
// "0.000", 4 Text.
std::string styles()
{
    return format(164, u"dd/mm/yyyy") + format(165, u"0.000") + xf(0) + xf(14) + xf(164) + xf(165) + xf(49);
}

std::string rk_record(unsigned row, unsigned col, unsigned xf_index, std::uint32_t rk)
{
    std::string b = cell_head(row, col, xf_index);
    put32(b, rk);
    return record(0x027E, b);
}

std::string number_record(unsigned row, unsigned col, unsigned xf_index, double v)
{
    std::string b = cell_head(row, col, xf_index);
    put_double(b, v);
    return record(0x0203, b);
}

// FORMULA with a special result (type, value byte) or a number.
std::string formula(unsigned row, unsigned col, int special_type, unsigned value_byte, double number = 0)
{
    std::string b = cell_head(row, col, 0);
    if (special_type < 0) {
        put_double(b, number);
    } else {
        b.push_back(static_cast<char>(special_type));
        b.push_back(0);
        b.push_back(static_cast<char>(value_byte));
        b += std::string(3, '\0');
        put16(b, 0xFFFF);
    }
    put16(b, 0);      // flags
    put32(b, 0);      // chn
    put16(b, 1);      // formula length
    b.push_back(0x17);  // a token (not evaluated)
    return record(0x0006, b);
}

std::string read_error(const std::string& bytes)
{
    try {
        read_xls_data(bytes);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(BiffRecords, EveryCellRecord)
{
    std::string cells;
    cells += record(0x0204, cell_head(0, 0, 4) + unicode_string(u"label", false));
    cells += record(0x0204, cell_head(0, 1, 4) + unicode_string(u"Größe \u2265 \u65E5", true));
    cells += rk_record(1, 0, 0, (123u << 2) | 2);                    // integer
    cells += rk_record(1, 1, 0, (12345u << 2) | 3);                  // integer / 100
    cells += rk_record(1, 2, 0, 0x3FF80000u);                        // 1.5
    cells += rk_record(1, 3, 0, 0x400C0000u | 1);                    // 3.5 / 100
    cells += rk_record(1, 4, 0, static_cast<std::uint32_t>(-7 * 4) | 2);  // negative integer
    {
        std::string b;
        put16(b, 2);
        put16(b, 1);
        for (unsigned i = 0; i < 3; ++i) {
            put16(b, i == 1 ? 1 : 0);
            put32(b, ((10 + i) << 2) | 2);
        }
        put16(b, 3);
        cells += record(0x00BD, b);  // MULRK B3:D3, C3 as a date
    }
    cells += number_record(3, 0, 1, 45000.0);   // built-in date
    cells += number_record(3, 1, 2, 45000.5);   // custom date format
    cells += number_record(3, 2, 3, 2.5);       // custom number format
    cells += number_record(3, 3, 99, 4.25);     // an XF the file lacks: General
    cells += record(0x0205, cell_head(4, 0, 0) + std::string("\x01\x00", 2));  // TRUE
    cells += record(0x0205, cell_head(4, 1, 0) + std::string("\x00\x00", 2));  // FALSE
    cells += record(0x0205, cell_head(4, 2, 0) + std::string("\x07\x01", 2));  // #DIV/0!
    cells += record(0x0201, cell_head(4, 3, 0));                              // BLANK
    cells += formula(5, 0, -1, 0, 6.25);
    cells += formula(5, 1, 1, 1);
    cells += formula(5, 2, 2, 0x2A);
    cells += formula(5, 3, 3, 0);
    cells += formula(5, 4, 0, 0);
    cells += record(0x04BC, std::string(8, '\0'));  // SHRFMLA between FORMULA and STRING
    {
        // STRING split across a CONTINUE: "abc" one byte each, then "\u00e9\u4e2d"
        // two bytes each after a fresh flags byte.
        std::string first;
        put16(first, 5);
        first.push_back(0);
        first += "abc";
        cells += record(0x0207, first);
        cells += record(0x003C, std::string("\x01", 1) + chars(u"\u00E9\u4E2D", true));
    }
    std::string globals = record(0x0022, std::string("\x00\x00", 2)) + styles();
    const Workbook book = read_xls_data(compound_file(workbook_stream(globals, {{"Cells", cells}})));
    ASSERT_EQ(book.sheets.size(), 1u);
    const Worksheet& s = book.sheets[0];
    EXPECT_EQ(s.name, "Cells");
    EXPECT_FALSE(book.date1904);

    struct Expect { std::size_t row, col; CellKind kind; double number; const char* text; const char* format; };
    const Expect cases[] = {
        {0, 0, CellKind::Text, 0, "label", "@"},
        {0, 1, CellKind::Text, 0, "Größe \u2265 \u65E5", "@"},
        {1, 0, CellKind::Number, 123, "", "General"},
        {1, 1, CellKind::Number, 123.45, "", "General"},
        {1, 2, CellKind::Number, 1.5, "", "General"},
        {1, 3, CellKind::Number, 0.035, "", "General"},
        {1, 4, CellKind::Number, -7, "", "General"},
        {2, 1, CellKind::Number, 10, "", "General"},
        {2, 2, CellKind::DateTime, 11, "", "mm-dd-yy"},
        {2, 3, CellKind::Number, 12, "", "General"},
        {3, 0, CellKind::DateTime, 45000, "", "mm-dd-yy"},
        {3, 1, CellKind::DateTime, 45000.5, "", "dd/mm/yyyy"},
        {3, 2, CellKind::Number, 2.5, "", "0.000"},
        {3, 3, CellKind::Number, 4.25, "", "General"},
        {4, 0, CellKind::Boolean, 1, "", ""},
        {4, 1, CellKind::Boolean, 0, "", ""},
        {4, 2, CellKind::Error, 0, "#DIV/0!", ""},
        {4, 3, CellKind::Empty, 0, "", ""},
        {5, 0, CellKind::Number, 6.25, "", "General"},
        {5, 1, CellKind::Boolean, 1, "", ""},
        {5, 2, CellKind::Error, 0, "#N/A", ""},
        {5, 3, CellKind::Text, 0, "", "General"},
        {5, 4, CellKind::Text, 0, "abc\u00E9\u4E2D", "General"},
    };
    for (const auto& c : cases) {
        const Cell& got = s.at(c.row, c.col);
        const std::string where = cell_reference(c.row, c.col);
        ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind)) << where;
        EXPECT_EQ(got.number, c.number) << where;
        EXPECT_EQ(got.text, c.text) << where;
        EXPECT_EQ(got.number_format, c.format) << where;
    }
    EXPECT_TRUE(s.at(2, 0).empty());
}

TEST(BiffRecords, SharedStringsAcrossContinueRecords)
{
    // SST of four strings: a plain one; one whose characters run from one
    // record into the next and switch from one to two bytes there; one with
    // rich-text runs and extension data that are split across a boundary;
    // and one that starts right at a boundary (no flags byte before it).
    std::string sst;
    put32(sst, 4);
    put32(sst, 4);
    sst += unicode_string(u"first", false);
    std::string split;
    put16(split, 6);
    split.push_back(0);
    split += "abc";
    std::string cont1 = std::string("\x01", 1) + chars(u"\u00E9\u00F6\u4E2D", true);
    std::string rich;
    put16(rich, 3);
    rich.push_back(0x08 | 0x04);
    put16(rich, 2);   // two runs
    put32(rich, 6);   // six bytes of extension data
    rich += "xyz";
    rich += std::string(5, 'R');  // first five bytes of the eight run bytes
    std::string cont2 = std::string(3, 'R') + std::string(6, 'E');
    std::string cont3 = unicode_string(u"at boundary", false);

    std::string after = record(0x00FC, sst + split) + record(0x003C, cont1 + rich) + record(0x003C, cont2) +
                        record(0x003C, cont3);
    std::string cells;
    for (unsigned i = 0; i < 4; ++i) {
        std::string b = cell_head(i, 0, 0);
        put32(b, i);
        cells += record(0x00FD, b);
    }
    const Workbook book = read_xls_data(compound_file(workbook_stream(xf(0), {{"S", cells}}, after)));
    const Worksheet& s = book.sheets.at(0);
    EXPECT_EQ(s.at(0, 0).text, "first");
    EXPECT_EQ(s.at(1, 0).text, "abc\u00E9\u00F6\u4E2D");
    EXPECT_EQ(s.at(2, 0).text, "xyz");
    EXPECT_EQ(s.at(3, 0).text, "at boundary");
}

// A string whose characters run into an empty CONTINUE record: the empty
// record carries not even the flags byte. The reader passes over it and
// reads on in the next one, or says the string ends early; it never reads
// past the record into the bytes that follow.
TEST(BiffRecords, EmptyContinueInsideAString)
{
    // SST "abc" + empty CONTINUE + CONTINUE(flags, "def"): one string.
    std::string sst;
    put32(sst, 1);
    put32(sst, 1);
    put16(sst, 6);
    sst.push_back(0);
    sst += "abc";
    std::string ref = cell_head(0, 0, 0);
    put32(ref, 0);
    const std::string after =
        record(0x00FC, sst) + record(0x003C, "") + record(0x003C, std::string("\x00", 1) + "def");
    const Workbook book = read_xls_data(compound_file(workbook_stream(xf(0), {{"S", record(0x00FD, ref)}}, after)));
    EXPECT_EQ(book.sheets.at(0).at(0, 0).text, "abcdef");

    // A LABEL of 200 characters that holds three, then an empty CONTINUE
    // and the rest of the stream: damaged, with no cell text made of the
    // bytes after it.
    std::string label = cell_head(0, 0, 0);
    put16(label, 200);
    label.push_back(0);
    label += "xyz";
    const std::string cells = record(0x0204, label) + record(0x003C, "") + number_record(1, 0, 0, 5);
    EXPECT_NE(read_error(compound_file(workbook_stream(xf(0), {{"S", cells}}))).find("ends early"),
              std::string::npos);
    // The same in the shared string table, the string's last record being
    // the empty one.
    std::string sst2;
    put32(sst2, 1);
    put32(sst2, 1);
    put16(sst2, 300);
    sst2.push_back(1);
    sst2 += chars(u"ab", true);
    const std::string after2 = record(0x00FC, sst2) + record(0x003C, "");
    EXPECT_NE(read_error(compound_file(workbook_stream(xf(0), {{"S", record(0x00FD, ref)}}, after2))).find("ends early"),
              std::string::npos);
}

// The cell limits hold for each worksheet and for all of them together, so
// that many worksheets cannot add up to more than one may hold.
TEST(BiffRecords, CellLimitsOfTheSheetAndTheWorkbook)
{
    const std::string wide = number_record(0, 59, 0, 1);  // 60 cells
    const std::string file = compound_file(workbook_stream(xf(0), {{"A", wide}, {"B", wide}}));
    ReadLimits limits;
    limits.max_workbook_cells = 100;
    try {
        read_xls_data(file, limits);
        FAIL() << "read beyond the workbook's cell limit";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "The workbook is too large to read: its worksheets hold more than 100 cells.");
    }
    limits.max_workbook_cells = 122;  // each worksheet takes its row and 60 cells
    EXPECT_EQ(read_xls_data(file, limits).sheets.size(), 2u);
    limits.max_sheet_cells = 59;
    EXPECT_THROW(read_xls_data(compound_file(workbook_stream(xf(0), {{"A", wide}})), limits), ReadError);
}

TEST(BiffRecords, DateModeAndSheetKinds)
{
    std::string globals = record(0x0022, std::string("\x01\x00", 2)) + styles();
    const Workbook book = read_xls_data(compound_file(
        workbook_stream(globals, {{"A", number_record(0, 0, 1, 1.5)}, {"B", number_record(0, 0, 0, 2)}})));
    EXPECT_TRUE(book.date1904);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].at(0, 0).kind, CellKind::DateTime);
    EXPECT_EQ(book.sheets[1].name, "B");
    EXPECT_EQ(book.sheets[1].at(0, 0).number, 2);
}

TEST(BiffRecords, RefusedAndDamagedStreams)
{
    const std::string cells = number_record(0, 0, 0, 1);
    std::string sst_ref = cell_head(0, 0, 0);
    put32(sst_ref, 5);
    struct Case { std::string file; const char* message_part; };
    const Case cases[] = {
        {compound_file(workbook_stream(record(0x002F, std::string(6, '\0')), {{"A", cells}})), "password"},
        {compound_file(workbook_stream("", {{"A", cells}}, "", 0x0500)), "Excel 5.0/95"},
        {compound_file(workbook_stream("", {{"A", cells}}), "Book"), "Excel 5.0/95"},
        {compound_file(workbook_stream("", {{"A", cells}}), "Other"), "no workbook stream"},
        {compound_file(std::string(100, 'x'), "EncryptedPackage"), "password"},
        {compound_file(workbook_stream(xf(0), {{"A", record(0x00FD, sst_ref)}})), "shared string that does not exist"},
        {compound_file(workbook_stream("", {{"A", record(0x0203, cell_head(0, 0, 0))}})), "NUMBER record is too short"},
        {compound_file(bof(5) + record(0x0085, std::string("\xFF\xFF\x00\x00\x00\x00\x01\x00" "A", 9)) + eof()),
         "lies outside"},
        {compound_file(bof(5) + std::string("\x03\x02\xFF\x0F", 4)), "runs past the end"},
        {compound_file(bof(5)), "have no end"},
    };
    for (const auto& c : cases)
        EXPECT_NE(read_error(c.file).find(c.message_part), std::string::npos)
            << c.message_part << " / got: " << read_error(c.file);

    // Two worksheets pointing at one substream.
    std::string stream = workbook_stream("", {{"A", cells}, {"B", cells}});
    const auto first = stream.find("\x85\x00", 0);
    const auto second = stream.find("\x85\x00", first + 2);
    stream.replace(second + 4, 4, stream.substr(first + 4, 4));
    EXPECT_NE(read_error(compound_file(stream)).find("share"), std::string::npos) << read_error(compound_file(stream));
}

// Small workbooks keep their stream in the mini stream; very large ones list
// part of their FAT in DIFAT sectors. Both containers give the same cells.
TEST(BiffRecords, MiniStreamAndDifatContainers)
{
    std::string cells = number_record(0, 0, 0, 1.25) + record(0x0204, cell_head(0, 1, 0) + unicode_string(u"mini", false));
    const std::string stream = workbook_stream(xf(0), {{"S", cells}});
    ASSERT_LT(stream.size(), 4096u);
    // 109 * 128 is the first sector whose FAT entry lies in a FAT sector
    // that only the DIFAT lists.
    for (ContainerLayout layout : {ContainerLayout{true, 1, 0}, ContainerLayout{false, 1, 0},
                                   ContainerLayout{false, 112, 109 * 128 + 3}, ContainerLayout{true, 115, 109 * 128 + 200}}) {
        SCOPED_TRACE(std::to_string(layout.mini) + " " + std::to_string(layout.fat_sectors));
        const Workbook book = read_xls_data(compound_file(stream, "Workbook", layout));
        ASSERT_EQ(book.sheets.size(), 1u);
        EXPECT_EQ(book.sheets[0].at(0, 0).number, 1.25);
        EXPECT_EQ(book.sheets[0].at(0, 1).text, "mini");
    }
    // A DIFAT that promises more FAT sectors than it lists.
    std::string broken = compound_file(stream, "Workbook", {false, 112, 0});
    broken[0x48] = 0;  // no DIFAT sectors
    EXPECT_NE(read_error(broken).find("FAT is incomplete"), std::string::npos) << read_error(broken);
}
