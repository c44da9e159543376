// The grid draws only its visible cells, so redrawing and scrolling must
// cost the same for 1,000 and for 100,000 rows.
#include "sheet/app_spreadsheet_v1.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using namespace ostrivan;

// Builds a table of 20 columns for each row count once and keeps it, so later calls and other
// benchmarks get the same one without building it again. A std::map does not move its entries when
// others are added, so the returned reference stays good. Cells are text: row 3, column 2 holds 3
// * 0.5 + 2 as "3.500000".
const table::Table& sample(std::size_t rows)
{
    static std::map<std::size_t, table::Table> cache;
    auto it = cache.find(rows);
    if (it != cache.end())
        return it->second;
    std::vector<table::Label> labels;
    for (int c = 0; c < 20; ++c)
        labels.emplace_back("Col " + std::to_string(c));
    table::Table t = table::Table::with_shape(rows, labels);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < 20; ++c)
            t.set(r, c, table::Cell(std::to_string(r * 0.5 + static_cast<double>(c))));
    return cache.emplace(rows, std::move(t)).first->second;
}

// Handles the pending events after show(), so that the layout has had its turn before the caller
// sizes an image from the canvas. The table is taken by value: a caller either moves its copy in
// or pays for the copy here.
std::unique_ptr<SpreadSheet> open_sheet(table::Table t)
{
    auto sheet = std::make_unique<SpreadSheet>(nullptr, nullptr, std::move(t));
    sheet->resize(1200, 800);
    sheet->show();
    QApplication::processEvents();
    return sheet;
}

// Paints the grid straight into the image, without waiting for a paint event. The painter ends
// with this function, before the caller reads the image's bits.
void render(SpreadSheet& sheet, QImage& image)
{
    QPainter p(&image);
    sheet.renderGrid(p, image.size());
}

void BM_OpenSheet(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const table::Table& t = sample(rows);
    for (auto _ : state) {
        state.PauseTiming();
        table::Table copy = t;
        state.ResumeTiming();
        auto sheet = open_sheet(std::move(copy));
        QImage image(sheet->canvas()->size(), QImage::Format_RGB32);
        render(*sheet, image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();
        // Destroyed here by hand, because at the end of the scope the destruction would fall into
        // the measured time.
        sheet.reset();
        state.ResumeTiming();
    }
}

// Opening with the table copy made beforehand and the sheet destroyed
// afterwards, both outside the timing, timed by hand.
void BM_OpenSheetOnly(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const table::Table& t = sample(rows);
    for (auto _ : state) {
        table::Table copy = t;
        const auto start = std::chrono::steady_clock::now();
        auto sheet = open_sheet(std::move(copy));
        QImage image(sheet->canvas()->size(), QImage::Format_RGB32);
        render(*sheet, image);
        benchmark::DoNotOptimize(image.bits());
        const auto stop = std::chrono::steady_clock::now();
        // Takes seconds, and counts only because the registration below asks for UseManualTime.
        // The sheet is destroyed after `stop`, so its destruction is left out.
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void BM_ScrollOnePage(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto sheet = open_sheet(sample(rows));
    QImage image(sheet->canvas()->size(), QImage::Format_RGB32);
    // The scroll position is a fraction of the whole height, so one page is the canvas height over
    // that height. With 1,000 rows of height 20 and a canvas of 700, that is 700 / 20010, about
    // 0.035 a step.
    const double region = static_cast<double>(rows) * sheet->rowheight + 10;
    const double page = sheet->canvas()->height() / region;
    double at = 0.4;
    for (auto _ : state) {
        at += page;
        // Going back to 0.4 keeps each view well inside the table, so no pass draws a half-empty
        // last page.
        if (at > 0.9)
            at = 0.4;
        sheet->set_yviews(at);
        render(*sheet, image);
        benchmark::DoNotOptimize(image.bits());
    }
    // If this count is the same for 1,000 and 100,000 rows, both runs drew the same amount of
    // work.
    state.counters["visible_rows"] = static_cast<double>(sheet->visiblerows.size());
}

void BM_RedrawVisible(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto sheet = open_sheet(sample(rows));
    sheet->set_yviews(0.5);
    QImage image(sheet->canvas()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        sheet->redrawVisible();
        render(*sheet, image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["visible_cells"] =
        static_cast<double>(sheet->visiblerows.size() * sheet->visiblecols.size());
}

BENCHMARK(BM_OpenSheet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSheetOnly)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOnePage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawVisible)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before the QApplication is made, since Qt reads the variable
    // then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;  // the sheets read ~/.hesk/default.conf
    // Must come before the first sheet is opened. The folder lives until main returns, so it
    // outlasts the benchmarks.
    set_user_home_override(std::filesystem::path(home.path().toStdString()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
