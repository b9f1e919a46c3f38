#pragma once
// The records that pass between the collision kernel, the transport and the output: what a particle collects
// on its way, and the geometry and result of one binary collision.
#include <string>

namespace corvane {

struct TrajectoryElement {
    double E; // J
    double x; // m
    double y;
    double z;
};

struct EnergyLoss {
    double En; // nuclear loss of the step (sum of its recoil energies), J
    double Ee; // electronic loss of the step, J
    double x;  // position after the step, m
    double y;
    double z;
};

struct BinaryCollisionGeometry {
    double phi_azimuthal; // rad
    double p;             // impact parameter, m
    double mfp;           // free-flight path of the step, m
};

std::string to_string(const BinaryCollisionGeometry& geometry);

struct BinaryCollisionResult {
    double theta;                       // centre-of-mass deflection, rad
    double psi;                         // laboratory deflection of the projectile, rad
    double psi_recoil;                  // laboratory angle of the recoil, rad
    double recoil_energy;               // J
    double asymptotic_deflection;       // m
    double normalized_closest_approach; // r0 / a
};

} // namespace corvane
