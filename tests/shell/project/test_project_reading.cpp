// Opening project files: the streamed JSON reading gives the tables and
// settings a whole-text parse gives, refuses malformed text with its place,
// and the gzip layer reads every well-formed stream (several members, zero
// padding, zlib-written) and names what is wrong with the others.
#include "shell/project_file.h"

#include "tests/shell/project/zlib_gzip.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

using namespace ostrivan;
using namespace ostrivan::project;
using table::Cell;
using table::Label;
using table::Table;

namespace {

// Labels compare by value (1 equals 1.0); here the stored kind must match too.
void expect_same_label(const Label& a, const Label& b, const std::string& where)
{
    EXPECT_EQ(a.is_text(), b.is_text()) << where;
    EXPECT_EQ(a.is_integer(), b.is_integer()) << where;
    EXPECT_EQ(a == b, true) << where << ": " << a.text() << " / " << b.text();
}

// Same table, label kinds and every real's bits (the sign of zero too).
void expect_same_table(const Table& a, const Table& b, const std::string& sheet)
{
    EXPECT_EQ(a, b) << sheet;
    ASSERT_EQ(a.column_count(), b.column_count()) << sheet;
    ASSERT_EQ(a.row_count(), b.row_count()) << sheet;
    ASSERT_EQ(a.row_label_levels(), b.row_label_levels()) << sheet;
    for (std::size_t c = 0; c < a.column_count(); ++c) {
        expect_same_label(a.column_label(c), b.column_label(c), sheet + " column " + std::to_string(c));
        for (std::size_t r = 0; r < a.row_count(); ++r) {
            if (a.at(r, c).is_real() && b.at(r, c).is_real() && !std::isnan(a.at(r, c).as_real())) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a.at(r, c).as_real()),
                          std::bit_cast<std::uint64_t>(b.at(r, c).as_real()))
                    << sheet << " " << r << "," << c;
            }
        }
    }
    for (std::size_t r = 0; r < a.row_count(); ++r) {
        expect_same_label(a.row_label(r).first, b.row_label(r).first, sheet + " row " + std::to_string(r));
        if (a.row_label(r).second && b.row_label(r).second)
            expect_same_label(*a.row_label(r).second, *b.row_label(r).second, sheet + " inner row " + std::to_string(r));
    }
}

// The reading before streaming: the whole text as one tree, each sheet's
// table and settings taken from it.
void expect_reads_as_the_tree(const std::string& text)
{
    const ReadResult r = decode_project(text);
    ASSERT_TRUE(r.ok) << r.error;
    const nlohmann::json tree = nlohmann::json::parse(text);
    ASSERT_EQ(r.sheets.size(), tree["sheets"].size());
    for (std::size_t i = 0; i < r.sheets.size(); ++i) {
        const nlohmann::json& rec = tree["sheets"][i];
        EXPECT_EQ(r.sheets[i].name, rec["name"].get<std::string>());
        expect_same_table(r.sheets[i].table, table_from_json(rec["table"]), r.sheets[i].name);
        if (rec.contains("meta")) {
            ASSERT_TRUE(r.sheets[i].settings.has_value()) << r.sheets[i].name;
            EXPECT_EQ(r.sheets[i].settings->dump(), rec["meta"]["table"].dump()) << r.sheets[i].name;
        } else {
            EXPECT_FALSE(r.sheets[i].settings.has_value()) << r.sheets[i].name;
        }
    }
}

