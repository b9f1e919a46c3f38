// Particles that nothing acts on any more: stranded, gone or come to rest.
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/random.h"
#include "target/geometry.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "transport/transport.h"

#include "src/transport/transport_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

TEST(SingleIonBca, StrandedParticleEndsAsLeft) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry().composition.energy_barrier_thickness;
    // Beyond the barrier, flying parallel to the unbounded surface: it can neither come back nor leave.
    for (Vec3 dir : {Vec3{0, 1, 0}, Vec3{0, 0, -1}}) {
        rng::ScriptedDraws draws({0.3, 0.5, 0.5, 0.5});
        const std::vector<Particle> result =
            single_ion_bca(ion(39.948, 18.0, 1000, 1, {-5 * t, 0, 0}, dir, true), cu, no_recoils());
        EXPECT_EQ(draws.used(), 4u); // one step
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result[0].left);
        EXPECT_FALSE(result[0].stopped);
        EXPECT_EQ(result[0].pos.x, -5 * t);
        const std::vector<TrajectoryElement>& points = result[0].trajectory;
        ASSERT_EQ(points.size(), 3u); // start, flight, final point
        // The flight's point is the start again: the energy after the (absent) collisions before the flight.
        EXPECT_EQ(points[1].E, points[0].E);
        EXPECT_EQ(points[1].x, points[0].x);
        EXPECT_EQ(points[1].y, points[0].y);
        EXPECT_EQ(points[2].y, result[0].pos.y);
    }
}

TEST(SingleIonBca, ParticleThatNothingActsOnAnyMoreLeavesUnlessItOwesTheBarrier) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry().composition.energy_barrier_thickness;
    // In the barrier region, but farther from the material than any partner can lie, parallel to the surface:
    // it idles until the bound on idle flights. With no barrier to pay it has gone; with one (the target's
    // 3.52 eV once its own Es is not 0) it never paid its way out and comes to rest there.
    for (const double Es : {0.0, 1.0}) {
        Particle start = ion(39.948, 18.0, 1000, 1, {-0.9 * t, 0, 0}, {0, 1, 0});
        start.Es = Es * EV;
        const std::vector<Particle> result = single_ion_bca(start, cu, no_recoils());
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].left, Es == 0.0) << Es;
        EXPECT_EQ(result[0].stopped, Es != 0.0) << Es;
        EXPECT_EQ(result[0].E, 1000 * EV);
        EXPECT_EQ(result[0].pos.x, -0.9 * t);
    }
}

TEST(SingleIonBca, StrandedAlongTheUnboundedAxisOfAPlanarTarget) {
    const std::vector<std::pair<double, double>> box = {{0, -50}, {50, -50}, {50, 50}, {0, 50}};
    const std::vector<std::pair<double, double>> region = {{-50, -100}, {100, -100}, {100, 100}, {-50, 100}};
    const Material<HomogeneousMesh2D> target(copper_parameters(),
                                             HomogeneousMesh2DInput{"ANGSTROM", box, region, {0.0847}, 1.0});
    rng::ScriptedDraws draws({0.3, 0.5, 0.5, 0.5});
    const std::vector<Particle> result =
        single_ion_bca(ion(39.948, 18.0, 1000, 1, {-20e-10, 0, 0}, {0, 0, 1}), target, no_recoils());
    EXPECT_EQ(draws.used(), 4u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].left);
}

TEST(SingleIonBca, FlightAwayFromTheNearestSurfaceCanStillReachAnotherPartOfTheTarget) {
    // A U-shaped target in a wide simulation region. Between the prongs, heading mostly along the unbounded
    // z axis and slowly toward the far prong: the near prong lies behind, but the particle reaches the far
    // one (some 60000 flights on) and collides there; it is not stranded. (Where it goes after its collisions
    // is its own: now and then it is scattered back into the gap and leaves from there.)
    const std::vector<std::pair<double, double>> u_shape = {{0, -500},  {400, -500}, {400, 500}, {300, 500},
                                                            {300, -400}, {100, -400}, {100, 500}, {0, 500}};
    const std::vector<std::pair<double, double>> region = {
        {-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}};
    const Material<HomogeneousMesh2D> target(copper_parameters(),
                                             HomogeneousMesh2DInput{"ANGSTROM", u_shape, region, {0.0847}, 1.0});
    const std::vector<Particle> result = single_ion_bca(
        ion(39.948, 18.0, 1000, 1, {150e-10, 0, 0}, unit_vector({1e-3, 0, 1})), target, no_recoils());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_GT(result[0].collision_count, 0u);
}
