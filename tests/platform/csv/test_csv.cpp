#include "platform/csv/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace ostrivan;
using namespace ostrivan::csv;
using table::Cell;
using table::Label;
using table::Table;

namespace {

using Records = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

Strings labels(const Table& t)
{
    Strings out;
    for (const auto& l : t.column_labels())
        out.push_back(l.text());
    return out;
}

// Line of the CsvError thrown by `f`, or -1 when none is thrown.
template <typename F>
long error_line(F f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const CsvError& e) {
        if (message)
            *message = e.what();
        return static_cast<long>(e.line());
    }
    return -1;
}

}  // namespace

TEST(CsvParse, QuotingLineEndsAndBlankLines)
{
    struct Case { const char* text; Records expected; const char* what; };
    const Case cases[] = {
        {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, "plain"},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, "CRLF"},
        {"a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, "CR"},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, "no final line end"},
        {"a,b\n\n\r\n1,2\n\n", {{"a", "b"}, {"1", "2"}}, "blank lines skipped"},
        {"\xEF\xBB\xBF" "Dose,x\n", {{"Dose", "x"}}, "byte-order mark dropped"},
        {"a,,\n", {{"a", "", ""}}, "empty fields"},
        {",\n", {{"", ""}}, "a lone separator is two fields, not a blank line"},
        {"\"\"\n", {{""}}, "a quoted empty field is a record"},
        {"\"x,y\",\"q\"\"r\"\n", {{"x,y", "q\"r"}}, "separator and doubled quote"},
        {"\"two\nlines\",z\n", {{"two\nlines", "z"}}, "line break inside quotes"},
        {"\"cr\r\nlf\"\n", {{"cr\r\nlf"}}, "CRLF inside quotes kept"},
        {"\"a\n\nb\"\n", {{"a\n\nb"}}, "blank line inside quotes kept"},
        {"a\"b,c\n", {{"a\"b", "c"}}, "quote inside an unquoted field is literal"},
        {" \"a\",b\n", {{" \"a\"", "b"}}, "quote after a blank is literal"},
        {"  \n", {{"  "}}, "a line of blanks is a field of blanks"},
        {"\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n", {{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}, "UTF-8 text"},
        {"", {}, "empty text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_records(c.text), c.expected) << c.what;
    EXPECT_EQ(parse_records("a;\"b;c\"\n", ';'), (Records{{"a", "b;c"}}));
}

TEST(CsvParse, MalformedInputIsAnErrorWithItsLine)
{
    struct Case { const char* text; long line; const char* what; };
    const Case cases[] = {
        {"a,b\n\"open,2\n3,4\n", 2, "quote never closed"},
        {"a,b\n1,\"x\"y\n", 2, "text after closing quote"},
        {"a\n\"multi\nline\"z\n", 3, "after a quoted line break"},
        {"a,b\n1,\xFF\n", 2, "byte that is not UTF-8"},
        {"a\n\xC0\xAF\n", 2, "overlong form"},
        {"a\n\xE2\x82\n", 2, "cut sequence"},
        {"a\n\xED\xA0\x80\n", 2, "surrogate"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(error_line([&] { parse_records(c.text); }, &message), c.line) << c.what;
        EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
    }
}

TEST(CsvReadTable, EveryFieldIsTextAsWritten)
{
    Table t = read_table("Dose,a,b,c\nControl,0.10,1e3,\n10,NA, 2 ,-\n");
    EXPECT_EQ(labels(t), (Strings{"Dose", "a", "b", "c"}));
    ASSERT_EQ(t.row_count(), 2u);
    EXPECT_EQ(t.at(0, 1), Cell("0.10"));
    EXPECT_EQ(t.at(0, 2), Cell("1e3"));
    EXPECT_EQ(t.at(0, 3), Cell(""));  // empty text, not missing
    EXPECT_FALSE(t.at(0, 3).is_missing());
    EXPECT_EQ(t.at(1, 1), Cell("NA"));
    EXPECT_EQ(t.at(1, 2), Cell(" 2 "));
    EXPECT_EQ(t.at(1, 3), Cell("-"));
    EXPECT_EQ(t.row_label(1).first, Label(1));
    EXPECT_EQ(t.storage_type(1), table::StorageType::General);
}

TEST(CsvReadTable, HeaderOnlyAndEmptyText)
{
    Table t = read_table("Dose,Replicate No.,Response\r\n");
    EXPECT_EQ(labels(t), (Strings{"Dose", "Replicate No.", "Response"}));
    EXPECT_EQ(t.row_count(), 0u);
    std::string message;
    EXPECT_EQ(error_line([] { read_table("\n\n"); }, &message), 0);
    EXPECT_EQ(message, "No columns to parse from file");
}

TEST(CsvReadTable, RaggedRecords)
{
    // Too few fields: the last cells are missing, nothing shifts.
    Table t = read_table("a,b,c\n1\n1,2\n1,2,3\n");
    EXPECT_EQ(t.at(0, 0), Cell("1"));
    EXPECT_TRUE(t.at(0, 1).is_missing());
    EXPECT_TRUE(t.at(0, 2).is_missing());
    EXPECT_EQ(t.at(1, 1), Cell("2"));
    EXPECT_TRUE(t.at(1, 2).is_missing());
    EXPECT_EQ(t.at(2, 2), Cell("3"));

    // Too many fields: unreadable, with the line of the record (the quoted
    // line break of the first record counts).
    std::string message;
    EXPECT_EQ(error_line([] { read_table("a,b\n\"x\ny\",1\n1,2,3\n"); }, &message), 4);
    EXPECT_EQ(message, "Expected 2 fields in line 4, saw 3");
}

TEST(CsvReadTable, ColumnNamesAsADataFrameReaderGivesThem)
{
    // Expected names: pandas 1.5.3 read_csv(dtype=str, keep_default_na=False).
    struct Case { const char* header; Strings expected; };
    const Case cases[] = {
        {",A,A,A.1,,B", {"Unnamed: 0", "A", "A.2", "A.1", "Unnamed: 4", "B"}},
        {"A,A,A.1,A", {"A", "A.2", "A.1", "A.3"}},
        {"x,x,x", {"x", "x.1", "x.2"}},
        {"Dose,\"Dose\"", {"Dose", "Dose.1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(read_table(std::string(c.header) + "\n")), c.expected) << c.header;
}

// A header line of 200,000 equal names (and one that already holds a later
// suffix) is renamed as a short one is; the renaming takes time linear in
// the names, where asking the whole header for each name took hours.
TEST(CsvReadTable, LongHeaderOfRepeatedNames)
{
    const std::size_t n = 200'000;
    std::string header = "x.7";
    for (std::size_t i = 0; i < n; ++i)
        header += ",x";
    const Strings names = labels(read_table(header + "\n"));
    ASSERT_EQ(names.size(), n + 1);
    EXPECT_EQ(names[0], "x.7");
    EXPECT_EQ(names[1], "x");
    EXPECT_EQ(names[2], "x.1");
    EXPECT_EQ(names[7], "x.6");
    EXPECT_EQ(names[8], "x.8");  // x.7 is taken
    EXPECT_EQ(names[n], "x." + std::to_string(n));
}

// Sizes are checked as the file is read: a long header over many short
// lines (which would be filled into a rectangle far larger than the file),
// too many fields, and a file too large to hold are refused with the size.
TEST(CsvReadTable, SizeLimitsAreCheckedBeforeTheTableIsBuilt)
{
    // 16 KB of text: 5,000 columns by 3,000 rows of one field each.
    std::string wide = "c0";
    for (int c = 1; c < 5000; ++c)
        wide += ",c" + std::to_string(c);
    wide += "\n";
    for (int r = 0; r < 3000; ++r)
        wide += "1\n";
    std::string message;
    error_line([&] { read_table(wide); }, &message);
    EXPECT_EQ(message, "The file is too large to read: its 3,000 rows by 5,000 columns make 15,000,000 cells, "
                       "more than 10,000,000");

    ReadOptions few;
    few.max_cells = 1000;
    error_line([&] { read_table(std::string(2000, ','), few); }, &message);
    EXPECT_EQ(message, "The file is too large to read: it holds more than 1,000 cells");
    // Within the limit the same text reads.
    EXPECT_EQ(read_table(std::string(998, ','), few).column_count(), 999u);

    const auto path = std::filesystem::temp_directory_path() / "ostrivan_csv_size_limit.csv";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string text = "Dose\n" + std::string(3u << 20, '1') + "\n";
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ReadOptions small;
    small.max_bytes = 1u << 20;
    error_line([&] { read_file(path, small); }, &message);
    EXPECT_EQ(message, "The file ostrivan_csv_size_limit.csv is too large to read (3 MB; at most 1 MB)");
    EXPECT_EQ(read_file(path).row_count(), 1u);
    std::filesystem::remove(path);
}

TEST(CsvReadTable, InferredTypesForHandOffFiles)
{
    // Expected kinds and values: pandas 1.5.3 read_csv defaults on the same
    // text: int64, float64, float64 (whole numbers with a gap), object,
    // bool, float64 (nothing but gaps).
    const char* text = "i,f,m,t,b,n\n1,1.5,1,x,True,\n2,2,,NA,False,\n-3,1e3,4,,True,NA\n";
    Table t = read_table(text, ReadOptions{',', CellReading::InferTypes});
    using table::StorageType;
    const StorageType types[] = {StorageType::Int64,   StorageType::Float64, StorageType::Float64,
                                 StorageType::General, StorageType::Boolean, StorageType::Float64};
    for (std::size_t c = 0; c < 6; ++c)
        EXPECT_EQ(t.storage_type(c), types[c]) << c;
    EXPECT_EQ(t.at(2, 0), Cell(-3));
    EXPECT_EQ(t.at(1, 1), Cell(2.0));
    EXPECT_EQ(t.at(2, 1), Cell(1000.0));
    EXPECT_EQ(t.at(0, 2), Cell(1.0));
    EXPECT_TRUE(t.at(1, 2).is_missing());
    EXPECT_EQ(t.at(0, 3), Cell("x"));
    EXPECT_TRUE(t.at(1, 3).is_missing());
    EXPECT_TRUE(t.at(2, 3).is_missing());
    EXPECT_EQ(t.at(1, 4), Cell(false));
    EXPECT_TRUE(t.at(2, 5).is_missing());

    // pandas 1.5.3: an object column of True, NaN, False.
    Table g = read_table("a,b\n1,true\n2,\n3,FALSE\n", ReadOptions{',', CellReading::InferTypes});
    EXPECT_EQ(g.storage_type(1), StorageType::General);
    EXPECT_EQ(g.at(0, 1), Cell(true));
    EXPECT_TRUE(g.at(1, 1).is_missing());
    EXPECT_EQ(g.at(2, 1), Cell(false));
}

TEST(CsvWrite, MinimalQuotingNumbersAndMissingCells)
{
    Table t = Table::from_columns(
        {table::Column{"a", {Cell("x,y"), Cell("q\"r"), Cell(""), Cell(), Cell("line\nbreak"), Cell("cr\r")}},
         table::Column{"b", {Cell(1.0), Cell(2.5), Cell(std::nan("")), Cell(1e-05), Cell(3), Cell(true)}}});
    // pandas 1.5.3 to_csv(index=False) writes the first five rows the same.
    EXPECT_EQ(write_table(t, WriteOptions{',', "\n", true}),
              "a,b\n\"x,y\",1.0\n\"q\"\"r\",2.5\n,\n,1e-05\n\"line\nbreak\",3\n\"cr\r\",True\n");
    EXPECT_EQ(write_table(t, WriteOptions{',', "\r\n", false}).substr(0, 13), "\"x,y\",1.0\r\n\"q");
    EXPECT_EQ(std::string(native_line_end), "\n");
}

TEST(CsvWrite, LoneEmptyFieldIsQuotedSoTheRowSurvives)
{
    Table t = Table::from_rows({"a"}, {{""}, {Cell()}, {"z"}});
    const std::string text = write_table(t, WriteOptions{',', "\n", true});
    EXPECT_EQ(text, "a\n\"\"\n\"\"\nz\n");
    Table back = read_table(text);
    ASSERT_EQ(back.row_count(), 3u);
    EXPECT_EQ(back.at(1, 0), Cell(""));  // missing comes back as empty text
}

TEST(CsvWrite, TextRoundTripsExactly)
{
    const Strings nasty = {"plain", "", " lead", "trail ", "\"", "\"\"", ",", "a,\"b\"\nc",
                           "\r", "\r\n", "=1+2", "\xC3\xA9", "1e3", "0.10", "NA"};
    std::vector<Cell> cells;
    for (const auto& s : nasty)
        cells.emplace_back(s);
    Table t = Table::from_columns({table::Column{"x,\"label\"", cells}, table::Column{"", cells}});
    for (const char* end : {"\n", "\r\n"}) {
        Table back = read_table(write_table(t, WriteOptions{',', end, true}));
        ASSERT_EQ(back.row_count(), nasty.size()) << end;
        EXPECT_EQ(back.column_label(0).text(), "x,\"label\"");
        EXPECT_EQ(back.column_label(1).text(), "Unnamed: 1");
        for (std::size_t r = 0; r < nasty.size(); ++r) {
            EXPECT_EQ(back.at(r, 0), Cell(nasty[r])) << r;
            EXPECT_EQ(back.at(r, 1), Cell(nasty[r])) << r;
        }
    }
}

TEST(CsvWrite, RandomTextTablesRoundTrip)
{
    // Fields drawn from the characters that matter to quoting, with a fixed
    // seed so a failure repeats.
    const std::string alphabet[] = {"a", "Z", "0", " ", ",", "\"", "\n", "\r", "\r\n", "\t", ";", "\xC3\xA9"};
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 200; ++round) {
        const std::size_t ncol = 1 + next(4);
        const std::size_t nrow = next(6);
        std::vector<table::Column> cols(ncol);
        for (std::size_t c = 0; c < ncol; ++c) {
            cols[c].label = Label("c" + std::to_string(c));
            for (std::size_t r = 0; r < nrow; ++r) {
                std::string s;
                for (std::size_t k = next(5); k > 0; --k)
                    s += alphabet[next(std::size(alphabet))];
                cols[c].cells.emplace_back(s);
            }
        }
        const Table t = Table::from_columns(std::move(cols));
        const char* end = round % 2 ? "\r\n" : "\n";
        const std::string text = write_table(t, WriteOptions{',', end, true});
        const Table back = read_table(text);
        ASSERT_EQ(back, t) << "round " << round << ": " << text;
    }
}

// The "not available" words of a typed reading (pandas 1.5.3's default
// na_values) are gaps, in a column that is otherwise whole numbers (so it
// holds reals); words close to them are text.
TEST(CsvReadTable, NotAvailableWordsAreGaps)
{
    const ReadOptions typed{',', CellReading::InferTypes};
    for (const char* word : {"", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
                             "<NA>", "N/A", "NA", "NULL", "NaN", "None", "n/a", "nan", "null"}) {
        const Table t = read_table(std::string("x,y\n\"") + word + "\",1\n2,2\n", typed);
        EXPECT_TRUE(t.at(0, 0).is_missing()) << word;
        EXPECT_EQ(t.storage_type(0), table::StorageType::Float64) << word;
    }
    for (const char* word : {"na", "none", "1.#INF", "#N/A ", " NA", "NA NA", "1.5.#IND"}) {
        const Table t = read_table(std::string("x,y\n\"") + word + "\",1\n2,2\n", typed);
        EXPECT_EQ(t.at(0, 0), Cell(word)) << word;
        EXPECT_EQ(t.storage_type(0), table::StorageType::General) << word;
    }
}