// A project of every cell kind and label kind, text beyond ASCII, and
// sheets without rows or without columns, as the program writes it.
std::vector<SheetRecord> varied_project()
{
    Table cells = Table::from_rows(
        {"Dose", 7, 2.5, "µg/L \u00e9\U0001F600", "quote \" back\\slash"},
        {{Cell("Control"), Cell(1), Cell(2.0), Cell::missing(), Cell(true)},
         {Cell(""), Cell(-9223372036854775807LL - 1), Cell(-0.0), Cell("tab\tnew\nline\x01"), Cell(false)},
         {Cell("\u4e2d\u6587 \u00fc"), Cell(9223372036854775807LL), Cell(5e-324), Cell(1.7976931348623157e308),
          Cell(std::numeric_limits<double>::infinity())},
         {Cell("1.5"), Cell(0), Cell(0.1 + 0.2), Cell(std::nan("")), Cell(-1e-300)}});
    Table stacked = Table::from_rows({"Replicate", "Value"}, {{Cell(1), Cell(0.5)}, {Cell(2), Cell(1.25)}, {Cell(3), Cell("x")}});
    stacked.set_row_labels({"Sheet A", "Sheet A", 3}, {0, 1.5, "r"});
    Table numbered = Table::from_rows({"a"}, {{Cell(1)}, {Cell(2)}});
    numbered.set_row_labels({Label(10), Label(2.5), });
    Table no_rows = Table::from_rows({"Dose", "Response"}, {});
    Table no_columns;
    no_columns.append_rows(3);
    const nlohmann::json settings = {{"fontsize", 9},
                                     {"linewidth", 1.5},
                                     {"font", "DejaVu \u00e9"},
                                     {"columnwidths", {{"Dose", 120}, {"\u00b5g", 80}}},
                                     {"multiplerowlist", {1, 2, 3}},
                                     {"rowcolors", table_to_json(numbered)},
                                     {"big", 18446744073709551615ull},
                                     {"negative", -4}};
    return {{"cells \u00e9", cells, settings},
            {"stacked", stacked, nlohmann::json::object()},
            {"numbered", numbered, std::nullopt},
            {"no rows", no_rows, std::nullopt},
            {"no columns", no_columns, std::nullopt},
            {"empty", Table(), std::nullopt}};
}

}  // namespace

TEST(ProjectReading, GivesTheTablesOfTheTreeReading)
{
    // As the program writes it.
    expect_reads_as_the_tree(project_json(varied_project()));

    // Written by hand: white space of every kind, escapes of every kind
    // (surrogate pairs, escaped slash, \u0000), labels of every kind (true
    // and false read as text), numbers at
    // the edges of their kinds, keys in another order and repeated.
    const std::string text = "{ \"sheets\" :\r\n [ {\"table\": {\"data\": [\n"
                             "\t[\"\\u00e9\\ud83d\\ude00\\/\\\\\\\"\\b\\f\\n\\r\\t\\u0000x\", 1e-400, -1E+2, 18446744073709551616,"
                             " -9223372036854775809, 18446744073709551615, -0, 0.0e0, null, true],\n"
                             "\t[\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\", 12345678901234567890, 1.0, 2, 3, 4, 5, 6, 7, false]],"
                             " \"columns\": [\"a\", 1, 2.0, 1e300, true, false, 18446744073709551615, -3, \"\\u00b5\", \"\"],"
                             " \"index\": [[\"x\", 1], [false, 2.5]], \"index_names\": [null, null]},"
                             " \"name\": \"\\u0053heet \\ud834\\udd1e\", \"meta\": {\"table\": {\"fontsize\": 9, \"fontsize\": 10,"
                             " \"nested\": [[[{}]], {\"data\": [[1]]}]}}},"
                             " {\"name\": \"second\", \"table\": {\"columns\": [], \"data\": [], \"index\": []}},"
                             " {\"name\": \"third\", \"table\": {\"columns\": [\"only\"], \"data\": [[\"old\"]], \"index\": [0]},"
                             " \"table\": {\"columns\": [\"only\"], \"data\": [[\"new\"]], \"index\": [7]}} ] }  \n";
    expect_reads_as_the_tree(text);
    const ReadResult r = decode_project(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sheets[0].name, "Sheet \xf0\x9d\x84\x9e");
    EXPECT_EQ(r.sheets[0].table.at(0, 0), Cell(std::string("\u00e9\U0001F600/\\\"\b\f\n\r\t") + '\0' + "x"));
    EXPECT_EQ(r.sheets[0].table.at(0, 1), Cell(0.0));
    EXPECT_EQ(r.sheets[0].table.at(0, 2), Cell(-100.0));
    EXPECT_EQ(r.sheets[0].table.at(0, 3), Cell(18446744073709551616.0));
    EXPECT_EQ(r.sheets[0].table.at(0, 5), Cell(18446744073709551615.0));
    EXPECT_EQ(r.sheets[0].table.at(0, 6), Cell(0));
    EXPECT_EQ((*r.sheets[0].settings)["fontsize"], 10);  // the later key holds
    EXPECT_EQ(r.sheets[2].table.at(0, 0), Cell("new"));  // so does the later table
}

