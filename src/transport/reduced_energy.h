#pragma once
// The Firsov screening length and the reduced energy of a pair, as the high-energy free flight and the
// suppression of deep recoils use them.
#include "core/consts.h"

#include <cmath>

namespace corvane {

inline double firsov_length(double Z1, double Z2) {
    return FIRSOV_PREFACTOR * std::pow(std::sqrt(Z1) + std::sqrt(Z2), -0.6666666666666666);
}

// Reduced energy per joule of a projectile (m1, Z1) on a target atom (m2, Z2) for the screening length a.
inline double reduced_energy_per_joule(double a, double m1, double Z1, double m2, double Z2) {
    return a * REDUCED_ENERGY_FACTOR * m2 / (m1 + m2) / Z1 / Z2;
}

} // namespace corvane
