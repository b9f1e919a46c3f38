// The collision geometries of a step: the draws, the rings of equal area, the high-energy path.
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/random.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/free_flight.h"

#include "src/transport/transport_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

namespace {

constexpr double SQRT_PI = 1.772453850905516;
constexpr double TWO_PI = 6.283185307179586;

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

} // namespace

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
    const double capped = 0.05 * h.E / (ck * (S[0] * c.geometry().composition.densities[0]));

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
