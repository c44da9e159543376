// A workbook of 20 sheets of 10,000 rows (a dose column, a replicate
// column and eight real-valued endpoints, as data sheets hold them), saved
// as a project file and opened again; and saved the way earlier versions
// did (zlib at level 9), for comparison.
#include "shell/project_file.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace ostrivan;

namespace {

std::vector<project::SheetRecord> workbook()
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    std::vector<project::SheetRecord> sheets;
    for (int s = 0; s < 20; ++s) {
        std::vector<table::Label> labels = {"Dose", "Replicate No."};
        for (int c = 0; c < 8; ++c)
            labels.emplace_back("Endpoint " + std::to_string(c));
        std::vector<std::vector<table::Cell>> rows;
        rows.reserve(10000);
        for (int r = 0; r < 10000; ++r) {
            std::vector<table::Cell> row = {table::Cell(r < 4 ? "Control" : std::to_string(r / 4)),
                                            table::Cell(r % 4 + 1)};
            for (int c = 0; c < 8; ++c)
                row.emplace_back(value(rng));
            rows.push_back(std::move(row));
        }
        sheets.push_back({"Sheet" + std::to_string(s + 1), table::Table::from_rows(labels, rows),
                          nlohmann::json{{"fontsize", 9}, {"cellwidth", 110}}});
    }
    return sheets;
}

std::filesystem::path target()
{
    return std::filesystem::temp_directory_path() / "ostrivan_bench_project.osv";
}

// Saves the workbook as the file the open benchmarks read.
bool saved_workbook(benchmark::State& state)
{
    std::string error;
    if (project::write_project(target(), workbook(), error))
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_SaveProject(benchmark::State& state)
{
    auto sheets = workbook();
    std::string error;
    for (auto _ : state) {
        if (!project::write_project(target(), sheets, error))
            state.SkipWithError(error.c_str());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target()));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// The earlier writer: the same JSON text through zlib at level 9.
void BM_SaveProjectZlib9(benchmark::State& state)
{
    auto sheets = workbook();
    for (auto _ : state) {
        const std::string text = project::project_json(sheets);
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zs.avail_in = static_cast<uInt>(text.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib failed");
        out.resize(zs.total_out);
        deflateEnd(&zs);
        std::ofstream(target(), std::ios::binary | std::ios::trunc) << out;
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target()));
}
BENCHMARK(BM_SaveProjectZlib9)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state)
{
    if (!saved_workbook(state))
        return;
    for (auto _ : state) {
        auto r = project::read_project(target());
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.sheets.size());
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

std::string file_bytes()
{
    std::ifstream in(target(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The earlier inflate: zlib's streaming inflate in 64 KB pieces appended to
// a growing text.
std::string zlib_inflate(const std::string& bytes)
{
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    std::string out;
    char buf[1 << 16];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return out;
}

// The earlier reader: zlib's inflate, the whole JSON text parsed into a
// tree, then each sheet's table built from its part of the tree.
void BM_OpenProjectThroughTree(benchmark::State& state)
{
    if (!saved_workbook(state))
        return;
    for (auto _ : state) {
        const std::string text = zlib_inflate(file_bytes());
        const nlohmann::json root = nlohmann::json::parse(text);
        std::size_t rows = 0;
        for (const auto& rec : root["sheets"])
            rows += project::table_from_json(rec["table"]).row_count();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OpenProjectThroughTree)->Unit(benchmark::kMillisecond);

// The two steps of an open on their own: inflating the file (libdeflate
// into one buffer, and zlib as before) and reading the JSON text into tables.
void BM_InflateProject(benchmark::State& state)
{
    if (!saved_workbook(state))
        return;
    const std::string bytes = file_bytes();
    std::string error;
    for (auto _ : state) {
        auto text = project::gzip_decompress(bytes, error);
        benchmark::DoNotOptimize(text->size());
    }
}
BENCHMARK(BM_InflateProject)->Unit(benchmark::kMillisecond);

void BM_InflateProjectZlib(benchmark::State& state)
{
    if (!saved_workbook(state))
        return;
    const std::string bytes = file_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib_inflate(bytes).size());
}
BENCHMARK(BM_InflateProjectZlib)->Unit(benchmark::kMillisecond);

void BM_ReadProjectText(benchmark::State& state)
{
    const std::string text = project::project_json(workbook());
    for (auto _ : state) {
        auto r = project::decode_project(text);
        if (!r.ok)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.sheets.size());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadProjectText)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks share one saved project in the temporary folder; it is
// removed when they are done so that no 15 MB file is left behind.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(target(), ignored);
    return 0;
}
