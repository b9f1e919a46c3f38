/*
 * Builds spheres from a length unit, a radius, a list of densities and one further number, then
 * checks the converted values, the three nested regions around the surface and the projection onto
 * it. Each test makes its own constant sphere, so no state is shared and the order of tests is
 * free. Queries and expected lengths are in metres, whatever unit went in.
 */
#include "target/sphere.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Sphere, ConvertsToMetres) {
    const Sphere sphere({"NM", 10.0, {0.05, 0.15}, 0.8});
    EXPECT_EQ(sphere.radius, 10.0 * 1e-9);
    // 0.05 per cubic nanometre is 0.05 / (1e-9)^3 = 5e25 per cubic metre; both densities sum to
    // 2e26, and the second's share is 0.15 / 0.2 = 0.75.
    EXPECT_DOUBLE_EQ(sphere.composition.densities[0], 5e25);
    EXPECT_DOUBLE_EQ(sphere.composition.concentrations[1], 0.75);
    EXPECT_DOUBLE_EQ(sphere.composition.energy_barrier_thickness, 2.0 * std::pow(2e26, -1.0 / 3.0) / std::sqrt(M_PI));
    EXPECT_EQ(sphere.get_ck({kNaN, 0, 0}), 0.8);
    // An empty density list is accepted elsewhere, so the lower-case unit is what throws.
    EXPECT_THROW(Sphere({"nm", 10.0, {}, 1.0}), Error);
}

TEST(Sphere, SurfaceBarrierAndSimulationLimits) {
    const Sphere sphere({"ANGSTROM", 50.0, {0.085}, 1.0});
    const double R = sphere.radius;
    const double t = sphere.composition.energy_barrier_thickness;
    // Points on a diagonal at distance r from the centre (3-4-12-13 keeps r exact).
    auto at = [](double r) { return Vec3{r * 3.0 / 13.0, r * 4.0 / 13.0, r * 12.0 / 13.0}; };
    // With R = 5e-9 and t about 2.57e-10, the points at R + t and R + 10 t pin both outer limits
    // as exclusive.
    const struct {
        Vec3 p;
        bool inside, barrier, simulation;
    } cases[] = {
        {{0.0, 0.0, 0.0}, true, true, true},
        {{R, 0.0, 0.0}, false, true, true}, // the surface itself is outside
        {{0.0, -R * 0.999999, 0.0}, true, true, true},
        {{0.0, 0.0, R + t}, false, false, true},
        {{0.0, 0.0, -(R + 10.0 * t)}, false, false, false},
        {at(R + 5.0 * t), false, false, true},
        {{kNaN, 0.0, 0.0}, false, false, false},
        {{0.0, 0.0, kNaN}, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sphere.inside(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(sphere.inside_energy_barrier(c.p), c.barrier) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(sphere.inside_simulation_boundary(c.p), c.simulation) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(Sphere, ClosestPointIsTheRadialProjection) {
    const Sphere sphere({"M", 2.0, {1.0}, 1.0});
    EXPECT_EQ(sphere.closest_point({3.0, 4.0, 12.0}), (Vec3{3.0 / 13.0 * 2.0, 4.0 / 13.0 * 2.0, 12.0 / 13.0 * 2.0}));
    // From inside, the point is pushed outward to the surface, keeping its signs and the ratio y /
    // x = -2.
    const Vec3 q = sphere.closest_point({-0.1, 0.2, 0.05});
    EXPECT_NEAR(norm(q), 2.0, 1e-15);
    EXPECT_LT(q.x, 0.0);
    EXPECT_NEAR(q.y / q.x, -2.0, 1e-15);
}

TEST(Sphere, AcceptsAnEmptyComposition) {
    const Sphere sphere({"M", 1.0, {}, 1.0});
    EXPECT_TRUE(sphere.get_densities({0, 0, 0}).empty());
    EXPECT_TRUE(sphere.get_concentrations({5, 0, 0}).empty());
    // With no density the barrier is infinitely thick: every point is within it.
    EXPECT_TRUE(sphere.inside_energy_barrier({1e100, 0, 0}));
}

} // namespace
} // namespace corvane
