// The statistics path of a hypothesis report on 8 dose groups of 10
// replicates: normality, homogeneity, the transformation choice when an
// assumption fails, the omnibus test and the many-to-one test it leads to;
// and Dunnett's test alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <cmath>
#include <random>

#include "engine/app_statistics_v1.h"
#include "platform/stats/stats.h"
#include "shell/app_utils.h"

using namespace ostrivan;
using namespace ostrivan::engine;

namespace {

Table make_table(bool skewed)
{
    // The fixed seed gives the same table on every run, which keeps timings comparable.
    std::mt19937_64 gen(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<Label> labels = {Label("Dose")};
    for (int r = 1; r <= 10; ++r) labels.push_back(Label(std::to_string(r)));
    std::vector<std::vector<Cell>> rows;
    const char* doses[] = {"control", "1", "2", "5", "10", "20", "50", "100"};
    for (int d = 0; d < 8; ++d) {
        std::vector<Cell> row = {Cell(doses[d])};
        for (int r = 0; r < 10; ++r) {
            const double base = 100.0 - 3.0 * d;
            const double e = noise(gen);
            // With e = 1 in the control, the skewed form gives 100 * exp(0.4), about 149, and e =
            // -1 about 67; the plain form gives 102 and 98. Skewed noise thus scales with the base
            // and leans upwards.
            row.push_back(Cell(skewed ? base * std::exp(0.4 * e) : base + 2.0 * e));
        }
        rows.push_back(std::move(row));
    }
    return Table::from_rows(labels, rows);
}

// Sends the logs to a temporary folder. The flag matters because the benchmark library may call a
// benchmark function several times.
void setup_logs()
{
    static bool done = false;
    if (done) return;
    set_log_folder_override(std::filesystem::temp_directory_path() / "ostrivan_bench_logs");
    std::filesystem::create_directories(std::filesystem::temp_directory_path() / "ostrivan_bench_logs");
    done = true;
}

void run_path(benchmark::State& state, bool skewed)
{
    setup_logs();
    const Statistics s;
    // Prepared outside the loop, so only the statistics path itself is timed.
    const Table data = s.prepare_analysis_data(make_table(skewed));
    for (auto _ : state) {
        const Table reps = s.extract_replicate_data(data);
        const NormalityResult n = s.normality_test(reps);
        const HomogeneityResult h = s.homogeneity_test(reps);
        // Both decisions are read from result texts, so rewording them in the engine would
        // silently move this benchmark to the other branch.
        const bool normal = n.text.find("follows a normal distribution") != std::string::npos;
        const bool equal = h.table.at(0, 2).display_text() == "Equal Variances";
        Table used = data;
        bool parametric = normal && equal;
        // Transformed data are used only if they pass both checks again. Otherwise `used` keeps
        // the original values and the rank tests run on those.
        if (!parametric) {
            const TransformationResult t = s.transformation_data(data);
            const Table treps = s.extract_replicate_data(t.table);
            parametric = s.normality_test(treps, std::nullopt, true).text.find("follows a normal distribution") !=
                             std::string::npos &&
                         s.homogeneity_test(treps).table.at(0, 2).display_text() == "Equal Variances";
            if (parametric) used = t.table;
        }
        const NumericDataGroup g = s.multi_comparison_create_numeric_data_group(s.extract_replicate_data(used));
        // One flag picks the pair: ANOVA with Dunnett, or Kruskal-Wallis with Steel. Both steps
        // share the group `g`, so they test the same values.
        Table result = parametric ? s.perform_one_way_anova(g) : s.perform_kruskal_wallis(g);
        Table post = parametric ? s.dunnett_multiple_comparison_test(g) : s.steel_many_one_rank_test(g);
        // Keeps the optimiser from dropping work whose results are not read.
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(post);
    }
}

void BM_AssumptionsAndTests_Normal(benchmark::State& state) { run_path(state, false); }
void BM_AssumptionsAndTests_Skewed(benchmark::State& state) { run_path(state, true); }

void BM_Dunnett8Groups(benchmark::State& state)
{
    std::mt19937_64 gen(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> control;
    stats::Groups treated(7);
    for (int r = 0; r < 10; ++r) control.push_back(100.0 + 2.0 * noise(gen));
    // Group sizes run 10, 9, 8, 10, 9, 8, 10, so this case times Dunnett's test on unequal groups.
    // The means fall from 100 to 95.2.
    for (int d = 0; d < 7; ++d)
        for (int r = 0; r < 10 - (d % 3); ++r) treated[d].push_back(100.0 - 0.8 * d + 2.0 * noise(gen));
    for (auto _ : state) benchmark::DoNotOptimize(stats::dunnett(control, treated));
}

// Eight groups of ten (a control and seven treated) from a fixed formula, so
// that bench/peers/dunnett_multcomp.R tests the same values.
void BM_DunnettEightByTen(benchmark::State& state)
{
    std::vector<double> control;
    stats::Groups treated(7);
    for (int d = 0; d < 8; ++d)
        for (int r = 0; r < 10; ++r) {
            // 10 * d + r numbers the values 0 to 79 across the groups, so no random generator is
            // needed. The first control value is 100 + 2 * sin(0.5), about 100.96. Changing a
            // constant here breaks the match with the R script.
            const double v = 100.0 - 0.8 * d + 2.0 * std::sin(1.3 * (10 * d + r) + 0.5);
            (d == 0 ? control : treated[d - 1]).push_back(v);
        }
    for (auto _ : state) benchmark::DoNotOptimize(stats::dunnett(control, treated));
}

void BM_DunnettMonteCarloFallback(benchmark::State& state)
{
    setup_logs();
    const Statistics s;
    // The whole preparation stays outside the timed loop. The label passed below must equal the
    // first dose text of make_table, "control".
    const NumericDataGroup g =
        s.multi_comparison_create_numeric_data_group(s.extract_replicate_data(s.prepare_analysis_data(make_table(false))));
    for (auto _ : state) benchmark::DoNotOptimize(s._dunnett_monte_carlo_fallback(g, Label("control")));
}

}  // namespace

BENCHMARK(BM_AssumptionsAndTests_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssumptionsAndTests_Skewed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dunnett8Groups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunnettEightByTen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunnettMonteCarloFallback)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
