// Reading and writing a 50,000-row study table as .xlsx (read into the
// workbook grid, and streamed to a sink that only counts the cells), and
// reading one as .xls.
#include "platform/xls/xls_reader.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <benchmark/benchmark.h>

#include "biff_builder.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace ostrivan::excel;
namespace fs = std::filesystem;

// The dose column mixes text and numbers: row 0 is "control", row 1 is 0.5, row 10 is "control"
// again. The notes repeat after 50 rows, which gives many equal strings, while each weight
// differs; i + 1 keeps its divisor from being zero.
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
    // A local static is set up once, so the file is written at the first call and shared by the
    // two reading benchmarks. The process id keeps runs at the same time apart.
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
        // 50,000 data rows and the row of heads.
        if (b.sheets.front().rows() != 50001)
            state.SkipWithError("the .xlsx sample did not read back whole");
        benchmark::DoNotOptimize(b.sheets.front().cells.data());
    }
}
BENCHMARK(BM_ReadXlsx50kRows)->Unit(benchmark::kMillisecond);

// The reading alone: every part inflated and parsed, every cell made, none
// kept.
class CountingSink final : public CellSink {
public:
    void start_workbook(bool) override {}
    void start_sheet(const std::string&, SheetState) override {}
    // The cell is dropped after the check, so memory does not grow with the sheet. All 50001 * 5 =
    // 250005 cells of the sample hold something, which BM_StreamXlsx50kRows relies on.
    void cell(std::size_t, std::size_t, Cell&& cell) override { cells += cell.empty() ? 0 : 1; }
    void end_sheet() override {}
    std::size_t cells = 0;
};

void BM_StreamXlsx50kRows(benchmark::State& state)
{
    const fs::path& p = sample_file();
    for (auto _ : state) {
        // A new sink for each pass, as the count has to start at zero.
        CountingSink sink;
        read_xlsx(p, sink);
        if (sink.cells != 50001 * 5)
            state.SkipWithError("the .xlsx sample did not stream whole");
        benchmark::DoNotOptimize(sink.cells);
    }
}
BENCHMARK(BM_StreamXlsx50kRows)->Unit(benchmark::kMillisecond);

void BM_WriteXlsx50kRows(benchmark::State& state)
{
    const ExportTable t = study_table(50000);
    // Its own name, so the sample that the reading benchmarks share is not overwritten. Each pass
    // writes over the same file.
    const fs::path p = fs::temp_directory_path() / ("ostrivan-bench-w-" + std::to_string(::getpid()) + ".xlsx");
    for (auto _ : state)
        write_xlsx(p, t);
    fs::remove(p);
}
BENCHMARK(BM_WriteXlsx50kRows)->Unit(benchmark::kMillisecond);

// 50,000 rows of LABELSST, RK, NUMBER and LABELSST cells in BIFF8.
std::string xls_sample()
{
    using namespace ostrivan::excel::testing;
    std::string sst;
    put32(sst, 50);
    put32(sst, 51);
    // "control" takes index 0 of the shared strings, so "note k" has index k + 1. The LABELSST
    // cells below depend on this order.
    sst += unicode_string(u"control", false);
    for (int i = 0; i < 50; ++i) {
        std::u16string note = u"note ";
        for (char c : std::to_string(i))
            note.push_back(static_cast<char16_t>(c));
        sst += unicode_string(note, false);
    }
    std::string xf;
    put16(xf, 0);
    put16(xf, 0);
    // With the two 16-bit fields before it this makes 20 bytes, the length of an XF record in
    // BIFF8.
    xf += std::string(16, '\0');
    std::string cells;
    for (unsigned r = 0; r < 50000; ++r) {
        std::string b = cell_head(r, 0, 0);
        put32(b, 0);
        cells += record(0x00FD, b);
        b = cell_head(r, 1, 0);
        // An RK value with bit 1 set is an integer held in the upper 30 bits: replicate 1 becomes
        // (1 << 2) | 2 = 6, replicate 4 becomes 18.
        put32(b, ((r % 4 + 1) << 2) | 2);
        cells += record(0x027E, b);
        b = cell_head(r, 2, 0);
        put_double(b, 10.0 + (r % 997) / 7.0);
        cells += record(0x0203, b);
        b = cell_head(r, 3, 0);
        // Skips "control": row 49999 gives 1 + 49 = 50, the index of "note 49", which the
        // benchmark looks for after reading.
        put32(b, 1 + r % 50);
        cells += record(0x00FD, b);
    }
    const std::string stream = workbook_stream(record(0x00E0, xf), {{"Data", cells}}, record(0x00FC, sst));
    ContainerLayout layout;
    // A FAT sector of 512 bytes holds 128 entries of four bytes, one for each sector of the file.
    // The 2 makes up for both divisions rounding down and leaves room for the sectors besides the
    // stream: 3,000,000 bytes give 45 + 2 = 47.
    layout.fat_sectors = static_cast<std::uint32_t>(stream.size() / 512 / 128 + 2);
    return compound_file(stream, "Workbook", layout);
}

void BM_ReadXls50kRows(benchmark::State& state)
{
    const std::string data = xls_sample();
    state.counters["file_kB"] = static_cast<double>(data.size()) / 1024.0;
    for (auto _ : state) {
        Workbook b = read_xls_data(data);
        // There is no row of heads in this sample, so the count is 50,000 and the last row is
        // 49999.
        if (b.sheets.front().rows() != 50000 || b.sheets.front().at(49999, 3).text != "note 49")
            state.SkipWithError("the .xls sample did not read back whole");
        benchmark::DoNotOptimize(b.sheets.front().cells.data());
    }
}
BENCHMARK(BM_ReadXls50kRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // With an error code a failed removal does not throw at the end of the run.
    std::error_code ec;
    fs::remove(sample_file(), ec);
    return 0;
}
