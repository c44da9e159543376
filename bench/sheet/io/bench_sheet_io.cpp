// Sheet import and export at 50,000 rows: reading a CSV file (every cell as
// text), reading an .xlsx workbook into a stacked sheet table, and writing
// both back.

#include "sheet/app_sheet_io.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRows = 50000;

// A study-shaped table: dose label, replicate, two measurements, a note.
table::Table study_table(std::size_t rows)
{
    std::vector<table::Column> cols(5);
    cols[0].label = "Dose";
    cols[1].label = "Replicate No.";
    cols[2].label = "Response";
    cols[3].label = "Weight";
    cols[4].label = "Note";
    for (std::size_t r = 0; r < rows; ++r) {
        cols[0].cells.emplace_back(r % 6 == 0 ? std::string("control") : std::to_string((r % 6) * 10));
        cols[1].cells.emplace_back(static_cast<long long>(r % 4 + 1));
        cols[2].cells.emplace_back(0.125 * static_cast<double>(r % 97));
        cols[3].cells.emplace_back(1.5 + static_cast<double>(r % 13));
        cols[4].cells.emplace_back(r % 10 == 0 ? std::string("checked, ok") : std::string());
    }
    return table::Table::from_columns(std::move(cols));
}

fs::path temp_file(const char* name)
{
    return fs::temp_directory_path() / (std::string("ostrivan_bench_") + name);
}

void BM_ImportCsv(benchmark::State& state)
{
    const fs::path p = temp_file("import.csv");
    sheetio::export_csv(study_table(kRows), p);
    for (auto _ : state)
        benchmark::DoNotOptimize(sheetio::read_csv_table(p));
    fs::remove(p);
}

void BM_ImportXlsx(benchmark::State& state)
{
    const fs::path p = temp_file("import.xlsx");
    sheetio::export_excel(study_table(kRows), p, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(sheetio::read_excel_table(p));
    fs::remove(p);
}

void BM_ExportCsv(benchmark::State& state)
{
    const table::Table t = study_table(kRows);
    const fs::path p = temp_file("export.csv");
    for (auto _ : state)
        sheetio::export_csv(t, p);
    fs::remove(p);
}

void BM_ExportXlsx(benchmark::State& state)
{
    const table::Table t = study_table(kRows);
    const fs::path p = temp_file("export.xlsx");
    for (auto _ : state)
        sheetio::export_excel(t, p, 3);
    fs::remove(p);
}

}  // namespace

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
