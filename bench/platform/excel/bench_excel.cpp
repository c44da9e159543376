// Reading and writing a 50,000-row study table as .xlsx.
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace ostrivan::excel;
namespace fs = std::filesystem;

ExportTable study_table(int rows)
{
    ExportTable t;
    t.columns = {"Dose", "Replicate", "Response", "Note", "Weight"};
    for (int i = 0; i < rows; ++i)
        t.rows.push_back({i % 10 == 0 ? ExportValue(std::string("control")) : ExportValue((i % 10) * 0.5),
                          static_cast<long long>(i % 4 + 1), 10.0 + (i % 997) / 7.0,
                          std::string("note ") + std::to_string(i % 50), 1.0 / (i + 1)});
    return t;
}

const fs::path& sample_file()
{
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / ("ostrivan-bench-" + std::to_string(::getpid()) + ".xlsx");
        write_xlsx(p, study_table(50000));
        return p;
    }();
    return path;
}

void BM_ReadXlsx50kRows(benchmark::State& state)
{
    const fs::path& p = sample_file();
    state.counters["file_kB"] = static_cast<double>(fs::file_size(p)) / 1024.0;
    for (auto _ : state) {
        Workbook b = read_xlsx(p);
        benchmark::DoNotOptimize(b.sheets.front().cells.data());
    }
}
BENCHMARK(BM_ReadXlsx50kRows)->Unit(benchmark::kMillisecond);

void BM_WriteXlsx50kRows(benchmark::State& state)
{
    const ExportTable t = study_table(50000);
    const fs::path p = fs::temp_directory_path() / ("ostrivan-bench-w-" + std::to_string(::getpid()) + ".xlsx");
    for (auto _ : state)
        write_xlsx(p, t);
    fs::remove(p);
}
BENCHMARK(BM_WriteXlsx50kRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove(sample_file(), ec);
    return 0;
}
