// The transport: collision geometries, collisions and recoils, electronic loss, the surface barrier and whole
// cascades, on small targets with scripted random draws.
#include "core/consts.h"
#include "core/error.h"
#include "target/geometry.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "core/random.h"
#include "target/solvar.h"
#include "target/sphere.h"
#include "transport/electronic_loss.h"
#include "transport/free_flight.h"
#include "transport/partners.h"
#include "transport/surface_barrier.h"
#include "transport/transport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace corvane;

namespace {

constexpr double SQRT_PI = 1.772453850905516;
constexpr double TWO_PI = 6.283185307179586;

MaterialParameters copper_parameters() {
    MaterialParameters mp;
    mp.energy_unit = "EV";
    mp.mass_unit = "AMU";
    mp.Eb = {0.0};
    mp.Es = {3.52};
    mp.Ec = {1.0};
    mp.Ed = {0.0};
    mp.Z = {29.0};
    mp.m = {63.54};
    return mp;
}

Material<Mesh0D> half_space(const MaterialParameters& mp, std::vector<double> densities = {0.0847},
                            double ck = 1.0, const std::string& length_unit = "ANGSTROM") {
    return Material<Mesh0D>(mp, Mesh0DInput{length_unit, std::move(densities), ck});
}

Particle ion(double m_amu, double Z, double E_eV, double Ec_eV, Vec3 pos, Vec3 dir, bool track = false) {
    return Particle::from_input(ParticleInput{m_amu * AMU, Z, E_eV * EV, Ec_eV * EV, 0.0, pos, dir, 0},
                                track);
}

Particle argon(double E_eV, Vec3 pos, Vec3 dir) {
    return ion(39.948, 18.0, E_eV, 1.0, pos, dir);
}

double spacing(const Material<Mesh0D>& material) {
    return std::pow(material.total_number_density({}), -0.3333333333333333);
}

struct Sampled {
    std::vector<BinaryCollisionGeometry> geometries;
    std::size_t draws;
    bool first_step_after;
};

Sampled sample(Particle particle, const Material<Mesh0D>& material, const Options& options,
               std::vector<double> script) {
    rng::ScriptedDraws draws(std::move(script));
    Sampled s;
    sample_collision_geometries(particle, material, options, s.geometries);
    s.draws = draws.used();
    s.first_step_after = particle.first_step;
    return s;
}

Particle as_recoil(Particle p) {
    p.first_step = false;
    p.incident = false;
    return p;
}

void expect_near(Vec3 actual, Vec3 expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Vec3 unit_vector(Vec3 v) {
    return v / norm(v);
}

std::string error_text(const Error& e) {
    return e.report();
}

// Two copper boxes of 12 triangles, x in [0, 15] and [15 + slit, 122] angstrom, y and z in [0, 200].
Material<SolvarTriMesh> copper_boxes_with_a_slit(double slit, const MaterialParameters& mp = copper_parameters()) {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    for (const auto [x0, x1] : {std::pair{0.0, 15.0}, std::pair{15.0 + slit, 122.0}}) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (const double z : {0.0, 200.0})
            for (const auto [x, y] : {std::pair{x0, 0.0}, std::pair{x1, 0.0}, std::pair{x1, 200.0},
                                      std::pair{x0, 200.0}})
                vertices.push_back({x, y, z});
        for (const std::array<std::uint32_t, 3> f :
             {std::array<std::uint32_t, 3>{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
              {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}})
            faces.push_back({first + f[0], first + f[1], first + f[2]});
    }
    return Material<SolvarTriMesh>(mp, SolvarTriMeshInput{"ANGSTROM", {0.0847}, 1.0, vertices, faces});
}

} // namespace

// ---------------------------------------------------------------------------------------------- collision
// geometries

TEST(SampleCollisionGeometries, DefaultBranchDrawsAndValues) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double L = spacing(cu);
    const double pmax = L / SQRT_PI;
    const Particle incident = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    Options liquid;

    // Incident ion, first step: azimuth, impact parameter, then the first-step scaling.
    Sampled s = sample(incident, cu, liquid, {0.25, 0.49, 0.5});
    ASSERT_EQ(s.geometries.size(), 1u);
    EXPECT_EQ(s.draws, 3u);
    EXPECT_FALSE(s.first_step_after);
    EXPECT_DOUBLE_EQ(s.geometries[0].phi_azimuthal, PI / 2);
    EXPECT_DOUBLE_EQ(s.geometries[0].p, 0.7 * pmax); // from the unscaled spacing
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, 0.5 * L);

    // A recoil never scales its path.
    s = sample(as_recoil(incident), cu, liquid, {0.25, 0.49});
    EXPECT_EQ(s.draws, 2u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L);

    // GASEOUS multiplies by -ln U of one more draw U, after the first-step draw.
    Options gaseous;
    gaseous.mean_free_path_model = mfp::GASEOUS{};
    s = sample(incident, cu, gaseous, {0.25, 0.49, 0.5, 0.25});
    EXPECT_EQ(s.draws, 4u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, 0.5 * L * -std::log(0.25));
    s = sample(as_recoil(incident), cu, gaseous, {0.1, 0.2, 0.25});
    EXPECT_EQ(s.draws, 3u);
    EXPECT_NEAR(s.geometries[0].mfp / L, 2.0 * 0.6931471805599453, 1e-15); // -ln 0.25 = 2 ln 2

    // THRESHOLD outside the high-energy branch is LIQUID, whatever its density.
    Options threshold;
    threshold.mean_free_path_model = mfp::THRESHOLD{1e40};
    s = sample(as_recoil(incident), cu, threshold, {0.25, 0.49});
    EXPECT_EQ(s.draws, 2u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L);
}

TEST(SampleCollisionGeometries, WeakCollisionsDrawAllAzimuthsThenRingsOfEqualArea) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double L = spacing(cu);
    const double pmax = L / SQRT_PI;
    Options options;
    options.weak_collision_order = 2;
    const Sampled s =
        sample(as_recoil(argon(1000, {1e-9, 0, 0}, {1, 0, 0})), cu, options, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    ASSERT_EQ(s.geometries.size(), 3u);
    EXPECT_EQ(s.draws, 6u);
    const double draws_p[3] = {0.4, 0.5, 0.6};
    const double phis[3] = {0.1, 0.2, 0.3};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(s.geometries[k].phi_azimuthal, TWO_PI * phis[k]);
        EXPECT_DOUBLE_EQ(s.geometries[k].p, pmax * std::sqrt(draws_p[k] + static_cast<double>(k)));
        EXPECT_GE(s.geometries[k].p, pmax * std::sqrt(static_cast<double>(k)));
        EXPECT_LT(s.geometries[k].p, pmax * std::sqrt(static_cast<double>(k + 1)));
        EXPECT_EQ(s.geometries[k].mfp, L);
    }
    // An order whose list could not be held is refused (and does not wrap around to an empty list).
    options.weak_collision_order = static_cast<std::size_t>(-1);
    EXPECT_THROW(sample(argon(1000, {1e-9, 0, 0}, {1, 0, 0}), cu, options, {}), Error);
}

TEST(SampleCollisionGeometries, HighEnergyBranchWithTheAtomicSpacingLonger) {
    // 1 keV Ar in Cu: the energy-dependent path is shorter than the atomic spacing.
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double L = spacing(cu);
    const double n = cu.total_number_density({});
    const Particle incident = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    auto options_with = [](MeanFreePathModel model, std::size_t weak = 0) {
        Options o;
        o.high_energy_free_flight_paths = true;
        o.mean_free_path_model = model;
        o.weak_collision_order = weak;
        return o;
    };

    Sampled s = sample(as_recoil(incident), cu, options_with(mfp::LIQUID{}), {0.3, 0.36});
    ASSERT_EQ(s.geometries.size(), 1u);
    EXPECT_EQ(s.draws, 2u);
    EXPECT_DOUBLE_EQ(s.geometries[0].phi_azimuthal, TWO_PI * 0.3);
    EXPECT_DOUBLE_EQ(s.geometries[0].p, L / SQRT_PI * 0.6);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L);

    // THRESHOLD acts here, and only where the density is below its own.
    s = sample(as_recoil(incident), cu, options_with(mfp::THRESHOLD{2 * n}), {0.3, 0.36, 0.25});
    EXPECT_EQ(s.draws, 3u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L * -std::log(0.25));
    s = sample(as_recoil(incident), cu, options_with(mfp::THRESHOLD{n}), {0.3, 0.36});
    EXPECT_EQ(s.draws, 2u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L);

    s = sample(incident, cu, options_with(mfp::GASEOUS{}), {0.3, 0.36, 0.5, 0.25});
    EXPECT_EQ(s.draws, 4u);
    EXPECT_FALSE(s.first_step_after);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L * 0.5 * -std::log(0.25));

    // Weak collisions still draw their azimuths, but the step has one collision.
    s = sample(as_recoil(incident), cu, options_with(mfp::LIQUID{}, 1), {0.3, 0.9, 0.36});
    ASSERT_EQ(s.geometries.size(), 1u);
    EXPECT_EQ(s.draws, 3u);
    EXPECT_DOUBLE_EQ(s.geometries[0].phi_azimuthal, TWO_PI * 0.3);
    EXPECT_DOUBLE_EQ(s.geometries[0].p, L / SQRT_PI * 0.6);
}