TEST(ProjectReading, MalformedTextIsRefusedWithItsPlace)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string head = "{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [\"x\"], \"data\": [[";
    const std::string tail = "]]}}]}";
    const auto damaged = [](const std::string& what) { return "the project text is damaged (" + what + ")"; };
    const Case cases[] = {
        {"{", damaged("line 1, column 2: the text ends where a key should be")},
        {head, damaged("line 1, column 65: the text ends where a value should be")},
        {head + "1", damaged("line 1, column 66: the text ends inside a list")},
        {head + "\"abc", damaged("line 1, column 65: a text has no closing quote")},
        {"{\"sheets\": [\n{\"name\": 1,,}]}", damaged("line 2, column 12: a key in double quotes was expected, found ','")},
        {"{\"sheets\" []}", damaged("line 1, column 11: ':' was expected after a key, found '['")},
        {"{\"sheets\": [] \"x\"}", damaged("line 1, column 15: ',' or '}' was expected after a value in a map, found '\"'")},
        {head + "1 2" + tail, damaged("line 1, column 67: ',' or ']' was expected after a value in a list, found '2'")},
        {head + "01" + tail, damaged("line 1, column 66: ',' or ']' was expected after a value in a list, found '1'")},
        {head + "-" + tail, damaged("line 1, column 65: a number has no digits after its '-'")},
        {head + "1." + tail, damaged("line 1, column 65: a number has no digits after its decimal point")},
        {head + "1e+" + tail, damaged("line 1, column 65: a number has no digits in its exponent")},
        {head + "+1" + tail, damaged("line 1, column 65: a value was expected, found '+'")},
        {head + "NaN" + tail, damaged("line 1, column 65: a value was expected, found 'N'")},
        {head + "nul" + tail, damaged("line 1, column 65: a value was expected, found a word that is not true, false or null")},
        {head + "1e309" + tail, damaged("line 1, column 65: the number 1e309 is too large for a real")},
        {head + "\"a\tb\"" + tail, damaged("line 1, column 67: a text holds a control character that is not escaped (the byte 0x09)")},
        {head + "\"\\q\"" + tail, damaged("line 1, column 66: a text holds an escape that JSON does not know (\\q)")},
        {head + "\"\\u12g4\"" + tail, damaged("line 1, column 66: a \\u escape has not four hex digits")},
        {head + "\"\\ud83d\"" + tail,
         damaged("line 1, column 66: a text holds a high surrogate (U+D800 to U+DBFF) without its low surrogate")},
        {head + "\"\\ud83d\\u0041\"" + tail,
         damaged("line 1, column 72: a high surrogate (U+D800 to U+DBFF) is followed by no low surrogate")},
        {head + "\"\\ude00\"" + tail,
         damaged("line 1, column 66: a text holds a lone low surrogate (\\u escape of U+DC00 to U+DFFF)")},
        {head + "\"\xc3(\"" + tail, damaged("line 1, column 66: a text is not valid UTF-8 (the byte 0xC3)")},
        {head + "\"\xc0\xaf\"" + tail, damaged("line 1, column 66: a text is not valid UTF-8 (the byte 0xC0)")},
        {head + "\"\xed\xa0\x80\"" + tail, damaged("line 1, column 66: a text is not valid UTF-8 (the byte 0xED)")},
        {head + "\"\xf4\x90\x80\x80\"" + tail, damaged("line 1, column 66: a text is not valid UTF-8 (the byte 0xF4)")},
        {"{\"sheets\": []} {}", damaged("line 1, column 16: the text goes on after its end, with '{'")},
        {"{\"sheets\": []}\x01", damaged("line 1, column 15: the text goes on after its end, with the byte 0x01")},
        // Well-formed JSON that is no project keeps its own reasons.
        {"{\"sheets\": 5}", "the content has no list of sheets"},
        {"{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [[1]], \"data\": []}}]}",
         "a column label is neither text nor a number"},
        {"{\"sheets\": [{\"name\": \"a\", \"table\": {\"columns\": [\"x\"], \"data\": [[1]], \"index\": [0, 1]}}]}",
         "a table has not one row label per row"},
    };
    for (const Case& c : cases) {
        const ReadResult r = decode_project(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(r.sheets.empty()) << c.text;
    }
}

