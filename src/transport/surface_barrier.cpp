#include "transport/surface_barrier.h"

#include "target/geometry_list.h"

#include <cmath>
#include <variant>

namespace corvane {

namespace {

// The unit vector from the particle's position toward the nearest surface point, when one can be formed.
template <Geometry G>
bool surface_normal(const Particle& particle, const Material<G>& material, Vec3& normal) {
    const Vec3 toward = material.geometry().closest_point(particle.pos) - particle.pos;
    const double length = norm(toward);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    normal = toward / length;
    return true;
}

// The inward normal of the surface that a flight crossing the border of the barrier region outward is
// leaving. That is the surface nearest the flight's end when the flight moved away from it. A flight that
// moved toward the surface nearest its end left another part of the target (across a slit, say): the surface
// nearest its start, whose toward-vector is the outward normal when the start lies in the material. A start
// whose nearest surface point is itself (on the surface, or in a polygon) gives no normal there; the flight
// then counts as having left head-on.
template <Geometry G>
bool leaving_normal(const Particle& particle, const Material<G>& material, GeometryMemo<G>& memo,
                    Vec3& normal) {
    if (!surface_normal(particle, material, normal)) return false;
    const Vec3 flight = particle.pos - particle.pos_old;
    if (dot(flight, normal) < 0.0) return true;
    const Vec3 toward = material.geometry().closest_point(particle.pos_old) - particle.pos_old;
    const double length = norm(toward);
    if (length > 0.0 && std::isfinite(length)) {
        normal = memo.inside(particle.pos_old) ? toward / -length : toward / length;
        return true;
    }
    const double flown = norm(flight);
    if (!(flown > 0.0) || !std::isfinite(flown)) return false;
    normal = flight / -flown;
    return true;
}

bool is_planar_barrier(const SurfaceBindingModel& model) {
    return !std::holds_alternative<surface_binding::ISOTROPIC>(model);
}

void reflect(Particle& particle, Vec3 n, double c) {
    particle.dir = {particle.dir.x - 2.0 * c * n.x, particle.dir.y - 2.0 * c * n.y,
                    particle.dir.z - 2.0 * c * n.z};
}

// A refused outward crossing puts the particle back where its flight began, inside the barrier region, and
// the next flight follows its present direction. Left where the flight ended it would lie beyond the border
// unpaid: past an edge or on a convex surface the mirrored path need not come back, and the next flight
// would still follow the old, outward direction.
void send_back(Particle& particle) {
    particle.pos = particle.pos_old;
    particle.dir_old = particle.dir;
}

} // namespace

template <Geometry G>
Crossing surface_crossing(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo) {
    const double Es = material.surface_binding_energy_from(particle, memo.concentrations(particle.pos_old));
    const bool barrier_now = memo.inside_energy_barrier(particle.pos);
    const bool barrier_before = memo.inside_energy_barrier(particle.pos_old);
    const bool planar = is_planar_barrier(material.surface_binding_model());

    if (barrier_now && !barrier_before) {
        const double E = particle.E;
        Vec3 n;
        // Refraction needs the inward normal of the barrier's border; a flight that ended in the material
        // itself or on its surface has none (the nearest surface point is behind it, or is the position
        // itself), and then the particle only gains the energy.
        if (planar && !memo.inside(particle.pos) && surface_normal(particle, material, n)) {
            const double c = dot(particle.dir, n);
            const double along = std::sqrt(E / (E + Es));
            const double normal_part = (std::sqrt(c * c * E + Es) - std::sqrt(E) * c) / std::sqrt(E + Es);
            particle.dir = {along * particle.dir.x + normal_part * n.x,
                            along * particle.dir.y + normal_part * n.y,
                            along * particle.dir.z + normal_part * n.z};
        }
        particle.E = E + Es;
        return Crossing::entered;
    }
    if (!barrier_now && barrier_before) {
        Vec3 n{std::nan(""), std::nan(""), std::nan("")};
        leaving_normal(particle, material, memo, n);
        const double c = dot(particle.dir, n);
        // Not moving away from the surface it is leaving (a collision at the start of the step turned it
        // inward while the flight went out): it has not left, and pays nothing.
        if (!(c < 0.0)) {
            send_back(particle);
            return Crossing::sent_back;
        }
        const double E = particle.E;
        if (!planar) {
            if (E > Es) {
                particle.E = E - Es;
                return Crossing::escaped;
            }
        } else if (E * (c * c) > Es) {
            const double E_out = E - Es;
            const double c_out = -c;
            const double along = std::sqrt(E / E_out);
            const double normal_part =
                (std::sqrt(c_out * c_out * E - Es) - std::sqrt(E) * c_out) / std::sqrt(E_out);
            particle.dir = {along * particle.dir.x + normal_part * -n.x,
                            along * particle.dir.y + normal_part * -n.y,
                            along * particle.dir.z + normal_part * -n.z};
            particle.E = E_out;
            return Crossing::escaped;
        }
        reflect(particle, n, c);
        send_back(particle);
        return Crossing::sent_back;
    }
    return Crossing::none;
}

template <Geometry G> Crossing surface_crossing(Particle& particle, const Material<G>& material) {
    GeometryMemo<G> memo(material.geometry());
    return surface_crossing(particle, material, memo);
}

#define CORVANE_INSTANTIATE_SURFACE_BARRIER(G, ...)                                                          \
    template Crossing surface_crossing<G>(Particle&, const Material<G>&);                                    \
    template Crossing surface_crossing<G>(Particle&, const Material<G>&, GeometryMemo<G>&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_SURFACE_BARRIER)

} // namespace corvane
