/*
 * Answers geometry questions about a sphere from a point's distance to the origin: the inside
 * tests compare it with the radius, plain or widened by the barrier thickness, while composition
 * queries ignore the point.
 */
#pragma once
// The analytic sphere.
#include "target/geometry.h"
#include "core/vec3.h"

#include <string>
#include <vector>

namespace corvane {

struct SphereInput {
    std::string length_unit;
    // In length_unit; the constructor converts it to metres.
    double radius;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
};

// A sphere of radius R about the origin; a point at r = R is outside.
struct Sphere {
    using Input = SphereInput;

    UniformComposition composition;
    double radius; // m

    explicit Sphere(const SphereInput& input);

    bool inside(Vec3 p) const { return norm(p) < radius; }
    bool inside_energy_barrier(Vec3 p) const { return norm(p) < radius + composition.energy_barrier_thickness; }
    // With radius 5 and thickness 0.5 the limit is 10, itself excluded.
    bool inside_simulation_boundary(Vec3 p) const {
        return norm(p) < radius + 10.0 * composition.energy_barrier_thickness;
    }
    // Rescales p along its own direction, from either side of the surface: with radius 2, (0, 0,
    // 4) gives (0, 0, 2). The direction needs r above 0.
    Vec3 closest_point(Vec3 p) const {
        const double r = norm(p);
        return {p.x / r * radius, p.y / r * radius, p.z / r * radius};
    }
    const std::vector<double>& get_densities(Vec3) const { return composition.densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return composition.concentrations; }
    double get_ck(Vec3) const { return composition.electronic_stopping_correction_factor; }
};

} // namespace corvane
