#pragma once
// The surface binding energy paid or gained where a flight crosses the border of the energy-barrier region:
// the crossing, the surface normals, the refraction under a planar barrier, and the sending back of a
// particle that cannot pay.
#include "collision/particle.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/geometry_memo.h"

namespace corvane {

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

// The same within a cascade, whose memo answers the geometry questions.
template <Geometry G>
Crossing surface_crossing(Particle& particle, const Material<G>& material, GeometryMemo<G>& memo);

} // namespace corvane
