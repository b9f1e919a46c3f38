/*
 * Builds a sphere from its input, applying one length factor to both radius and composition so
 * their units agree.
 */
#include "target/sphere.h"

#include "core/units.h"

namespace corvane {

Sphere::Sphere(const SphereInput& input) {
    const double u = length_unit_factor(input.length_unit);
    composition = uniform_composition(input.densities, u, input.electronic_stopping_correction_factor);
    radius = input.radius * u;
}

} // namespace corvane
static_assert(corvane::Geometry<corvane::Sphere>);
