#include "target/sphere.h"

#include "core/units.h"

namespace corvane {

Sphere::Sphere(const SphereInput& input) {
    const double u = length_unit_factor(input.length_unit);
    densities = densities_per_cubic_metre(input.densities, u);
    const double total = density_total(densities);
    concentrations = concentrations_of(densities);
    radius = input.radius * u;
    electronic_stopping_correction_factor = input.electronic_stopping_correction_factor;
    energy_barrier_thickness = energy_barrier_thickness_of(total);
}

} // namespace corvane
static_assert(corvane::Geometry<corvane::Sphere>);
