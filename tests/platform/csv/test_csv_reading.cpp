// The readings of large texts on several threads against the single pass:
// the same table, or the same error with the same message and line, for
// texts whose records run across the cuts between chunks and whose typed
// columns change their kind late.

#include "platform/csv/csv_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrivan;
using namespace ostrivan::csv;

namespace {

// The table a reading gives, or the error it throws.
struct Outcome {
    std::optional<table::Table> table;
    std::string error;
    std::size_t line = 0;
};

Outcome outcome_of(const std::function<table::Table()>& read)
{
    Outcome o;
    try {
        o.table = read();
    } catch (const CsvError& e) {
        o.error = e.what();
        o.line = e.line();
    }
    return o;
}

// Reads `text` in chunks and in slices of rows of every size in
// `chunk_sizes`, and by columns, on one and on three threads, both ways of
// reading cells, and expects each reading to give what the single pass
// gives. Tables are compared cell by
// cell and by their CSV text (which tells -0.0 from 0.0).
void expect_same_as_single_pass(const std::string& text, const std::string& what, const ReadOptions& base = {},
                                const std::vector<std::size_t>& chunk_sizes = {1, 2, 3, 5, 8, 13, 40, 1 << 20})
{
    for (const CellReading cells : {CellReading::AllText, CellReading::InferTypes}) {
        ReadOptions options = base;
        options.cells = cells;
        const Outcome expected = outcome_of([&] { return reading::read_table_single_pass(text, options); });
        std::vector<std::pair<std::string, std::function<table::Table()>>> readings;
        for (const unsigned threads : {1u, 3u}) {
            const std::string on = std::to_string(threads) + " threads, ";
            for (const std::size_t chunk : chunk_sizes) {
                readings.emplace_back("chunks of " + std::to_string(chunk) + " bytes, " + on,
                                      [&, chunk, threads] { return reading::read_table_in_chunks(text, options, chunk, threads); });
                readings.emplace_back("slices of rows of " + std::to_string(chunk) + " bytes, " + on,
                                      [&, chunk, threads] { return reading::read_table_by_rows(text, options, chunk, threads); });
            }
            readings.emplace_back("by columns, " + on,
                                  [&, threads] { return reading::read_table_by_columns(text, options, threads); });
        }
        for (const auto& [how, read] : readings) {
            const Outcome got = outcome_of(read);
            const std::string where =
                what + " (" + how + (cells == CellReading::AllText ? "text" : "typed") + ")";
            ASSERT_EQ(got.table.has_value(), expected.table.has_value())
                << where << ": " << (got.table ? expected.error : got.error);
            if (expected.table) {
                EXPECT_TRUE(*got.table == *expected.table) << where;
                EXPECT_EQ(write_table(*got.table), write_table(*expected.table)) << where;
            } else {
                EXPECT_EQ(got.error, expected.error) << where;
                EXPECT_EQ(got.line, expected.line) << where;
            }
        }
    }
}

}  // namespace

TEST(CsvParallelReading, SameTableAsTheSinglePass)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        {"quoted line breaks across the cuts",
         "a,b,c\n1,\"x\ny\nz\",3\n2,\"p\r\nq\",4\n\"\n\n\",5,6\n7,8,9\n"},
        {"a quoted field that reads as records when begun inside",
         "id,note\n1,\"2,x\n3,y\n4,z\"\n5,\"6,\"\"q\"\"\n7,r\"\n8,s\n"},
        {"a quoted field over many lines",
         "h\n\"" + std::string(30, '\n') + "end\"\nafter\n"},
        {"escaped quotes at line ends", "a,b\n\"x\"\"\n\"\"y\",\"\"\"\"\n\"\"\"\n\",z\n"},
        {"CRLF line ends, a lone CR and blank lines", "a,b\r\n1,2\r\n\r\n3,\"4\r\n\"\r5,6\r\n\r\n"},
        {"CR line ends only", "a,b,c\r1,2,3\r\r4,\"5\r\",6\r7,8,9"},
        {"literal quotes inside unquoted fields", "a,b\nx\"y,1\n\"\"\"\",z\"\nq\"\n,\"\n\"\n"},
        {"ragged records", "a,b,c\n1\n\n1,2\n1,2,3\n,\n\"\"\n"},
        {"UTF-8 text and a byte-order mark",
         "\xEF\xBB\xBF" "Dose,\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC,\"\xF0\x9D\x84\x9E\n\xC3\xA9\"\n\xC3\xA9,\xE2\x82\xAC\n"},
        {"typed columns with gaps and short records",
         "i,f,b,t,n\n1,1.5,True,x,NA\n2,,false,NA,\n-3,1e3,TRUE,,\n4\n5,inf,False,\"y\nz\",nan\n"},
        {"no final line end", "a,b\n1,\"2\n3\""},
        {"a header only", "a,\"b\nc\",a\r\n"},
        {"repeated and empty labels", ",x,x,x.1\n1,2,3,4\n"},
        {"texts too long to be held in a cell, quoted over the cuts",
         "a,b\n\"a first text longer than a cell holds\nand its second line\",1\n"
         "another text longer than a cell holds,\"x\ny, and more text after the break\"\n"
         "\"\n\nyet another long text, quoted\",2\n"},
    };
    for (const auto& c : cases)
        expect_same_as_single_pass(c.text, c.what);
    expect_same_as_single_pass("a;b;c\n1;\"x;\ny\";3,5\n2;;\n", "another separator", ReadOptions{';'});
}

