#pragma once
// The collisions of a step with their partners, and the recoils that are followed.
//
// Each partner takes one species draw, made before its species is looked up.
#include "collision/options.h"
#include "collision/particle.h"
#include "collision/collision_records.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/geometry_memo.h"

#include <cstddef>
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

// Carries out the step's collisions in order, changing the particle's energy and direction and pushing the
// recoils that are followed onto the stack.
template <Geometry G>
CollisionSums
collide_with_partners(Particle& particle, const std::vector<BinaryCollisionGeometry>& geometries,
                      const Material<G>& material, const Options& options, std::vector<Particle>& stack);

// The same within a cascade, whose memo answers the geometry questions.
template <Geometry G>
CollisionSums collide_with_partners(Particle& particle,
                                    const std::vector<BinaryCollisionGeometry>& geometries,
                                    const Material<G>& material, const Options& options,
                                    std::vector<Particle>& stack, GeometryMemo<G>& memo);

} // namespace corvane
