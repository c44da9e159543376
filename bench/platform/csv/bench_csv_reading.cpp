// The ways of reading a CSV text held against one another on the same text
// in memory (no file read): the single pass, and the readings on several
// threads by slices of rows (what csv::read_table uses), by chunks of
// records and by columns. Arguments: rows, typed (0 text, 1 typed),
// threads. The text is the study-shaped one of bench_sheet_io (dose,
// replicate, two measurements, a note with a quoted comma); with
// OSTRIVAN_BENCH_DATA=<dir> it is read from <dir>/study_<rows>.csv.
//
//   bench_csv_reading --benchmark_filter='ByRows|ByColumns'

#include "bench/study_table.h"
#include "platform/csv/csv_reading.h"
#include "platform/csv/file_io.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace ostrivan;

namespace {

std::string study_text(std::size_t rows)
{
    if (const char* dir = std::getenv("OSTRIVAN_BENCH_DATA"))
        return fileio::read_bytes(std::filesystem::path(dir) / ("study_" + std::to_string(rows) + ".csv"));
    return csv::write_table(bench::study_table(rows));
}

const std::string& text_of(std::size_t rows)
{
    static std::map<std::size_t, std::string> texts;
    auto it = texts.find(rows);
    if (it == texts.end())
        it = texts.emplace(rows, study_text(rows)).first;
    return it->second;
}

csv::ReadOptions options_of(const benchmark::State& state)
{
    csv::ReadOptions o;
    o.cells = state.range(1) != 0 ? csv::CellReading::InferTypes : csv::CellReading::AllText;
    return o;
}

unsigned threads_of(const benchmark::State& state) { return static_cast<unsigned>(state.range(2)); }

void BM_SinglePass(benchmark::State& state)
{
    const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
    const auto options = options_of(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::reading::read_table_single_pass(text, options));
}

// As csv::read_table, on a given number of threads.
void BM_ByRows(benchmark::State& state)
{
    const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
    const auto options = options_of(state);
    const unsigned threads = threads_of(state);
    const std::size_t slice = std::max<std::size_t>(std::size_t{64} << 10, text.size() / (3 * threads) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::reading::read_table_by_rows(text, options, slice, threads));
}

void BM_InChunks(benchmark::State& state)
{
    const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
    const auto options = options_of(state);
    const unsigned threads = threads_of(state);
    const std::size_t chunk = std::max<std::size_t>(std::size_t{64} << 10, text.size() / (4 * threads) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::reading::read_table_in_chunks(text, options, chunk, threads));
}

void BM_ByColumns(benchmark::State& state)
{
    const std::string& text = text_of(static_cast<std::size_t>(state.range(0)));
    const auto options = options_of(state);
    const unsigned threads = threads_of(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::reading::read_table_by_columns(text, options, threads));
}

void parallel_args(benchmark::internal::Benchmark* b)
{
    for (const long rows : {50000L, 200000L})
        for (const long typed : {0L, 1L})
            for (const long threads : {1L, 4L, 8L})
                b->Args({rows, typed, threads});
}

}  // namespace

BENCHMARK(BM_SinglePass)->ArgsProduct({{50000, 200000}, {0, 1}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByRows)->Apply(parallel_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InChunks)->Apply(parallel_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ByColumns)->Apply(parallel_args)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
