#pragma once
// A solid ball about the origin with one composition throughout, as a target: the sphere of `Sphere` with its
// surface counted as inside.
#include "target/geometry.h"
#include "core/vec3.h"

#include <string>
#include <vector>

namespace corvane {

struct SolvarBallInput {
    std::string length_unit;
    double radius;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
};

// A solid ball about the origin: its surface counts as inside.
struct Ball {
    double radius; // m

    bool contains(Vec3 p) const { return (p.x * p.x + p.y * p.y) + p.z * p.z <= radius * radius; }
    // Distance to the solid ball: zero inside, NaN for a NaN point.
    double distance(Vec3 p) const {
        const double gap = norm(p) - radius;
        return gap < 0.0 ? 0.0 : gap;
    }
    // The point of the surface on the ray from the centre through p.
    Vec3 project(Vec3 p) const {
        const double scale = radius / norm(p);
        return {p.x * scale, p.y * scale, p.z * scale};
    }
};

// The sphere of `Sphere`, answered by the ball shape; every question reads the radius of `ball`.
struct SolvarBall {
    using Input = SolvarBallInput;

    UniformComposition composition;
    double radius; // m
    Ball ball;

    explicit SolvarBall(const SolvarBallInput& input);

    bool inside(Vec3 p) const { return ball.contains(p); }
    bool inside_energy_barrier(Vec3 p) const { return ball.distance(p) < composition.energy_barrier_thickness; }
    bool inside_simulation_boundary(Vec3 p) const {
        return ball.distance(p) < 10.0 * composition.energy_barrier_thickness;
    }
    Vec3 closest_point(Vec3 p) const { return ball.project(p); }
    const std::vector<double>& get_densities(Vec3) const { return composition.densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return composition.concentrations; }
    double get_ck(Vec3) const { return composition.electronic_stopping_correction_factor; }
};

} // namespace corvane
