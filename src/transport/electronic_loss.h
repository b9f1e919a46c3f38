#pragma once
// The electronic energy lost on a flight: nonlocal (the stopping power along the path), local (from the
// step's strong collision) or an equal share of both.
#include "collision/models.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/geometry_memo.h"
#include "transport/partners.h"

#include <vector>

namespace corvane {

// The decay constant of the local electronic stopping for a potential.
double local_stopping_exponent(const InteractionPotential& potential);

// Electronic energy lost on a flight of length distance that ended at the particle's position (inside the
// target); cross_sections is working space. Stops the run when the local loss needs a potential that the
// tables do not hold for the pair.
template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections);

// The same within a cascade, whose memo answers the geometry questions. There every species has an
// interaction index and the potential table holds every pair of them: the input checks see to both.
template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections, GeometryMemo<G>& memo);

} // namespace corvane