TEST(SampleCollisionGeometries, HighEnergyPathIsCappedAtFivePercentElectronicLoss) {
    // 1 keV H in carbon: the long path would cost more than 5 % of the energy.
    MaterialParameters carbon = copper_parameters();
    carbon.Z = {6.0};
    carbon.m = {12.011};
    const double ck = 1.0;
    const Material<Mesh0D> c = half_space(carbon, {0.0847}, ck);
    const double L = spacing(c);
    const double n = c.total_number_density({});
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    Options options;
    options.high_energy_free_flight_paths = true;

    const std::vector<double> S = c.electronic_stopping_cross_sections(h, stopping::INTERPOLATED{});
    const double capped = 0.05 * h.E / (ck * (S[0] * c.geometry.densities[0]));

    Sampled s = sample(as_recoil(h), c, options, {0.3, 0.25});
    EXPECT_EQ(s.draws, 2u);
    const double F = s.geometries[0].mfp;
    EXPECT_GT(F, L);
    EXPECT_NEAR(F, capped, 1e-12 * capped);
    // The impact parameter covers the area of one collision along the shortened path.
    EXPECT_NEAR(s.geometries[0].p, std::sqrt(1.0 / (n * PI * F)) * std::sqrt(-std::log(0.25)),
                1e-12 * s.geometries[0].p);

    // First step: one atomic spacing times the draw, not the long path.
    s = sample(h, c, options, {0.3, 0.5, 0.25});
    EXPECT_EQ(s.draws, 3u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, L * 0.25);

    options.mean_free_path_model = mfp::GASEOUS{};
    s = sample(as_recoil(h), c, options, {0.3, 0.5, 0.25});
    EXPECT_EQ(s.draws, 3u);
    EXPECT_DOUBLE_EQ(s.geometries[0].mfp, F * -std::log(0.25));
}

// -ln U of the draw as it is; only a draw of exactly 0 is replaced (by a value beyond that of the smallest
// non-zero draw), with no draw of its own.
TEST(SampleCollisionGeometries, ExtremeDrawsGiveFinitePathsAndImpactParameters) {
    const double below_one = std::nextafter(1.0, 0.0);
    const double smallest_step = 0x1.0p-53;
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options gaseous;
    gaseous.mean_free_path_model = mfp::GASEOUS{};
    MaterialParameters carbon = copper_parameters();
    carbon.Z = {6.0};
    carbon.m = {12.011};
    const Material<Mesh0D> c = half_space(carbon);
    Options high;
    high.high_energy_free_flight_paths = true;
    const Particle h = as_recoil(ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0}));
    const auto gaseous_factor = [&](double u) {
        const Sampled s = sample(as_recoil(argon(1000, {1e-9, 0, 0}, {1, 0, 0})), cu, gaseous, {0.1, 0.2, u});
        EXPECT_EQ(s.draws, 3u) << u;
        return s.geometries[0].mfp / spacing(cu);
    };
    const auto high_energy_p = [&](double u) {
        const Sampled s = sample(h, c, high, {0.1, u});
        EXPECT_EQ(s.draws, 2u) << u;
        return s.geometries[0].p;
    };
    EXPECT_NEAR(gaseous_factor(smallest_step), 53.0 * 0.6931471805599453, 1e-13);
    EXPECT_NEAR(gaseous_factor(below_one), 0x1.0p-53, 1e-30);
    const double at_zero = gaseous_factor(0.0);
    EXPECT_TRUE(std::isfinite(at_zero));
    EXPECT_GT(at_zero, gaseous_factor(smallest_step));
    const double p_at_zero = high_energy_p(0.0);
    EXPECT_TRUE(std::isfinite(p_at_zero));
    EXPECT_GT(p_at_zero, high_energy_p(smallest_step));
    EXPECT_GT(high_energy_p(below_one), 0.0);
}

// ---------------------------------------------------------------------------------------------- collisions

namespace {

struct Collided {
    Particle moving;
    CollisionSums sums;
    std::vector<Particle> stack;
    std::size_t draws;
};

Collided collide(Particle moving, std::vector<BinaryCollisionGeometry> geometries,
                 const Material<Mesh0D>& material, const Options& options, std::vector<double> script) {
    rng::ScriptedDraws draws(std::move(script));
    Collided c;
    c.sums = collide_with_partners(moving, geometries, material, options, c.stack);
    c.moving = std::move(moving);
    c.draws = draws.used();
    return c;
}

Vec3 momentum(const Particle& p) {
    return p.dir * std::sqrt(2.0 * p.m * p.E);
}

} // namespace

TEST(CollideWithPartners, PartnerPlacementAndElasticKinematics) {
    const Material<Mesh0D> cu = half_space(copper_parameters()); // Eb = 0
    Options options;
    const double L = 2e-10, p = 0.5e-10;
    for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
        const Particle before = argon(1000, {1e-9, 0, 0}, dir);
        const Collided c = collide(before, {{0.0, p, L}}, cu, options, {0.5});
        ASSERT_EQ(c.stack.size(), 1u);
        EXPECT_EQ(c.draws, 1u);
        const Particle& recoil = c.stack[0];
        const Vec3 expected_partner =
            dir.x > 0 ? Vec3{1e-9 + L, p, 0} : Vec3{1e-9 - L, 0, -p}; // the second construction for -x
        expect_near(recoil.pos_origin, expected_partner, 1e-25);
        EXPECT_EQ(recoil.pos, recoil.pos_origin);
        EXPECT_EQ(recoil.dir_old, recoil.dir);

        // Energy handed over, nothing made: and momentum is conserved in the laboratory.
        EXPECT_NEAR(before.E - c.moving.E, c.sums.recoil_energy, 1e-12 * before.E);
        EXPECT_EQ(recoil.E, c.sums.recoil_energy);
        EXPECT_EQ(recoil.energy_origin, recoil.E);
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
    mp.Eb = {2.0};
    const Material<Mesh0D> cu = half_space(mp);
    const Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    const Collided c = collide(before, {{0.0, 0.3e-10, 2e-10}}, cu, Options{}, {0.5});
    ASSERT_EQ(c.stack.size(), 1u);
    EXPECT_NEAR(c.stack[0].E, c.sums.recoil_energy - 2.0 * EV, 1e-12 * before.E);
    EXPECT_NEAR(before.E - c.moving.E, c.sums.recoil_energy, 1e-12 * before.E);
}

