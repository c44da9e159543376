#include "platform/xls/compound_file.h"
#include "platform/xls/xls_reader.h"
#include "platform/xlsx/xlsx_reader.h"

#include "../xlsx/excel_expected.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace ostrivan::excel;
using ostrivan::excel::testing::expect_same_cells;
using ostrivan::excel::testing::load_expected;

namespace {

std::string fixture(const std::string& name) { return std::string(OSTRIVAN_XLS_FIXTURES) + "/" + name; }

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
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

// Every cell of .xls workbooks written by LibreOffice against what the
// reference reading (LibreOffice back to .xlsx, then openpyxl) saw.
TEST(XlsReader, ReadsEveryCellAsTheReferenceReaderDid)
{
    for (const char* name : {"lo_mixed.xls", "long_sst.xls", "date1904.xls"}) {
        SCOPED_TRACE(name);
        const Workbook book = read_xls(fixture(name));
        // The .xls holds these formula results as true/false values; going
        // back to .xlsx LibreOffice writes them as the numbers 1 and 0.
        expect_same_cells(book, load_expected(fixture(std::string(name) + ".expected.json")), false, {},
                          {{"Zweite Größe!C5", "b"}, {"Absolute!B3", "b"}});
    }
}

TEST(XlsReader, LongSharedStringsCrossContinueRecords)
{
    const Workbook book = read_xls(fixture("long_sst.xls"));
    const Worksheet& s = book.sheets.at(0);
    const std::size_t last = s.rows() - 1;
    // The two long strings are the last rows; each is longer than a record.
    const std::string& two_byte = s.at(last, 1).text;
    const std::string& one_byte = s.at(last - 1, 1).text;
    EXPECT_EQ(one_byte.size(), 5u + 5000u);
    EXPECT_EQ(two_byte.rfind("lång ", 0), 0u);
    EXPECT_EQ(two_byte.size(), std::string("lång ").size() + 400 * std::string("ÄÖÜäöüß€").size());
}

TEST(XlsReader, SameWorkbookAsXlsxAndXls)
{
    // One workbook saved by LibreOffice both ways reads to the same cells
    // (formats aside: LibreOffice writes its own format codes into .xls).
    const Workbook x = read_excel_file(std::string(OSTRIVAN_XLSX_FIXTURES) + "/lo_mixed.xlsx");
    const Workbook b = read_excel_file(fixture("lo_mixed.xls"));
    ASSERT_EQ(x.sheets.size(), b.sheets.size());
    for (std::size_t i = 0; i < x.sheets.size(); ++i) {
        const Worksheet& a = x.sheets[i];
        const Worksheet& c = b.sheets[i];
        EXPECT_EQ(a.name, c.name);
        ASSERT_EQ(a.rows(), c.rows()) << a.name;
        for (std::size_t r = 0; r < a.rows(); ++r)
            for (std::size_t col = 0; col < std::max(a.cells[r].size(), c.cells[r].size()); ++col) {
                const Cell& p = a.at(r, col);
                const Cell& q = c.at(r, col);
                const std::string where = a.name + "!" + cell_reference(r, col);
                EXPECT_EQ(static_cast<int>(p.kind), static_cast<int>(q.kind)) << where;
                if (p.kind == CellKind::DateTime) {
                    EXPECT_NEAR(p.number, q.number, 1e-9) << where;  // LibreOffice rounds times differently
                } else {
                    EXPECT_EQ(p.number, q.number) << where;
                }
                EXPECT_EQ(p.text, q.text) << where;
            }
    }
}

// Damaged and hostile containers and streams end in a ReadError naming the
// problem; none may crash or hang.
TEST(XlsReader, DamagedFilesGiveClearErrors)
{
    const std::string good = file_bytes(fixture("lo_mixed.xls"));
    ASSERT_GT(good.size(), 4096u);
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string d = good;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 24)};
    };
    struct Case { std::string bytes; const char* message_part; };
    const Case cases[] = {
        {"", "not an Excel 97-2003 workbook"},
        {"PK\x03\x04", "not an Excel 97-2003 workbook"},
        {good.substr(0, 512), "ends after its header"},
        {good.substr(0, 1500), "damaged"},
        {patched(0x1E, "\x0A\x00"), "sector size"},
        {patched(0x2C, u32(100000)), "more FAT sectors"},
        {patched(0x4C, u32(0xFFFFFF00)), "outside the file"},
        {patched(0x30, u32(0x7FFFFFF0)), "outside its table"},
    };
    for (const auto& c : cases)
        EXPECT_NE(read_error(c.bytes).find(c.message_part), std::string::npos)
            << c.message_part << " / got: " << read_error(c.bytes);

    // A FAT whose chain loops back on itself: point the directory's first
    // sector at itself.
    {
        const CompoundFile ok(good);
        std::string d = good;
        const std::uint32_t first_dir = static_cast<unsigned char>(good[0x30]) | static_cast<unsigned char>(good[0x31]) << 8;
        const std::uint32_t fat0 = static_cast<unsigned char>(good[0x4C]) | static_cast<unsigned char>(good[0x4D]) << 8;
        d.replace((fat0 + 1) * 512 + first_dir * 4, 4, u32(first_dir));
        EXPECT_NE(read_error(d).find("loop"), std::string::npos) << read_error(d);
    }
    // Every truncation and every single damaged byte of the first sectors
    // ends in a result or a ReadError, never in a crash.
    for (std::size_t len = 0; len < good.size(); len += 97)
        try {
            read_xls_data(good.substr(0, len));
        } catch (const ReadError&) {
        }
    for (std::size_t at = 0; at < good.size(); at += 7) {
        std::string d = good;
        d[at] = static_cast<char>(d[at] ^ 0xFF);
        try {
            read_xls_data(d);
        } catch (const ReadError&) {
        }
    }
}

