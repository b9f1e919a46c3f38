/*
 * Samples the azimuths, impact parameters and flight path of one step's collisions. The cascade
 * overload draws weak_collision_order + 1 azimuths, then either spreads that many collisions over
 * rings sharing one flight or hands over to the high-energy routine, which keeps a single
 * collision on a flight that may be much longer. The overload without a memo checks the order and
 * supplies the working space. Both routes use and clear particle.first_step, so the random
 * first-flight factor applies once per setting of that flag.
 */
#include "transport/free_flight.h"

#include "collision/interactions.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/per_thread.h"
#include "core/random.h"
#include "target/geometry_list.h"

#include <fmt/format.h>

#include <cassert>
#include <cmath>
#include <cstddef>
#include <variant>

namespace corvane {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double SQRT_PI = 1.772453850905516;
// The high-energy free-flight path is shortened so that it costs at most this fraction of the energy.
constexpr double HIGH_ENERGY_LOSS_CAP = 0.05;

bool is_gaseous(const MeanFreePathModel& model) {
    return std::holds_alternative<mfp::GASEOUS>(model);
}

// Expects the caller to have filled out with azimuths: it sets only p and mfp of entry 0, and
// reads the target at the particle's position as one averaged atom.
template <Geometry G>
void high_energy_collision_geometry(Particle& particle, const Material<G>& material, const Options& options,
                                    double n, double spacing, std::vector<double>& cross_sections,
                                    std::vector<BinaryCollisionGeometry>& out) {
    const Vec3 pos = particle.pos;
    const double m1 = particle.m;
    const double Z1 = particle.Z;
    const double E1 = particle.E;
    const double m2 = material.average_mass(pos);
    const double Z2 = material.average_Z(pos);
    const double a = firsov_screening_length(Z1, Z2);
    const double f = reduced_energy_per_joule(a, m1, Z1, m2, Z2);
    const double eps = E1 * f;
    const double mass_sum = m1 + m2;
    // An elastic collision hands over at most 4 m1 m2 / (m1 + m2)^2 of the energy, so Ec times the
    // inverse is the energy at which a head-on hit can just transfer Ec. For equal masses the
    // factor is 1 and x is the square root of the reduced energies at Ec and at E1 multiplied
    // together.
    const double x = std::sqrt(particle.Ec * (mass_sum * mass_sum) * 0.25 / m1 / m2 * f * eps);
    double pmax = a / (std::sqrt(x) + x + 0.125 * std::pow(x, 0.1));
    // Chosen so that a cylinder of radius pmax and this length holds one atom on average: n * PI *
    // pmax^2 * path = 1.
    double path = 1.0 / (n * pmax * pmax * PI);

    std::vector<double>& S = cross_sections;
    // The interpolated stopping is used here whatever electronic_stopping_mode the options hold,
    // and ck is applied to the sum below.
    material.electronic_stopping_cross_sections(particle, stopping::INTERPOLATED{}, S);
    const std::vector<double>& densities = material.geometry().get_densities(pos);
    const double ck = material.geometry().get_ck(pos);
    const std::size_t species = S.size() < densities.size() ? S.size() : densities.size();
    double stopping_power = 0.0;
    for (std::size_t i = 0; i < species; ++i)
        stopping_power += S[i] * densities[i];
    const double loss = ck * (path * stopping_power);
    if (loss > HIGH_ENERGY_LOSS_CAP * E1) {
        path = path * (HIGH_ENERGY_LOSS_CAP * E1 / loss);
        // Widening pmax restores one atom per cylinder after the cut. A loss of 10% of E1 halves
        // path, so pmax grows by a factor of sqrt(2).
        pmax = std::sqrt(1.0 / (n * PI * path));
    }

    double p;
    const MeanFreePathModel& model = options.mean_free_path_model;
    // A flight shorter than the atomic spacing is not used: the step falls back to one spacing,
    // with p spread evenly over a disc of area spacing^2.
    if (spacing > path) {
        p = (spacing / SQRT_PI) * std::sqrt(rng::uniform());
        double L = spacing;
        if (particle.first_step) {
            L = L * rng::uniform();
            particle.first_step = false;
        }
        if (is_gaseous(model)) {
            L = L * rng::minus_log_uniform();
        } else if (const auto* threshold = std::get_if<mfp::THRESHOLD>(&model)) {
            if (n < threshold->density) L = L * rng::minus_log_uniform();
        }
        path = L;
    } else {
        p = pmax * std::sqrt(rng::minus_log_uniform());
        if (particle.first_step) {
            // The first flight replaces the long path with a fraction of one spacing instead of
            // scaling it, while p keeps the value drawn from pmax.
            path = spacing * rng::uniform();
            particle.first_step = false;
        }
        if (is_gaseous(model)) path = path * rng::minus_log_uniform();
    }
    // Drops the azimuths of the weak collisions; entry 0 keeps its own.
    out.resize(1);
    out[0].p = p;
    out[0].mfp = path;
}

} // namespace

