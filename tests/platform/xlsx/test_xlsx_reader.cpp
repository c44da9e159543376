/*
 * Exercises the .xlsx reader from both ends: real workbooks must read to known cells, and damaged
 * or oversized packages must end in a ReadError with a useful message. Fixture files are compared
 * through the JSON helpers, while small packages are built in memory by package and make_zip, with
 * the row XML and shared strings given by the test. Many tests damage one thing in an otherwise
 * good package, so that the refusal can be traced to that change. Messages are checked through
 * read_error, which turns the outcome of a read into a string.
 */
#include "platform/xlsx/xlsx_reader.h"

#include "platform/xlsx/xml_pull.h"

#include "excel_expected.h"
#include "reading_dump.h"
#include "xlsx_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace ostrivan::excel;
using ostrivan::excel::testing::expect_same_cells;
using ostrivan::excel::testing::load_expected;
using ostrivan::excel::testing::make_zip;
using ostrivan::excel::testing::package;
using ostrivan::excel::testing::kWorkbookRels;

namespace {

std::string fixture(const std::string& name) { return std::string(OSTRIVAN_XLSX_FIXTURES) + "/" + name; }

// A successful read gives "no error", which matches none of the expected messages. Exceptions
// other than ReadError are not caught here and so fail the test.
std::string read_error(const std::string& bytes, const ReadLimits& limits = {})
{
    try {
        read_xlsx_data(bytes, limits);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// Every cell of workbooks written by openpyxl, LibreOffice (with the stored
// results of its formulas), libxlsxwriter (shared and inline strings) and a
// hand-made package, against what openpyxl 3.0.9 read in them.
TEST(XlsxReader, ReadsEveryCellAsTheReferenceReaderDid)
{
    for (const char* name : {"openpyxl_mixed.xlsx", "lo_mixed.xlsx", "xlsxwriter_shared.xlsx",
                             "xlsxwriter_inline.xlsx", "handmade.xlsx"}) {
        // Adds the file name to failures raised inside the shared helper, which itself knows only
        // sheet and cell.
        SCOPED_TRACE(name);
        const Workbook book = read_xlsx(fixture(name));
        // openpyxl leaves the _xHHHH_ escape of inline strings as it stands;
        // Excel shows the character it encodes.
        expect_same_cells(book, load_expected(fixture(std::string(name) + ".expected.json")), true,
                          {{"Hidden!C2", "hidden A value"}});
    }
}

// A workbook that uses most XML forms of the format at once (see
// make_varied.py) reads exactly as recorded: every cell's kind, number,
// text and format, the sheets' names, states and sizes.
TEST(XlsxReader, VariedWorkbookReadsExactlyAsRecorded)
{
    const auto recorded = ostrivan::excel::testing::recorded_reading(fixture("varied.xlsx.reading.json"));
    const auto reading = ostrivan::excel::testing::workbook_reading(read_xlsx(fixture("varied.xlsx")));
    // A failure prints the whole reading as indented JSON, which can be compared with the recorded
    // file.
    EXPECT_EQ(reading, recorded["workbook"]) << reading.dump(1);
}

TEST(XlsxReader, KeepsWorkbookOrderAndFormulaResultsAsNumbers)
{
    const Workbook book = read_xlsx(fixture("lo_mixed.xlsx"));
    // Fatal, since the sheets are indexed by number below.
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[1].name, "Zweite Größe");
    // A sheet without cells stays in the list with zero rows; dropping it would shift the
    // positions of the sheets after it.
    EXPECT_EQ(book.sheets[2].rows(), 0u);
    const Cell& sum = book.sheets[0].at(1, 6);  // G2 = C2 + C3
    EXPECT_EQ(sum.kind, CellKind::Number);
    EXPECT_DOUBLE_EQ(sum.number, 24.25);
    // A date keeps its serial and its format; F2 is 2024-01-15.
    const Cell& date = book.sheets[0].at(1, 5);
    EXPECT_EQ(date.kind, CellKind::DateTime);
    EXPECT_DOUBLE_EQ(date.number, 45306.0);
}

TEST(XlsxReader, OpenpyxlFormulasWithoutResultsAreEmpty)
{
    // openpyxl stores a formula without a result; nothing may be invented.
    const Workbook book = read_xlsx(fixture("openpyxl_mixed.xlsx"));
    // G2 and C2 of the second sheet hold formulas; without a stored result they must not turn into
    // zero or into the formula's text.
    EXPECT_TRUE(book.sheets[0].at(1, 6).empty());
    EXPECT_TRUE(book.sheets[1].at(1, 2).empty());
}

TEST(XlsxReader, SequentialCellsWithoutReferences)
{
    // A row or cell without a reference follows the one before it. The first row fills A1 and B1;
    // the row numbered 4 has C4, and its next cell becomes D4; the last row has no number and
    // becomes row 5, starting again at column A.
    const Workbook book = read_xlsx_data(make_zip(package(
        R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="4"><c r="C4"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>)")));
    const Worksheet& s = book.sheets.at(0);
    EXPECT_EQ(s.at(0, 0).number, 1);
    EXPECT_EQ(s.at(0, 1).number, 2);
    EXPECT_EQ(s.at(3, 2).number, 3);
    EXPECT_EQ(s.at(3, 3).number, 4);
    EXPECT_EQ(s.at(4, 0).number, 5);
    EXPECT_EQ(s.rows(), 5u);
    // The skipped rows 2 and 3 exist in the grid but hold nothing.
    EXPECT_TRUE(s.at(1, 0).empty());
}

TEST(XlsxReader, DamagedOrHostilePackagesGiveClearErrors)
{
    struct Case { std::string bytes; std::string message_part; };
    // Takes the parts by value, so each case removes a part from its own copy.
    auto without = [](std::map<std::string, std::string> p, const std::string& part) {
        p.erase(part);
        return p;
    };
    // The cases go from the container through missing parts to single values. Limits are tested
    // one step outside: XFE is the column after XFD, 1048577 the row after the last, and row 0
    // lies before the first. With one shared string only index 0 is valid, so 3 and -1 are both
    // refused. Numbers must be plain and finite, which rules out "1,5" and "nan".
    const Case cases[] = {
        {"", "not an Excel workbook"},
        {"PK\x03\x04 truncated", "not an Excel workbook"},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), "not an Excel workbook"},
        {make_zip({{"hello.txt", "hello"}}), "has no workbook part"},
        {make_zip(without(package("<row/>"), "xl/worksheets/sheet1.xml")), "is missing"},
        {make_zip(without(package("<row/>"), "xl/_rels/workbook.xml.rels")), "has no part"},
        {make_zip(package("<row><c><v>1</v></row>")), "not valid XML"},
        {make_zip(package(R"(<row><c t="s"><v>3</v></c></row>)", "<si><t>a</t></si>")), "shared string that does not exist"},
        {make_zip(package(R"(<row><c t="s"><v>-1</v></c></row>)", "<si><t>a</t></si>")), "shared string that does not exist"},
        {make_zip(package(R"(<row><c r="1A"><v>1</v></c></row>)")), "cell reference \"1A\""},
        {make_zip(package(R"(<row><c r="XFE1"><v>1</v></c></row>)")), "cell reference \"XFE1\""},
        {make_zip(package(R"(<row><c r="A1048577"><v>1</v></c></row>)")), "cell reference"},
        // A long value is quoted cut short.
        {make_zip(package("<row><c r=\"" + std::string(5000, 'A') + "\"><v>1</v></c></row>")),
         "cell reference \"" + std::string(64, 'A') + "...\" that is not valid"},
        {make_zip(package(R"(<row r="0"><c><v>1</v></c></row>)")), "row number"},
        {make_zip(package(R"(<row><c><v>1,5</v></c></row>)")), "number \"1,5\""},
        {make_zip(package(R"(<row><c><v>nan</v></c></row>)")), "number \"nan\""},
        {make_zip(package(R"(<row><c t="b"><v>yes</v></c></row>)")), "true/false value"},
        {make_zip(package(R"(<row><c t="d"><v>15.03.2023</v></c></row>)")), "date"},
        {make_zip(package(R"(<row><c t="zz"><v>1</v></c></row>)")), "unknown type"},
        {make_zip({{"_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)"},
                   {"xl/workbook.bin", "binary"}}),
         ".xlsb"},
    };
    for (const auto& c : cases)
        EXPECT_NE(read_error(c.bytes).find(c.message_part), std::string::npos)
            << c.message_part << " / got: " << read_error(c.bytes);
    // read_error takes bytes, but a missing file only shows when reading by path, hence the
    // separate catch here.
    EXPECT_NE([]() -> std::string {
                  try {
                      read_xlsx("/nonexistent/folder/book.xlsx");
                  } catch (const ReadError& e) {
                      return e.what();
                  }
                  return "no error";
              }().find("does not exist"),
              std::string::npos);
}

// Damaged XML in any part, found as the part is read in chunks: the
// message names the part, what is wrong and where, and nothing is read
// from a part that is not well formed.
TEST(XlsxReader, MalformedXmlInAnyPartIsRefusedWithItsPartAndReason)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> parts;
        std::string message;
    };
    // Repeats the text that package puts before the rows. Expected offsets are computed from its
    // length, also for cases built by package, so a change to that wrapper must be made here too.
    const std::string prefix =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // Adds the part or replaces an existing one, in a copy.
    auto with = [](std::map<std::string, std::string> p, const std::string& part, const std::string& xml) {
        p[part] = xml;
        return p;
    };
    const auto sheet = [&](const std::string& xml) { return with(package(""), "xl/worksheets/sheet1.xml", xml); };
    // One byte past the limit for a single tag or text, the smallest size that must be refused.
    const std::string huge(kMaxXmlTokenBytes + 1, 'A');
    // Offsets count from zero. In the truncated entry 47 characters follow the prefix, so the
    // error lies at the end of the data; in the unclosed tag, <row><c><v>1</v> takes 16, so </row>
    // starts at 16. The huge attribute is reported where its tag begins, not where the limit is
    // passed. The styles text is given its length of 26, because a string built from the bare
    // literal would end at the NUL.
    const Case cases[] = {
        {"a truncated entry", sheet(prefix + R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2)"),
         "xl/worksheets/sheet1.xml is not valid XML (unexpected end of data: the element <v> is not closed at byte " +
             std::to_string(prefix.size() + 47) + ")."},
        {"an unclosed tag", sheet(prefix + "<row><c><v>1</v></row></sheetData></worksheet>"),
         "xl/worksheets/sheet1.xml is not valid XML (the end tag </row> where <c> is to be closed at byte " +
             std::to_string(prefix.size() + 16) + ")."},
        {"a bad entity in a shared string", package(R"(<row><c t="s"><v>0</v></c></row>)", "<si><t>fish &chips;</t></si>"),
         "xl/sharedStrings.xml is not valid XML (the unknown entity &chips; at byte 83)."},
        {"a bad character reference in an inline string",
         package(R"(<row><c t="inlineStr"><is><t>&#xFFFE;</t></is></c></row>)"),
         "xl/worksheets/sheet1.xml is not valid XML (the character reference &#xFFFE; that is not valid at byte " +
             std::to_string(prefix.size() + 29) + ")."},
        {"a huge attribute", package(R"(<row><c r=")" + huge + R"("><v>1</v></c></row>)"),
         "xl/worksheets/sheet1.xml is not valid XML (a tag or a text longer than 16 MB at byte " +
             std::to_string(prefix.size() + 5) + ")."},
        {"an unquoted attribute in the workbook",
         with(package("<row/>"), "xl/workbook.xml", "<workbook><sheets><sheet name=S/></sheets></workbook>"),
         "xl/workbook.xml is not valid XML (an attribute value that is not quoted at byte 30)."},
        {"a second root in the relationships",
         with(package("<row/>"), "xl/_rels/workbook.xml.rels", std::string(kWorkbookRels) + "<Relationships/>"),
         "xl/_rels/workbook.xml.rels is not valid XML (a second root element at byte " +
             std::to_string(std::string(kWorkbookRels).size()) + ")."},
        {"a NUL byte in the styles",
         with(package("<row/>"), "xl/styles.xml", std::string("<styleSheet>\0</styleSheet>", 26)),
         "xl/styles.xml is not valid XML (a NUL character at byte 12)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto parts = c.parts;
        // A part in a package is found through a relationship, so adding styles.xml alone would
        // leave the damage unread. The entry goes in just before the closing tag to keep the
        // relationships well formed.
        if (parts.count("xl/styles.xml")) {
            std::string& rels = parts["xl/_rels/workbook.xml.rels"];
            rels.insert(rels.find("</Relationships>"),
                        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)");
        }
        // The whole message is compared, so rewording the reader's error text or counting bytes
        // differently fails here.
        EXPECT_EQ(read_error(make_zip(parts)), "The workbook is damaged: its part " + c.message);
    }

    // A deflate stream damaged inside the sheet's entry: refused as it is
    // inflated.
    std::string rows;
    // Thousands of differing rows keep the compressed entry long enough for the damage below to
    // fall inside its data.
    for (int r = 1; r <= 3000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 7) +
                "</v></c></row>";
    std::string zip = make_zip(package(rows));
    const std::size_t entry = zip.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(entry, std::string::npos);
    // Starts 200 bytes after the entry's name, past the local header. XOR with a value that is not
    // zero changes each of the 60 bytes.
    for (std::size_t i = entry + 200; i < entry + 260; ++i)
        zip[i] = static_cast<char>(zip[i] ^ 0x55);
    // Only the start of the message is checked: the part must be named, while the reason given
    // after it may vary.
    EXPECT_NE(read_error(zip).find("The workbook is damaged: its part xl/worksheets/sheet1.xml "), std::string::npos)
        << read_error(zip);
}

TEST(XlsxReader, LimitsStopZipBombsAndHugeGrids)
{
    // 4 MB of zeros compress to a few KB; the limit is on what unpacks.
    std::string rows = "<row>";
    rows += "<c><v>1</v></c>";
    rows += "</row>";
    auto parts = package(rows);
    // The 12 characters of </worksheet> stay last, so the spaces land inside the root element and
    // the XML remains valid.
    parts["xl/worksheets/sheet1.xml"].insert(parts["xl/worksheets/sheet1.xml"].size() - 12,
                                             std::string(4 << 20, ' '));
    const std::string bomb = make_zip(parts);
    // Shows that the packed size is far below the limits that follow, so only a check on unpacked
    // bytes can refuse the file.
    ASSERT_LT(bomb.size(), 100000u);
    ReadLimits small;
    // 1 MiB against a sheet of over 4 MiB. The limit per part and the limit on the total are set
    // in separate objects, so each must refuse the file by itself.
    small.max_part_bytes = 1 << 20;
    EXPECT_NE(read_error(bomb, small).find("too large"), std::string::npos) << read_error(bomb, small);
    ReadLimits small_total;
    small_total.max_total_bytes = 1 << 20;
    EXPECT_NE(read_error(bomb, small_total).find("too large"), std::string::npos);
    EXPECT_EQ(read_xlsx_data(bomb).sheets.at(0).at(0, 0).number, 1);  // fine under the default limits

    // A single value in the far corner cannot make the reader allocate an
    // unbounded grid.
    const std::string corner = make_zip(package(R"(<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)"));
    ReadLimits cells;
    // A full grid up to XFD1048576 would have 1048576 * 16384 = 17179869184 cells, although the
    // file stores only one.
    cells.max_sheet_cells = 100000;
    EXPECT_NE(read_error(corner, cells).find("too large"), std::string::npos) << read_error(corner, cells);
}

// The package with the uncompressed size of entry `name` declared as
// `size` in both its local header and the central directory (the CRC and
// the data are left as they are).
std::string with_declared_size(std::string zip, const std::string& name, std::uint32_t size)
{
    auto patch = [&](std::size_t at) {
        // Zip headers store sizes with the lowest byte first: 200 becomes C8 00 00 00.
        for (int k = 0; k < 4; ++k)
            zip[at + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    };
    int patched = 0;
    for (std::size_t at = zip.find("PK"); at != std::string::npos; at = zip.find("PK", at + 1)) {
        // "PK" can also turn up by chance in compressed data, so the full signature and the entry
        // name must both match. In a local header the name starts at offset 30 and the
        // uncompressed size at 22.
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) {
            patch(at + 22);
            ++patched;
        } else if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) {
            // In the central directory the name starts at offset 46 and the size at 24.
            patch(at + 24);
            ++patched;
        }
    }
    // One match in each place is expected. Another count means the headers disagree or something
    // else was overwritten, and the test using the package would prove nothing.
    EXPECT_EQ(patched, 2) << name;
    return zip;
}

