#pragma once
// The binary-collision kernel: one collision between a moving atom and a target atom.
#include "enums.h"

#include <string>

namespace corvane {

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
