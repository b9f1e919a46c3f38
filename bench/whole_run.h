#pragma once
// Whole runs for the benchmarks: the copper target they share, and the run loop timed over a list of ions.
#include "core/consts.h"
#include "input/input.h"
#include "target/material.h"
#include "collision/options.h"
#include "run/run_loop.h"
#include "quiet_stdout.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

// Copper with a cutoff of 1 eV: some 1,260 recoils per 1 keV Ar ion.
inline corvane::MaterialParameters copper_parameters() {
    corvane::MaterialParameters p;
    p.energy_unit = "EV";
    p.mass_unit = "AMU";
    p.Eb = {0.0};
    p.Es = {3.52};
    p.Ec = {1.0};
    p.Ed = {19.0};
    p.Z = {29};
    p.m = {63.546};
    return p;
}

// Runs the ions through the run loop once per iteration, its files in a folder of the system's temporary one
// (removed at the end) and its console lines kept out of the report; ions_per_second counts them.
template <corvane::Geometry G>
void time_whole_runs(benchmark::State& state, const corvane::Material<G>& material,
                     const std::vector<corvane::ParticleInput>& ions, corvane::Options options,
                     const std::string& folder) {
    const auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir);
    options.name = (dir / "run_").string();
    const corvane::OutputUnits units{corvane::ANGSTROM, corvane::EV, corvane::AMU};
    for (auto _ : state) {
        QuietStdout quiet;
        corvane::physics_loop<G>(ions, material, options, units);
    }
    state.counters["ions_per_second"] = benchmark::Counter(
        static_cast<double>(ions.size() * state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(dir);
}