// A zip entry that inflates beyond the size its headers declare is damaged
// or made to slip past the size checks: refused, not imported.
TEST(XlsxReader, AnEntryThatInflatesBeyondItsDeclaredSizeIsRefused)
{
    const std::string text(1 << 20, 'x');
    const std::string honest = make_zip(package("<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>"));
    // The unchanged package must read first; this shows that the size of the text is no problem
    // and that the later refusal comes from the declared size alone.
    EXPECT_EQ(read_xlsx_data(honest).sheets.at(0).at(0, 0).text, text);
    const std::string lying = with_declared_size(honest, "xl/worksheets/sheet1.xml", 200);
    const std::string message = read_error(lying);
    // The limit quoted is the declared 200 bytes, not one of the configured ReadLimits.
    EXPECT_EQ(message, "The workbook is damaged: its part xl/worksheets/sheet1.xml unpacks to more than the 200 "
                       "bytes its zip entry declares.");
}

// A worksheet many times the size of one inflated chunk: tags, texts and
// references lie across chunk boundaries everywhere, and every cell still
// reads as written.
TEST(XlsxReader, AWorksheetOfManyChunksReadsEveryCell)
{
    const int rows = 30000;
    std::string data;
    // The run of dots grows and shrinks with r % 37, so rows differ in length and chunk boundaries
    // fall at changing places in tags, entities and values. Row 38 has one dot, the number 38.5,
    // shared string 2 and the boolean 0.
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>row " + n +
                " &amp; caf&#233;" + std::string(static_cast<std::size_t>(r % 37), '.') + "</t></is></c>"
                "<c r=\"B" + n + "\"><v>" + n + ".5</v></c><c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(r % 3) +
                "</v></c><c r=\"D" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c></row>\n";
    }
    // Guards the purpose of the test: if the rows were made shorter, the data might no longer span
    // many chunks.
    ASSERT_GT(data.size(), 20u * 65536);
    // The third shared string is an empty element; it must still take index 2 and read as empty
    // text.
    const Workbook book = read_xlsx_data(make_zip(package(data, "<si><t>x</t></si><si><t>y &lt; z</t></si><si><t/></si>")));
    const Worksheet& s = book.sheets.at(0);
    ASSERT_EQ(s.rows(), static_cast<std::size_t>(rows));
    const std::string strings[] = {"x", "y < z", ""};
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<std::size_t>(r - 1);
        // Both &amp; and &#233; must be decoded, the latter to the two UTF-8 bytes of the accented
        // letter. Fatal checks stop at the first wrong cell instead of printing thousands of
        // failures.
        ASSERT_EQ(s.at(row, 0).text, "row " + std::to_string(r) + " & caf\xC3\xA9" + std::string(static_cast<std::size_t>(r % 37), '.'));
        // Halves of this size are exact in a double, so plain equality is right.
        ASSERT_EQ(s.at(row, 1).number, r + 0.5);
        ASSERT_EQ(s.at(row, 2).text, strings[r % 3]);
        ASSERT_EQ(s.at(row, 3).boolean(), r % 2 == 1);
    }
}

