// Sheet import and export: reading a CSV file (every cell as text, and with
// type inference as the hand-off files are read) at 50,000 and 200,000
// rows and a narrow one of two columns, reading an .xlsx workbook into a
// stacked sheet table, and writing both back.
//
// With OSTRIVAN_BENCH_DATA=<dir> the CSV benchmarks read
// <dir>/study_<rows>.csv (so that a peer script reads the very same files);
// `bench_sheet_io --write-data <dir>` writes those files and
// study_200000.xlsx, and `bench_sheet_io --read-xlsx <file>` reads one
// workbook once and exits (for a peak-memory measurement from outside).

#include "bench/study_table.h"
#include "platform/csv/csv.h"
#include "sheet/app_sheet_io.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRows = 50000;

using bench::study_table;

fs::path temp_file(const char* name)
{
    return fs::temp_directory_path() / (std::string("ostrivan_bench_") + name);
}

// The CSV file of `rows` rows: the shared one when a data folder is given,
// else one written here (and removed by the caller when `own`).
fs::path csv_of(std::size_t rows, bool& own)
{
    if (const char* dir = std::getenv("OSTRIVAN_BENCH_DATA")) {
        own = false;
        return fs::path(dir) / ("study_" + std::to_string(rows) + ".csv");
    }
    own = true;
    const fs::path p = temp_file(("import_" + std::to_string(rows) + ".csv").c_str());
    sheetio::export_csv(study_table(rows), p);
    return p;
}

void BM_ImportCsv(benchmark::State& state)
{
    bool own = false;
    const fs::path p = csv_of(static_cast<std::size_t>(state.range(0)), own);
    for (auto _ : state)
        benchmark::DoNotOptimize(sheetio::read_csv_table(p));
    state.counters["MB"] = static_cast<double>(fs::file_size(p)) / 1e6;
    if (own)
        fs::remove(p);
}

void BM_ImportCsvTyped(benchmark::State& state)
{
    bool own = false;
    const fs::path p = csv_of(static_cast<std::size_t>(state.range(0)), own);
    csv::ReadOptions options;
    options.cells = csv::CellReading::InferTypes;
    for (auto _ : state)
        benchmark::DoNotOptimize(csv::read_file(p, options));
    if (own)
        fs::remove(p);
}

// A narrow file (dose and response only): too few columns to share out
// among threads, so it is read in chunks of records.
void BM_ImportCsvNarrow(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const fs::path p = temp_file(("narrow_" + std::to_string(rows) + ".csv").c_str());
    sheetio::export_csv(study_table(rows).select_columns({0, 2}), p);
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

BENCHMARK(BM_ImportCsv)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsvTyped)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsvNarrow)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        const fs::path dir(argv[2]);
        fs::create_directories(dir);
        for (std::size_t rows : {std::size_t{50000}, std::size_t{200000}})
            sheetio::export_csv(study_table(rows), dir / ("study_" + std::to_string(rows) + ".csv"));
        sheetio::export_excel(study_table(200000), dir / "study_200000.xlsx", 3);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read-xlsx") == 0) {
        const table::Table t = sheetio::read_excel_table(argv[2]);
        std::cout << t.row_count() << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
