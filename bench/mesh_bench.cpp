// Point questions of the polygon and triangle-mesh geometries, one question per benchmark, with about 10^4
// triangles each (the spatial indices are what keeps these flat as meshes grow). The "allocations" counter is
// the number of heap allocations per question. Then whole runs of 1 keV Ar on copper shaped as a half-space, as
// meshes of 10^5 triangles and as a fan of 10^5 slivers, on one thread: their ions_per_second against the
// half-space's is what the mesh costs.
#include "target/mesh2d.h"
#include "target/ball.h"
#include "target/trimesh_target.h"
#include "allocation_counter.h"
#include "whole_run.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace corvane;

// Points through the target, its surface region and its surroundings (box of half-width `reach` about `centre`).
std::vector<Vec3> sample_points(Vec3 centre, double reach) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Vec3> points;
    for (int i = 0; i < 4096; ++i)
        points.push_back(centre + Vec3{unit(gen), unit(gen), unit(gen)} * reach);
    return points;
}

template <class Question>
void ask(benchmark::State& state, const std::vector<Vec3>& points, Question&& question) {
    std::size_t i = 0;
    const long before = heap_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(question(points[i++ & 4095]));
    state.counters["allocations"] = allocations_per_iteration(before);
}

// A square of n x n unit cells (2 n^2 triangles) of 1 nm, the boundary along its outline.
Mesh2DInput square_grid(int n) {
    Mesh2DInput in;
    in.length_unit = "NM";
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const bool inner = i > 0 && i < n && j > 0 && j < n;
            in.points.push_back({i + (inner ? jitter(gen) : 0.0), j + (inner ? jitter(gen) : 0.0)});
        }
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            in.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            in.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            in.densities.push_back({0.05, 0.03});
            in.densities.push_back({0.04, 0.02});
            in.electronic_stopping_correction_factors.push_back(1.0);
            in.electronic_stopping_correction_factors.push_back(1.1);
        }
    for (int i = 0; i < n; ++i) in.boundary.push_back(at(i, 0));
    for (int j = 0; j < n; ++j) in.boundary.push_back(at(n, j));
    for (int i = n; i > 0; --i) in.boundary.push_back(at(i, n));
    for (int j = n; j > 0; --j) in.boundary.push_back(at(0, j));
    in.simulation_boundary_points = {{-20.0, -20.0}, {n + 20.0, -20.0}, {n + 20.0, n + 20.0}, {-20.0, n + 20.0}};
    in.energy_barrier_thickness = 0.3;
    return in;
}

const Mesh2D& mesh2d() {
    static const Mesh2D mesh(square_grid(71)); // 10082 triangles
    return mesh;
}
const std::vector<Vec3>& mesh2d_points() {
    static const std::vector<Vec3> points = sample_points({35.5e-9, 35.5e-9, 0.0}, 50e-9);
    return points;
}

void BM_Mesh2D_inside(benchmark::State& s) { ask(s, mesh2d_points(), [](Vec3 p) { return mesh2d().inside(p); }); }
void BM_Mesh2D_inside_energy_barrier(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return mesh2d().inside_energy_barrier(p); });
}
void BM_Mesh2D_inside_simulation_boundary(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return mesh2d().inside_simulation_boundary(p); });
}
void BM_Mesh2D_closest_point(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return mesh2d().closest_point(p); });
}
void BM_Mesh2D_get_densities(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return mesh2d().get_densities(p).data(); });
}
BENCHMARK(BM_Mesh2D_inside);
BENCHMARK(BM_Mesh2D_inside_energy_barrier);
BENCHMARK(BM_Mesh2D_inside_simulation_boundary);
BENCHMARK(BM_Mesh2D_closest_point);
BENCHMARK(BM_Mesh2D_get_densities);

const HomogeneousMesh2D& homogeneous() {
    static const HomogeneousMesh2D mesh = [] {
        const Mesh2DInput grid = square_grid(71);
        std::vector<std::pair<double, double>> ring;
        for (std::size_t index : grid.boundary)
            ring.push_back(grid.points[index]);
        return HomogeneousMesh2D({"NM", ring, grid.simulation_boundary_points, {0.05, 0.03}, 1.0});
    }();
    return mesh;
}
void BM_HomogeneousMesh2D_inside(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return homogeneous().inside(p); });
}
void BM_HomogeneousMesh2D_inside_energy_barrier(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return homogeneous().inside_energy_barrier(p); });
}
void BM_HomogeneousMesh2D_closest_point(benchmark::State& s) {
    ask(s, mesh2d_points(), [](Vec3 p) { return homogeneous().closest_point(p); });
}
BENCHMARK(BM_HomogeneousMesh2D_inside);
BENCHMARK(BM_HomogeneousMesh2D_inside_energy_barrier);
BENCHMARK(BM_HomogeneousMesh2D_closest_point);

