#pragma once
// Interatomic potentials, screening functions and the functions whose root is the distance of closest
// approach. All pure: no state, no allocation. Refused variants throw corvane::Error.
//
// Symbols: r distance (m), a screening length (m), Za/Zb atomic numbers of the moving and the target atom,
// Er relative energy (J), p impact parameter (m).
#include "enums.h"

namespace corvane {

// Screening length of the pair, m (for MORSE: its alpha, used by the callers in place of a length).
double screening_length(double Za, double Zb, const InteractionPotential& potential);

// Screening function and its derivative; only the five screened Coulomb potentials have one.
double phi(double x, const InteractionPotential& potential);
double dphi(double x, const InteractionPotential& potential);
// Both at once, sharing the exponentials: the same doubles as phi(x) and dphi(x).
struct ScreeningValues {
    double phi;
    double dphi;
};
ScreeningValues phi_and_dphi(double x, const InteractionPotential& potential);

// V(r), J.
double interaction_potential(double r, double a, double Za, double Zb, const InteractionPotential& potential);
double tungsten_tungsten_cubic_spline(double r);
double krc_morse(double r, double a, double Za, double Zb, double D, double alpha, double r0, double k,
                 double x0);
// Blending weight: 0 for t <= c - 0.5, 1 for t >= c + 0.5, smooth in between.
double smootherstep(double t, double c);

// f(r), root at the distance of closest approach (reduced form x - phi/eps - beta^2/x for screened
// potentials).
double distance_of_closest_approach_function(double r, double a, double Za, double Zb, double Er, double p,
                                             const InteractionPotential& potential);
// f'(r): with respect to x = r/a for the screened potentials, to r for the others.
double diff_distance_of_closest_approach_function(double r, double Za, double Zb, double Er, double p,
                                                  const InteractionPotential& potential);
// g(r), the same roots without a pole at r = 0.
double distance_of_closest_approach_function_singularity_free(double r, double a, double Za, double Zb,
                                                              double Er, double p,
                                                              const InteractionPotential& potential);

// The five screened Coulomb potentials (TRIDYN, MOLIERE, KR_C, ZBL, LENZ_JENSEN).
inline bool is_screened_coulomb(const InteractionPotential& potential) {
    return potential.index() <= 4;
}

} // namespace corvane