void check_weak_collision_order(const Options& options) {
    // The test is >= because order + 1 entries are needed: max_size() - 1 still fits, max_size()
    // does not. Passing it also means the + 1 cannot wrap to zero.
    if (options.weak_collision_order >= std::vector<BinaryCollisionGeometry>().max_size())
        throw Error(
            fmt::format("Input error: weak_collision_order {} is too large.", options.weak_collision_order));
}

template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 GeometryMemo<G>& memo, StepScratch& scratch,
                                 std::vector<BinaryCollisionGeometry>& out) {
    const double n = density_total(memo.densities(particle.pos));
    double L = scratch.atomic_spacing(n);
    // Checked once per cascade; the input allows a thousand at most.
    assert(options.weak_collision_order < out.max_size());
    const std::size_t N = options.weak_collision_order + 1;
    out.resize(N);
    // Drawn before the branch, so the high-energy route also consumes all N azimuth draws although
    // it keeps one.
    for (std::size_t k = 0; k < N; ++k)
        out[k].phi_azimuthal = TWO_PI * rng::uniform();
    if (options.high_energy_free_flight_paths) {
        high_energy_collision_geometry(particle, material, options, n, L, scratch.cross_sections, out);
        return;
    }
    // Gives the innermost disc an area of L^2. With a draw of 0.25, collision 0 gets p = 0.5 pmax
    // and collision 1 gets sqrt(1.25) pmax, about 1.118 pmax.
    const double pmax = L / SQRT_PI;
    // Collision k covers the ring from pmax sqrt(k) to pmax sqrt(k + 1): every ring has the same area.
    for (std::size_t k = 0; k < N; ++k)
        out[k].p = pmax * std::sqrt(rng::uniform() + static_cast<double>(k));
    // L is scaled only after pmax was taken from it, so a shortened or stretched flight leaves the
    // impact parameters unchanged.
    if (particle.first_step) {
        L = L * rng::uniform();
        particle.first_step = false;
    }
    if (is_gaseous(options.mean_free_path_model)) L = L * rng::minus_log_uniform();
    for (BinaryCollisionGeometry& geometry : out)
        geometry.mfp = L;
}

template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 std::vector<BinaryCollisionGeometry>& out) {
    // Must come first, since the overload called below only asserts the order.
    check_weak_collision_order(options);
    StepScratch& scratch = per_thread<StepScratch>();
    GeometryMemo<G> memo(material.geometry());
    sample_collision_geometries(particle, material, options, memo, scratch, out);
}

#define CORVANE_INSTANTIATE_FREE_FLIGHT(G, ...)                                                              \
    template void sample_collision_geometries<G>(Particle&, const Material<G>&, const Options&,              \
                                                 std::vector<BinaryCollisionGeometry>&);                     \
    template void sample_collision_geometries<G>(Particle&, const Material<G>&, const Options&,              \
                                                 GeometryMemo<G>&, StepScratch&,                             \
                                                 std::vector<BinaryCollisionGeometry>&);

// The template bodies live in this source file, so other sources can link only against the
// geometries instantiated here; a new geometry has to be in the list.
CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_FREE_FLIGHT)

} // namespace corvane
