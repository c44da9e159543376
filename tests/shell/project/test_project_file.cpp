#include "shell/project_file.h"

#include "tests/shell/project/zlib_gzip.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::project;
using table::Cell;
using table::Label;
using table::Table;

namespace {

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Table sample_table()
{
    Table t = Table::from_rows({"Dose", "Replicate No.", 2.5},
                               {{Cell("Control"), Cell(1), Cell(2.0)},
                                {Cell("1.5"), Cell(2), Cell::missing()},
                                {Cell(""), Cell(true), Cell(1e-05)},
                                {Cell("Ünïcode µg/L"), Cell(-7), Cell(0.1 + 0.2)}});
    return t;
}

}  // namespace

TEST(ProjectFile, TablesRoundTripWithEveryCellKind)
{
    Table t = sample_table();
    Table back = table_from_json(table_to_json(t));
    ASSERT_EQ(back.row_count(), 4u);
    ASSERT_EQ(back.column_count(), 3u);
    for (std::size_t r = 0; r < t.row_count(); ++r)
        for (std::size_t c = 0; c < t.column_count(); ++c)
            EXPECT_EQ(back.at(r, c), t.at(r, c)) << r << "," << c;
    EXPECT_TRUE(back.at(0, 2).is_real());   // 2.0 stays a real
    EXPECT_TRUE(back.at(0, 1).is_integer());
    EXPECT_TRUE(back.at(2, 0).is_empty_text());
    EXPECT_TRUE(back.at(1, 2).is_missing());
    EXPECT_TRUE(back.column_label(2).is_real());

    // Two-level row labels as an Excel import makes them.
    Table stacked = sample_table();
    stacked.set_row_labels({"A", "A", "B", "B"}, {0, 1, 0, 1});
    Table back2 = table_from_json(table_to_json(stacked));
    ASSERT_EQ(back2.row_label_levels(), 2u);
    EXPECT_EQ(back2.row_label(2).first, Label("B"));
    EXPECT_EQ(*back2.row_label(3).second, Label(1));

    // The stored text writes whole reals with their fraction.
    std::string text = project_json({{"s", sample_table(), std::nullopt}});
    EXPECT_NE(text.find("2.0"), std::string::npos);
    EXPECT_NE(text.find("1e-05"), std::string::npos);
    EXPECT_NE(text.find("0.30000000000000004"), std::string::npos);
}

TEST(ProjectFile, WritesGzipAndReadsBackInStoredOrder)
{
    QTemporaryDir dir;
    auto path = std::filesystem::path(dir.path().toStdString()) / "study.osv";
    nlohmann::json settings = {{"fontsize", 12}, {"fontstyle", "bold"}, {"columnwidths", {{"Dose", 120}}}};
    std::vector<SheetRecord> sheets = {{"b", sample_table(), settings}, {"a", Table(), std::nullopt}};
    std::string error;
    ASSERT_TRUE(write_project(path, sheets, error)) << error;
    std::string bytes = slurp(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);

    ReadResult r = read_project(path);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.sheets.size(), 2u);
    EXPECT_EQ(r.sheets[0].name, "b");  // the caller sorts by name
    EXPECT_EQ(r.sheets[0].table, sample_table());
    ASSERT_TRUE(r.sheets[0].settings.has_value());
    EXPECT_EQ((*r.sheets[0].settings)["columnwidths"]["Dose"], 120);
    EXPECT_FALSE(r.sheets[1].settings.has_value());

    // The same content without the gzip layer reads the same way.
    std::string error2;
    auto plain = gzip_decompress(bytes, error2);
    ASSERT_TRUE(plain.has_value()) << error2;
    ReadResult r2 = decode_project(*plain);
    ASSERT_TRUE(r2.ok) << r2.error;
    EXPECT_EQ(r2.sheets[0].table, sample_table());
}

