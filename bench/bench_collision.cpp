// One binary collision per iteration, for the default pair and for each other scattering integral and root
// finder. The "allocations" counter is the number of heap allocations per collision.
#include "collision/bca.h"
#include "core/consts.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace corvane;

Particle atom(double m_amu, double Z, double E = 0.0) {
    Particle p;
    p.m = m_amu * AMU;
    p.Z = Z;
    p.E = E;
    return p;
}

Options pair_options(InteractionPotential potential, ScatteringIntegral integral, Rootfinder rootfinder) {
    Options options;
    options.interaction_potential = {{potential}};
    options.scattering_integral = {{integral}};
    options.root_finder = {{rootfinder}};
    return options;
}

// Impact parameters spread over a typical free-flight disc, so that neither the Newton start nor the branch
// pattern is the same every time.
std::array<double, 64> impact_parameters(double largest) {
    std::array<double, 64> p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = largest * std::sqrt((static_cast<double>(i) + 0.5) / 64.0);
    return p;
}

void run(benchmark::State& state, const Particle& projectile, const Particle& target, const Options& options,
         double largest_p) {
    const auto p = impact_parameters(largest_p);
    std::size_t i = 0;
    const long before = heap_allocations();
    for (auto _ : state) {
        const BinaryCollisionGeometry geometry{0.3, p[i++ & 63], 2e-10};
        auto outcome = calculate_binary_collision(projectile, target, geometry, options);
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["allocations"] = allocations_per_iteration(before);
}

void screened(benchmark::State& state, InteractionPotential potential, ScatteringIntegral integral) {
    const Options options = pair_options(potential, integral, rootfinder::DEFAULTNEWTON{});
    run(state, atom(28.0855, 14, 1000 * EV), atom(28.0855, 14), options, 1.5e-10);
}

void lennard_jones(benchmark::State& state, Rootfinder rootfinder, ScatteringIntegral integral) {
    const Options options =
        pair_options(potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV}, integral, rootfinder);
    run(state, atom(39.948, 18, 100 * EV), atom(39.948, 18), options, 2e-10);
}

const rootfinder::CPR cpr_secant{2, 100, 1e-10, 1e-10, 1e-12, 1e30, 1e-20, true};
const rootfinder::CPR cpr_newton{2, 100, 1e-10, 1e-10, 1e-12, 1e30, 1e-20, false};

} // namespace

BENCHMARK_CAPTURE(screened, default_KR_C_MENDENHALL_WELLER_DEFAULTNEWTON, potential::KR_C{},
                  integral::MENDENHALL_WELLER{});
BENCHMARK_CAPTURE(screened, KR_C_MAGIC, potential::KR_C{}, integral::MAGIC{});
BENCHMARK_CAPTURE(screened, KR_C_GAUSS_LEGENDRE, potential::KR_C{}, integral::GAUSS_LEGENDRE{});
BENCHMARK_CAPTURE(screened, KR_C_GAUSS_MEHLER_10, potential::KR_C{}, integral::GAUSS_MEHLER{10});
BENCHMARK_CAPTURE(screened, KR_C_GAUSS_MEHLER_100, potential::KR_C{}, integral::GAUSS_MEHLER{100});
BENCHMARK_CAPTURE(screened, KR_C_GAUSS_MEHLER_1000, potential::KR_C{}, integral::GAUSS_MEHLER{1000});
BENCHMARK_CAPTURE(screened, ZBL_GAUSS_MEHLER_100, potential::ZBL{}, integral::GAUSS_MEHLER{100});
BENCHMARK_CAPTURE(screened, MOLIERE_GAUSS_MEHLER_100, potential::MOLIERE{}, integral::GAUSS_MEHLER{100});
BENCHMARK_CAPTURE(screened, COULOMB_GAUSS_MEHLER_100, potential::COULOMB{14, 14}, integral::GAUSS_MEHLER{100});
BENCHMARK_CAPTURE(screened, ZBL_MENDENHALL_WELLER, potential::ZBL{}, integral::MENDENHALL_WELLER{});
// The threshold is in the units of the polynomial's variable, here u = r^2 in m^2 (u is near 1e-19 m^2; the
// imaginary parts of complex roots are 1e-21 m^2 and more, those of real roots 0).
BENCHMARK_CAPTURE(lennard_jones, LJ_12_6_POLYNOMIAL_GAUSS_LEGENDRE, rootfinder::POLYNOMIAL{1e-24},
                  integral::GAUSS_LEGENDRE{});
BENCHMARK_CAPTURE(lennard_jones, LJ_12_6_CPR_SECANT_GAUSS_LEGENDRE, cpr_secant, integral::GAUSS_LEGENDRE{});
BENCHMARK_CAPTURE(lennard_jones, LJ_12_6_CPR_NEWTON_GAUSS_LEGENDRE, cpr_newton, integral::GAUSS_LEGENDRE{});
