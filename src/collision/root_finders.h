#pragma once
// The distance of closest approach of a pair: the rootfinder it consults (Newton, the Chebyshev-proxy search,
// the companion matrix of a polynomial; COULOMB's closed form), and the refinement of a root to the last
// double for the quadratures that integrate from it.
#include "collision/models.h"
#include "collision/expected.h"

#include <cstddef>

namespace corvane {

struct Particle;

// Reduced distance of closest approach x0 = r0/a; throws corvane::Error on failure.
double closest_approach(const Particle& projectile, const Particle& target, double p,
                        const InteractionPotential& potential, const Rootfinder& rootfinder);
// The same with the pair's screening length a already at hand.
double reduced_closest_approach(double a, const Particle& projectile, const Particle& target, double p,
                                const InteractionPotential& potential, const Rootfinder& rootfinder);

// Newton iteration on x = r/a; a failure to converge is returned as its message (the caller adds context).
Expected<double> newton_rootfinder(double Za, double Zb, double Ma, double Mb, double E, double p,
                                   const InteractionPotential& potential, std::size_t max_iterations,
                                   double tolerance);

// Largest root through the Chebyshev-proxy root finder / the companion matrix; throw corvane::Error on
// failure.
double cpr_rootfinder(const Particle& projectile, const Particle& target, double p,
                      const InteractionPotential& potential, const rootfinder::CPR& parameters);
double polynomial_rootfinder(const Particle& projectile, const Particle& target, double p,
                             const InteractionPotential& potential, double complex_threshold);

// The reduced closest approach x0 (of the pair Z1, Z2 with screening length a, relative energy Er and impact
// parameter p) to the last double: the smallest x at which the closest-approach function is not negative,
// so that a scattering integrand's square root is real from r0 outwards.
double refined_closest_approach(double x0, double a, double Z1, double Z2, double Er, double p,
                                const InteractionPotential& potential);

} // namespace corvane