// Saves made before the writer moved to libdeflate came from zlib at level 9
// (window 15 with the gzip wrapper, memory level 9); they open unchanged,
// and today's files inflate with zlib as any gzip reader does.
TEST(ProjectFile, OpensSavesOfTheEarlierZlibWriter)
{
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "older.osv";
    const nlohmann::json settings = {{"fontsize", 9}};
    const std::vector<SheetRecord> sheets = {{"Sheet1", sample_table(), settings}, {"Sheet2", Table(), std::nullopt}};
    const std::string text = project_json(sheets);

    const std::string older = zlib_gzip(text, 9);
    ASSERT_FALSE(older.empty());
    std::ofstream(path, std::ios::binary) << older;

    const ReadResult r = read_project(path);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.sheets.size(), 2u);
    EXPECT_EQ(r.sheets[0].table, sample_table());
    EXPECT_EQ(r.sheets[0].settings, std::optional<nlohmann::json>(settings));
    EXPECT_EQ(r.sheets[1].table, Table());

    // Today's stream, inflated by zlib alone, is the same text.
    const std::string today = gzip_compress(text);
    z_stream in{};
    ASSERT_EQ(inflateInit2(&in, 15 + 16), Z_OK);
    std::string plain(text.size() + 16, '\0');
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(today.data()));
    in.avail_in = static_cast<uInt>(today.size());
    in.next_out = reinterpret_cast<Bytef*>(plain.data());
    in.avail_out = static_cast<uInt>(plain.size());
    EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
    plain.resize(in.total_out);
    inflateEnd(&in);
    EXPECT_EQ(plain, text);
}

// The cells are read as a stream into their tables: the keys of a table in
// any order, a sheet's settings holding lists of their own, a two-level
// row index and every cell kind come out as the whole-text reading gives them.
TEST(ProjectFile, StreamedCellsMatchTheTreeReading)
{
    const std::string text = R"({"sheets": [
        {"meta": {"table": {"data": [[9, 9]], "fontsize": 9}},
         "table": {"index": [["A", 0], ["A", 1]], "data": [["x", 1.5, null], [true, -3, 18446744073709551615]],
                   "columns": ["Dose", 2, "c"], "index_names": [null, null]},
         "name": "first"},
        {"name": "second", "table": {"columns": [], "data": [[], []]}}]})";
    const ReadResult r = decode_project(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.sheets.size(), 2u);
    const nlohmann::json tree = nlohmann::json::parse(text);
    EXPECT_EQ(r.sheets[0].table, table_from_json(tree["sheets"][0]["table"]));
    EXPECT_EQ(r.sheets[0].table.at(1, 2), Cell(18446744073709551615.0));
    EXPECT_EQ(*r.sheets[0].table.row_label(1).second, Label(1));
    EXPECT_EQ((*r.sheets[0].settings)["data"], nlohmann::json::parse("[[9, 9]]"));
    EXPECT_EQ(r.sheets[1].table.row_count(), 2u);
    EXPECT_EQ(r.sheets[1].table, table_from_json(tree["sheets"][1]["table"]));

    // A row that is no list, and a map as a cell, are refused as before.
    EXPECT_EQ(decode_project(R"({"sheets": [{"name": "a", "table": {"columns": ["x"], "data": [7]}}]})").error,
              "a table row does not have one cell per column");
    EXPECT_EQ(decode_project(R"({"sheets": [{"name": "a", "table": {"columns": ["x"], "data": [[{"k": 1}]]}}]})").error,
              "a cell holds a list or a map");
}