// A sphere of radius r nm as a latitude-longitude mesh of 2 * lon * (lat - 1) triangles, wound outward, its
// poles on the z axis (or on the x axis, the pole at -x facing a beam along +x).
SolvarTriMeshInput sphere_mesh(int lat, int lon, double r = 10, bool poles_on_x = false) {
    SolvarTriMeshInput in{"NM", {0.05, 0.03}, 1.0, {}, {}};
    const auto vertex = [&](double x, double y, double z) {
        in.vertices.push_back(poles_on_x ? std::array<double, 3>{-z, y, x} : std::array<double, 3>{x, y, z});
    };
    vertex(0, 0, r);
    for (int i = 1; i < lat; ++i)
        for (int j = 0; j < lon; ++j) {
            const double theta = M_PI * i / lat, phi = 2 * M_PI * j / lon;
            vertex(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta));
        }
    vertex(0, 0, -r);
    const auto ring = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * lon + (j % lon)); };
    const auto south = static_cast<std::uint32_t>(in.vertices.size() - 1);
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const auto& A = in.vertices[a];
        const auto& B = in.vertices[b];
        const auto& C = in.vertices[c];
        const Vec3 u{B[0] - A[0], B[1] - A[1], B[2] - A[2]}, v{C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        if (n.x * A[0] + n.y * A[1] + n.z * A[2] > 0) in.indices.push_back({a, b, c});
        else in.indices.push_back({a, c, b});
    };
    for (int j = 0; j < lon; ++j) {
        add(0, ring(1, j), ring(1, j + 1));
        add(south, ring(lat - 1, j), ring(lat - 1, j + 1));
        for (int i = 1; i + 1 < lat; ++i) {
            add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    return in;
}

const SolvarTriMesh& trimesh() {
    static const SolvarTriMesh mesh(sphere_mesh(51, 100)); // 10000 triangles
    return mesh;
}
const std::vector<Vec3>& sphere_points() {
    static const std::vector<Vec3> points = sample_points({0, 0, 0}, 14e-9);
    return points;
}
// Points within 3 nm of the surface, where the transport asks most of its questions.
const std::vector<Vec3>& surface_points() {
    static const std::vector<Vec3> points = [] {
        std::vector<Vec3> shell;
        for (Vec3 p : sample_points({0, 0, 0}, 1.0))
            shell.push_back(p * ((7e-9 + 6e-9 * std::abs(p.z)) / norm(p)));
        return shell;
    }();
    return points;
}

void BM_SolvarTriMesh_inside(benchmark::State& s) {
    ask(s, sphere_points(), [](Vec3 p) { return trimesh().inside(p); });
}
void BM_SolvarTriMesh_inside_energy_barrier(benchmark::State& s) {
    ask(s, surface_points(), [](Vec3 p) { return trimesh().inside_energy_barrier(p); });
}
void BM_SolvarTriMesh_inside_simulation_boundary(benchmark::State& s) {
    ask(s, sphere_points(), [](Vec3 p) { return trimesh().inside_simulation_boundary(p); });
}
void BM_SolvarTriMesh_closest_point(benchmark::State& s) {
    ask(s, surface_points(), [](Vec3 p) { return trimesh().closest_point(p); });
}
// Points of a wandering path near the surface, 0.25 nm apart, as a cascade asks them.
const std::vector<Vec3>& surface_path() {
    static const std::vector<Vec3> points = [] {
        std::mt19937_64 gen(13);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::vector<Vec3> path;
        Vec3 p{0, 0, 9.5e-9};
        for (int i = 0; i < 4096; ++i) {
            p = p + Vec3{unit(gen), unit(gen), unit(gen)} * 0.25e-9;
            p = p * ((8e-9 + 3e-9 * (0.5 + 0.5 * unit(gen))) / norm(p));
            path.push_back(p);
        }
        return path;
    }();
    return points;
}
void BM_SolvarTriMesh_closest_point_along_a_path(benchmark::State& s) {
    ask(s, surface_path(), [](Vec3 p) { return trimesh().closest_point(p); });
}
void BM_SolvarTriMesh_inside_energy_barrier_along_a_path(benchmark::State& s) {
    ask(s, surface_path(), [](Vec3 p) { return trimesh().inside_energy_barrier(p); });
}
BENCHMARK(BM_SolvarTriMesh_closest_point_along_a_path);
BENCHMARK(BM_SolvarTriMesh_inside_energy_barrier_along_a_path);

// Deep inside a sphere every triangle is about equally near, the worst case of any bounding-box hierarchy.
void BM_SolvarTriMesh_closest_point_deep_inside(benchmark::State& s) {
    ask(s, sphere_points(), [](Vec3 p) { return trimesh().closest_point(p * 0.3); });
}
BENCHMARK(BM_SolvarTriMesh_inside);
BENCHMARK(BM_SolvarTriMesh_inside_energy_barrier);
BENCHMARK(BM_SolvarTriMesh_inside_simulation_boundary);
BENCHMARK(BM_SolvarTriMesh_closest_point);
BENCHMARK(BM_SolvarTriMesh_closest_point_deep_inside);

void BM_SolvarBall_questions(benchmark::State& s) {
    static const SolvarBall ball({"NM", 10.0, {0.05, 0.03}, 1.0});
    ask(s, sphere_points(), [](Vec3 p) {
        return ball.inside(p) + ball.inside_energy_barrier(p) + ball.inside_simulation_boundary(p) +
               ball.closest_point(p).x;
    });
}
BENCHMARK(BM_SolvarBall_questions);

// ------------------------------------------------------------------------------------------------ whole runs

constexpr double COPPER_PER_CUBIC_NM = 84.7;

// A cube of side s nm from the origin, each face an n x n grid of squares cut in two (12 n^2 triangles), wound
// outward.
SolvarTriMeshInput box_mesh(int n, double s) {
    SolvarTriMeshInput in{"NM", {COPPER_PER_CUBIC_NM}, 1.0, {}, {}};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const auto base = static_cast<std::uint32_t>(in.vertices.size());
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    std::array<double, 3> v;
                    v[axis] = side * s;
                    v[(axis + 1) % 3] = s * i / n;
                    v[(axis + 2) % 3] = s * j / n;
                    in.vertices.push_back(v);
                }
            const auto at = [&](int i, int j) { return base + static_cast<std::uint32_t>(j * (n + 1) + i); };
            // (axis + 1) x (axis + 2) is +axis: counter-clockwise in i, j faces +axis.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                    if (side == 1) {
                        in.indices.push_back({a, b, c});
                        in.indices.push_back({a, c, d});
                    } else {
                        in.indices.push_back({a, c, b});
                        in.indices.push_back({a, d, c});
                    }
                }
        }
    return in;
}

