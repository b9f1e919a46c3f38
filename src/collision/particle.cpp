/*
 * Creates incident ions and recoils and moves them through a step. A collision turns dir through
 * rotate or rotate_toward, while advance flies along dir_old and only then takes over dir, so a
 * turn made before a flight shows in the flight after it. The deflection is carried over in the
 * same way.
 */
#include "collision/particle.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "collision/options.h"

#include <fmt/format.h>

#include <cmath>

namespace corvane {

Particle Particle::from_input(const ParticleInput& input, bool track_trajectories) {
    // Written as a negated test so that a NaN energy is refused as well.
    if (!(input.E > 0.0))
        throw Error(fmt::format("Input error: incident energy {}; must be greater than zero.", num(input.E / EV)));
    const Vec3 dir = normalized(input.dir);
    Particle p;
    // The starting point is recorded even when tracking is off; the flag only governs the points
    // advance adds.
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

// E is not set and stays 0, as do energy_origin and the incident flag.
Particle::Particle(double m, double Z, double Ec, double Es, double Ed, std::size_t interaction_index,
                   Vec3 position, Vec3 dir, bool track_trajectories)
    : m(m), Z(Z), Ec(Ec), Es(Es), Ed(Ed), pos(position), dir(dir), pos_old(position), dir_old(dir),
      pos_origin(position), interaction_index(interaction_index), track_trajectories(track_trajectories) {}

Particle Particle::new_recoil(double m, double Z, double Ec, double Es, double Ed,
                              std::size_t interaction_index, Vec3 position, const Particle& moving,
                              const Options& options) {
    return Particle(m, Z, Ec, Es, Ed, interaction_index, position, normalized(moving.dir),
                    options.track_recoil_trajectories);
}

Vec3 perpendicular(Vec3 u, double phi) {
    return perpendicular(u, std::cos(phi), std::sin(phi));
}

// For u = (-1, 0, 0) the first formula would divide by 1 + u.x = 0, so the second divides by 1 +
// u.z = 1 instead; with c = 1 and s = 0 it gives (0, 0, -1).
Vec3 perpendicular(Vec3 u, double c, double s) {
    if (u.x > -1.0) {
        const double one_plus = 1.0 + u.x;
        return {-(u.y * c + u.z * s), ((one_plus - u.y * u.y) * c - u.y * u.z * s) / one_plus,
                ((one_plus - u.z * u.z) * s - u.y * u.z * c) / one_plus};
    }
    const double one_plus = 1.0 + u.z;
    return {-((one_plus - u.x * u.x) * c - u.x * u.y * s) / one_plus,
            ((one_plus - u.y * u.y) * s - u.x * u.y * c) / one_plus, u.x * c + u.y * s};
}

Vec3 normalized(Vec3 u) {
    const double length = norm(u);
    if (length == 1.0) return u;
    return {u.x / length, u.y / length, u.z / length};
}

void Particle::rotate(double psi, double phi) {
    rotate_toward(psi, perpendicular(dir, phi));
}

// w must belong to the current dir, since the sum is a rotation only while the two are
// perpendicular unit vectors; psi = 0 keeps dir and a quarter turn gives w.
void Particle::rotate_toward(double psi, Vec3 w) {
    const double c = std::cos(psi);
    const double s = std::sin(psi);
    // Divided outright: a third of the turned directions are not of length 1, too many for a test to pay.
    const Vec3 turned = {c * dir.x + s * w.x, c * dir.y + s * w.y, c * dir.z + s * w.z};
    const double length = norm(turned);
    dir = {turned.x / length, turned.y / length, turned.z / length};
}

double Particle::advance(double mfp, double step_asymptotic_deflection) {
    if (E > Ec && track_trajectories) trajectory.push_back({E, pos.x, pos.y, pos.z});
    // The previous step's deflection is flown now; this step's is flown by the next flight.
    const double distance = mfp + asymptotic_deflection - step_asymptotic_deflection;
    // The order matters: pos_old needs the point before the move, and the move needs dir_old
    // before it is replaced. With mfp 3, a stored deflection of 0.5 and a new one of 0.2, the
    // flight is 3.3 long.
    pos_old = pos;
    pos = {pos.x + distance * dir_old.x, pos.y + distance * dir_old.y, pos.z + distance * dir_old.z};
    dir_old = dir;
    asymptotic_deflection = step_asymptotic_deflection;
    return distance;
}

} // namespace corvane
