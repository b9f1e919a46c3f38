#pragma once
// The guard against a particle that nothing acts on any more, and its end.
#include "collision/particle.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/geometry_memo.h"
#include "transport/step_scratch.h"

#include <cstddef>

namespace corvane {

// A finished particle's last point, when its trajectory is kept.
inline void append_trajectory_point(Particle& particle) {
    particle.trajectory.push_back({particle.E, particle.pos.x, particle.pos.y, particle.pos.z});
}

// Whether a particle that nothing has acted on for idle_flights flights in a row will never come back.
template <Geometry G>
bool stranded(const Particle& particle, const Material<G>& material, std::size_t idle_flights,
              GeometryMemo<G>& memo, AtomicSpacing& atomic_spacing);

// The end of a particle that nothing acts on any more: it has gone, unless it lies in the barrier region with
// a barrier to pay. That one never paid its way out, and a particle comes to rest only in the target or
// within one barrier thickness of it: it comes to rest where it is.
template <Geometry G>
void end_stranded(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo);

} // namespace corvane
