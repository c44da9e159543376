// Headers of n equal column labels ("x", "x", ...), which the readers make
// unique as "x", "x.1", "x.2", ...: a CSV header line and a workbook's
// first row stacked into a sheet table. The time per label stays flat as n
// grows (the fitted complexity is O(n)).

#include "platform/csv/csv.h"
#include "sheet/app_sheet_io.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace ostrivan;

namespace {

void BM_CsvHeaderOfRepeatedLabels(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::string text = "x";
    for (std::size_t i = 1; i < n; ++i)
        text += ",x";
    text += "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::read_table(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CsvHeaderOfRepeatedLabels)->RangeMultiplier(4)->Range(2000, 128000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_WorkbookHeaderOfRepeatedLabels(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    excel::Workbook book;
    excel::Worksheet ws;
    ws.name = "S";
    for (std::size_t c = 0; c < n; ++c)
        ws.set(0, c, excel::Cell::make_text("Dose"));
    ws.set(1, 0, excel::Cell::make_number(1));
    book.sheets.push_back(ws);
    for (auto _ : state)
        benchmark::DoNotOptimize(sheetio::stack_workbook(book));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WorkbookHeaderOfRepeatedLabels)->RangeMultiplier(4)->Range(2000, 128000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
