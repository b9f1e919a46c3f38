/*
 * Computes one collision in the centre-of-mass frame and converts it to laboratory angles and a
 * recoil energy. The two particles' interaction indices pick the potential, integral and
 * rootfinder. The record c is then filled in order, since the closest approach needs the screening
 * length and the deflection angle needs both.
 */
#include "collision/bca.h"

#include "collision/interactions.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "collision/root_finders.h"
#include "collision/scattering_integrals.h"

#include <fmt/format.h>

#include <cmath>
#include <variant>

namespace corvane {

Expected<BinaryCollisionResult> calculate_binary_collision(const Particle& projectile, const Particle& target,
                                                           const BinaryCollisionGeometry& geometry,
                                                           const Options& options) {
    const std::size_t i = projectile.interaction_index;
    const std::size_t j = target.interaction_index;
    const InteractionPotential& potential = options.interaction_potential[i][j];
    const ScatteringIntegral& integral = options.scattering_integral[i][j];

    Collision c;
    c.m1 = projectile.m;
    c.Z1 = projectile.Z;
    c.E1 = projectile.E;
    c.m2 = target.m;
    c.Z2 = target.Z;
    c.p = geometry.p;
    c.a = screening_length(c.Z1, c.Z2, potential);
    c.x0 =
        reduced_closest_approach(c.a, projectile, target, geometry.p, potential, options.root_finder[i][j]);
    c.Er = relative_energy(projectile.E, projectile.m, target.m);
    c.r0 = c.x0 * c.a;

    // The Gauss quadratures may leave a refined closest approach in c.
    const double theta = deflection_angle(c, potential, integral);
    // Tested before use because a NaN angle would spread into the laboratory angles and the recoil
    // energy.
    if (std::isnan(theta))
        return Expected<BinaryCollisionResult>::failure(
            fmt::format("Numerical error: CoM deflection angle is NaN for {}. Check input parameters.",
                        to_string(geometry)));

    const double sin_theta = std::sin(theta);
    const double cos_theta = std::cos(theta);
    const double sin_half = std::sin(theta / 2.0);
    BinaryCollisionResult result;
    result.theta = theta;
    // atan2 keeps backscattering beyond 90 degrees. For equal masses psi is theta / 2, so theta =
    // 90 degrees sends both atoms off at 45.
    result.psi = std::atan2(sin_theta, c.m1 / c.m2 + cos_theta);
    result.psi_recoil = std::atan2(sin_theta, 1.0 - cos_theta);
    // Largest in a head-on collision (theta = pi): all of E1 for equal masses, 0.75 E1 for m2 = 3
    // m1.
    result.recoil_energy =
        (c.m1 * c.m2 * 4.0 / ((c.m1 + c.m2) * (c.m1 + c.m2))) * c.E1 * (sin_half * sin_half);
    result.asymptotic_deflection =
        std::holds_alternative<potential::COULOMB>(potential) ? 0.0 : c.a * c.x0 * sin_half;
    result.normalized_closest_approach = c.x0;
    return result;
}

} // namespace corvane