TEST(ProjectFile, AFailedWriteLeavesTheEarlierFileIntact)
{
    QTemporaryDir dir;
    auto folder = std::filesystem::path(dir.path().toStdString());
    auto path = folder / "study.osv";
    std::string error;
    ASSERT_TRUE(write_project(path, {{"Sheet1", sample_table(), std::nullopt}}, error));
    const std::string before = slurp(path);

    // A target that is a folder cannot be replaced.
    auto as_folder = folder / "folder.osv";
    std::filesystem::create_directory(as_folder);
    EXPECT_FALSE(write_project(as_folder, {{"x", Table(), std::nullopt}}, error));
    EXPECT_FALSE(error.empty());

    // A folder that cannot be written to (skipped when running as root,
    // which may write anywhere).
    if (geteuid() != 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(write_project(path, {{"other", Table(), std::nullopt}}, error));
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(slurp(path), before);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST(ProjectFile, DamagedOrForeignContentIsAnErrorWithAReason)
{
    const std::string cases[] = {
        "",                                   // empty
        "hello",                              // not a project
        "{\"sheets\": [",                     // truncated JSON
        "{\"sheets\": [{\"name\": 1}]}",      // no table
        "{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [\"x\"], \"data\": [[1, 2]]}}]}",  // ragged
        "{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [\"x\"], \"data\": [[[1]]]}}]}",  // nested cell
        "{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [], \"data\": []}},"
        " {\"name\": \"a\", \"table\": {\"columns\": [], \"data\": []}}]}",  // duplicate names
        std::string("\x1f\x8b\x08\x00garbage", 12),  // damaged gzip
    };
    for (const auto& c : cases) {
        ReadResult r = decode_project(c);
        EXPECT_FALSE(r.ok) << c;
        EXPECT_FALSE(r.error.empty()) << c;
        EXPECT_TRUE(r.sheets.empty());
    }
    // A gzip bomb stops at the limit.
    std::string big(10 << 20, 'a');
    std::string error;
    EXPECT_FALSE(gzip_decompress(gzip_compress(big), error, 1 << 20).has_value());
}

TEST(ProjectFile, ReadsTheOlderFormAndRefusesHostileStreams)
{
    const std::filesystem::path fixtures = PICKLE_FIXTURES;
    ReadResult r = read_project(fixtures / "older_p4.osv");  // gzip of a protocol 4 stream
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.older_form);
    ASSERT_EQ(r.sheets.size(), 5u);  // the "meta" entry is no sheet
    const SheetRecord* stacked = nullptr;
    for (const auto& s : r.sheets)
        if (s.name == "b stacked")
            stacked = &s;
    ASSERT_NE(stacked, nullptr);
    EXPECT_EQ(stacked->table.row_label_levels(), 2u);
    EXPECT_EQ(stacked->table.at(2, 1), Cell(4.5));
    ASSERT_TRUE(stacked->settings.has_value());
    EXPECT_EQ((*stacked->settings)["font"], "Courier");

    for (const char* name : {"hostile_os_system.pkl", "hostile_builtins_eval.pkl", "hostile_inst.pkl"}) {
        ReadResult h = read_project(fixtures / name);
        EXPECT_FALSE(h.ok) << name;
        EXPECT_NE(h.error.find("refused"), std::string::npos) << h.error;
    }
}

namespace {

// gzip of `repeat` copies of `unit` between `head` and `tail`, made piece by
// piece so that the test never holds the unpacked text.
std::string gzip_of_repeats(const std::string& head, const std::string& unit, std::size_t repeat,
                            const std::string& tail)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    char buf[1 << 16];
    auto feed = [&](const std::string& piece, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(piece.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            out.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
    };
    std::string chunk;
    for (int i = 0; i < 10000; ++i)
        chunk += unit;
    feed(head, Z_NO_FLUSH);
    for (std::size_t done = 0; done < repeat; done += 10000)
        feed(chunk, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

}  // namespace

// Small files whose content would take gigabytes are refused as they are
// read, each with a reason in words (never the name of an exception).
TEST(ProjectFile, SizesAreCheckedAsTheProjectIsRead)
{
    // About 100 KB of gzip: 25 million rows of one cell.
    const std::string rows = gzip_of_repeats(
        "{\"sheets\": [{\"name\": \"S\", \"table\": {\"columns\": [\"a\"], \"data\": [[1]", ",[1]",
        25'000'000, "]}}]}");
    EXPECT_LT(rows.size(), 200'000u);
    ReadResult r = decode_project(rows);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the project is too large to open: it holds more than 8,000,000 values");

    // Content that unpacks beyond the limit.
    const std::string spaces = gzip_of_repeats("{", " ", 300'000'000, "}");
    r = decode_project(spaces);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the project is too large to open: its content unpacks to more than 256 MB");

    // 18 million one-byte numbers in an older-form array (18 KB of gzip).
    r = read_project(std::filesystem::path(PICKLE_FIXTURES) / "hostile_huge_array.osv");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("refused: array too large"), std::string::npos) << r.error;

    // A sheet count beyond the limit; the limit itself opens.
    auto sheets = [](std::size_t n) {
        std::string text = "{\"sheets\": [";
        for (std::size_t i = 0; i < n; ++i)
            text += std::string(i ? "," : "") + "{\"name\": \"S" + std::to_string(i) +
                    "\", \"table\": {\"columns\": [\"Dose\"], \"data\": [[1]]}}";
        return text + "]}";
    };
    r = decode_project(sheets(kMaxProjectSheets + 1));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the project holds 1,001 sheets; at most 1,000 can be opened");
    r = decode_project(sheets(kMaxProjectSheets));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sheets.size(), kMaxProjectSheets);
}

// A path that cannot be read says why: a symbolic-link loop, a folder, no
// permission (where this user is refused: root reads the file all the same).
TEST(ProjectFile, UnreadablePathsSayWhy)
{
    QTemporaryDir dir;
    const std::filesystem::path base = dir.path().toStdString();
    std::filesystem::create_symlink(base / "b.osv", base / "a.osv");
    std::filesystem::create_symlink(base / "a.osv", base / "b.osv");
    ReadResult r = read_project(base / "a.osv");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the file is a symbolic link that leads round in a loop (the links point back to one another)");
    r = read_project(base);
    EXPECT_EQ(r.error, "the file is a folder");

    const std::filesystem::path locked = base / "locked.osv";
    std::ofstream(locked) << "{\"sheets\": []}";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (std::ifstream(locked).good())
        GTEST_SKIP() << "this user reads files without read permission (root)";
    r = read_project(locked);
    EXPECT_EQ(r.error, "the file cannot be read: you have no permission to read it");
}

TEST(ProjectFile, SettingsAreCheckedForTheirKind)
{
    nlohmann::json stored = {
        {"cellwidth", 110},      {"linewidth", 1},          {"font", "Arial"},
        {"fontsize", "12"},      {"showindex", 1},          {"columncolors", "red"},
        {"multiplerowlist", {1, 2}}, {"multiplecollist", {1, "x"}}, {"columnwidths", {{"Dose", 120}}},
        {"bogus", 5},            {"_private", 1},           {"columnformats", {{"alignment", {{"Dose", "e"}}}}},
    };
    CheckedSettings c = check_settings(stored);
    EXPECT_EQ(c.values["cellwidth"], 110);
    EXPECT_TRUE(c.values["linewidth"].is_number_float());
    EXPECT_EQ(c.values["font"], "Arial");
    EXPECT_FALSE(c.values.contains("fontsize"));
    EXPECT_FALSE(c.values.contains("showindex"));
    EXPECT_EQ(c.values["columncolors"], nlohmann::json::object());
    EXPECT_EQ(c.values["multiplerowlist"], nlohmann::json::array({1, 2}));
    EXPECT_FALSE(c.values.contains("multiplecollist"));
    EXPECT_FALSE(c.values.contains("bogus"));
    EXPECT_FALSE(c.values.contains("_private"));
    EXPECT_EQ(c.values["columnformats"]["alignment"]["Dose"], "e");
    EXPECT_EQ(c.warnings.size(), 4u);  // fontsize, showindex, multiplecollist, bogus
}

TEST(ProjectFile, AppOptions)
{
    QTemporaryDir dir;
    auto path = std::filesystem::path(dir.path().toStdString()) / "app.p";
    std::string warning;
    EXPECT_TRUE(load_app_options(path, warning).recent.empty());
    EXPECT_TRUE(warning.empty());

    AppOptions o;
    for (int k = 0; k < 12; ++k)
        o.recent.push_back("f" + std::to_string(k));
    std::string error;
    ASSERT_TRUE(save_app_options(path, o, error)) << error;
    EXPECT_EQ(load_app_options(path, warning).recent.size(), 10u);

    std::ofstream(path, std::ios::binary) << "\x80\x03}q\x00.";  // the older pickle form
    EXPECT_TRUE(load_app_options(path, warning).recent.empty());
    EXPECT_FALSE(warning.empty());
    std::ofstream(path) << "[1, 2]";
    EXPECT_TRUE(load_app_options(path, warning).recent.empty());
    EXPECT_TRUE(warning.empty());
}
