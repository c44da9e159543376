// Builds the sample report with a raw data listing of 1400 rows (30 pages in
// the PDF) and writes it to memory: the whole PDF, the whole Word package,
// and both from one report object (the figure drawn once).

#include "tests/engine/sample_report/sample_report_fixture.h"

#include "shell/app_utils.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

constexpr int raw_rows = 1400;

void BM_SampleReportPdf30Pages(benchmark::State& state)
{
    int pages = 0;
    for (auto _ : state) {
        sample_report::SampleReport report(raw_rows);
        auto doc = sample_report::render_pdf(report);
        pages = doc->page_no();
        auto bytes = doc->output_to_bytes();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_SampleReportPdf30Pages)->Unit(benchmark::kMillisecond);

void BM_SampleReportWord30Pages(benchmark::State& state)
{
    for (auto _ : state) {
        sample_report::SampleReport report(raw_rows);
        auto doc = sample_report::render_word(report);
        auto bytes = doc->save_to_bytes();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SampleReportWord30Pages)->Unit(benchmark::kMillisecond);

void BM_SampleReportBothFormats(benchmark::State& state)
{
    for (auto _ : state) {
        sample_report::SampleReport report(raw_rows);
        auto pdf = sample_report::render_pdf(report)->output_to_bytes();
        auto word = sample_report::render_word(report)->save_to_bytes();
        benchmark::DoNotOptimize(pdf.data());
        benchmark::DoNotOptimize(word.data());
    }
}
BENCHMARK(BM_SampleReportBothFormats)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir logs;
    ostrivan::set_log_folder_override(std::filesystem::path(logs.path().toStdString()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
