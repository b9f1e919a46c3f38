#pragma once
// One simulated atom (incident ion or recoil), one incident ion ready to run, and the particle input record.
#include "collision/models.h"
#include "collision/collision_records.h"
#include "core/vec3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct Options;

// One incident ion ready to run, SI units; `dir` need not be of unit length.
struct ParticleInput {
    double m;
    double Z;
    double E;
    double Ec;
    double Es;
    Vec3 pos;
    Vec3 dir;
    std::size_t interaction_index;
};

struct Particle {
    std::vector<TrajectoryElement> trajectory;
    std::vector<EnergyLoss> energy_losses;
    double m = 0.0;  // kg
    double Z = 0.0;
    double E = 0.0;  // J
    double Ec = 0.0; // J
    double Es = 0.0; // J
    double Ed = 0.0; // J; 0 for an incident ion
    Vec3 pos;
    Vec3 dir;
    Vec3 pos_old;
    Vec3 dir_old;
    Vec3 pos_origin;
    double energy_origin = 0.0;
    double asymptotic_deflection = 0.0;
    std::uint64_t collision_count = 0;
    std::size_t interaction_index = 0;
    bool stopped = false;
    bool left = false;
    bool incident = false;
    bool first_step = false;
    bool track_trajectories = false;

    Particle() = default;

    // A new incident ion; refuses an energy that is not above zero.
    static Particle from_input(const ParticleInput& input, bool track_trajectories);

    // A new recoil of the chosen species at the partner point, its direction that of the moving particle.
    static Particle new_recoil(double m, double Z, double Ec, double Es, double Ed, std::size_t interaction_index,
                               Vec3 position, const Particle& moving, const Options& options);

    // Turns `dir` by the polar angle psi about the azimuth phi.
    void rotate(double psi, double phi);
    // The same with the azimuth's perpendicular w = perpendicular(dir, phi) at hand, for turns that share it.
    void rotate_toward(double psi, Vec3 w);

    // One flight of free-flight path mfp with the step's total asymptotic deflection; returns the distance flown.
    double advance(double mfp, double asymptotic_deflection);

  private:
    // A recoil at rest; the fields not named keep their defaults. Set field by field, which is cheaper than
    // clearing the whole record first: one is made for every collision.
    Particle(double m, double Z, double Ec, double Es, double Ed, std::size_t interaction_index, Vec3 position,
             Vec3 dir, bool track_trajectories);
};

// A unit vector perpendicular to the unit direction u, turned about u by the azimuth phi; for u = (1, 0, 0) it is
// (0, cos phi, sin phi). The second form serves directions at or beyond ux = -1, where the first divides by zero.
Vec3 perpendicular(Vec3 u, double phi);
Vec3 perpendicular(Vec3 u, double cos_phi, double sin_phi);

// u / |u|. A direction already of length 1 (most are) comes back unchanged, as the division would give it.
Vec3 normalized(Vec3 u);

// The `particle_parameters` table.
struct ParticleParameters {
    std::string length_unit;
    std::string energy_unit;
    std::string mass_unit;
    std::vector<std::size_t> N;
    std::vector<double> m;
    std::vector<double> Z;
    std::vector<Distributions> E;
    std::vector<double> Ec;
    std::vector<double> Es;
    std::vector<std::array<Distributions, 3>> pos;
    std::vector<std::array<Distributions, 3>> dir;
    std::vector<std::size_t> interaction_index = {0};
};

} // namespace corvane