TEST(CollideWithPartners, NoCollisionOutsideTheTargetOrBeyondTheBarrier) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry.energy_barrier_thickness;
    struct Case {
        const char* name;
        Vec3 pos;
        Vec3 dir;
        BinaryCollisionGeometry geometry;
    };
    const Case cases[] = {
        {"partner outside the target", {-0.5 * t, 0, 0}, {-1, 0, 0}, {0.0, 1e-11, 2e-10}},
        {"projectile beyond the barrier", {-1.5 * t, 0, 0}, {1, 0, 0}, {0.0, 1e-11, 3 * t}},
    };
    for (const Case& k : cases) {
        const Particle before = argon(1000, k.pos, k.dir);
        const Collided c = collide(before, {k.geometry}, cu, Options{}, {0.5});
        EXPECT_EQ(c.draws, 1u) << k.name; // the species is drawn all the same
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
    const Collided c =
        collide(before, {{0.0, 0.5e-10, 2e-10}, {PI, 1e-10, 2e-10}}, cu, Options{}, {0.5, 0.5});
    EXPECT_EQ(c.draws, 2u);
    EXPECT_EQ(c.sums.collisions, 1u);
    EXPECT_GT(c.sums.recoil_energy, 0.0);
    EXPECT_EQ(c.sums.strong.species, 0u);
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
    EXPECT_EQ(c.stack[0].pos_origin.y, 0.1e-10); // first geometry, azimuth 0 along +y
    EXPECT_LT(c.stack[1].pos_origin.y, 0.0);     // second geometry, azimuth pi: on top, followed first
}

TEST(CollideWithPartners, ADrainedParticleMeetsNoFurtherPartnersInItsStep) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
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
    const Collided kept = collide(before, geometries, cu, Options{}, {0.5, 0.5, 0.5});
    EXPECT_EQ(kept.draws, 3u);
    EXPECT_EQ(kept.sums.collisions, 3u);
}

TEST(CollideWithPartners, RecoilFollowedOnlyAboveItsCutoffAndWhenRecoilsAreTracked) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const Particle before = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<BinaryCollisionGeometry> geometry = {{0.0, 0.4e-10, 2e-10}};
    const Collided first = collide(before, geometry, cu, Options{}, {0.5});
    ASSERT_EQ(first.stack.size(), 1u);

    // A recoil energy exactly at the cutoff: not followed, its energy still taken.
    Material<Mesh0D> at_cutoff = cu;
    at_cutoff.Ec = {first.stack[0].E};
    const Collided equal = collide(before, geometry, at_cutoff, Options{}, {0.5});
    EXPECT_TRUE(equal.stack.empty());
    EXPECT_EQ(equal.moving.E, first.moving.E);

    Options untracked;
    untracked.track_recoils = false;
    const Collided dropped = collide(before, geometry, cu, untracked, {0.5});
    EXPECT_TRUE(dropped.stack.empty());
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
        const Collided plain = collide(before, geometry, cu, Options{}, {0.5});
        const Collided suppressed = collide(before, geometry, cu, suppress, {0.5});
        EXPECT_EQ(plain.stack.size(), 1u) << depth;
        EXPECT_EQ(suppressed.stack.size(), depth < 1e-9 ? 1u : 0u) << depth;
    }
}

TEST(CollideWithPartners, FailedCollisionGetsThePositionAndGeometry) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options options;
    options.scattering_integral = {{integral::MAGIC{}}};
    Particle moving = argon(1000, {1e-9, 0, 0}, {1, 0, 0});
    moving.E = -1.0; // gives a NaN deflection angle
    try {
        collide(moving, {{0.0, 1e-11, 1e-10}}, cu, options, {0.5});
        FAIL() << "no error";
    } catch (const Error& e) {
        ASSERT_EQ(e.contexts().size(), 1u);
        EXPECT_EQ(e.contexts()[0],
                  "Numerical error: binary collision calculation failed at x = 0.000000001 y = 0 with "
                  "Binary collision geometry. \n phi_azimuthal = 0 \n p = 0.00000000001 \n "
                  "mfp = 0.0000000001 \n");
        EXPECT_NE(e.message().find("CoM deflection angle is NaN"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------- electronic
// loss

namespace {

Options with_stopping(ElectronicStoppingMode mode, InteractionPotential potential = potential::KR_C{}) {
    Options o;
    o.electronic_stopping_mode = mode;
    o.interaction_potential = {{potential}};
    return o;
}

double loss(const Particle& p, double d, StrongCollision strong, const Material<Mesh0D>& m,
            const Options& o) {
    std::vector<double> scratch;
    return electronic_energy_loss(p, d, strong, m, o, scratch);
}

MaterialParameters hydrogen_helium() {
    MaterialParameters mp = copper_parameters();
    mp.Z = {1.0, 2.0};
    mp.m = {1.008, 4.0026};
    mp.Eb = {0, 0};
    mp.Es = {0, 0};
    mp.Ec = {1, 1};
    mp.Ed = {0, 0};
    mp.interaction_index = {0, 0};
    return mp;
}

} // namespace

TEST(ElectronicEnergyLoss, LocalLossFromTheStrongCollisionByPotential) {
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<double> Se = target.electronic_stopping_cross_sections(h, stopping::LOW_ENERGY_LOCAL{});
    const double firsov_11 = 2.9512427513611786e-11; // Z1 = Z2 = 1
    auto local = [](double a, double beta, double x0) {
        return beta * beta / (2.0 * PI * a * a) * std::exp(-beta * x0);
    };
    struct Case {
        const char* name;
        InteractionPotential potential;
        StrongCollision strong;
        double expected_per_cross_section; // 1/m^2
    };
    const Case cases[] = {
        {"KR_C, worked value", potential::KR_C{}, {0, 1.0, 1.0}, 1.0731e19},
        {"KR_C without strong collision", potential::KR_C{}, {0, 0.0, 0.0}, 5.6263e18},
        {"ZBL without strong collision",
         potential::ZBL{},
         {0, 0.0, 0.0},
         local(4.6850175190086204e-11, 0.20162, 0)},
        {"TRIDYN", potential::TRIDYN{}, {0, 1.0, 1.0}, local(firsov_11, 0.278544, 1.0)},
        {"MOLIERE", potential::MOLIERE{}, {0, 1.0, 1.0}, local(firsov_11, 0.3, 1.0)},
        {"LENZ_JENSEN", potential::LENZ_JENSEN{}, {0, 1.0, 1.0}, local(firsov_11, 0.206, 1.0)},
        {"WW", potential::WW{}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"LJ 12-6", potential::LENNARD_JONES_12_6{3e-10, 1e-21}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"FOUR_EIGHT", potential::FOUR_EIGHT{1e-58, 1e-96}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"COULOMB uses its own charges",
         potential::COULOMB{2, 3},
         {0, 1.0, 0.5},
         local(4.6850175190086204e-11 / (std::pow(2.0, 0.23) + std::pow(3.0, 0.23)), 0.3, 0.5)},
        {"MORSE uses alpha as the length",
         potential::MORSE{1e-19, 2e10, 2e-10},
         {0, 1.0, 0.5},
         local(2e10, 1.0, 0.5)},
        {"second species", potential::KR_C{}, {1, 1.0, 1.0}, 1.0731e19},
    };
    for (const Case& c : cases) {
        const Options o = with_stopping(stopping::LOW_ENERGY_LOCAL{}, c.potential);
        const double expected = Se[c.strong.species] * c.expected_per_cross_section;
        EXPECT_NEAR(loss(h, 2e-10, c.strong, target, o), expected, 1e-4 * expected) << c.name;
        // The flight length plays no part.
        EXPECT_EQ(loss(h, 0.0, c.strong, target, o), loss(h, 5e-9, c.strong, target, o)) << c.name;
    }
}

TEST(ElectronicEnergyLoss, NonlocalAndEquipartitionLosses) {
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const StrongCollision strong{1, 2.0, 0.8};
    for (ElectronicStoppingMode mode : {ElectronicStoppingMode{stopping::LOW_ENERGY_NONLOCAL{}},
                                        ElectronicStoppingMode{stopping::INTERPOLATED{}}}) {
        const std::vector<double> Se = target.electronic_stopping_cross_sections(h, mode);
        ASSERT_EQ(Se.size(), 2u);
        const Options o = with_stopping(mode);
        EXPECT_DOUBLE_EQ(loss(h, 2e-10, strong, target, o), 2e-10 * (5e28 * Se[0] + 5e28 * Se[1]));
        EXPECT_EQ(loss(h, 0.0, strong, target, o), 0.0);
    }
    const double nonlocal = loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_NONLOCAL{}));
    const double local = loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_LOCAL{}));
    EXPECT_EQ(loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_EQUIPARTITION{})),
              0.5 * nonlocal + 0.5 * local);

    // A flight made negative by this step's asymptotic deflection loses nothing to the electrons: d S would
    // be a gain.
    for (ElectronicStoppingMode mode : {ElectronicStoppingMode{stopping::LOW_ENERGY_NONLOCAL{}},
                                        ElectronicStoppingMode{stopping::INTERPOLATED{}}})
        EXPECT_EQ(loss(h, -3e-10, strong, target, with_stopping(mode)), 0.0);
    EXPECT_EQ(loss(h, -3e-10, strong, target, with_stopping(stopping::LOW_ENERGY_EQUIPARTITION{})),
              0.5 * 0.0 + 0.5 * local);
}