TEST(XlsxReader, EscapedCharactersAndWhitespaceInStrings)
{
    // Escapes are decoded in a single pass. _x005F_ stands for an underscore, and the x0041_ after
    // it must then stay as text; a second pass would wrongly turn the result into "A". Shared
    // strings and the "str" type are both covered, and the inline string checks that a lone space
    // survives.
    const Workbook book = read_xlsx_data(make_zip(package(
        R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="inlineStr"><is><t xml:space="preserve"> </t></is></c><c t="str"><v>tab_x0009_here</v></c></row>)",
        R"(<si><t>a_x000D__x000A_b</t></si><si><t>_x005F_x0041_ stays</t></si>)")));
    const Worksheet& s = book.sheets.at(0);
    EXPECT_EQ(s.at(0, 0).text, "a\r\nb");
    EXPECT_EQ(s.at(0, 1).text, "_x0041_ stays");
    EXPECT_EQ(s.at(0, 2).text, " ");
    EXPECT_EQ(s.at(0, 3).text, "tab\there");
}

TEST(XlsxReader, PercentEncodedTargetsAndPaddedIndexes)
{
    // The index has spaces around it, which must be ignored when it is read as a number.
    auto parts = package(R"(<row><c t="s"><v> 0 </v></c></row>)", "<si><t>padded</t></si>");
    // Renames the part by copying and erasing, so that the zip entry has a real space in its name
    // while the relationship below writes it as %20. The sheet is found only if the target is
    // decoded.
    parts["xl/worksheets/sheet 1.xml"] = parts["xl/worksheets/sheet1.xml"];
    parts.erase("xl/worksheets/sheet1.xml");
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.replace(rels.find("sheet1.xml"), 10, "sheet%201.xml");
    const Workbook book = read_xlsx_data(make_zip(parts));
    EXPECT_EQ(book.sheets.at(0).at(0, 0).text, "padded");
}

