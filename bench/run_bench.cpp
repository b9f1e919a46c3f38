// Whole runs of a standard case (1 keV Ar on a copper half-space, 2000 ions in 10 batches) on 1, 2, 4 and 8
// threads; the counter ions_per_second gives the speed-up directly. The same ions as one batch (num_chunks = 1)
// show what holding a whole run in memory costs.
#include "whole_run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace corvane;

constexpr std::size_t kIons = 2000;

Material<Mesh0D> copper() {
    return Material<Mesh0D>(copper_parameters(), Mesh0DInput{"ANGSTROM", {0.0847}, 1.0});
}

std::vector<ParticleInput> argon_ions() {
    const ParticleInput ion{39.948 * AMU,
                            18,
                            1000 * EV,
                            1 * EV,
                            0.0,
                            {-10 * ANGSTROM, 0, 0},
                            {0.9994 * ANGSTROM, 0.0349 * ANGSTROM, 0},
                            0};
    return std::vector<ParticleInput>(kIons, ion);
}

void whole_run(benchmark::State& state, std::uint64_t num_chunks) {
    Options options;
    options.num_threads = static_cast<std::size_t>(state.range(0));
    options.num_chunks = num_chunks;
    time_whole_runs(state, copper(), argon_ions(), options, "corvane_run_bench");
}

void WholeRun(benchmark::State& state) {
    whole_run(state, 10);
}
void WholeRunOneBatch(benchmark::State& state) {
    whole_run(state, 1);
}

BENCHMARK(WholeRun)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(WholeRunOneBatch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
