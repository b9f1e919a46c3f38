#include "transport/stranding.h"

#include "target/geometry_list.h"

namespace corvane {

namespace {

// A particle that nothing has acted on for this many flights in a row, or whose straight path outside the
// energy-barrier region would not reach the target or the edge of the simulation region within as many atomic
// spacings, will never come back: it counts as gone, or, held in the barrier region, as come to rest.
constexpr std::size_t STRANDED_FLIGHTS = 1000000;

} // namespace

// A particle in straight flight outside the energy-barrier region that is not heading for the target, and
// whose nearest surface point lies exactly as it does now far down its path (so it moves along an unbounded
// axis of the target only), can never return nor leave. Comparing the far point's nearest surface point keeps
// a flight that passes one part of the target on its way to another from counting.
template <Geometry G>
bool stranded(const Particle& particle, const Material<G>& material, std::size_t idle_flights,
              GeometryMemo<G>& memo, AtomicSpacing& atomic_spacing) {
    if (idle_flights >= STRANDED_FLIGHTS) return true;
    const G& geometry = material.geometry();
    if (memo.inside_energy_barrier(particle.pos)) return false;
    const Vec3 toward_surface = geometry.closest_point(particle.pos) - particle.pos;
    if (!(dot(particle.dir, toward_surface) <= 0.0)) return false;
    const double spacing = atomic_spacing(material.total_number_density(particle.pos));
    const Vec3 far = particle.pos + particle.dir * (static_cast<double>(STRANDED_FLIGHTS) * spacing);
    if (!geometry.inside_simulation_boundary(far) || geometry.inside_energy_barrier(far)) return false;
    return geometry.closest_point(far) - far == toward_surface;
}

template <Geometry G>
void end_stranded(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo) {
    const bool held = memo.inside_energy_barrier(particle.pos) &&
                      material.surface_binding_energy_from(particle, memo.concentrations(particle.pos)) > 0.0;
    if (held)
        particle.stopped = true;
    else
        particle.left = true;
    if (particle.track_trajectories) append_trajectory_point(particle);
}

#define CORVANE_INSTANTIATE_STRANDING(G, ...)                                                                \
    template bool stranded<G>(const Particle&, const Material<G>&, std::size_t, GeometryMemo<G>&,            \
                              AtomicSpacing&);                                                               \
    template void end_stranded<G>(Particle&, const Material<G>&, GeometryMemo<G>&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_STRANDING)

} // namespace corvane
