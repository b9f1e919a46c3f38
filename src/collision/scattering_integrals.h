#pragma once
// The centre-of-mass deflection angle of one collision by the pair's scattering integral: Mendenhall-Weller,
// MAGIC, Gauss-Mehler and Gauss-Legendre.
#include "collision/models.h"

namespace corvane {

// Everything an integral needs of one collision.
struct Collision {
    double m1, Z1, E1;
    double m2, Z2;
    double p;
    double a;  // screening length
    double Er; // relative energy
    double x0; // r0 / a
    double r0;
};

// The angle, rad, for the pair's potential. The Gauss quadratures may refine the closest approach first and
// leave the refined x0 and r0 in `c`. Refused pairs and failed quadratures throw corvane::Error; a NaN angle
// is returned as it is.
double deflection_angle(Collision& c, const InteractionPotential& potential,
                        const ScatteringIntegral& integral);

} // namespace corvane
