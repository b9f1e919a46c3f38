/*
 * Turns one particle of the input into the incident ion that a run starts with, its direction
 * scaled to unit length and its old and original positions set to the start.
 */
#include "particle.h"

#include "consts.h"
#include "error.h"
#include "format.h"

#include <fmt/format.h>

namespace corvane {

Particle Particle::from_input(const ParticleInput& input, bool track_trajectories) {
    // Negated so that a NaN energy is refused along with zero and negative ones.
    if (!(input.E > 0.0))
        throw Error(fmt::format("Input error: incident energy {}; must be greater than zero.", num(input.E / EV)));
    const double length = norm(input.dir);
    const Vec3 dir = {input.dir.x / length, input.dir.y / length, input.dir.z / length};
    Particle p;
    p.trajectory.push_back({input.E, input.pos.x, input.pos.y, input.pos.z});
    p.m = input.m;
    p.Z = input.Z;
    p.E = input.E;
    p.Ec = input.Ec;
    p.Es = input.Es;
    p.Ed = 0.0;
    p.pos = input.pos;
    p.dir = dir;
    p.pos_old = input.pos;
    p.dir_old = dir;
    p.pos_origin = input.pos;
    p.energy_origin = input.E;
    p.interaction_index = input.interaction_index;
    p.incident = true;
    p.first_step = true;
    p.track_trajectories = track_trajectories;
    return p;
}

} // namespace corvane
