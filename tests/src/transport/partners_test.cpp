// The collisions of a step with their partners, and the recoils that are followed.
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/random.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/free_flight.h"
#include "transport/partners.h"

#include "src/transport/transport_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

namespace {

// What one call of collide_with_partners leaves behind: the projectile after its collisions, the
// returned sums, the recoils it pushed and how many scripted random numbers it used. The tests
// compare these with the particle they passed in, which stays untouched because collide works on
// its own copy.
struct Collided {
    Particle moving;
    CollisionSums sums;
    std::vector<Particle> stack;
    std::size_t draws;
};

// The scripted draws must exist before the call, since the collision code takes its random numbers
// from them and not from an argument. Each partner handled uses one value for its species, so a
// script needs one entry per partner expected to be reached, and the count used shows how many
// were.
Collided collide(Particle moving, std::vector<BinaryCollisionGeometry> geometries,
                 const Material<Mesh0D>& material, const Options& options, std::vector<double> script) {
    rng::ScriptedDraws draws(std::move(script));
    Collided c;
    c.sums = collide_with_partners(moving, geometries, material, options, c.stack);
    c.moving = std::move(moving);
    c.draws = draws.used();
    return c;
}

// Non-relativistic: the magnitude sqrt(2mE) follows from E = p²/2m. It is the true momentum only
// while dir has unit length and E is not negative.
Vec3 momentum(const Particle& p) {
    return p.dir * std::sqrt(2.0 * p.m * p.E);
}

} // namespace

TEST(CollideWithPartners, PartnerPlacementAndElasticKinematics) {
    const Material<Mesh0D> cu = half_space(copper_parameters()); // Eb = 0
    Options options;
    const double L = 2e-10, p = 0.5e-10;
    // Both directions along x are tried because the perpendicular offset is built differently for
    // each: at azimuth 0 the partner is shifted by p along +y for a flight along +x, but along -z
    // for one along -x.
    for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
        const Particle before = argon(1000, {1e-9, 0, 0}, dir);
        const Collided c = collide(before, {{0.0, p, L}}, cu, options, {0.5});
        ASSERT_EQ(c.stack.size(), 1u);
        EXPECT_EQ(c.draws, 1u);
        const Particle& recoil = c.stack[0];
        const Vec3 expected_partner =
            dir.x > 0 ? Vec3{1e-9 + L, p, 0} : Vec3{1e-9 - L, 0, -p}; // the second construction for -x
        // Positions are around 1e-9 m, so this tolerance allows rounding only.
        expect_near(recoil.pos_origin, expected_partner, 1e-25);
        EXPECT_EQ(recoil.pos, recoil.pos_origin);
        EXPECT_EQ(recoil.dir_old, recoil.dir);

        // Energy handed over, nothing made: and momentum is conserved in the laboratory.
        EXPECT_NEAR(before.E - c.moving.E, c.sums.recoil_energy, 1e-12 * before.E);
        // Exact equality holds only because this copper has no bulk binding energy; otherwise the
        // recoil would start with less than was transferred.
        EXPECT_EQ(recoil.E, c.sums.recoil_energy);
        EXPECT_EQ(recoil.energy_origin, recoil.E);
        // The sum is compared as a vector, so a recoil with the right energy but the wrong
        // direction would fail here. The tolerance is relative to the incoming momentum.
        const Vec3 total = momentum(c.moving) + momentum(recoil);
        expect_near(total, momentum(before), 1e-10 * norm(momentum(before)));

        EXPECT_EQ(c.moving.collision_count, 1u);
        EXPECT_EQ(c.sums.collisions, 1u);
        EXPECT_EQ(c.sums.strong.species, 0u);
        EXPECT_EQ(c.sums.strong.Z, 29.0);
        EXPECT_GT(c.sums.strong.normalized_closest_approach, 0.0);
        EXPECT_GT(c.sums.asymptotic_deflection, 0.0);
    }
    // Momentum holds as well for a direction a rounding away from unit length, whose recoil starts along the
    // direction made unit and so turns about a perpendicular of its own.
    Particle oblique = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    // Set after construction so that the components stay exactly as written: 0.09 + 0.16 + 0.75 is
    // 1 only up to rounding. The assertion below makes sure the length really misses 1, without
    // which this part would test nothing new.
    oblique.dir = {0.3, -0.4, 0.8660254037844386};
    ASSERT_NE(norm(oblique.dir), 1.0);
    for (double phi : {0.0, 2.0, 4.0}) {
        const Collided c = collide(oblique, {{phi, p, L}}, cu, options, {0.5});
        ASSERT_EQ(c.stack.size(), 1u);
        EXPECT_NE(c.stack[0].pos_origin, oblique.pos);
        const Vec3 total = momentum(c.moving) + momentum(c.stack[0]);
        expect_near(total, momentum(oblique), 1e-10 * norm(momentum(oblique)));
    }
}

