#include "transport/partners.h"

#include "collision/bca.h"
#include "collision/interactions.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "target/geometry_list.h"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <utility>

namespace corvane {

namespace {

// The partner is followed only when it is near enough to the surface to matter for sputtering.
template <Geometry G>
bool deep_recoil_followed(const Particle& moving, const Particle& partner, Vec3 at,
                          const Material<G>& material) {
    const double n = material.total_number_density(at);
    const double a = firsov_screening_length(moving.Z, partner.Z);
    const double eps = moving.E * reduced_energy_per_joule(a, moving.m, moving.Z, partner.m, partner.Z);
    const double range = std::pow(std::pow(eps, 0.3) + 0.1, 3.0) / n / a / a;
    if (!(partner.E > partner.Ec)) return false;
    const double depth = norm(material.geometry().closest_point(at) - at);
    return range > depth;
}

bool recoil_followed_by_energy(const Particle& partner) {
    return partner.E > partner.Ec;
}

} // namespace

template <Geometry G>
CollisionSums collide_with_partners(Particle& particle,
                                    const std::vector<BinaryCollisionGeometry>& geometries,
                                    const Material<G>& material, const Options& options,
                                    std::vector<Particle>& stack, GeometryMemo<G>& memo) {
    const G& geometry = material.geometry();
    const Vec3 P = particle.pos;
    CollisionSums sums;
    int projectile_in_barrier = -1; // asked once, when a partner first lies inside the target
    for (std::size_t k = 0; k < geometries.size(); ++k) {
        // A particle drained to its cutoff is done with this step's partners: the weak collisions left would
        // take energy it no longer has (down to 1e-50 eV at high orders) and give huge asymptotic
        // deflections.
        if (k > 0 && !(particle.E > particle.Ec)) break;
        const BinaryCollisionGeometry& collision = geometries[k];
        const double phi = collision.phi_azimuthal;
        const Vec3 u = particle.dir;
        const Vec3 w = perpendicular(u, phi);
        const Vec3 Q = {P.x + collision.mfp * u.x + collision.p * w.x,
                        P.y + collision.mfp * u.y + collision.p * w.y,
                        P.z + collision.mfp * u.z + collision.p * w.z};
        const double draw = rng::uniform(); // made before the lookup, as choose() makes it
        bool Q_inside;
        const std::vector<double>& concentrations_at_Q = memo.partner_concentrations(Q, Q_inside);
        const SpeciesChoice species = material.choose(draw, concentrations_at_Q);
        if constexpr (!std::is_same_v<G, Mesh2D>) Q_inside = geometry.inside(Q);
        if (!Q_inside) continue;
        if (projectile_in_barrier < 0) projectile_in_barrier = memo.inside_energy_barrier(P) ? 1 : 0;
        if (projectile_in_barrier == 0) continue;
        // Made before the particle turns: the recoil starts along the particle's direction before the
        // collision.
        Particle partner = Particle::new_recoil(species.m, species.Z, species.Ec, species.Es, species.Ed,
                                                species.interaction_index, Q, particle, options);

        const Expected<BinaryCollisionResult> result =
            calculate_binary_collision(particle, partner, collision, options);
        if (!result)
            throw Error(result.error())
                .with_context(fmt::format(
                    "Numerical error: binary collision calculation failed at x = {} y = {} with {}", num(P.x),
                    num(P.y), to_string(collision)));
        const BinaryCollisionResult& r = *result;
        if (k == 0) sums.strong = {species.species, partner.Z, r.normalized_closest_approach};

        const double Eb = material.average_bulk_binding_energy_from(concentrations_at_Q);
        partner.E = r.recoil_energy - Eb;
        partner.energy_origin = partner.E;
        particle.E = particle.E - r.recoil_energy;
        // Both atoms turn about the azimuth opposite the partner's.
        const double back = phi + PI;
        const double cos_back = std::cos(back);
        const double sin_back = std::sin(back);
        const Vec3 w_back = perpendicular(u, cos_back, sin_back);
        particle.rotate_toward(r.psi, w_back);
        if (k == 0 && r.psi > 0.0) ++particle.collision_count;
        sums.recoil_energy += r.recoil_energy;
        sums.asymptotic_deflection += r.asymptotic_deflection;
        ++sums.collisions;

        if (!options.track_recoils) continue;
        const bool followed = options.suppress_deep_recoils
                                  ? deep_recoil_followed(particle, partner, Q, material)
                                  : recoil_followed_by_energy(partner);
        if (!followed) continue;
        // Only a recoil that is followed needs its direction. It started as u made unit, nearly always u
        // itself (a division keeps the signs, so equal values are equal doubles), and then shares w_back.
        const Vec3 w_partner = partner.dir == u ? w_back : perpendicular(partner.dir, cos_back, sin_back);
        partner.rotate_toward(-r.psi_recoil, w_partner);
        partner.dir_old = partner.dir;
        stack.push_back(std::move(partner));
    }
    return sums;
}

template <Geometry G>
CollisionSums
collide_with_partners(Particle& particle, const std::vector<BinaryCollisionGeometry>& geometries,
                      const Material<G>& material, const Options& options, std::vector<Particle>& stack) {
    GeometryMemo<G> memo(material.geometry());
    return collide_with_partners(particle, geometries, material, options, stack, memo);
}

#define CORVANE_INSTANTIATE_PARTNERS(G, ...)                                                                 \
    template CollisionSums collide_with_partners<G>(Particle&, const std::vector<BinaryCollisionGeometry>&,  \
                                                    const Material<G>&, const Options&,                      \
                                                    std::vector<Particle>&);                                 \
    template CollisionSums collide_with_partners<G>(Particle&, const std::vector<BinaryCollisionGeometry>&,  \
                                                    const Material<G>&, const Options&,                      \
                                                    std::vector<Particle>&, GeometryMemo<G>&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_PARTNERS)

} // namespace corvane