// Truncated and corrupted files never crash: each opens or says why; the
// JSON reading accepts exactly the texts a whole-text parse accepts, and a
// corrupted gzip stream is caught by its checksum.
TEST(ProjectReading, TruncatedAndCorruptedFilesSayWhy)
{
    const std::string text = project_json(varied_project());
    const std::string gz = gzip_compress(text);
    for (std::size_t n = 0; n < text.size(); n += 7) {
        const ReadResult r = decode_project(text.substr(0, n));
        EXPECT_FALSE(r.ok) << n;
        EXPECT_FALSE(r.error.empty()) << n;
    }
    for (std::size_t n = 2; n < gz.size(); n += 5) {
        const ReadResult r = decode_project(gz.substr(0, n));
        EXPECT_FALSE(r.ok) << n;
        EXPECT_FALSE(r.error.empty()) << n;
    }

    std::mt19937 rng(20261227);
    const std::string bytes = "{}[],:\"\\0123456789-+.eEtrufalsn \t\n\xc3\xa9\x80\xff\x01";
    int refused = 0;
    for (int k = 0; k < 3000; ++k) {
        std::string bad = text;
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
            const std::size_t at = rng() % bad.size();
            switch (rng() % 3) {
            case 0: bad.erase(at, 1); break;
            case 1: bad.insert(bad.begin() + static_cast<std::ptrdiff_t>(at), bytes[rng() % bytes.size()]); break;
            default: bad[at] = bytes[rng() % bytes.size()];
            }
        }
        const ReadResult r = decode_project(bad);
        const bool parses = nlohmann::json::accept(bad);
        if (!parses) {
            ++refused;
            EXPECT_FALSE(r.ok) << bad;
            if (bad.find_first_not_of(" \t\n\r") != std::string::npos && bad[bad.find_first_not_of(" \t\n\r")] == '{')
                EXPECT_EQ(r.error.rfind("the project text is damaged (line ", 0), 0u) << r.error;
            else
                EXPECT_EQ(r.error, "the content is not an Ostrivan project");
        } else if (!r.ok) {
            EXPECT_EQ(r.error.find("the project text is damaged"), std::string::npos) << r.error << "\n" << bad;
        }
    }
    EXPECT_GT(refused, 1000);  // the edits mostly break the text

    for (std::size_t at = 10; at + 8 < gz.size(); at += 11) {
        std::string bad = gz;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        const ReadResult r = decode_project(bad);
        EXPECT_FALSE(r.ok) << at;
        EXPECT_FALSE(r.error.empty()) << at;
    }
}

TEST(ProjectReading, EveryWellFormedGzipStreamReads)
{
    const std::vector<SheetRecord> sheets = varied_project();
    const std::string text = project_json(sheets);
    const auto expect_opens = [&](const std::string& bytes, const std::string& what) {
        const ReadResult r = decode_project(bytes);
        ASSERT_TRUE(r.ok) << what << ": " << r.error;
        ASSERT_EQ(r.sheets.size(), sheets.size()) << what;
        for (std::size_t i = 0; i < sheets.size(); ++i)
            expect_same_table(r.sheets[i].table, decode_project(text).sheets[i].table, what);
    };
    const std::string today = gzip_compress(text);
    expect_opens(today, "libdeflate");
    expect_opens(zlib_gzip(text, 9), "zlib 9");
    expect_opens(zlib_gzip(text, 0), "stored blocks");

    // Several members (as `cat a.gz b.gz` makes), with zero padding after.
    const std::size_t cut = text.size() / 3;
    expect_opens(zlib_gzip(text.substr(0, cut)) + gzip_compress(text.substr(cut, cut)) +
                     zlib_gzip(text.substr(2 * cut)) + std::string(16, '\0'),
                 "three members");
    expect_opens(zlib_gzip(text.substr(0, cut)) + zlib_gzip("") + zlib_gzip(text.substr(cut)), "an empty member");

    // The stored size of the last member sizes the buffer first: a first
    // member larger than it makes the buffer grow.
    expect_opens(zlib_gzip(text.substr(0, text.size() - 10)) + zlib_gzip(text.substr(text.size() - 10)),
                 "a small last member");
}