TEST(ElectronicEnergyLoss, NoStepOfAnIonGainsEnergyFromTheElectrons) {
    // A slow ion (5 eV, cutoff 0.01 eV) collides with asymptotic deflections of up to several spacings, and
    // many of its flights are negative; a record's position that moved with no loss is one of them.
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options options;
    options.track_recoils = false;
    options.track_energy_losses = true;
    std::size_t gains = 0, lossless_flights = 0;
    for (int i = 0; i < 20; ++i) {
        const Particle start = ion(39.948, 18.0, 5, 0.01, {1e-9, 0, 0}, {1, 0.1, 0});
        const Particle r = single_ion_bca(start, cu, options)[0];
        Vec3 before = start.pos;
        for (const EnergyLoss& e : r.energy_losses) {
            const Vec3 at = {e.x, e.y, e.z};
            if (e.Ee < 0.0) ++gains;
            if (e.Ee == 0.0 && at.x > 0.0 && !(at == before)) ++lossless_flights;
            before = at;
        }
    }
    EXPECT_EQ(gains, 0u);
    EXPECT_GT(lossless_flights, 0u);
}

TEST(ElectronicEnergyLoss, NonlocalSumRunsOverTheSpeciesBothListsHold) {
    MaterialParameters one = hydrogen_helium();
    one.Z = {1.0};
    one.m = {1.008};
    const Material<Mesh0D> target = half_space(one, {5e28, 5e28}, 1.0, "M"); // two densities, one species
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<double> Se =
        target.electronic_stopping_cross_sections(h, stopping::LOW_ENERGY_NONLOCAL{});
    ASSERT_EQ(Se.size(), 1u);
    EXPECT_DOUBLE_EQ(loss(h, 2e-10, {}, target, with_stopping(stopping::LOW_ENERGY_NONLOCAL{})),
                     2e-10 * 5e28 * Se[0]);
}

TEST(ElectronicEnergyLoss, ShortListsGiveAnErrorNotAnOutOfRangeRead) {
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Options local = with_stopping(stopping::LOW_ENERGY_LOCAL{});
    // A species beyond the cross sections.
    EXPECT_THROW(loss(h, 1e-10, {2, 1.0, 1.0}, target, local), Error);
    // A potential table without the pair.
    Options empty_row = local;
    empty_row.interaction_potential = {{}};
    EXPECT_THROW(loss(h, 1e-10, {0, 1.0, 1.0}, target, empty_row), Error);
    Particle far_row = h;
    far_row.interaction_index = 3;
    EXPECT_THROW(loss(far_row, 1e-10, {0, 1.0, 1.0}, target, local), Error);
    // A material without interaction indices.
    MaterialParameters no_index = hydrogen_helium();
    no_index.interaction_index = {};
    const Material<Mesh0D> unindexed = half_space(no_index, {5e28, 5e28}, 1.0, "M");
    try {
        loss(h, 1e-10, {0, 1.0, 1.0}, unindexed, local);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(e.message().find("interaction index"), std::string::npos) << e.message();
    }
    // A nonlocal loss needs no potential.
    EXPECT_NO_THROW(loss(h, 1e-10, {0, 1.0, 1.0}, unindexed, with_stopping(stopping::LOW_ENERGY_NONLOCAL{})));
}

// ---------------------------------------------------------------------------------------------- surface
// crossing

TEST(SurfaceCrossing, PlanarAndIsotropicBarrier) {
    // Energies in joules as plain numbers: only ratios and differences matter. The particle's own Es is used.
    const MaterialParameters base = copper_parameters();
    MaterialParameters planar_mp = base, isotropic_mp = base;
    planar_mp.surface_binding_model = surface_binding::PLANAR{surface_binding_calculation::INDIVIDUAL{}};
    isotropic_mp.surface_binding_model =
        surface_binding::ISOTROPIC{surface_binding_calculation::INDIVIDUAL{}};
    const Material<Mesh0D> planar = half_space(planar_mp);
    const Material<Mesh0D> isotropic = half_space(isotropic_mp);
    const double t = planar.geometry.energy_barrier_thickness;
    const double in_barrier = -0.5 * t, beyond = -1.5 * t;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        bool planar;
        double x_before, x_after;
        Vec3 dir;
        double E, Es;
        double E_after;
        Vec3 dir_after; // NaN: unchanged
        Crossing crossing;
    };
    const Case cases[] = {
        {"leave along the normal",
         true,
         in_barrier,
         beyond,
         {-1, 0, 0},
         10,
         4,
         6,
         {-1, 0, 0},
         Crossing::escaped},
        {"leave, refracted away from the normal",
         true,
         in_barrier,
         beyond,
         {-0.8, 0.6, 0},
         10,
         4,
         6,
         {-0.632456, 0.774597, 0},
         Crossing::escaped},
        {"leave, normal energy too small: mirrored",
         true,
         in_barrier,
         beyond,
         {-0.6, 0.8, 0},
         10,
         4,
         10,
         {0.6, 0.8, 0},
         Crossing::sent_back},
        {"isotropic leaves with the same",
         false,
         in_barrier,
         beyond,
         {-0.6, 0.8, 0},
         10,
         4,
         6,
         {-0.6, 0.8, 0},
         Crossing::escaped},
        {"planar, normal energy equal to Es: mirrored",
         true,
         in_barrier,
         beyond,
         {-1, 0, 0},
         4,
         4,
         4,
         {1, 0, 0},
         Crossing::sent_back},
        {"isotropic, energy equal to Es: mirrored",
         false,
         in_barrier,
         beyond,
         {-1, 0, 0},
         4,
         4,
         4,
         {1, 0, 0},
         Crossing::sent_back},
        {"leave while heading for the target",
         true,
         in_barrier,
         beyond,
         {0.6, 0.8, 0},
         10,
         4,
         10,
         {NaN, 0, 0},
         Crossing::sent_back},
        {"leave along the surface",
         true,
         in_barrier,
         beyond,
         {0, 1, 0},
         10,
         4,
         10,
         {NaN, 0, 0},
         Crossing::sent_back},
        {"enter, refracted toward the normal",
         true,
         beyond,
         in_barrier,
         {0.6, 0.8, 0},
         10,
         4,
         14,
         {0.736788, 0.676123, 0},
         Crossing::entered},
        {"enter with Es = 0",
         true,
         beyond,
         in_barrier,
         {0.6, 0.8, 0},
         10,
         0,
         10,
         {NaN, 0, 0},
         Crossing::entered},
        {"isotropic entry",
         false,
         beyond,
         in_barrier,
         {0.6, 0.8, 0},
         10,
         4,
         14,
         {NaN, 0, 0},
         Crossing::entered},
        {"both in the barrier region",
         true,
         in_barrier,
         -0.2 * t,
         {-0.6, 0.8, 0},
         10,
         4,
         10,
         {NaN, 0, 0},
         Crossing::none},
        {"both beyond it", true, beyond, -2 * t, {0.6, 0.8, 0}, 10, 4, 10, {NaN, 0, 0}, Crossing::none},
        // No normal can be formed on the surface itself, and inside the material the nearest surface point
        // lies behind the particle: the particle crosses without refraction.
        {"enter ending on the surface",
         true,
         beyond,
         0.0,
         {0.6, 0.8, 0},
         10,
         4,
         14,
         {NaN, 0, 0},
         Crossing::entered},
        {"enter ending in the material",
         true,
         beyond,
         0.3 * t,
         {0.6, 0.8, 0},
         10,
         4,
         14,
         {NaN, 0, 0},
         Crossing::entered},
    };
    for (const Case& c : cases) {
        Particle p;
        p.pos_old = {c.x_before, 1e-10, 0};
        p.pos = {c.x_after, 2e-10, 0};
        p.dir = c.dir;
        p.dir_old = {0, 0, 1};
        p.E = c.E;
        p.Es = c.Es;
        const Particle before = p;
        EXPECT_EQ(surface_crossing(p, c.planar ? planar : isotropic), c.crossing) << c.name;
        EXPECT_NEAR(p.E, c.E_after, 1e-14) << c.name;
        const Vec3 expected_dir = std::isnan(c.dir_after.x) ? c.dir : c.dir_after;
        expect_near(p.dir, expected_dir, 1e-6);
        EXPECT_NEAR(norm(p.dir), 1.0, 1e-14) << c.name;
        // A particle sent back lies where its flight began, its next flight along its new direction; every
        // other one stays where the flight ended.
        const bool sent_back = c.crossing == Crossing::sent_back;
        EXPECT_EQ(p.pos, sent_back ? before.pos_old : before.pos) << c.name;
        EXPECT_EQ(p.dir_old, sent_back ? p.dir : before.dir_old) << c.name;
    }
}