// Typed columns whose first values suggest another kind than the column
// ends up with.
TEST(CsvParallelReading, TypedColumnsThatChangeTheirKindLate)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        {"whole numbers, then a real", "w,x\n1,1\n-2,2\n2.5,3\n"},
        {"whole numbers, then a gap", "w,x\n1,1\nNA,2\n3,3\n"},
        {"a zero with a minus sign among whole numbers, then a gap", "w,x\n-0,1\n5,NA\n+0,2\n"},
        {"a zero with a minus sign, then a real", "w\n-0\n0.5\n"},
        {"whole numbers past 2^53, then a gap", "w\n9007199254740993\nNA\n1\n"},
        {"a whole number past 2^53, then a real", "w\n-9007199254740993\n0.5\n"},
        {"a whole number past the 64-bit range", "w\n1\n99999999999999999999\n"},
        {"whole numbers with blanks around them", "w\n 1 \n+2\n-3\t\n"},
        {"reals, then whole numbers", "r\n1.5\n2\n-0\n"},
        {"infinity and a whole number", "r\ninf\n-Infinity\n1\n"},
        {"true and false, then text", "b\nTrue\nfalse\nmaybe\n"},
        {"true and false with a gap", "b\nTRUE\n\"\"\nfalse\n"},
        {"numbers, then text", "n\n1.5\n2\nx\n"},
        {"whole numbers, then true", "n\n1\nTrue\n"},
        {"text first", "t\nx\n1\nTrue\n"},
        {"gaps only", "g,h\nNA,1\n\"\",2\nnan,3\n"},
        {"gaps before the first value", "g,h\nNA,1\n,2\n3,3\n"},
        {"a short record in a column of whole numbers", "w,x\n1,1\n2\n3,3\n"},
        {"whole numbers that cannot become reals, a real, then text", "w\n-0\n1\n2.5\n3\nx\n4\n"},
        {"reals, then text, then whole numbers", "r\n1.5\n2.5\nx\n4\n5\n"},
        {"gaps, whole numbers, then text", "g\nNA\n\"\"\n1\n2\ntext\n3\n"},
        {"true and false, then a number", "b\nTrue\nFALSE\n1\nfalse\n"},
        {"numbers, then a text longer than a cell holds", "t\n1\n2.5\na text longer than a cell holds\n3\n"},
        {"text in one column, whole numbers in the next, then text there", "t,w\nx,1\n1,2\ny,3\n2,z\n3,4\n"},
        {"plain decimals and whole numbers at the edges of exactness",
         "r,w\n0.1,999999999999999\n-0.0,-999999999999999\n123456789012.345,9999999999999999\n"
         "0.000000000000001,-0\n99999999999999.9,007\n1.00000000000000001,+5\n9007199254740993.5,12\n"
         "0.3,1\n2.675,2\n1.015,3\n0.29,4\n8.2,5\n-4.35,6\n0.07,7\n"},
        {"numbers almost plain", "a,b,c\n1.,.5,1e5\n-.5, 2,-\n+1.5,3 ,--1\n0.5,4,1.5.5\n"},
    };
    for (const auto& c : cases)
        expect_same_as_single_pass(c.text, c.what);
}

