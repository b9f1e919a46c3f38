#pragma once
// The free flight of a step and its collision geometries: the azimuths, the impact parameters and the path.
//
// The draws come in a fixed order: the azimuths, the impact parameters, the first-step draw, then the
// mean-free-path draw.
#include "collision/options.h"
#include "collision/particle.h"
#include "collision/collision_records.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/geometry_memo.h"
#include "transport/step_scratch.h"

#include <vector>

namespace corvane {

// Stops the run when the list of collision geometries could not hold weak_collision_order + 1 of them.
void check_weak_collision_order(const Options& options);

// The step's collision geometries, written to out (its capacity is kept from step to step). May clear the
// particle's first_step.
template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 std::vector<BinaryCollisionGeometry>& out);

// The same within a cascade, whose weak_collision_order has been checked: the geometry questions go to the
// cascade's memo, and the thread's scratch lends its spacing cache and, to the high-energy path, its
// cross-section list.
template <Geometry G>
void sample_collision_geometries(Particle& particle, const Material<G>& material, const Options& options,
                                 GeometryMemo<G>& memo, StepScratch& scratch,
                                 std::vector<BinaryCollisionGeometry>& out);

} // namespace corvane