TEST(ProjectReading, DamagedGzipStreamsSayWhat)
{
    const std::string text = project_json(varied_project());
    const std::string gz = zlib_gzip(text);
    // The size trailer (the last four bytes) states another size: the CRC
    // and size checks refuse the stream, whichever way it lies.
    auto lying = [&](std::uint32_t size) {
        std::string bad = gz;
        for (int k = 0; k < 4; ++k)
            bad[bad.size() - 4 + static_cast<std::size_t>(k)] = static_cast<char>((size >> (8 * k)) & 0xFF);
        return bad;
    };
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {lying(1), "the compressed content is damaged"},
        {lying(static_cast<std::uint32_t>(text.size() + 1)), "the compressed content is damaged"},
        {lying(0xFFFFFFFFu), "the compressed content is damaged"},
        {gz.substr(0, gz.size() / 2), "the compressed content ends too early"},
        {gz.substr(0, gz.size() - 3), "the compressed content ends too early"},
        {gz + "trailing", "the compressed content is damaged: other bytes follow its end"},
        {gz + std::string(1, '\x1f'), "the compressed content is damaged: other bytes follow its end"},
        {gz + gz.substr(0, 30), "the compressed content ends too early"},
    };
    for (const Case& c : cases) {
        const ReadResult r = decode_project(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error) << c.bytes.size();
    }

    // The unpacked limit counts every member together.
    std::string error;
    const std::string half(600 << 10, 'a');
    EXPECT_TRUE(gzip_decompress(gzip_compress(half) + gzip_compress(half), error, 1200 << 10).has_value()) << error;
    EXPECT_FALSE(gzip_decompress(gzip_compress(half) + gzip_compress(half), error, 1100 << 10).has_value());
    EXPECT_EQ(error, "the compressed content is too large");
    // A stream of exactly the limit opens.
    EXPECT_EQ(gzip_decompress(gzip_compress(half), error, 600 << 10).value_or("").size(), half.size());
}

namespace {

// Sheets enough for a content of several megabytes (read a sheet per
// thread), each of every cell kind.
std::vector<SheetRecord> large_project(std::size_t sheets, std::size_t rows)
{
    std::vector<SheetRecord> out;
    for (std::size_t s = 0; s < sheets; ++s) {
        std::vector<std::vector<Cell>> cells;
        for (std::size_t r = 0; r < rows; ++r)
            cells.push_back({Cell(r < 4 ? "Control" : "\u00b5g " + std::to_string(r / 4)), Cell(static_cast<int>(r % 4)),
                             Cell(0.1 * static_cast<double>(r) + 1e-9 * static_cast<double>(s)),
                             r % 7 == 0 ? Cell::missing() : Cell(r % 3 == 0), Cell(r % 5 ? "x\"y" : "\t")});
        Table t = Table::from_rows({"Dose", "Replicate", 3.5, 4, "note"}, cells);
        if (s % 2)
            t.set_row_labels(std::vector<Label>(rows, Label("Sheet")), [&] {
                std::vector<Label> inner;
                for (std::size_t r = 0; r < rows; ++r)
                    inner.emplace_back(static_cast<int>(r));
                return inner;
            }());
        out.push_back({"Sheet " + std::to_string(s), std::move(t),
                       s % 3 ? std::optional<nlohmann::json>(nlohmann::json{{"fontsize", s}}) : std::nullopt});
    }
    return out;
}

}  // namespace