TEST(CsvParallelReading, SameErrorAsTheSinglePass)
{
    ReadOptions few;
    few.max_cells = 12;
    struct Case { const char* what; std::string text; ReadOptions options; };
    const Case cases[] = {
        {"a quote never closed in a later chunk", "a,b\n1,2\n3,4\n5,\"6\n7,8\n", {}},
        {"text after a closing quote in a later chunk", "a,b\n1,2\n3,4\n\"5\ny\"z,6\n", {}},
        {"a byte that is not UTF-8 in a later chunk", "a,b\n1,2\n3,4\n5,\xC3\xA9\xFF\n", {}},
        {"a byte that is not UTF-8 after a quoting fault", "a\n\"open\n1\n2\n\xFF\n", {}},
        {"a byte that is not UTF-8 in the header", "a\xFF,b\n1,2\n", {}},
        {"a record longer than the header", "a,b\n1,2\n3,\"4\n\",5\n6,7\n", {}},
        {"too many fields", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11,12\n", few},
        {"too many rows for the header's width", "a,b,c,d,e\n1\n2\n3\n", few},
        {"no record at all", "\n\r\n\n", {}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases)
        expect_same_as_single_pass(c.text, c.what, c.options);
}

// Texts drawn from the pieces that matter to quoting and line ends, with a
// fixed seed so that a failure repeats; most are malformed somewhere, so
// errors are compared as often as tables.
TEST(CsvParallelReading, RandomTextsReadTheSameWay)
{
    const std::string pieces[] = {"a", "1", "2.5", ",", ",", "\"", "\"\"", "\n", "\r\n", "\r", "NA", "True",
                                  "\xC3\xA9", "\",\"", "\"\n\""};
    std::uint32_t state = 2024;
    auto next = [&state](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text = "h1,h2,h3\n";
        for (std::size_t k = 10 + next(60); k > 0; --k)
            text += pieces[next(std::size(pieces))];
        expect_same_as_single_pass(text, "round " + std::to_string(round) + ": " + text, {}, {1, 4, 9});
    }
}

// Texts large enough that read_table reads them on several threads (a
// wide one by columns, a narrow one in chunks) give the table the single
// pass gives.
TEST(CsvParallelReading, LargeTextsThroughReadTable)
{
    std::string wide = "Dose,Replicate No.,Response,Note\r\n";
    std::string narrow = "Dose,Note\n";
    for (int r = 0; narrow.size() < (std::size_t{1} << 20); ++r) {
        const std::string dose = r % 6 == 0 ? "control" : std::to_string(r % 6 * 10);
        const std::string note = r % 7 == 0 ? "\"two\r\nlines, \"\"quoted\"\"\"" : "\xC3\xA9";
        wide += dose + "," + std::to_string(r % 4 + 1) + "," + std::to_string(0.125 * (r % 97)) + "," + note + "\r\n";
        narrow += dose + "," + note + "\n";
    }
    for (const std::string* text : {&wide, &narrow})
        for (const CellReading cells : {CellReading::AllText, CellReading::InferTypes}) {
            const ReadOptions options{',', cells};
            const table::Table parallel = read_table(*text, options);
            EXPECT_TRUE(parallel == reading::read_table_single_pass(*text, options));
            EXPECT_GT(parallel.row_count(), 50000u);
        }
}

// Large texts read on several threads of the caller's at once: each reading
// shares the reading threads or, when they are taken, reads on its own, and
// every one gives the table the single pass gives.
TEST(CsvParallelReading, SeveralReadingsAtOnce)
{
    std::string text = "Dose,Response,Note\n";
    for (int r = 0; text.size() < (std::size_t{1} << 19); ++r)
        text += std::to_string(r % 6 * 10) + "," + std::to_string(0.5 * (r % 7)) + (r % 5 == 0 ? ",\"a, b\"\n" : ",\n");
    const ReadOptions typed{',', CellReading::InferTypes};
    const table::Table expected_text = reading::read_table_single_pass(text, {});
    const table::Table expected_typed = reading::read_table_single_pass(text, typed);
    std::vector<int> same(8, 0);
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < same.size(); ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const bool is_typed = (t + round) % 2 == 1;
                if (read_table(text, is_typed ? typed : ReadOptions{}) == (is_typed ? expected_typed : expected_text))
                    ++same[t];
            }
        });
    for (auto& c : callers)
        c.join();
    for (std::size_t t = 0; t < same.size(); ++t)
        EXPECT_EQ(same[t], 3) << "caller " << t;
}
