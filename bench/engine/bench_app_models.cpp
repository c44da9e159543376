// Model fitting and interpolation for one analysed column of 6 doses x 4
// replicates: the seven fits with the effect concentrations of the best
// model, and the 1000-draw bootstrap of the interpolation fallback.
#include <benchmark/benchmark.h>

#include "engine/app_models_v1.h"

using namespace ostrivan::engine;

namespace {

std::vector<DoseGroupRow> column() {
    const std::vector<double> doses = {0, 1, 2, 4, 8, 16};
    const std::vector<std::vector<double>> values = {{98, 102, 101, 99}, {97, 95, 99, 96}, {88, 84, 90, 86},
                                                     {70, 66, 73, 69},   {41, 45, 38, 44}, {15, 12, 18, 14}};
    std::vector<DoseGroupRow> rows;
    for (std::size_t i = 0; i < doses.size(); ++i) {
        DoseGroupRow r;
        r.dose = doses[i] == 0 ? "Control" : std::to_string(doses[i]);
        r.dose_numeric = doses[i];
        double sum = 0;
        for (double v : values[i]) {
            r.values.push_back(v);
            sum += v;
        }
        r.mean = sum / 4.0;
        rows.push_back(r);
    }
    return rows;
}

void BM_SevenFitsAndEffectConcentrations(benchmark::State& state) {
    const auto rows = column();
    for (auto _ : state) {
        const ModelFitResults res = fit_and_compare_models(rows);
        benchmark::DoNotOptimize(calculate_point(rows, res));
    }
}
BENCHMARK(BM_SevenFitsAndEffectConcentrations)->Unit(benchmark::kMillisecond);

// The seven fits alone (R2, AIC, residual normality), as the peer script
// fits them with scipy.
void BM_SevenFits(benchmark::State& state) {
    const auto rows = column();
    for (auto _ : state)
        benchmark::DoNotOptimize(fit_and_compare_models(rows));
}
BENCHMARK(BM_SevenFits)->Unit(benchmark::kMillisecond);

void BM_InterpolationBootstrap1000(benchmark::State& state) {
    const auto rows = column();
    for (auto _ : state) benchmark::DoNotOptimize(calculate_linear_interpolation(rows, 1000));
}
BENCHMARK(BM_InterpolationBootstrap1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