TEST(ProjectReading, LargeProjectsGiveTheSameTablesAndRefusals)
{
    const std::string text = project_json(large_project(6, 12000));
    ASSERT_GT(text.size(), 2u << 20);
    expect_reads_as_the_tree(text);

    // The place of each sheet record in the text: the damage goes into the
    // fourth, the second or the fifth.
    std::vector<std::size_t> starts;
    for (const char* key : {"{\"meta\":", "{\"name\":"})
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            starts.push_back(at);
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), 6u);
    const auto damaged_at = [&](std::size_t record, const std::string& find, const std::string& put) {
        std::string bad = text;
        const std::size_t at = bad.find(find, starts[record]);
        bad.replace(at, find.size(), put);
        return std::make_pair(bad, at);
    };
    const std::string row = "[\"Control\",1,";
    auto [syntax, at] = damaged_at(3, row, "[\"Control\" 1,");
    EXPECT_EQ(decode_project(syntax).error, "the project text is damaged (line 1, column " + std::to_string(at + 12) +
                                                ": ',' or ']' was expected after a value in a list, found '1')");
    // A ragged row in the second record and a map in the fifth: the first
    // in the text is named.
    std::string both = damaged_at(1, row, "[\"Control\",").first;
    both.replace(both.find(row, starts[4] - 2), row.size(), "[\"Control\",{},");
    EXPECT_EQ(decode_project(both).error, "a table row does not have one cell per column");
    both = damaged_at(4, row, "[\"Control\",{},").first;
    EXPECT_EQ(decode_project(both).error, "a cell holds a list or a map");
    // A refused record before damaged text: the damage is named, as a text
    // is read in full before its records are taken.
    std::string late = damaged_at(5, row, "[\"Control\",1,,").first;
    late.replace(late.find(row, starts[1]), row.size(), "[\"Control\",");
    EXPECT_EQ(decode_project(late).error.rfind("the project text is damaged (line 1, column ", 0), 0u) << decode_project(late).error;
    // The same name in two records.
    std::string twice = text;
    twice.replace(twice.find("\"Sheet 4\""), 9, "\"Sheet 1\"");
    EXPECT_EQ(decode_project(twice).error, "the sheet name 'Sheet 1' occurs twice");

    // The value limit counts every record together: twelve sheets of
    // 350,000 one-cell rows are 8.4 million values.
    std::string many = "{\"sheets\": [";
    for (int s = 0; s < 12; ++s) {
        many += std::string(s ? "," : "") + "{\"name\": \"S" + std::to_string(s) +
                "\", \"table\": {\"columns\": [\"a\"], \"data\": [[1]";
        for (int r = 1; r < 350'000; ++r)
            many += ",[1]";
        many += "]}}";
    }
    many += "]}";
    EXPECT_EQ(decode_project(many).error, "the project is too large to open: it holds more than 8,000,000 values");
}

// The value limit holds to the value, whether a project's sheets are read
// one after the other (one sheet) or side by side (eight): every list, map
// and scalar counts, keys do not. The values sit in a setting's list, the
// smallest form they take in memory.
TEST(ProjectReading, TheValueLimitIsExact)
{
    // Values: the root map and its list, and per sheet its record, name,
    // table, column list, data list, "meta" map, settings map, the list and
    // its numbers; an extra key of a record adds one value.
    const auto project = [](const std::vector<std::size_t>& numbers, bool extra) {
        std::string text = "{\"sheets\": [";
        for (std::size_t s = 0; s < numbers.size(); ++s) {
            text += std::string(s ? "," : "") + "{" + (extra && s == 0 ? "\"extra\": 1, " : "") + "\"name\": \"S" +
                    std::to_string(s) + "\", \"table\": {\"columns\": [], \"data\": []}, \"meta\": {\"table\": {\"x\": [1";
            for (std::size_t r = 1; r < numbers[s]; ++r)
                text += ",1";
            text += "]}}}";
        }
        return text + "]}";
    };
    const std::vector<std::size_t> one = {7'999'990};  // 2 + 8 + 7,999,990 = 8,000,000
    std::vector<std::size_t> eight(8, 1'000'000);
    eight.back() = 999'934;  // 2 + 8 * 8 + 7,999,934 = 8,000,000
    for (const auto& numbers : {one, eight}) {
        ReadResult r = decode_project(project(numbers, false));
        EXPECT_TRUE(r.ok) << numbers.size() << ": " << r.error;
        r = decode_project(project(numbers, true));
        EXPECT_EQ(r.error, "the project is too large to open: it holds more than 8,000,000 values") << numbers.size();
    }
}
