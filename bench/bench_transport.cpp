// Whole cascades on one core: 1 keV Ar on Cu and 1 keV He on W at normal incidence, the default options
// (recoils followed), in the half-space target. Reports ions and collisions per second. The Ar on Cu cascade
// with a cutoff of 1 eV is also run keeping only the particles that the output uses, as the run loop does.
#include "core/consts.h"
#include "target/geometry.h"
#include "target/material.h"
#include "collision/options.h"
#include "run/output.h"
#include "collision/particle.h"
#include "transport/transport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace corvane;

namespace {

struct Target {
    double Z, m, Es, Ec, density; // Es, Ec in eV; density in 1/A^3
};

Material<Mesh0D> half_space(const Target& t) {
    MaterialParameters mp;
    mp.energy_unit = "EV";
    mp.mass_unit = "AMU";
    mp.Eb = {0.0};
    mp.Es = {t.Es};
    mp.Ec = {t.Ec};
    mp.Z = {t.Z};
    mp.m = {t.m};
    return Material<Mesh0D>(mp, Mesh0DInput{"ANGSTROM", {t.density}, 1.0});
}

// With `written` only the particles that the output uses are kept (particles/ion then counts those).
void cascades(benchmark::State& state, double ion_Z, double ion_m, const Target& target, bool written = false) {
    const Material<Mesh0D> material = half_space(target);
    Options options;
    options.name = "bench";
    const ParticleInput input{ion_m * AMU, ion_Z, 1000 * EV, 1.0 * EV, 0.0, {0, 0, 0}, {1, 0, 0}, 0};
    std::uint64_t ions = 0, collisions = 0, particles = 0;
    for (auto _ : state) {
        OutputSelection selection(options);
        // Every finished particle passes here, kept or not.
        const KeepFinished keep = [&](const Particle& p) {
            collisions += p.collision_count;
            return !written || selection.used(p);
        };
        std::vector<Particle> result = single_ion_bca(Particle::from_input(input, false), material, options, keep);
        particles += result.size();
        ++ions;
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["ions/s"] = benchmark::Counter(static_cast<double>(ions), benchmark::Counter::kIsRate);
    state.counters["collisions/s"] =
        benchmark::Counter(static_cast<double>(collisions), benchmark::Counter::kIsRate);
    state.counters["particles/ion"] = static_cast<double>(particles) / static_cast<double>(ions);
}

void BM_Ar_on_Cu_1keV(benchmark::State& state) {
    cascades(state, 18, 39.948, {29, 63.54, 3.52, 3.52, 0.0847});
}
void BM_He_on_W_1keV(benchmark::State& state) {
    cascades(state, 2, 4.0026, {74, 183.84, 8.79, 3.0, 0.063});
}
// The cascade of the standard whole run: copper's cutoff at 1 eV, some 1,260 recoils per ion.
void BM_Ar_on_Cu_1keV_Ec1(benchmark::State& state) {
    cascades(state, 18, 39.948, {29, 63.546, 3.52, 1.0, 0.0847});
}
void BM_Ar_on_Cu_1keV_Ec1_written(benchmark::State& state) {
    cascades(state, 18, 39.948, {29, 63.546, 3.52, 1.0, 0.0847}, true);
}

} // namespace

BENCHMARK(BM_Ar_on_Cu_1keV)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_He_on_W_1keV)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Ar_on_Cu_1keV_Ec1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Ar_on_Cu_1keV_Ec1_written)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
