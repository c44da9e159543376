// The probit report of a six-group quantal sheet written as PDF (the
// computation, the 300-dpi figure and the document), and the figure alone
// placed on a PDF page: the rendered pixels embedded as they are (drawn in
// bands and compressed while drawn, and for comparison drawn by one plot
// and compressed afterwards), and the same figure through PNG bytes
// (encode, decode, embed); the figure's pixels deflated at several levels.
//
// OSTRIVAN_BENCH_OUT=<dir> keeps the last report as <dir>/probit.pdf (to
// compare the page with the peer script's figure).

#include "tests/point/report_fixture.h"

#include "platform/csv/csv.h"
#include "platform/pdf/image_deflate.h"
#include "platform/pdf/pdf_document.h"
#include "platform/plot/figure.h"
#include "point/point_report.h"
#include "shell/user_interaction.h"

#include <benchmark/benchmark.h>


#include <cmath>
#include <cstdlib>
#include <memory>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

struct Folder : point_fixture::ReportFolder {
    fs::path data;
    Folder()
    {
        write_record("mg/L", "LC", "Acute Toxicity", "OECD 203", point::kQuantalData);
        data = point::point_support_folder() / "probit_initial_data.csv";
        fs::create_directories(data.parent_path());
        const std::vector<std::vector<table::Cell>> rows = {
            {table::Cell("Control"), table::Cell("10"), table::Cell("0")},
            {table::Cell("1"), table::Cell("10"), table::Cell("0")},
            {table::Cell("2"), table::Cell("10"), table::Cell("1")},
            {table::Cell("4"), table::Cell("10"), table::Cell("4")},
            {table::Cell("8"), table::Cell("10"), table::Cell("8")},
            {table::Cell("16"), table::Cell("10"), table::Cell("10")}};
        csv::write_file(table::Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows), data);
    }
};

void BM_ProbitReportPdf(benchmark::State& state)
{
    Folder folder;
    ScriptedUserInteraction answers;
    const fs::path out = folder.root / "probit.pdf";
    for (auto _ : state) {
        if (!point::probit_create_pdf(folder.data.string(), "Mortality", out.string()))
            state.SkipWithError("the probit report was not written");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    if (const char* keep = std::getenv("OSTRIVAN_BENCH_OUT"))
        fs::copy_file(out, fs::path(keep) / "probit.pdf", fs::copy_options::overwrite_existing);
}
BENCHMARK(BM_ProbitReportPdf)->Unit(benchmark::kMillisecond);

// A probit-shaped figure: the fitted curve on a log dose axis, the observed
// proportions, a legend (as the report draws it, 7 x 5 inches at 300 dpi).
plot::Figure probit_figure()
{
    plot::Figure f;
    f.title = "Probit Dose-Response Curve";
    f.x.label = "Dose (mg/L)";
    f.x.log = true;
    f.y.label = "Proportion Responding";
    f.y.lower = -0.05;
    f.y.upper = 1.05;
    f.legend = plot::LegendPlace::UpperLeft;
    plot::Series curve;
    curve.color = Qt::red;
    curve.label = "Fitted Probit Curve";
    for (int i = 0; i <= 200; ++i) {
        const double dose = std::pow(10.0, -0.3 + 1.8 * i / 200.0);
        curve.x.push_back(dose);
        curve.y.push_back(0.5 * std::erfc(-(std::log10(dose) - 0.66) / 0.25 / std::sqrt(2.0)));
    }
    f.series.push_back(curve);
    plot::Series observed;
    observed.kind = plot::Series::Kind::Scatter;
    observed.marker = plot::Marker::Circle;
    observed.alpha = 0.7;
    observed.label = "Observed Data";
    observed.x = {1, 2, 4, 8, 16};
    observed.y = {0, 0.1, 0.4, 0.8, 1.0};
    f.series.push_back(observed);
    return f;
}

std::unique_ptr<pdf::PdfDocument> page()
{
    auto d = std::make_unique<pdf::PdfDocument>();
    d->add_page();
    return d;
}

void BM_RenderFigure(benchmark::State& state)
{
    const plot::Figure f = probit_figure();
    for (auto _ : state)
        benchmark::DoNotOptimize(plot::render_image(f));
}
BENCHMARK(BM_RenderFigure)->Unit(benchmark::kMillisecond);

// As the reports place a figure: drawn in bands at once, its rows
// compressed while the other bands are drawn.
void BM_FigureIntoPdfFromPixels(benchmark::State& state)
{
    const plot::Figure f = probit_figure();
    for (auto _ : state) {
        auto picture = plot::render_picture(f);
        auto d = page();
        d->image_pixels(picture->pixels(), 42.5, 40, 125, 90, picture->compressed_rows());
        benchmark::DoNotOptimize(d->output_to_bytes());
    }
}
BENCHMARK(BM_FigureIntoPdfFromPixels)->Unit(benchmark::kMillisecond);

// For comparison: drawn by one plot, compressed once it is drawn.
void BM_FigureIntoPdfDrawnThenCompressed(benchmark::State& state)
{
    const plot::Figure f = probit_figure();
    for (auto _ : state) {
        auto image = plot::render_image_in_bands(f, 1);
        auto d = page();
        d->image_pixels(*image, 42.5, 40, 125, 90);
        benchmark::DoNotOptimize(d->output_to_bytes());
    }
}
BENCHMARK(BM_FigureIntoPdfDrawnThenCompressed)->Unit(benchmark::kMillisecond);

// The figure's pixels converted to RGB and deflated as the PDF stores
// them, at the zlib level given (the report's level is
// pdf::kImageDeflateLevel); the stream's size in bytes as a counter.
void BM_DeflateFigurePixels(benchmark::State& state)
{
    const auto image = plot::render_image(probit_figure());
    if (!image) {
        state.SkipWithError("the figure was not drawn");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = pdf::deflate_rgb_rows(*image, static_cast<int>(state.range(0))).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeflateFigurePixels)->Arg(1)->Arg(3)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_FigureIntoPdfThroughPng(benchmark::State& state)
{
    const plot::Figure f = probit_figure();
    for (auto _ : state) {
        auto png = plot::render_png(f);
        auto d = page();
        d->image_png(std::span(reinterpret_cast<const unsigned char*>(png->constData()),
                               static_cast<std::size_t>(png->size())),
                     42.5, 40, 125, 90);
        benchmark::DoNotOptimize(d->output_to_bytes());
    }
}
BENCHMARK(BM_FigureIntoPdfThroughPng)->Unit(benchmark::kMillisecond);

}  // namespace