TEST(SurfaceCrossing, BindingEnergyIsTakenWhereTheFlightBegan) {
    MaterialParameters mp = hydrogen_helium();
    mp.Es = {1.0, 3.0};
    mp.surface_binding_model = surface_binding::ISOTROPIC{surface_binding_calculation::TARGET{}};
    const Material<Mesh1D> layers(mp,
                                  Mesh1DInput{"ANGSTROM", {10, 10}, {{0.05, 0.0}, {0.0, 0.05}}, {1.0, 1.0}});
    Particle p;
    p.Es = 2.0 * EV; // not zero, so the target's value is used
    p.E = 10.0 * EV;
    p.dir = {-1, 0, 0};
    p.pos_old = {15e-10, 0, 0};                                          // in the second layer
    p.pos = {-2.0 * layers.geometry.top_energy_barrier_thickness, 0, 0}; // beyond the top barrier
    surface_crossing(p, layers);
    EXPECT_NEAR(p.E, 7.0 * EV, 1e-12 * EV);
}

TEST(SurfaceCrossing, AcrossASlitTheSurfaceLeftIsTheOneTheFlightCameFrom) {
    // The flight ends in a 7 angstrom slit beyond both barriers, nearer the far piece (x = 22) than the one it
    // came from (x = 15): it is leaving the near piece, whose inward normal is -x. Planar barrier, Es 4 of 10.
    MaterialParameters mp = copper_parameters();
    mp.surface_binding_model = surface_binding::PLANAR{surface_binding_calculation::INDIVIDUAL{}};
    const Material<SolvarTriMesh> target = copper_boxes_with_a_slit(7.0, mp);
    struct Case {
        const char* name;
        double x_before;
        Vec3 dir;
        double E_after;
        Vec3 dir_after;
        Crossing crossing;
    };
    const Case cases[] = {
        {"across the slit", 16.5, {1, 0, 0}, 6, {1, 0, 0}, Crossing::escaped},
        // The normal part pays: sqrt(6) dir = (sqrt(6.4 - 4), 0.6 sqrt(10), 0).
        {"across, refracted", 16.5, {0.8, 0.6, 0}, 6, {0.632456, 0.774597, 0}, Crossing::escaped},
        {"across, too little normal energy: mirrored", 16.5, {0.6, 0.8, 0}, 10, {-0.6, 0.8, 0},
         Crossing::sent_back},
        {"turned back toward the near piece", 16.5, {-1, 0, 0}, 10, {-1, 0, 0}, Crossing::sent_back},
        {"from inside the near piece", 14.5, {1, 0, 0}, 6, {1, 0, 0}, Crossing::escaped},
    };
    for (const Case& c : cases) {
        Particle p;
        p.pos_old = {c.x_before * 1e-10, 100e-10, 100e-10};
        p.pos = {19.3e-10, 100.5e-10, 100e-10};
        p.dir = c.dir;
        p.E = 10;
        p.Es = 4;
        ASSERT_TRUE(target.geometry.inside_energy_barrier(p.pos_old)) << c.name;
        ASSERT_FALSE(target.geometry.inside_energy_barrier(p.pos)) << c.name;
        EXPECT_EQ(surface_crossing(p, target), c.crossing) << c.name;
        EXPECT_NEAR(p.E, c.E_after, 1e-14) << c.name;
        expect_near(p.dir, c.dir_after, 1e-6);
    }

    // The same slit between the prongs of a U. From inside a polygon its nearest boundary point is the point
    // itself, so a flight from inside the near prong counts as having left head-on: it pays.
    const std::vector<std::pair<double, double>> u_shape = {{0, -100}, {122, -100}, {122, 100}, {22, 100},
                                                            {22, -80}, {15, -80},   {15, 100},  {0, 100}};
    const std::vector<std::pair<double, double>> region = {{-40, -140}, {160, -140}, {160, 140}, {-40, 140}};
    const Material<HomogeneousMesh2D> u(mp, HomogeneousMesh2DInput{"ANGSTROM", u_shape, region, {0.0847}, 1.0});
    Particle p;
    p.pos_old = {14.5e-10, 0, 0};
    p.pos = {19.3e-10, 0.5e-10, 0};
    p.dir = {1, 0, 0};
    p.E = 10;
    p.Es = 4;
    EXPECT_EQ(surface_crossing(p, u), Crossing::escaped);
    EXPECT_NEAR(p.E, 6, 1e-14);
}

// ---------------------------------------------------------------------------------------------- the cascade

TEST(FollowCascade, DepthFirstNewestFirst) {
    // I makes A in its first step and B in its second; A makes A1; each particle is named by its Z.
    auto step = [](Particle& p, std::vector<Particle>& stack, std::size_t& idle) {
        EXPECT_EQ(idle, p.collision_count); // fresh for every particle
        ++idle;
        const std::uint64_t n = ++p.collision_count;
        auto push = [&](double Z) {
            Particle r;
            r.Z = Z;
            stack.push_back(r);
        };
        const int id = static_cast<int>(p.Z);
        if (id == 1 && n == 1) push(2);
        if (id == 1 && n == 2) push(3);
        if (id == 2 && n == 1) push(4);
        const std::uint64_t steps = id == 1 ? 3 : id == 2 ? 2 : 1;
        if (n == steps) p.stopped = true;
    };
    Particle incident;
    incident.Z = 1;
    std::vector<Particle> stack = {incident, incident}; // left over from elsewhere: not followed
    const std::vector<Particle> result = follow_cascade(incident, step, stack);
    ASSERT_EQ(result.size(), 4u);
    const double order[] = {1, 3, 2, 4}; // I, B, A, A1
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(result[i].Z, order[i]) << i;

    // A selection is asked once per finished particle, in that order, and drops what it refuses.
    std::vector<double> asked;
    const std::vector<Particle> kept = follow_cascade(incident, step, stack, [&](const Particle& p) {
        asked.push_back(p.Z);
        return p.Z != 3;
    });
    EXPECT_EQ(asked, (std::vector<double>{1, 3, 2, 4}));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].Z, 2);
    EXPECT_EQ(kept[2].Z, 4);
}

namespace {

Options no_recoils() {
    Options o;
    o.track_recoils = false;
    return o;
}

} // namespace

