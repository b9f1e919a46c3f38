#pragma once
// The binary-collision kernel: one collision between a moving atom and a target atom at rest.
#include "collision/expected.h"
#include "collision/collision_records.h"

namespace corvane {

struct Options;
struct Particle;

// The collision of `projectile` with `target` (at rest) for the pair's potential, scattering integral and
// rootfinder in `options`. The only failure returned is a NaN centre-of-mass angle; every other failure
// throws corvane::Error (with its context in front).
Expected<BinaryCollisionResult> calculate_binary_collision(const Particle& projectile, const Particle& target,
                                                           const BinaryCollisionGeometry& geometry,
                                                           const Options& options);

} // namespace corvane