// Every truncation and many single damaged bytes of a real workbook end in a
// result or a ReadError: no other exception, no crash.
TEST(XlsxReader, DamagedBytesNeverCrash)
{
    std::ifstream in(fixture("handmade.xlsx"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // An unopened fixture would give an empty string, and the loops below would then pass without
    // testing anything.
    ASSERT_GT(good.size(), 1000u);
    int errors = 0;
    // Begins with length 0, so empty input is covered as well. The step keeps the number of reads
    // low.
    for (std::size_t len = 0; len < good.size(); len += 31)
        try {
            read_xlsx_data(good.substr(0, len));
        } catch (const ReadError&) {
            ++errors;
        }
    // At least one truncation must be refused, which shows that the loop really reached the error
    // path.
    EXPECT_GT(errors, 0);
    for (std::size_t at = 0; at < good.size(); at += 5) {
        std::string d = good;
        // Flips several bits of every fifth byte, in headers as well as in compressed data. Either
        // outcome is accepted; only another exception or a crash fails the test.
        d[at] = static_cast<char>(d[at] ^ 0x5A);
        try {
            read_xlsx_data(d);
        } catch (const ReadError&) {
        }
    }
    // The same for damage inside the XML of the parts, past the zip layer.
    const std::string sheet =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="0"><v>2.5</v></c><c r="C1" t="b"><v>1</v></c></row>)"
        R"(<row><c t="inlineStr"><is><r><t>x</t></r></is></c><c t="d"><v>2024-01-15T10:00:00</v></c><c t="e"><v>#N/A</v></c></row>)";
    // Holds an escape and a rich text run, so the damage below also reaches the code for those
    // forms.
    const std::string strings = R"(<si><t>a_x0041_</t></si><si><r><t>b</t></r></si>)";
    for (std::size_t at = 0; at < sheet.size(); ++at)
        for (char c : {'<', '"', '9', 'x', '\0'}) {
            // Each position is replaced in a fresh copy, so there is one damaged character at a
            // time. The five characters open a tag, end an attribute value, alter a number or
            // reference, misspell a name, or put a NUL into the text.
            std::string d = sheet;
            d[at] = c;
            try {
                // The package is zipped after the damage, so its checksums fit and the altered XML
                // gets as far as the parser.
                read_xlsx_data(make_zip(package(d, strings)));
            } catch (const ReadError&) {
            }
        }
    for (std::size_t at = 0; at < strings.size(); ++at) {
        std::string d = strings;
        // Here the sheet stays intact, so its reference to string 0 also meets a damaged or
        // shortened string table.
        d[at] = '>';
        try {
            read_xlsx_data(make_zip(package(sheet, d)));
        } catch (const ReadError&) {
        }
    }
}