TEST(CollideWithPartners, BulkBindingIsPaidByTheRecoilOnly) {
    MaterialParameters mp = copper_parameters();
    // The cutoff and all else stay as in plain copper, so the 2 eV can show up only as a
    // difference between the energy transferred and the energy the recoil starts with.
    mp.Eb = {2.0};
    const Material<Mesh0D> cu = half_space(mp);
    const Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    const Collided c = collide(before, {{0.0, 0.3e-10, 2e-10}}, cu, Options{}, {0.5});
    ASSERT_EQ(c.stack.size(), 1u);
    EXPECT_NEAR(c.stack[0].E, c.sums.recoil_energy - 2.0 * EV, 1e-12 * before.E);
    // The projectile loses the full transfer; charging it the binding energy too would count the 2
    // eV twice.
    EXPECT_NEAR(before.E - c.moving.E, c.sums.recoil_energy, 1e-12 * before.E);
}

TEST(CollideWithPartners, NoCollisionOutsideTheTargetOrBeyondTheBarrier) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry().composition.energy_barrier_thickness;
    struct Case {
        const char* name;
        Vec3 pos;
        Vec3 dir;
        BinaryCollisionGeometry geometry;
    };
    // Each case breaks one condition alone. In the first the projectile is within the barrier
    // region but its partner lies 2e-10 farther out. In the second the partner is at -1.5 t + 3 t
    // = 1.5 t, well inside, but the projectile starts beyond the barrier.
    const Case cases[] = {
        {"partner outside the target", {-0.5 * t, 0, 0}, {-1, 0, 0}, {0.0, 1e-11, 2e-10}},
        {"projectile beyond the barrier", {-1.5 * t, 0, 0}, {1, 0, 0}, {0.0, 1e-11, 3 * t}},
    };
    for (const Case& k : cases) {
        const Particle before = argon(1000, k.pos, k.dir);
        const Collided c = collide(before, {k.geometry}, cu, Options{}, {0.5});
        EXPECT_EQ(c.draws, 1u) << k.name; // the species is drawn all the same
        // Compared exactly: a skipped collision must leave the particle as it was, without even a
        // rounding change.
        EXPECT_EQ(c.moving.E, before.E) << k.name;
        EXPECT_EQ(c.moving.dir, before.dir) << k.name;
        EXPECT_EQ(c.moving.collision_count, 0u) << k.name;
        EXPECT_TRUE(c.stack.empty()) << k.name;
        EXPECT_EQ(c.sums.recoil_energy, 0.0) << k.name;
        EXPECT_EQ(c.sums.collisions, 0u) << k.name;
    }
}

TEST(CollideWithPartners, OnlyTheFirstPartnerMakesTheStrongCollision) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    // Moving along the surface just outside the material: the first partner lies outside, the second inside.
    const Particle before = argon(1000, {-0.2e-10, 0, 0}, {0, 1, 0});
    // With the offset along x, the first partner sits at -0.2e-10 - 0.5e-10 = -0.7e-10, outside,
    // and the second at -0.2e-10 + 1e-10 = 0.8e-10, inside. So only the second collides, and it
    // does not take over the role of the first.
    const Collided c =
        collide(before, {{0.0, 0.5e-10, 2e-10}, {PI, 1e-10, 2e-10}}, cu, Options{}, {0.5, 0.5});
    EXPECT_EQ(c.draws, 2u);
    EXPECT_EQ(c.sums.collisions, 1u);
    EXPECT_GT(c.sums.recoil_energy, 0.0);
    EXPECT_EQ(c.sums.strong.species, 0u);
    // Z tells an unrecorded strong collision from one with copper, whose species index is 0 as
    // well.
    EXPECT_EQ(c.sums.strong.Z, 0.0);
    EXPECT_EQ(c.sums.strong.normalized_closest_approach, 0.0);
    EXPECT_EQ(c.moving.collision_count, 0u); // weak collisions are never counted
}

TEST(CollideWithPartners, RecoilsArePushedInTheOrderOfTheCollisionGeometries) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    const Collided c =
        collide(before, {{0.0, 0.1e-10, 2e-10}, {PI, 0.1e-10, 2e-10}}, cu, Options{}, {0.5, 0.5});
    ASSERT_EQ(c.stack.size(), 2u);
    // The stack is last in, first out, so this order decides which recoil is followed next and
    // thereby which random numbers each one gets.
    EXPECT_EQ(c.stack[0].pos_origin.y, 0.1e-10); // first geometry, azimuth 0 along +y
    EXPECT_LT(c.stack[1].pos_origin.y, 0.0);     // second geometry, azimuth pi: on top, followed first
}

