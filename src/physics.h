#pragma once
// The run loop: all incident ions in batches, on the main thread or on a worker pool, each batch counted and
// written in input order before the next one starts.
#include "geometry.h"

#include <vector>

namespace corvane {

struct Options;
struct OutputUnits;
struct ParticleInput;
template <Geometry G> struct Material;

// Instantiated for the seven geometry types in physics.cpp.
template <Geometry G>
void physics_loop(std::vector<ParticleInput> particles, Material<G> material, Options options,
                  OutputUnits units);

} // namespace corvane