TEST(SingleIonBca, CutoffIsStrictAndAFlightFollowsTheDirectionBeforeItsCollisions) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry.energy_barrier_thickness; // the largest impact parameter is t / 2
    Options options = no_recoils();
    options.track_energy_losses = true;
    // In the barrier region just outside the material, moving along the surface with E exactly Ec.
    Particle p = ion(39.948, 18.0, 50, 50, {-0.3 * t, 0, 0}, {0, 1, 0}, true);
    // Step 1 (azimuth pi, a partner outside the material, first-step draw, species): nothing happens and the
    // particle, at its cutoff, goes on. Step 2: a far partner inside the material deflects it below the
    // cutoff.
    rng::ScriptedDraws draws({0.5, 0.01, 0.5, 0.5, 0.5, 0.99, 0.5});
    const std::vector<Particle> result = single_ion_bca(p, cu, options);
    EXPECT_EQ(draws.used(), 7u);
    ASSERT_EQ(result.size(), 1u);
    const Particle& r = result[0];
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.left);
    EXPECT_EQ(r.collision_count, 1u);
    EXPECT_LT(r.E, r.Ec);
    // Both flights went along (0, 1, 0), the second although the collision had turned the particle.
    EXPECT_EQ(r.pos.x, -0.3 * t);
    EXPECT_EQ(r.pos.z, 0.0);
    EXPECT_NE(r.dir, (Vec3{0, 1, 0}));
    // Trajectory: the start, no flight point (never above the cutoff), the final point.
    ASSERT_EQ(r.trajectory.size(), 2u);
    EXPECT_EQ(r.trajectory[1].E, r.E);
    EXPECT_EQ(r.trajectory[1].y, r.pos.y);
    // One energy-loss record per step; no electronic loss outside the material.
    ASSERT_EQ(r.energy_losses.size(), 2u);
    EXPECT_EQ(r.energy_losses[0].En, 0.0);
    EXPECT_EQ(r.energy_losses[0].Ee, 0.0);
    EXPECT_EQ(r.energy_losses[1].Ee, 0.0);
    EXPECT_NEAR(r.energy_losses[1].En, 50 * EV - r.E, 1e-12 * EV);
}

TEST(SingleIonBca, StrandedParticleEndsAsLeft) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry.energy_barrier_thickness;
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
    const double t = cu.geometry.energy_barrier_thickness;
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

TEST(SingleIonBca, NaNEnergyStopsTheRun) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry.energy_barrier_thickness;
    Particle nan_energy = ion(39.948, 18.0, 1000, 1, {-5 * t, 0, 0}, {-1, 0, 0});
    nan_energy.E = std::numeric_limits<double>::quiet_NaN();
    try {
        single_ion_bca(nan_energy, cu, no_recoils());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Numerical error: particle energy is NaN following collision.");
    }

    const Material<Mesh0D> nan_stopping = half_space(copper_parameters(), {0.0847}, std::nan(""));
    try {
        single_ion_bca(ion(39.948, 18.0, 1000, 1, {1e-9, 0, 0}, {1, 0, 0}), nan_stopping, no_recoils());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Numerical error: particle energy is NaN following electronic stopping.");
    }
}

TEST(SingleIonBca, ShortMaterialListsGiveAnError) {
    MaterialParameters mp = copper_parameters();
    mp.Ed = {};
    const Material<Mesh0D> cu = half_space(mp);
    EXPECT_THROW(single_ion_bca(argon(1000, {1e-9, 0, 0}, {1, 0, 0}), cu, Options{}), Error);
}

TEST(SingleIonBca, EnergyLossRecordsAccountForEveryIonsEnergy) {
    // Ar with Es 0 gains and pays no binding energy: what it brought is what its collisions and the electrons
    // took, by its records, and what it kept, whether it came to rest or left. Where marked, some electronic
    // losses are larger than the energy left (at ck = 1000 nearly all of the low-energy modes' last ones) and
    // take all of it.
    struct Setting {
        double ck;
        std::size_t weak_collision_order;
        ElectronicStoppingMode mode;
        int ions;
        bool takes_all;
    };
    const Setting settings[] = {
        {1.0, 0, stopping::INTERPOLATED{}, 1000, true},
        {1.0, 0, stopping::LOW_ENERGY_LOCAL{}, 1000, false},
        {1.0, 1000, stopping::INTERPOLATED{}, 40, false},
        {1.0, 1000, stopping::LOW_ENERGY_EQUIPARTITION{}, 40, false},
        {1000.0, 0, stopping::INTERPOLATED{}, 1000, false},
        {1000.0, 0, stopping::LOW_ENERGY_LOCAL{}, 1000, true},
        {1000.0, 1000, stopping::INTERPOLATED{}, 200, false},
        {1000.0, 1000, stopping::LOW_ENERGY_NONLOCAL{}, 200, true},
    };
    for (const Setting& setting : settings) {
        const Material<Mesh0D> cu = half_space(copper_parameters(), {0.0847}, setting.ck);
        Options options = no_recoils();
        options.track_energy_losses = true;
        options.weak_collision_order = setting.weak_collision_order;
        options.electronic_stopping_mode = setting.mode;
        const std::string name =
            fmt::format("ck {}, order {}, {}", setting.ck, setting.weak_collision_order,
                        std::visit([](const auto& mode) { return mode.name; }, setting.mode));
        int stopped = 0, left = 0, emptied = 0;
        for (int i = 0; i < setting.ions; ++i) {
            const Particle start = ion(39.948, 18.0, 1000, 1, {0, 0, 0}, unit_vector({1, 1, 0}));
            const std::vector<Particle> result = single_ion_bca(start, cu, options);
            ASSERT_EQ(result.size(), 1u);
            const Particle& r = result[0];
            double nuclear = 0.0, electronic = 0.0;
            for (const EnergyLoss& e : r.energy_losses) {
                EXPECT_GE(e.En, 0.0) << name;
                EXPECT_GE(e.Ee, 0.0) << name;
                if (!(e.x > 0.0)) EXPECT_EQ(e.Ee, 0.0) << name; // a flight that ended outside the material
                nuclear += e.En;
                electronic += e.Ee;
            }
            EXPECT_NEAR(nuclear + electronic + r.E, start.E, 1e-10 * start.E) << name << ", ion " << i;
            stopped += r.stopped;
            left += r.left;
            emptied += r.E == 0.0;
        }
        EXPECT_GT(stopped, 0) << name;
        EXPECT_GT(left, 0) << name;
        if (setting.takes_all) EXPECT_GT(emptied, 0) << name;
    }
}

TEST(SingleIonBca, CascadeConservesEnergy) {
    // No electronic loss (ck = 0) and no surface binding: the ion's energy ends in the final energies, in the
    // bulk binding paid by every followed recoil, and in partners too weak to follow (each at most Ec + Eb).
    MaterialParameters mp = copper_parameters();
    mp.Eb = {0.5};
    mp.Es = {0.0};
    mp.Ec = {5.0};
    const Material<Mesh0D> cu = half_space(mp, {0.0847}, 0.0);
    const double E0 = 1000 * EV;
    Options options;
    options.track_energy_losses = true;
    for (int i = 0; i < 5; ++i) {
        const std::vector<Particle> result =
            single_ion_bca(ion(39.948, 18.0, 1000, 5, {0, 0, 0}, {1, 0.1, 0}), cu, options);
        ASSERT_GE(result.size(), 1u);
        EXPECT_TRUE(result[0].incident);
        double final_energy = 0.0;
        std::uint64_t collisions = 0;
        for (std::size_t k = 0; k < result.size(); ++k) {
            const Particle& p = result[k];
            EXPECT_NE(p.stopped, p.left) << k;
            if (k > 0) EXPECT_FALSE(p.incident);
            EXPECT_EQ(p.energy_losses.empty(), k > 0) << k; // records are kept for the incident ion only
            EXPECT_GE(p.E, 0.0);
            final_energy += p.E;
            collisions += p.collision_count;
        }
        const double unaccounted = E0 - final_energy - static_cast<double>(result.size() - 1) * 0.5 * EV;
        EXPECT_GE(unaccounted, -1e-9 * E0);
        EXPECT_LE(unaccounted, static_cast<double>(collisions) * 5.5 * EV);
    }
}

TEST(SingleIonBca, WithoutRecoilsTheResultIsTheIonAlone) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    for (int i = 0; i < 10; ++i) {
        const std::vector<Particle> result =
            single_ion_bca(ion(39.948, 18.0, 1000, 1, {0, 0, 0}, {1, 0, 0}), cu, no_recoils());
        ASSERT_EQ(result.size(), 1u);
        EXPECT_NE(result[0].stopped, result[0].left);
    }
}

// ---------------------------------------------------------------------------------------------- geometries
// agree

namespace {

struct IonStatistics {
    std::size_t ions = 0;
    std::size_t reflected = 0;
    std::size_t stopped = 0;
    double depth_sum = 0.0;
    double depth_square_sum = 0.0;