TEST(CollideWithPartners, ADrainedParticleMeetsNoFurtherPartnersInItsStep) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    // For masses 39.948 and 63.54 an exactly head-on elastic collision leaves the fraction (23.592
    // / 103.488)², about 0.052, or 52 eV of 1000. That is below this cutoff of 100 eV, so the
    // first partner alone drains the particle.
    before.Ec = 100 * EV; // a head-on collision with Cu leaves Ar about 55 eV
    const std::vector<BinaryCollisionGeometry> geometries = {
        {0.0, 0.001e-10, 2e-10}, {PI, 1e-10, 2e-10}, {0.5 * PI, 1.5e-10, 2e-10}};
    const Collided drained = collide(before, geometries, cu, Options{}, {0.5});
    EXPECT_EQ(drained.draws, 1u); // the weak partners are not even placed
    EXPECT_EQ(drained.sums.collisions, 1u);
    EXPECT_LT(drained.moving.E, before.Ec);
    EXPECT_NEAR(before.E - drained.moving.E, drained.sums.recoil_energy, 1e-12 * before.E);
    // Above its cutoff it meets all three.
    before.Ec = 1 * EV;
    // Same geometries, but now one scripted draw for each of the three partners, as none is
    // skipped.
    const Collided kept = collide(before, geometries, cu, Options{}, {0.5, 0.5, 0.5});
    EXPECT_EQ(kept.draws, 3u);
    EXPECT_EQ(kept.sums.collisions, 3u);
}

TEST(CollideWithPartners, RecoilFollowedOnlyAboveItsCutoffAndWhenRecoilsAreTracked) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<BinaryCollisionGeometry> geometry = {{0.0, 0.4e-10, 2e-10}};
    // This run supplies the reference: its recoil energy becomes the cutoff below, and its
    // projectile is what the later runs must reproduce exactly.
    const Collided first = collide(before, geometry, cu, Options{}, {0.5});
    ASSERT_EQ(first.stack.size(), 1u);

    // A recoil energy exactly at the cutoff: not followed, its energy still taken.
    const Material<Mesh0D> at_cutoff(
        SpeciesLists{cu.m(), cu.Z(), cu.Eb(), cu.Es(), {first.stack[0].E}, cu.Ed(), cu.interaction_index()},
        cu.geometry(), cu.surface_binding_model(), cu.bulk_binding_model());
    const Collided equal = collide(before, geometry, at_cutoff, Options{}, {0.5});
    EXPECT_TRUE(equal.stack.empty());
    EXPECT_EQ(equal.moving.E, first.moving.E);

    Options untracked;
    untracked.track_recoils = false;
    const Collided dropped = collide(before, geometry, cu, untracked, {0.5});
    EXPECT_TRUE(dropped.stack.empty());
    // Not tracking a recoil changes only the stack: the projectile is still slowed, deflected and
    // counted as having collided.
    EXPECT_EQ(dropped.moving.E, first.moving.E);
    EXPECT_EQ(dropped.moving.dir, first.moving.dir);
    EXPECT_EQ(dropped.moving.collision_count, 1u);
}

TEST(CollideWithPartners, DeepRecoilsAreSuppressedNearTheSurfaceOnly) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options suppress;
    suppress.suppress_deep_recoils = true;
    const std::vector<BinaryCollisionGeometry> geometry = {{0.0, 0.4e-10, 2e-10}};
    // Its range (a few nanometres at these energies) reaches the surface from 0.3 nm, not from 100 nm.
    for (double depth : {1e-10, 1e-7}) {
        const Particle before = argon(1000, {depth, 0, 0}, {1, 0, 0});
        // The plain run shows that the recoil passes its cutoff at both depths, so when it is
        // absent from the other run, suppression is the reason.
        const Collided plain = collide(before, geometry, cu, Options{}, {0.5});
        const Collided suppressed = collide(before, geometry, cu, suppress, {0.5});
        EXPECT_EQ(plain.stack.size(), 1u) << depth;
        // The partner lies one free path deeper than the projectile: 1e-10 + 2e-10 = 0.3 nm in the
        // shallow case, 100.2 nm in the deep one.
        EXPECT_EQ(suppressed.stack.size(), depth < 1e-9 ? 1u : 0u) << depth;
    }
}

TEST(CollideWithPartners, FailedCollisionGetsThePositionAndGeometry) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options options;
    options.scattering_integral = {{integral::MAGIC{}}};
    Particle moving = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    // Set after the particle is built, so the bad energy first matters inside the collision
    // calculation, whose failure has to surface as an Error.
    moving.E = -1.0; // gives a NaN deflection angle
    try {
        collide(moving, {{0.0, 1e-11, 1e-10}}, cu, options, {0.5});
        FAIL() << "no error";
    } catch (const Error& e) {
        // One context only: the place and geometry are attached once on the way out, while the
        // root cause stays in message().
        ASSERT_EQ(e.contexts().size(), 1u);
        // The text is matched in full, including the spaces and line breaks, and small lengths are
        // written as plain decimals without an exponent.
        EXPECT_EQ(e.contexts()[0],
                  "Numerical error: binary collision calculation failed at x = 0.000000001 y = 0 with "
                  "Binary collision geometry. \n phi_azimuthal = 0 \n p = 0.00000000001 \n "
                  "mfp = 0.0000000001 \n");
        EXPECT_NE(e.message().find("CoM deflection angle is NaN"), std::string::npos);
    }
}
