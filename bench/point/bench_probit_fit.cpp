// The probit fit of a six-group quantal data set with Fieller's fiducial
// limits at every effect level: the derived table, the prepared rows, the
// maximum-likelihood probit model with its heterogeneity factor and the
// effect concentrations. Paired with bench/peers/probit_fit_statsmodels.py
// by bench/pair_with_python.sh.

#include "point/probit_computations.h"

#include <benchmark/benchmark.h>

using namespace ostrivan;

namespace {

table::Table six_groups()
{
    const std::vector<std::vector<table::Cell>> rows = {
        {table::Cell("Control"), table::Cell(10), table::Cell(0)},
        {table::Cell("1"), table::Cell(10), table::Cell(0)},
        {table::Cell("2"), table::Cell(10), table::Cell(1)},
        {table::Cell("4"), table::Cell(10), table::Cell(4)},
        {table::Cell("8"), table::Cell(10), table::Cell(8)},
        {table::Cell("16"), table::Cell(10), table::Cell(10)}};
    return table::Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows);
}

void BM_ProbitFitWithFiellerLimits(benchmark::State& state)
{
    const table::Table analysis = six_groups();
    for (auto _ : state) {
        const point::PreparedRows prepared = point::prepare_probit_rows(point::probit_derived_table(analysis));
        const point::QuantalModel model =
            point::fit_quantal_model(point::likelihood_rows(prepared.rows), point::QuantalLink::Probit, 0);
        const point::QuantalEndpoints endpoints = point::effect_concentrations(model, "LC");
        if (!model.ok || endpoints.rows.empty())
            state.SkipWithError("the probit model was not fitted");
        benchmark::DoNotOptimize(endpoints);
    }
}
BENCHMARK(BM_ProbitFitWithFiellerLimits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
