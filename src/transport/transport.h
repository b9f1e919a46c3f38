#pragma once
// The life of one incident ion and of every recoil that it sets in motion: free flights, collisions with
// their partners, electronic stopping, the surface barrier, stopping and leaving.
//
// Every random draw comes from rng::uniform() of the calling thread, in a fixed order per step: the azimuths,
// the impact parameters, the first-step draw, the mean-free-path draw, then one species draw per collision
// partner.
#include "collision/bca.h"
#include "target/geometry.h"
#include "target/material.h"
#include "collision/options.h"
#include "collision/particle.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace corvane {

// The step's first collision, which alone supplies the local electronic loss.
struct StrongCollision {
    std::size_t species = 0;
    double Z = 0.0;
    double normalized_closest_approach = 0.0;
};

// What the collisions of one step hand to the rest of the step.
struct CollisionSums {
    double recoil_energy = 0.0;         // J, over the collisions that took place
    double asymptotic_deflection = 0.0; // m, over the same collisions
    StrongCollision strong;             // zeros when the first partner did not collide
    std::size_t collisions = 0;         // how many collisions took place
};

// Says whether the result of a cascade keeps a finished particle; asked once per particle, in finishing order.
using KeepFinished = std::function<bool(const Particle&)>;

// Takes particles off the stack, newest first, and steps each one until it has stopped or left before taking
// the next: step(particle, stack, idle_flights) makes one step and may push recoils; idle_flights starts at 0
// for every particle and belongs to the step. Returns the particles that `keep` accepts (all of them when it is
// empty) in the order in which they finished. The stack is working space (emptied first), so that its capacity
// can serve many cascades.
template <class Step>
std::vector<Particle> follow_cascade(Particle incident, Step&& step, std::vector<Particle>& stack,
                                     const KeepFinished& keep = {}) {
    std::vector<Particle> result;
    stack.clear();
    stack.push_back(std::move(incident));
    while (!stack.empty()) {
        Particle current = std::move(stack.back());
        stack.pop_back();
        std::size_t idle_flights = 0;
        while (!current.stopped && !current.left)
            step(current, stack, idle_flights);
        if (!keep || keep(current)) result.push_back(std::move(current));
    }
    return result;
}

// Follows the ion and, when recoils are followed, its whole cascade. Returns every finished particle that
// `keep` accepts (all of them when it is empty) in the order in which it finished: the ion first, then the
// recoils depth first, the newest first.
template <Geometry G>
std::vector<Particle> single_ion_bca(Particle particle, const Material<G>& material, const Options& options,
                                     const KeepFinished& keep = {});

// The step's collision geometries, written to out (its capacity is kept from step to step). May clear the
// particle's first_step.
template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 std::vector<BinaryCollisionGeometry>& out);

// Carries out the step's collisions in order, changing the particle's energy and direction and pushing the
// recoils that are followed onto the stack.
template <Geometry G>
CollisionSums
collide_with_partners(Particle& particle, const std::vector<BinaryCollisionGeometry>& geometries,
                      const Material<G>& material, const Options& options, std::vector<Particle>& stack);

// Electronic energy lost on a flight of length distance that ended at the particle's position (inside the
// target); cross_sections is working space.
template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections);

// How the last flight met the border of the energy-barrier region.
enum class Crossing {
    none,      // it did not cross it
    entered,   // it crossed inward and gained the surface binding energy (refracted under a planar barrier)
    escaped,   // it crossed outward and paid (refracted under a planar barrier)
    sent_back, // it crossed outward without paying (not moving away from the surface it was leaving, or
               // mirrored, unable to pay) and is back where the flight began, its next flight along its
               // present direction
};

// Pays or gains the surface binding energy when the last flight crossed the border of the energy-barrier
// region.
template <Geometry G> Crossing surface_crossing(Particle& particle, const Material<G>& material);

// The decay constant of the local electronic stopping for a potential.
double local_stopping_exponent(const InteractionPotential& potential);

} // namespace corvane