    double reflection() const { return static_cast<double>(reflected) / static_cast<double>(ions); }
    double reflection_variance() const {
        return reflection() * (1.0 - reflection()) / static_cast<double>(ions);
    }
    double mean_depth() const { return depth_sum / static_cast<double>(stopped); }
    double mean_depth_variance() const {
        const double n = static_cast<double>(stopped);
        const double mean = mean_depth();
        return (depth_square_sum / n - mean * mean) / n;
    }
};

// 1 keV He on tungsten at normal incidence, recoils not followed: about half the ions come back.
template <Geometry G>
IonStatistics helium_on_tungsten(const Material<G>& tungsten, std::size_t ions, double start_x) {
    Options options;
    options.track_recoils = false;
    IonStatistics s;
    for (std::size_t i = 0; i < ions; ++i) {
        Particle he = Particle::from_input(
            ParticleInput{4.0026 * AMU, 2.0, 1000 * EV, 1.0 * EV, 1.0 * EV, {start_x, 0, 0}, {1, 0, 0}, 0},
            false);
        const std::vector<Particle> result = single_ion_bca(he, tungsten, options);
        const Particle& p = result.at(0);
        ++s.ions;
        if (p.left) ++s.reflected;
        if (p.stopped) {
            ++s.stopped;
            s.depth_sum += p.pos.x;
            s.depth_square_sum += p.pos.x * p.pos.x;
        }
    }
    return s;
}

MaterialParameters tungsten_parameters() {
    MaterialParameters mp = copper_parameters();
    mp.Z = {74.0};
    mp.m = {183.84};
    mp.Es = {8.79};
    mp.Ec = {1.0};
    return mp;
}

} // namespace

TEST(SingleIonBca, TheSameTargetInEveryGeometryGivesTheSameResults) {
    const MaterialParameters w = tungsten_parameters();
    const double density = 0.063; // 1/A^3
    const Material<Mesh0D> half = half_space(w, {density});
    const double t = half.geometry.energy_barrier_thickness / 1e-10; // A
    const double start = -0.5 * t;          // in the barrier region, outside the material
    const double depth = 1000, width = 500; // A: far beyond the ions' range

    const Material<Mesh1D> layer(w, Mesh1DInput{"ANGSTROM", {depth}, {{density}}, {1.0}});
    const std::vector<std::pair<double, double>> box = {
        {0, -width}, {depth, -width}, {depth, width}, {0, width}};
    const std::vector<std::pair<double, double>> region = {{-10 * t, -width - 10 * t},
                                                           {depth + 10 * t, -width - 10 * t},
                                                           {depth + 10 * t, width + 10 * t},
                                                           {-10 * t, width + 10 * t}};
    const Material<HomogeneousMesh2D> homogeneous(
        w, HomogeneousMesh2DInput{"ANGSTROM", box, region, {density}, 1.0});
    const Material<Mesh2D> triangles(w, Mesh2DInput{"ANGSTROM",
                                                    {{0, 1, 2}, {0, 2, 3}},
                                                    box,
                                                    {0, 1, 2, 3},
                                                    region,
                                                    {{density}, {density}},
                                                    {1.0, 1.0},
                                                    t});
    // A box of twelve triangles wound with outward normals.
    const std::vector<std::array<double, 3>> corners = {
        {0, -width, -width}, {depth, -width, -width}, {depth, width, -width}, {0, width, -width},
        {0, -width, width},  {depth, -width, width},  {depth, width, width},  {0, width, width}};
    const std::vector<std::array<std::uint32_t, 3>> faces = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7},
                                                             {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                                             {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    const Material<SolvarTriMesh> mesh(w, SolvarTriMeshInput{"ANGSTROM", {density}, 1.0, corners, faces});
    ASSERT_TRUE(mesh.geometry.inside({5e-8, 0, 0}));
    ASSERT_FALSE(mesh.geometry.inside({-1e-10, 0, 0}));

    const std::size_t ions = 2000;
    const IonStatistics reference = helium_on_tungsten(half, ions, start * 1e-10);
    ASSERT_GT(reference.reflected, ions / 5);
    ASSERT_GT(reference.stopped, ions / 5);
    const IonStatistics others[] = {
        helium_on_tungsten(layer, ions, start * 1e-10),
        helium_on_tungsten(homogeneous, ions, start * 1e-10),
        helium_on_tungsten(triangles, ions, start * 1e-10),
        helium_on_tungsten(mesh, ions, start * 1e-10),
    };
    const char* names[] = {"Mesh1D", "HomogeneousMesh2D", "Mesh2D", "SolvarTriMesh"};
    for (std::size_t i = 0; i < 4; ++i) {
        const IonStatistics& s = others[i];
        EXPECT_EQ(s.reflected + s.stopped, s.ions) << names[i];
        // Five standard errors of the difference: a false alarm about once in a million runs.
        EXPECT_NEAR(s.reflection(), reference.reflection(),
                    5.0 * std::sqrt(s.reflection_variance() + reference.reflection_variance()))
            << names[i];
        EXPECT_NEAR(s.mean_depth(), reference.mean_depth(),
                    5.0 * std::sqrt(s.mean_depth_variance() + reference.mean_depth_variance()))
            << names[i];
    }
}

TEST(SingleIonBca, LeavingWinsOverStopping) {
    // The simulation region is the material itself, so the barrier region around it lies outside.
    const std::vector<std::pair<double, double>> box = {{0, -50}, {50, -50}, {50, 50}, {0, 50}};
    const Material<HomogeneousMesh2D> tight(copper_parameters(),
                                            HomogeneousMesh2DInput{"ANGSTROM", box, box, {0.0847}, 1.0});
    // Below its cutoff, leaving the material through the surface in its first flight.
    rng::ScriptedDraws draws({0.0, 0.5, 0.5, 0.5});
    const std::vector<Particle> result =
        single_ion_bca(ion(39.948, 18.0, 10, 20, {0.5e-10, 0, 0}, {-1, 0, 0}, true), tight, no_recoils());
    EXPECT_EQ(draws.used(), 4u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].left);
    EXPECT_FALSE(result[0].stopped);
    EXPECT_TRUE(tight.geometry.inside_energy_barrier(result[0].pos));
    EXPECT_EQ(result[0].trajectory.size(), 2u); // the start and the final point
}

TEST(SingleIonBca, BelowTheCutoffItStopsOnlyInTheBarrierRegionAndGainsNoBindingEnergyThere) {
    MaterialParameters mp = copper_parameters();
    const Material<Mesh0D> cu = half_space(mp);
    const double t = cu.geometry.energy_barrier_thickness;
    Particle slow = ion(39.948, 18.0, 10, 20, {-1.5 * t, 0, 0}, {1, 0, 0});
    slow.Es = 1.0 * EV; // so that an entry would gain the target's binding energy
    // Step 1 ends beyond the barrier (a short first flight): not stopped. Step 2 ends inside it: stopped.
    rng::ScriptedDraws draws({0.5, 0.5, 0.1, 0.5, 0.5, 0.5, 0.5});
    const std::vector<Particle> result = single_ion_bca(slow, cu, no_recoils());
    EXPECT_EQ(draws.used(), 7u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].stopped);
    EXPECT_EQ(result[0].E, 10 * EV);
    EXPECT_TRUE(cu.geometry.inside_energy_barrier(result[0].pos));
    EXPECT_FALSE(cu.geometry.inside(result[0].pos));
}

