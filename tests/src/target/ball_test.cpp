/*
 * Checks a spherical target built in a chosen length unit: the conversion to metres, the barrier
 * thickness derived from the densities, and the point questions, asked just within and just beyond
 * each limit.
 */
#include "target/ball.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvane {
namespace {

const std::string length_message = "Input errror: could nor parse length unit ";

TEST(SolvarBall, SurfaceCountsAsInside) {
    const SolvarBall ball({"NM", 2.0, {40.0, 10.0}, 0.8});
    const double R = 2e-9;
    EXPECT_EQ(ball.ball.radius, R);
    EXPECT_EQ(ball.composition.concentrations, (std::vector<double>{0.8, 0.2}));
    EXPECT_EQ(ball.composition.densities,
              (std::vector<double>{40.0 / ((1e-9 * 1e-9) * 1e-9), 10.0 / ((1e-9 * 1e-9) * 1e-9)}));
    const double t = ball.composition.energy_barrier_thickness;
    // The total of 40 + 10 per cubic nanometre is n = 5e28 per cubic metre, so 2 n^(-1/3) /
    // sqrt(pi) is about 0.306 nm. The comparison is exact, so regrouping the arithmetic can break
    // it.
    EXPECT_EQ(t, (std::pow(5e28, -0.3333333333333333) / 1.772453850905516) * 2);

    EXPECT_TRUE(ball.inside({R, 0, 0}));
    EXPECT_FALSE(ball.inside({std::nextafter(R, 1.0), 0, 0}));
    EXPECT_TRUE(ball.inside_energy_barrier({0, R + 0.9 * t, 0}));
    EXPECT_FALSE(ball.inside_energy_barrier({0, R + 1.1 * t, 0}));
    EXPECT_TRUE(ball.inside_simulation_boundary({0, 0, -(R + 9.9 * t)}));
    EXPECT_FALSE(ball.inside_simulation_boundary({0, 0, -(R + 10.1 * t)}));
    EXPECT_TRUE(ball.inside_energy_barrier({0, 0, 0}));

    // The point is 5 nm from the centre and is scaled by 2/5 onto the surface.
    const Vec3 q = ball.closest_point({0, 3e-9, 4e-9});
    EXPECT_DOUBLE_EQ(q.y, 1.2e-9);
    EXPECT_DOUBLE_EQ(q.z, 1.6e-9);
    for (Vec3 p : {Vec3{NAN, 0, 0}, Vec3{0, NAN, 0}, Vec3{0, 0, NAN}}) {
        EXPECT_FALSE(ball.inside(p));
        EXPECT_FALSE(ball.inside_energy_barrier(p));
        EXPECT_FALSE(ball.inside_simulation_boundary(p));
    }
}

TEST(SolvarBall, OnlyTheUnitCanFail) {
    // The leading space stays part of the unit, hence two spaces in the expected message.
    EXPECT_TRUE(testing::error_message([] { SolvarBall b({" NM", 1.0, {}, 1.0}); }).starts_with(length_message + " NM."));
    const SolvarBall empty({"M", 1.0, {}, 1.0});
    EXPECT_TRUE(empty.get_densities({0, 0, 0}).empty());
}

} // namespace
} // namespace corvane
