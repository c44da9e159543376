// getTextLength runs for every drawn cell and column label, so one call
// must stay far below the time of drawing the cell itself.
#include "shell/app_utils.h"

#include <QFont>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<QString> cell_texts(int n)
{
    std::vector<QString> out;
    for (int i = 0; i < n; ++i)
        out.push_back(QString::number(i * 0.125, 'f', 3) + (i % 7 == 0 ? " mg/L control group" : ""));
    return out;
}

void BM_GetTextLength(benchmark::State& state)
{
    const QFont font("Helvetica", 9);
    const auto texts = cell_texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int total = 0;
        for (const auto& t : texts)
            total += ostrivan::getTextLength(t, 80, font).second;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetTextLength)->Arg(100)->Arg(2000);

}  // namespace