TEST(SurfaceCrossing, PolygonEntryIntoTheMaterialCrossesWithoutRefraction) {
    // Inside a polygon, and on its ring, the nearest boundary point is the position itself: no normal.
    const std::vector<std::pair<double, double>> box = {{0, -50}, {50, -50}, {50, 50}, {0, 50}};
    const std::vector<std::pair<double, double>> region = {{-50, -100}, {100, -100}, {100, 100}, {-50, 100}};
    MaterialParameters mp = copper_parameters();
    mp.surface_binding_model = surface_binding::PLANAR{surface_binding_calculation::INDIVIDUAL{}};
    const Material<HomogeneousMesh2D> target(mp,
                                             HomogeneousMesh2DInput{"ANGSTROM", box, region, {0.0847}, 1.0});
    for (double x_after : {1e-10, 0.0}) {
        Particle p;
        p.pos_old = {-10e-10, 0, 0};
        p.pos = {x_after, 0.5e-10, 0};
        p.dir = {0.6, 0.8, 0};
        p.E = 10.0;
        p.Es = 4.0;
        EXPECT_EQ(surface_crossing(p, target), Crossing::entered);
        EXPECT_EQ(p.E, 14.0) << x_after;
        EXPECT_EQ(p.dir, (Vec3{0.6, 0.8, 0})) << x_after;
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

TEST(SingleIonBca, SphereAndBallAgree) {
    // He shot at a tungsten sphere from just inside its barrier region; they differ only on the surface
    // itself.
    const MaterialParameters w = tungsten_parameters();
    const Material<Sphere> sphere(w, SphereInput{"ANGSTROM", 500.0, {0.063}, 1.0});
    const Material<SolvarBall> ball(w, SolvarBallInput{"ANGSTROM", 500.0, {0.063}, 1.0});
    const double start = -(500e-10 + 0.5 * sphere.geometry.energy_barrier_thickness);
    auto statistics = [&](const auto& target) {
        Options options;
        options.track_recoils = false;
        IonStatistics s;
        for (int i = 0; i < 2000; ++i) {
            const std::vector<Particle> r =
                single_ion_bca(ion(4.0026, 2.0, 1000, 1, {start, 0, 0}, {1, 0, 0}), target, options);
            ++s.ions;
            if (r[0].left) ++s.reflected;
            if (r[0].stopped) {
                ++s.stopped;
                const double radius = norm(r[0].pos);
                s.depth_sum += radius;
                s.depth_square_sum += radius * radius;
            }
        }
        return s;
    };
    const IonStatistics a = statistics(sphere), b = statistics(ball);
    ASSERT_GT(a.stopped, 200u);
    EXPECT_NEAR(a.reflection(), b.reflection(),
                5.0 * std::sqrt(a.reflection_variance() + b.reflection_variance()));
    EXPECT_NEAR(a.mean_depth(), b.mean_depth(),
                5.0 * std::sqrt(a.mean_depth_variance() + b.mean_depth_variance()));
}

// ---------------------------------------------------------------------------------------------- the barrier

namespace {

// Copper whose surface binding (30 eV, the atoms' own as well) is above the energy of every atom below.
MaterialParameters strongly_bound_copper(const SurfaceBindingModel& model) {
    MaterialParameters mp = copper_parameters();
    mp.Es = {30.0};
    mp.surface_binding_model = model;
    return mp;
}

// n directions spread evenly over the sphere.
std::vector<Vec3> spread_directions(int n) {
    std::vector<Vec3> out;
    const double golden = PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        const double r = std::sqrt(1.0 - z * z);
        out.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    return out;
}

// Copper atoms of 25 eV set off from start in every direction, with their cascades: how many of all the
// particles left.
template <Geometry G> std::size_t atoms_that_left(const Material<G>& target, Vec3 start) {
    const Options options;
    std::size_t left = 0;
    for (const Vec3 dir : spread_directions(48)) {
        Particle atom = as_recoil(ion(63.54, 29.0, 25, 1, start, dir));
        atom.Es = 30.0 * EV;
        const std::vector<Particle> cascade = single_ion_bca(atom, target, options);
        for (const Particle& p : cascade)
            if (p.left) ++left;
    }
    return left;
}

} // namespace

TEST(SurfaceBarrier, AnAtomThatCannotPayNeverLeaves) {
    // Near a flat face, on a sphere and a ball, and at the edge of a cube, where the barrier region is one
    // thickness wide and a mirrored path need not come back.
    const std::vector<std::array<double, 3>> corners = {{0, 0, 0},  {40, 0, 0},  {40, 40, 0},  {0, 40, 0},
                                                        {0, 0, 40}, {40, 0, 40}, {40, 40, 40}, {0, 40, 40}};
    const std::vector<std::array<std::uint32_t, 3>> faces = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7},
                                                             {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                                             {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    const SurfaceBindingModel planar = surface_binding::TARGET{};
    const SurfaceBindingModel isotropic = surface_binding::ISOTROPIC{surface_binding_calculation::TARGET{}};
    for (const SurfaceBindingModel& model : {planar, isotropic}) {
        const MaterialParameters cu = strongly_bound_copper(model);
        const char* barrier = std::holds_alternative<surface_binding::ISOTROPIC>(model) ? "isotropic" : "planar";
        EXPECT_EQ(atoms_that_left(half_space(cu), {1e-10, 0, 0}), 0u) << "half-space, " << barrier;
        EXPECT_EQ(atoms_that_left(Material<Sphere>(cu, SphereInput{"ANGSTROM", 20.0, {0.0847}, 1.0}),
                                  {-19e-10, 0, 0}),
                  0u)
            << "sphere, " << barrier;
        EXPECT_EQ(atoms_that_left(Material<SolvarBall>(cu, SolvarBallInput{"ANGSTROM", 20.0, {0.0847}, 1.0}),
                                  {-19e-10, 0, 0}),
                  0u)
            << "ball, " << barrier;
        EXPECT_EQ(atoms_that_left(Material<SolvarTriMesh>(
                                      cu, SolvarTriMeshInput{"ANGSTROM", {0.0847}, 1.0, corners, faces}),
                                  {1e-10, 1e-10, 20e-10}),
                  0u)
            << "cube, " << barrier;
    }
}

TEST(SurfaceBarrier, AFlightOutOfTheSimulationRegionPaysOrIsSentBack) {
    // In the barrier region, heading straight out, with a gaseous flight far beyond the region: one step (an
    // azimuth, an impact parameter, the first-step and the mean-free-path draws, the partner's species).
    const Material<Mesh0D> cu = half_space(copper_parameters()); // Es 3.52 eV
    const double start = -0.5 * cu.geometry.energy_barrier_thickness;
    Options options = no_recoils();
    options.mean_free_path_model = mfp::GASEOUS{};
    const std::vector<double> one_long_flight = {0.5, 0.5, 0.999, 1e-300, 0.5};
    auto bound_argon = [&](double E_eV) {
        Particle p = argon(E_eV, {start, 0, 0}, {-1, 0, 0});
        p.Es = 1.0 * EV; // not zero: it pays the target's 3.52 eV
        return p;
    };
    {
        rng::ScriptedDraws draws(one_long_flight);
        const Particle r = single_ion_bca(bound_argon(10), cu, options)[0];
        EXPECT_TRUE(r.left);
        EXPECT_NEAR(r.E, (10 - 3.52) * EV, 1e-12 * EV); // paid on the way out
        EXPECT_LT(r.pos.x, -1e-7);
    }
    {
        // Too slow to pay, and below its cutoff: it stops where the flight began, turned back.
        rng::ScriptedDraws draws(one_long_flight);
        Particle slow = bound_argon(2);
        slow.Ec = 3 * EV;
        const Particle r = single_ion_bca(slow, cu, options)[0];
        EXPECT_EQ(draws.used(), one_long_flight.size());
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.E, 2 * EV);
        EXPECT_EQ(r.pos, (Vec3{start, 0, 0}));
        EXPECT_EQ(r.dir, (Vec3{1, 0, 0}));
    }
}

TEST(SurfaceBarrier, ACascadeInASlitCrossesItIntoTheOtherPiece) {
    // 1 keV Ar set off in the slit along +x from the near piece's barrier region, with its cascade. Whatever
    // leaves has paid its way out of the barrier region; whatever comes to rest lies within it; no ion comes
    // back untouched.
    const Options options;
    for (const double slit : {6.0, 7.0, 9.0}) {
        const Material<SolvarTriMesh> target = copper_boxes_with_a_slit(slit);
        std::size_t ions_stopped = 0;
        for (int i = 0; i < 100; ++i) {
            const std::vector<Particle> cascade =
                single_ion_bca(argon(1000, {16.5e-10, 100e-10, 100e-10}, {1, 0, 0}), target, options);
            ASSERT_TRUE(cascade[0].incident);
            if (cascade[0].stopped) ++ions_stopped;
            if (cascade[0].left) EXPECT_LT(cascade[0].E, 1000 * EV) << slit;
            for (const Particle& p : cascade) {
                EXPECT_NE(p.stopped, p.left) << slit;
                EXPECT_EQ(target.geometry.inside_energy_barrier(p.pos), p.stopped)
                    << slit << " A: at x = " << p.pos.x << ", E = " << p.E / EV << " eV";
            }
        }
        EXPECT_GT(ions_stopped, 50u) << slit;
    }
}