// A half-disk of radius r nm in x >= 0 cut into n slivers that all meet at the origin, on the surface.
Mesh2DInput fan_mesh(int n, double r) {
    Mesh2DInput in;
    in.length_unit = "NM";
    in.points.push_back({0.0, 0.0});
    for (int k = 0; k <= n; ++k) {
        const double theta = M_PI * (static_cast<double>(k) / n - 0.5);
        in.points.push_back({r * std::cos(theta), r * std::sin(theta)});
    }
    for (std::size_t k = 1; k <= static_cast<std::size_t>(n); ++k) {
        in.triangles.push_back({0, k, k + 1});
        in.densities.push_back({COPPER_PER_CUBIC_NM});
        in.electronic_stopping_correction_factors.push_back(1.0);
    }
    for (std::size_t k = 0; k <= static_cast<std::size_t>(n) + 1; ++k)
        in.boundary.push_back(k);
    // The barrier of the half-space, and its simulation region: ten barriers beyond the surface.
    const double t = energy_barrier_thickness_of(COPPER_PER_CUBIC_NM * 1e27) / 1e-9;
    in.energy_barrier_thickness = t;
    in.simulation_boundary_points = {{-10 * t, -r - 10 * t}, {r + 10 * t, -r - 10 * t}, {r + 10 * t, r + 10 * t},
                                     {-10 * t, r + 10 * t}};
    return in;
}

// `ions` Ar ions of 1 keV from `start` (nm), nearly along +x, on one thread in 10 batches.
template <Geometry G>
void whole_run(benchmark::State& state, const Material<G>& material, Vec3 start, std::size_t ions) {
    Options options;
    options.num_chunks = 10;
    const ParticleInput ion{39.948 * AMU, 18, 1000 * EV, 1 * EV, 0.0, start * 1e-9, {0.9994, 0.0349, 0}, 0};
    time_whole_runs(state, material, std::vector<ParticleInput>(ions, ion), options, "corvane_mesh_bench");
}

void WholeRun_HalfSpace(benchmark::State& s) {
    static const Material<Mesh0D> material(copper_parameters(), Mesh0DInput{"NM", {COPPER_PER_CUBIC_NM}, 1.0});
    whole_run(s, material, {-1, 0, 0}, 200);
}
void WholeRun_Box100k(benchmark::State& s) { // 99372 triangles, side 40 nm
    static const Material<SolvarTriMesh> material(copper_parameters(), box_mesh(91, 40));
    whole_run(s, material, {-1, 20, 20}, 200);
}
void WholeRun_SpherePole100k(benchmark::State& s) { // 100000 triangles, radius 20 nm, its pole fan in the beam
    static const Material<SolvarTriMesh> material(copper_parameters(), [] {
        SolvarTriMeshInput in = sphere_mesh(101, 500, 20, true);
        in.densities = {COPPER_PER_CUBIC_NM};
        return in;
    }());
    whole_run(s, material, {-21, 0, 0}, 100);
}
void WholeRun_Fan2D100k(benchmark::State& s) { // 100000 slivers of 50 nm meeting where the ions arrive
    static const Material<Mesh2D> material(copper_parameters(), fan_mesh(100000, 50));
    whole_run(s, material, {-1, 0, 0}, 200);
}
BENCHMARK(WholeRun_HalfSpace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeRun_Box100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeRun_SpherePole100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeRun_Fan2D100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
