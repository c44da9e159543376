/*
 * Times the in-memory table at 100,000 rows by 20 columns: building, reading, changing, sorting
 * and grouping it, and turning it into CSV text and back. Each benchmark starts from the same
 * generated table, made before the timed loop except where building is what is timed. The two that
 * change the table keep one copy over all passes, so a pass has to leave its size as it was.
 */
#include "platform/csv/csv.h"
#include "platform/table/table.h"

#include <benchmark/benchmark.h>

using namespace ostrivan;
using table::Cell;
using table::Table;

namespace {

constexpr std::size_t kRows = 100000;
constexpr std::size_t kCols = 20;

// Column 0 a dose label as text, 1 a replicate number, the rest reals.
Table make_table()
{
    std::vector<table::Column> cols(kCols);
    for (std::size_t c = 0; c < kCols; ++c) {
        cols[c].label = table::Label("c" + std::to_string(c));
        // The row count is known, so the cells are not moved again and again as a column grows.
        cols[c].cells.reserve(kRows);
    }
    for (std::size_t r = 0; r < kRows; ++r) {
        // The remainder is taken first: row 8 gives 8 % 7 * 10 = 10, so the labels are "0" to
        // "60", seven in all.
        cols[0].cells.emplace_back(std::to_string(r % 7 * 10));
        cols[1].cells.emplace_back(static_cast<std::int64_t>(r % 4 + 1));
        // Row 3, column 5 gives 15 / 7, about 2.14; no value reaches 143.
        for (std::size_t c = 2; c < kCols; ++c)
            cols[c].cells.emplace_back(static_cast<double>(r * c % 1000) / 7.0);
    }
    return Table::from_columns(std::move(cols));
}

void BM_Build(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(make_table());
}

void BM_ReadAllCells(benchmark::State& state)
{
    const Table t = make_table();
    for (auto _ : state) {
        double sum = 0;
        // Starts behind the text and the replicate column, so as_real meets only reals, 1.8
        // million of them. The sum gives the reads a result that must be kept.
        for (std::size_t c = 2; c < kCols; ++c)
            for (const Cell& cell : t.cells(c))
                sum += cell.as_real();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SetEveryCellOfAColumn(benchmark::State& state)
{
    // From the second pass on, each cell already holds 1.5 and is overwritten with the same value.
    Table t = make_table();
    for (auto _ : state)
        for (std::size_t r = 0; r < kRows; ++r)
            t.set(r, 5, Cell(1.5));
}

void BM_InsertAndDeleteMiddleRows(benchmark::State& state)
{
    Table t = make_table();
    for (auto _ : state) {
        // The ten rows put in at 50000 are the ones deleted next, 50000 to 50009, so the table
        // does not grow from pass to pass.
        t.insert_rows(kRows / 2, 10);
        t.delete_rows({kRows / 2, kRows / 2 + 1, kRows / 2 + 2, kRows / 2 + 3, kRows / 2 + 4,
                       kRows / 2 + 5, kRows / 2 + 6, kRows / 2 + 7, kRows / 2 + 8, kRows / 2 + 9});
    }
}

void BM_SortTwoKeys(benchmark::State& state)
{
    const Table t = make_table();
    // The doses are text but compared as numbers. Seven doses leave long runs of ties, which the
    // replicate number then orders, and 28 pairs of the two still leave thousands of equal rows
    // each.
    for (auto _ : state)
        benchmark::DoNotOptimize(t.sorted_by({table::SortKey{0, table::SortOrder::Ascending, table::SortCompare::Numeric},
                                              table::SortKey{1}}));
}

void BM_GroupMeans(benchmark::State& state)
{
    const Table t = make_table();
    std::vector<std::size_t> values;
    for (std::size_t c = 2; c < kCols; ++c)
        values.push_back(c);
    // Seven groups by dose label, with a mean for each of the 18 real columns.
    for (auto _ : state)
        benchmark::DoNotOptimize(t.summarize(0, values, table::Statistic::Mean));
}

void BM_CsvWrite(benchmark::State& state)
{
    const Table t = make_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::write_table(t));
}

void BM_CsvRead(benchmark::State& state)
{
    // The text is written once before the loop, so only the reading is timed.
    const std::string text = csv::write_table(make_table());
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::read_table(text));
}

}  // namespace

BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetEveryCellOfAColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAndDeleteMiddleRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTwoKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupMeans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
