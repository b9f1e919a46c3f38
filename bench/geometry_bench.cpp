// Point questions of the analytic geometries and the material's per-step lookups.
#include "target/geometry.h"
#include "target/material.h"
#include "target/sphere.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace corvane;

// Points spread through the target and its surroundings, so branches are not all taken one way.
std::vector<Vec3> sample_points(double scale) {
    std::vector<Vec3> points;
    for (int i = 0; i < 1024; ++i) {
        // The fractional part of i times 0.618... fills [0, 1) evenly, so f covers [-0.5, 1.5) and
        // the points are the same in every run. For i = 1, f is 0.736 and the point is (0.736,
        // -0.236, 0.542) times scale.
        const double f = (i * 0.6180339887498949 - static_cast<int>(i * 0.6180339887498949)) * 2.0 - 0.5;
        points.push_back({f * scale, (0.5 - f) * scale, f * f * scale});
    }
    return points;
}

// One iteration asks all six questions about one point, so the reported time is their sum.
template <class G>
void point_questions(benchmark::State& state, const G& geometry, double scale) {
    const std::vector<Vec3> points = sample_points(scale);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index correctly because sample_points returns 1024 points, a power of
        // two; the two numbers must change together.
        const Vec3 p = points[i++ & 1023];
        benchmark::DoNotOptimize(geometry.inside(p));
        benchmark::DoNotOptimize(geometry.inside_energy_barrier(p));
        benchmark::DoNotOptimize(geometry.inside_simulation_boundary(p));
        benchmark::DoNotOptimize(geometry.closest_point(p));
        benchmark::DoNotOptimize(geometry.get_densities(p).data());
        benchmark::DoNotOptimize(geometry.get_ck(p));
    }
}

void BM_Mesh0D(benchmark::State& state) {
    const Mesh0D mesh({"ANGSTROM", {0.05, 0.035}, 1.0});
    point_questions(state, mesh, 1e-8);
}
BENCHMARK(BM_Mesh0D);

void BM_Mesh1D(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Mesh1DInput input{"NM", std::vector<double>(n, 1.0), std::vector<std::vector<double>>(n, {0.05, 0.035}),
                      std::vector<double>(n, 1.0)};
    const Mesh1D mesh(input);
    // The scale grows with n so that the points keep covering the whole depth: for n = 100, x runs
    // from -50 to 150 nm.
    point_questions(state, mesh, static_cast<double>(n) * 1e-9);
}
BENCHMARK(BM_Mesh1D)->Arg(3)->Arg(100)->Arg(10000);

void BM_Sphere(benchmark::State& state) {
    const Sphere sphere({"NM", 10.0, {0.05, 0.035}, 1.0});
    // At this scale the points with f between 0 and about 0.45, a little under a quarter, lie
    // within 10 nm of the origin.
    point_questions(state, sphere, 2e-8);
}
BENCHMARK(BM_Sphere);

// Entry k of each list belongs to the same species, Z = 14 first and Z = 8 second, and the
// densities passed beside these parameters follow the same order.
MaterialParameters silicon_oxide() {
    MaterialParameters p;
    p.energy_unit = "EV";
    p.mass_unit = "AMU";
    p.Eb = {0.0, 0.0};
    p.Es = {4.72, 2.0};
    p.Ec = {1.0, 1.0};
    p.Ed = {0.0, 0.0};
    p.Z = {14.0, 8.0};
    p.m = {28.0855, 15.9994};
    p.interaction_index = {0, 0};
    return p;
}

void BM_MaterialStepLookups(benchmark::State& state) {
    const Material<Mesh0D> material(silicon_oxide(), Mesh0DInput{"ANGSTROM", {0.0233, 0.0466}, 1.0});
    Particle ion;
    ion.m = 1.008 * 1.6605390666e-27;
    ion.Z = 1.0;
    ion.E = 1000.0 * 1.602176634e-19;
    ion.pos = {1e-9, 0.0, 0.0};
    // Declared outside the loop so that its storage can be reused between iterations.
    std::vector<double> cross_sections;
    for (auto _ : state) {
        benchmark::DoNotOptimize(material.total_number_density(ion.pos));
        benchmark::DoNotOptimize(material.choose(ion.pos));
        benchmark::DoNotOptimize(material.average_bulk_binding_energy(ion.pos));
        benchmark::DoNotOptimize(material.surface_binding_energy(ion, ion.pos));
        material.electronic_stopping_cross_sections(ion, stopping::INTERPOLATED{}, cross_sections);
        benchmark::DoNotOptimize(cross_sections.data());
    }
}
BENCHMARK(BM_MaterialStepLookups);

} // namespace