TEST(XlsReader, RefusesOtherFilesByName)
{
    EXPECT_NE(read_error(file_bytes(std::string(OSTRIVAN_XLSX_FIXTURES) + "/handmade.xlsx")).find("not an Excel 97-2003"),
              std::string::npos);
    try {
        read_excel_file(fixture("make_fixtures.py"));
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("is not an Excel workbook"), std::string::npos) << e.what();
    }
}

// A file that cannot be opened says why, never that it is no workbook.
TEST(XlsReader, UnreadableFilesSayWhy)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ostrivan-xls-unreadable-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto message = [](const std::filesystem::path& p) {
        try {
            read_excel_file(p);
        } catch (const ReadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    std::filesystem::create_symlink(dir / "b.xlsx", dir / "a.xlsx");
    std::filesystem::create_symlink(dir / "a.xlsx", dir / "b.xlsx");
    EXPECT_NE(message(dir / "a.xlsx").find("is a symbolic link that leads round in a loop"), std::string::npos)
        << message(dir / "a.xlsx");
    EXPECT_NE(message(dir).find("is a folder"), std::string::npos) << message(dir);

    const auto locked = dir / "locked.xls";
    std::filesystem::copy_file(fixture("lo_mixed.xls"), locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const bool readable = std::ifstream(locked).good();
    if (!readable) {
        for (auto read : {+[](const std::filesystem::path& p) { read_excel_file(p); },
                          +[](const std::filesystem::path& p) { read_xls(p); },
                          +[](const std::filesystem::path& p) { read_xlsx(p); }}) {
            try {
                read(locked);
                ADD_FAILURE() << "a file without read permission was read";
            } catch (const ReadError& e) {
                EXPECT_NE(std::string(e.what()).find("you have no permission to read it"), std::string::npos)
                    << e.what();
            }
        }
    }
    std::filesystem::remove_all(dir);
    if (readable)
        GTEST_SKIP() << "this user reads files without read permission (root)";
}
