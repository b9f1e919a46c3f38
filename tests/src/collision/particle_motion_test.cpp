// Motion of one particle: the perpendicular direction, turning, one flight, a new recoil.
#include "core/consts.h"
#include "collision/options.h"
#include "collision/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace corvane;

namespace {

// The vector must not be zero, since its length is the divisor.
Vec3 unit(Vec3 v) {
    return v / norm(v);
}

void expect_near(Vec3 actual, Vec3 expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Directions of the first construction (ux > -1), some of them close to -x, and -x itself.
const std::vector<Vec3> kDirections = {
    {1, 0, 0},        {-1, 0, 0},      unit({0.3, -0.4, 0.866}), unit({-0.99, 0.1, 0.05}),
    unit({0, 0, -1}), unit({0, 1, 0}), unit({-1, 1e-4, 0}),      unit({0.2, 0.9, -0.3}),
};

// Near -x the first construction divides by the small 1 + ux and loses digits accordingly.
double tolerance_for(Vec3 u) {
    // For the direction (-1, 1e-4, 0) normalised, 1 + ux is about 5e-9, so the allowance grows to
    // 1e-14 / 5e-9 = 2e-6, while along +x it is 5e-15. Exactly at -x the quotient would be
    // infinite, so a fixed value is used.
    return u.x > -1.0 ? 1e-14 / (1.0 + u.x) : 1e-12;
}

} // namespace

TEST(Perpendicular, ClosedFormsAlongTheXAxis) {
    for (double phi : {0.0, 0.7, 2.0, 4.5}) {
        const double c = std::cos(phi), s = std::sin(phi);
        expect_near(perpendicular({1, 0, 0}, phi), {0, c, s}, 1e-16);
        // The zero of phi differs between the two constructions: at phi = 0 the result is +y for a
        // direction along +x but -z along -x. Only the turning about the direction is common to
        // both.
        expect_near(perpendicular({-1, 0, 0}, phi), {0, s, -c}, 1e-16);
    }
}

TEST(Perpendicular, UnitPerpendicularTurningAboutTheDirection) {
    for (Vec3 u : kDirections) {
        // The results at 0 and 90 degrees span the plane perpendicular to u, so they predict the
        // result at any other phi without repeating the construction.
        const Vec3 w0 = perpendicular(u, 0.0);
        const Vec3 w90 = perpendicular(u, PI / 2);
        const double tol = tolerance_for(u);
        for (double phi : {0.0, 1.0, 3.0, 5.5}) {
            const Vec3 w = perpendicular(u, phi);
            EXPECT_NEAR(norm(w), 1.0, tol);
            EXPECT_NEAR(dot(w, u), 0.0, tol);
            // phi turns w rigidly about u.
            expect_near(w, w0 * std::cos(phi) + w90 * std::sin(phi), tol);
        }
    }
}

TEST(Perpendicular, DirectionsRoundedToMinusXStayNearlyPerpendicular) {
    // (-1, 1e-9, 0) normalised has ux = -1 exactly, so it takes the second construction.
    const Vec3 u = unit({-1, 1e-9, 0});
    // If ux were not rounded to exactly -1, the loop would exercise the other construction and
    // prove nothing about this one.
    ASSERT_EQ(u.x, -1.0);
    for (double phi : {0.0, 1.0, 3.0}) {
        const Vec3 w = perpendicular(u, phi);
        EXPECT_NEAR(norm(w), 1.0, 1e-12);
        // The direction keeps its y part of 1e-9, so a vector exactly perpendicular to -x can be
        // off by that much; 1e-8 leaves room for it.
        EXPECT_NEAR(dot(w, u), 0.0, 1e-8);
    }
}

TEST(Rotate, TurnsAwayFromThePartnerWhileTheRecoilTurnsToward) {
    Particle moving;
    moving.dir = {1, 0, 0};
    // With phi = 0 the partner lies towards +y. Adding PI selects the opposite perpendicular, -y,
    // and the quarter turn lands on it. The recoil below uses the same azimuth with a negative
    // polar angle and so ends on +y.
    moving.rotate(PI / 2, 0.0 + PI);
    expect_near(moving.dir, {0, -1, 0}, 1e-15);

    Particle recoil;
    recoil.dir = {1, 0, 0};
    recoil.rotate(-PI / 2, 0.0 + PI);
    expect_near(recoil.dir, {0, 1, 0}, 1e-15);
}

TEST(Rotate, TurnsByThePolarAngleAndKeepsUnitLength) {
    for (Vec3 u : kDirections) {
        for (double psi : {0.0, 0.01, 1.2, 3.0, -0.5}) {
            Particle p;
            p.dir = u;
            p.rotate(psi, 2.3);
            // The length is held to 1e-15 even for directions close to -x, where the angle is
            // allowed a far larger error, so such errors must not leak into the length.
            EXPECT_NEAR(norm(p.dir), 1.0, 1e-15);
            EXPECT_NEAR(dot(p.dir, u), std::cos(psi), tolerance_for(u));
        }
    }
}

TEST(Advance, FliesTheOldDirectionAndDefersTheDeflection) {
    Particle p;
    p.E = 10.0;
    p.Ec = 1.0;
    p.pos = {1, 2, 3};
    p.dir_old = {1, 0, 0};
    p.dir = {0, 1, 0};              // turned by this step's collisions
    p.asymptotic_deflection = 0.25; // previous step's total

    // The flight is the path plus the previous deflection minus the new one, 2 + 0.25 - 0.5 =
    // 1.75, along dir_old. Only afterwards does dir become dir_old and 0.5 get stored for the next
    // call. All numbers are exact in binary, so equality is tested without tolerance.
    const double d = p.advance(2.0, 0.5);
    EXPECT_EQ(d, 2.0 + 0.25 - 0.5);
    EXPECT_EQ(p.pos, (Vec3{1 + 1.75, 2, 3}));
    EXPECT_EQ(p.pos_old, (Vec3{1, 2, 3}));
    EXPECT_EQ(p.dir_old, (Vec3{0, 1, 0}));
    EXPECT_EQ(p.asymptotic_deflection, 0.5);

    // The next flight follows the direction the collisions produced, and flies this step's deflection.
    const double d2 = p.advance(1.0, 0.0);
    EXPECT_EQ(d2, 1.5);
    EXPECT_EQ(p.pos, (Vec3{2.75, 3.5, 3}));
}

TEST(Advance, TrajectoryPointOnlyAboveTheCutoffWhenTracked) {
    struct Case {
        double E;
        bool tracked;
        std::size_t points;
    };
    // The case with E equal to Ec yields no point, so the comparison is strict.
    for (const Case c : {Case{2.0, true, 1}, Case{1.0, true, 0}, Case{0.5, true, 0}, Case{2.0, false, 0}}) {
        Particle p;
        p.E = c.E;
        p.Ec = 1.0;
        p.pos = {4, 5, 6};
        p.dir_old = {0, 0, 1};
        p.track_trajectories = c.tracked;
        p.advance(1.0, 0.0);
        // ASSERT rather than EXPECT, because the element access below needs the point to be there.
        ASSERT_EQ(p.trajectory.size(), c.points) << c.E;
        if (c.points == 1) {
            EXPECT_EQ(p.trajectory[0].E, c.E);
            EXPECT_EQ(p.trajectory[0].z, 6.0); // the position before the flight
        }
    }
}

TEST(NewRecoil, StartsAtThePartnerPointAlongTheMoversDirection) {
    Particle moving;
    moving.dir = {0, 3, 4}; // length 5: the recoil's direction is normalised
    // The energy and the flags are set on the mover so that the checks below show the recoil does
    // not inherit them.
    moving.E = 7.0;
    moving.incident = true;
    moving.first_step = true;
    Options options;
    options.track_recoil_trajectories = true;

    const Particle r = Particle::new_recoil(2.0, 14.0, 3.0, 4.0, 5.0, 2, {1, 1, 1}, moving, options);
    EXPECT_EQ(r.m, 2.0);
    EXPECT_EQ(r.Z, 14.0);
    EXPECT_EQ(r.Ec, 3.0);
    EXPECT_EQ(r.Es, 4.0);
    EXPECT_EQ(r.Ed, 5.0);
    EXPECT_EQ(r.interaction_index, 2u);
    EXPECT_EQ(r.E, 0.0);
    EXPECT_EQ(r.energy_origin, 0.0);
    EXPECT_EQ(r.pos, (Vec3{1, 1, 1}));
    EXPECT_EQ(r.pos_old, (Vec3{1, 1, 1}));
    EXPECT_EQ(r.pos_origin, (Vec3{1, 1, 1}));
    // Exact equality holds for a division, as 3.0 / 5.0 rounds to the literal 0.6; multiplying by
    // 1/5 instead would give 0.6000000000000001.
    EXPECT_EQ(r.dir, (Vec3{0, 0.6, 0.8}));
    EXPECT_EQ(r.dir_old, (Vec3{0, 0.6, 0.8}));
    EXPECT_TRUE(r.trajectory.empty());
    EXPECT_TRUE(r.energy_losses.empty());
    EXPECT_FALSE(r.incident || r.first_step || r.stopped || r.left);
    // The recoil's flag comes from track_recoil_trajectories in the options, as the mover was
    // never set to be tracked.
    EXPECT_TRUE(r.track_trajectories);
    EXPECT_EQ(r.collision_count, 0u);
}
