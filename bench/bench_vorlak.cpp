// Speed of the Chebyshev-proxy search and of the polynomial roots on inputs like those of a collision.
#include "vorlak/chebyshev.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Lennard-Jones 12-6 pair of the examples: sigma = 3.4 A, epsilon = 0.0104 eV, Er = 50 eV, p = 1 A.
constexpr double kSigma = 3.4e-10;
// Well depth and energy are both in eV and enter only as a ratio, 0.0104 / 50 = 2.08e-4, so their
// unit cancels.
constexpr double kWellDepth = 0.0104;
constexpr double kEnergy = 50.0;
constexpr double kImpact = 1e-10;

// Closest-approach condition in angstrom, multiplied by x^12 (free of the singularity at x = 0) and damped by
// 1 / (1 + (x/sigma)^11), as the collision kernel searches it; its root is r0 = 1.92731 A.
double lennard_jones_condition(double x) {
    const double sigma = kSigma / 1e-10;
    const double p = kImpact / 1e-10;
    const double s6 = std::pow(sigma, 6);
    const double x6 = std::pow(x, 6);
    // This is 1 - p^2/x^2 - V(x)/E times x^12. At x = 0 the second term is 0/0, a NaN, so the
    // search interval has to start above zero.
    const double value =
        x6 * x6 - p * p * x6 * x6 / (x * x) - 4.0 * kWellDepth / kEnergy * (s6 * s6 - s6 * x6);
    // The divisor is positive for x > 0, so it moves no root; at x = 4.4 it is about 18 and holds
    // back the growth of x^12.
    return value / (1.0 + std::pow(x / sigma, 11));
}

void find_roots_lennard_jones(benchmark::State& state) {
    const double upper = (kImpact + kSigma) / 1e-10;
    // Declared outside the loop because the counter below reads the result of the last iteration.
    std::vector<double> roots;
    for (auto _ : state) {
        roots = vorlak::find_roots(lennard_jones_condition, {{1e-5, upper}}, 2, 1e-6, 100, 1e-12, 1e-10, 1e-5,
                                   1e9);
        benchmark::DoNotOptimize(roots.data());
    }
    state.counters["roots"] = static_cast<double>(roots.size());
}
BENCHMARK(find_roots_lennard_jones);

void find_roots_cosine(benchmark::State& state) {
    // The zeros are pi/2 + k pi: 3 of them up to 10 and 32 up to 100.
    const double length = static_cast<double>(state.range(0));
    for (auto _ : state) {
        std::vector<double> roots = vorlak::find_roots([](double x) { return std::cos(x); }, {{0.0, length}},
                                                       2, 1e-10, 256, 1e-6, 1e-14, 1e-6, 1e3);
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(find_roots_cosine)->Arg(10)->Arg(100);

void find_roots_steep(benchmark::State& state) {
    for (auto _ : state) {
        // The one root is 0.3. The function climbs from -0.76 to 0.76 within 0.04 of an interval 2
        // long, which a single low-degree polynomial cannot follow.
        std::vector<double> roots = vorlak::find_roots([](double x) { return std::tanh(50.0 * (x - 0.3)); },
                                                       {{-1.0, 1.0}}, 2, 1e-10, 64, 1e-6, 1e-14, 1e-6, 1e3);
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(find_roots_steep);

void companion_lennard_jones_12_6(benchmark::State& state) {
    const double s6 = std::pow(kSigma, 6);
    // Highest power first, in u = r^2 with r in metres; the zeros keep the places of absent
    // powers. The positive root is near (1.927e-10)^2 = 3.71e-20.
    const std::vector<double> coefficients = {
        1, -kImpact * kImpact, 0, 4 * kWellDepth * s6 / kEnergy, 0, 0, -4 * kWellDepth * s6 * s6 / kEnergy};
    for (auto _ : state) {
        std::vector<double> roots = vorlak::companion_matrix_real_roots(coefficients, 1e-30);
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(companion_lennard_jones_12_6);

void companion_lennard_jones_65_6(benchmark::State& state) {
    // u = r^0.5: fourteen coefficients, degree 13.
    const double s6 = std::pow(kSigma, 6);
    // The condition times u^13, where entry k belongs to u^(13 - k): r^-2 = u^-4 gives u^9 at
    // entry 4, r^-6 gives u^1 at entry 12, and r^-6.5 gives the constant.
    std::vector<double> coefficients(14, 0.0);
    coefficients[0] = 1;
    coefficients[4] = -kImpact * kImpact;
    coefficients[12] = 4 * kWellDepth * s6 / kEnergy;
    coefficients[13] = -4 * kWellDepth * std::pow(kSigma, 6.5) / kEnergy;
    for (auto _ : state) {
        std::vector<double> roots = vorlak::companion_matrix_real_roots(coefficients, 1e-30);
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(companion_lennard_jones_65_6);

void companion_quadratic(benchmark::State& state) {
    // x^2 - 3x + 2, with the roots 1 and 2.
    const std::vector<double> coefficients = {1, -3, 2};
    for (auto _ : state) {
        std::vector<double> roots = vorlak::companion_matrix_real_roots(coefficients, 0.0);
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(companion_quadratic);

} // namespace
