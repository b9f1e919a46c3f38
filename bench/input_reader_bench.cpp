// Reading a large input document: a plane mesh or a surface mesh of 10^5 triangles.
#include "input/input.h"
#include "input/input_reader.h"
#include "input/input_records.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The text ends inside [particle_parameters], so keys appended without a table header of their own
// land in that table. The two species here are why each density row below has two values.
const std::string kHead = R"([options]
name = "bench"

[material_parameters]
energy_unit = "EV"
mass_unit = "AMU"
Eb = [0.0, 0.0]
Es = [4.72, 2.0]
Ec = [1.0, 1.0]
Z = [14, 8]
m = [28.0855, 15.999]

[particle_parameters]
length_unit = "NM"
energy_unit = "EV"
mass_unit = "AMU"
N = [1000]
m = [10.811]
Z = [5]
E = [2000.0]
Ec = [1.0]
Es = [0.0]
pos = [[-1.0, 0.0, 0.0]]
dir = [[1.0, 0.0, 0.0]]
)";

// A strip of 2n triangles over 2(n + 1) points; `comment` opens each large array.
std::string plane_mesh(std::size_t triangles, const std::string& comment = "") {
    const std::size_t n = triangles / 2;
    // A TOML comment runs to the end of its line, so the line break after `comment` is what keeps
    // the array's first rows from being swallowed.
    std::string text = kHead + "\n[geometry_input]\nlength_unit = \"NM\"\ntriangles = [" + comment + "\n";
    for (std::size_t i = 0; i < n; ++i) {
        // Points 2i and 2i + 1 are the lower and upper end of one cross-line, and each step cuts
        // the cell up to the next cross-line in two: i = 1 gives [2, 3, 5] and [2, 5, 4].
        const std::size_t a = 2 * i;
        text += "[" + std::to_string(a) + ", " + std::to_string(a + 1) + ", " + std::to_string(a + 3) + "], [" +
                std::to_string(a) + ", " + std::to_string(a + 3) + ", " + std::to_string(a + 2) + "],\n";
    }
    text += "]\npoints = [" + comment + "\n";
    // One cross-line more than there are cells, because the last cell refers to points 2n and 2n +
    // 1.
    for (std::size_t i = 0; i <= n; ++i)
        text += "[" + std::to_string(i) + ".5, 0.0], [" + std::to_string(i) + ".5, 10.25],\n";
    // The four corners in order round the strip; with the last two swapped the outline would cross
    // itself.
    text += "]\nboundary = [0, 1, " + std::to_string(2 * n + 1) + ", " + std::to_string(2 * n) + "]\n";
    text += "simulation_boundary_points = [[-1.0, -1.0], [1e6, -1.0], [1e6, 11.0], [-1.0, 11.0]]\ndensities = [" +
            comment + "\n";
    for (std::size_t i = 0; i < 2 * n; ++i) text += "[49.94, 0.125],\n";
    text += "]\nelectronic_stopping_correction_factors = [\n";
    // No line breaks here: 100000 triangles make a single line of 500 kB.
    for (std::size_t i = 0; i < 2 * n; ++i) text += "1.0, ";
    text += "]\nenergy_barrier_thickness = 0.3\n";
    return text;
}

std::string surface_mesh(std::size_t triangles) {
    std::string text = kHead + "\n[geometry_input]\nlength_unit = \"NM\"\ndensities = [49.94, 0.0]\n"
                               "electronic_stopping_correction_factor = 1.0\nvertices = [\n";
    // The last triangle refers to vertex (triangles - 1) / 2 + 2, so for an even count this is
    // just enough: 100000 triangles use vertices 0 to 50001.
    const std::size_t vertices = triangles / 2 + 2;
    for (std::size_t i = 0; i < vertices; ++i)
        text += "[" + std::to_string(i) + ".125, " + std::to_string(i % 7) + ".5, -3.75],\n";
    text += "]\nindices = [\n";
    for (std::size_t i = 0; i < triangles; ++i)
        text += "[" + std::to_string(i / 2) + ", " + std::to_string(i / 2 + 1) + ", " + std::to_string(i / 2 + 2) +
                "],\n";
    text += "]\n";
    return text;
}

// Argument 1: the arrays carry a comment with a character beyond ASCII.
void BM_ReadMesh2D(benchmark::State& state) {
    // The two escaped bytes are one UTF-8 character. The comment goes into three arrays and adds
    // only 15 bytes in all, so the two variants can be compared directly.
    const std::string text = plane_mesh(static_cast<std::size_t>(state.range(0)), state.range(1) ? " # \xc3\x85" : "");
    for (auto _ : state) {
        // The document is built before the loop and not timed, but destroying `input` at the end
        // of each iteration is.
        corvane::Input2D input = corvane::read_document<corvane::Input2D>(text);
        benchmark::DoNotOptimize(input.geometry_input.triangles.data());
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadMesh2D)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_ReadTriMesh(benchmark::State& state) {
    const std::string text = surface_mesh(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        corvane::InputSolvarTriMesh input = corvane::read_document<corvane::InputSolvarTriMesh>(text);
        benchmark::DoNotOptimize(input.geometry_input.indices.data());
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadTriMesh)->Arg(100000)->Unit(benchmark::kMillisecond);

// One long malformed line: many short arrays, each a candidate for the cut, refused at the second key.
void BM_ReadLongMalformedLine(benchmark::State& state) {
    std::string text = kHead + "\n";
    // TOML allows one key per line, so the second `a` is already an error, with about 1.2 MB still
    // to come on that line for 200000 repeats.
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "a=[1] ";
    for (auto _ : state) {
        // Catching inside the loop lets the next iteration run, and makes throwing and unwinding
        // part of the measured time.
        try {
            corvane::read_document<corvane::Input0D>(text);
        } catch (const corvane::ReadFailure& failure) {
            benchmark::DoNotOptimize(failure.error.message.data());
        }
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadLongMalformedLine)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
