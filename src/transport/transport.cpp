#include "transport/transport.h"

#include "core/error.h"
#include "core/per_thread.h"
#include "target/geometry_list.h"
#include "transport/electronic_loss.h"
#include "transport/free_flight.h"
#include "transport/geometry_memo.h"
#include "transport/partners.h"
#include "transport/step_scratch.h"
#include "transport/stranding.h"
#include "transport/surface_barrier.h"

#include <cmath>

namespace corvane {

namespace {

// One step; returns whether nothing acted on the particle (no collision, no stopping, no energy gained or
// paid at the barrier).
template <Geometry G>
bool step(Particle& particle, const Material<G>& material, const Options& options,
          std::vector<Particle>& stack, StepScratch& scratch, GeometryMemo<G>& memo) {
    const G& geometry = material.geometry();
    sample_collision_geometries(particle, material, options, memo, scratch, scratch.geometries);
    const CollisionSums sums =
        collide_with_partners(particle, scratch.geometries, material, options, stack, memo);
    const double distance = particle.advance(scratch.geometries[0].mfp, sums.asymptotic_deflection);
    if (std::isnan(particle.E)) throw Error("Numerical error: particle energy is NaN following collision.");

    const bool ended_inside = memo.inside(particle.pos);
    const double electronic_loss = ended_inside
                                       ? electronic_energy_loss(particle, distance, sums.strong, material,
                                                                options, scratch.cross_sections, memo)
                                       : 0.0;
    const double energy_before_loss = particle.E;
    particle.E = energy_before_loss - electronic_loss;
    if (std::isnan(particle.E))
        throw Error("Numerical error: particle energy is NaN following electronic stopping.");
    // A loss larger than the energy left takes all of it, and the record holds what was taken.
    double electronic_loss_taken = electronic_loss;
    if (particle.E < 0.0) {
        particle.E = 0.0;
        electronic_loss_taken = energy_before_loss;
    }

    if (options.track_energy_losses && particle.incident)
        particle.energy_losses.push_back(
            {sums.recoil_energy, electronic_loss_taken, particle.pos.x, particle.pos.y, particle.pos.z});

    // An outward crossing is settled first, also by a flight that ends beyond the simulation region: the
    // particle pays, or is sent back to where the flight began (and may stop there). An inward one comes
    // after the stop test: a particle that stops on its way in gains nothing.
    const bool outward =
        memo.inside_energy_barrier(particle.pos_old) && !memo.inside_energy_barrier(particle.pos);
    Crossing crossing = outward ? surface_crossing(particle, material, memo) : Crossing::none;
    if (!geometry.inside_simulation_boundary(particle.pos)) {
        particle.left = true;
        if (particle.track_trajectories) append_trajectory_point(particle);
    }
    if (memo.inside_energy_barrier(particle.pos) && particle.E < particle.Ec && !particle.left) {
        particle.stopped = true;
        if (particle.track_trajectories) append_trajectory_point(particle);
    }
    if (particle.stopped || particle.left) return false;
    if (!outward) crossing = surface_crossing(particle, material, memo);
    // Being sent back changes no energy: a particle sent back again and again with nothing else acting on
    // it is idle, so that the bound on idle flights ends a path trapped in the barrier region.
    const bool acted = crossing == Crossing::entered || crossing == Crossing::escaped;
    return sums.collisions == 0 && !ended_inside && !acted;
}

} // namespace

// The thread's scratch serves every step of the cascade; the memo lives for the cascade alone. The weak
// collision order is checked here once, not in every step.
template <Geometry G>
std::vector<Particle> single_ion_bca(Particle particle, const Material<G>& material, const Options& options,
                                     const KeepFinished& keep) {
    check_weak_collision_order(options);
    StepScratch& scratch = per_thread<StepScratch>();
    GeometryMemo<G> memo(material.geometry());
    return follow_cascade(
        std::move(particle),
        [&](Particle& current, std::vector<Particle>& stack, std::size_t& idle_flights) {
            const bool idle = step(current, material, options, stack, scratch, memo);
            idle_flights = idle ? idle_flights + 1 : 0;
            if (idle && stranded(current, material, idle_flights, memo, scratch.atomic_spacing))
                end_stranded(current, material, memo);
        },
        scratch.stack, keep);
}

#define CORVANE_INSTANTIATE_TRANSPORT(G, ...)                                                                \
    template std::vector<Particle> single_ion_bca<G>(Particle, const Material<G>&, const Options&,           \
                                                     const KeepFinished&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_TRANSPORT)

} // namespace corvane
