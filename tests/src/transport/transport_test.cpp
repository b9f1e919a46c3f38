// Whole cascades on small targets, often with scripted random draws: the order in which particles are
// followed, the cutoff, the energy records, conservation, and one target in every geometry.
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/random.h"
#include "target/geometry.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "target/ball.h"
#include "target/trimesh_target.h"
#include "target/sphere.h"
#include "transport/transport.h"

#include "src/transport/transport_fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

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

TEST(SingleIonBca, CutoffIsStrictAndAFlightFollowsTheDirectionBeforeItsCollisions) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry().composition.energy_barrier_thickness; // the largest impact parameter is t / 2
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

TEST(SingleIonBca, NaNEnergyStopsTheRun) {
    const Material<Mesh0D> cu = half_space(copper_parameters());
    const double t = cu.geometry().composition.energy_barrier_thickness;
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
    const double t = half.geometry().composition.energy_barrier_thickness / 1e-10; // A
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
    ASSERT_TRUE(mesh.geometry().inside({5e-8, 0, 0}));
    ASSERT_FALSE(mesh.geometry().inside({-1e-10, 0, 0}));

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
    EXPECT_TRUE(tight.geometry().inside_energy_barrier(result[0].pos));
    EXPECT_EQ(result[0].trajectory.size(), 2u); // the start and the final point
}

TEST(SingleIonBca, BelowTheCutoffItStopsOnlyInTheBarrierRegionAndGainsNoBindingEnergyThere) {
    MaterialParameters mp = copper_parameters();
    const Material<Mesh0D> cu = half_space(mp);
    const double t = cu.geometry().composition.energy_barrier_thickness;
    Particle slow = ion(39.948, 18.0, 10, 20, {-1.5 * t, 0, 0}, {1, 0, 0});
    slow.Es = 1.0 * EV; // so that an entry would gain the target's binding energy
    // Step 1 ends beyond the barrier (a short first flight): not stopped. Step 2 ends inside it: stopped.
    rng::ScriptedDraws draws({0.5, 0.5, 0.1, 0.5, 0.5, 0.5, 0.5});
    const std::vector<Particle> result = single_ion_bca(slow, cu, no_recoils());
    EXPECT_EQ(draws.used(), 7u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].stopped);
    EXPECT_EQ(result[0].E, 10 * EV);
    EXPECT_TRUE(cu.geometry().inside_energy_barrier(result[0].pos));
    EXPECT_FALSE(cu.geometry().inside(result[0].pos));
}

TEST(SingleIonBca, SphereAndBallAgree) {
    // He shot at a tungsten sphere from just inside its barrier region; they differ only on the surface
    // itself.
    const MaterialParameters w = tungsten_parameters();
    const Material<Sphere> sphere(w, SphereInput{"ANGSTROM", 500.0, {0.063}, 1.0});
    const Material<SolvarBall> ball(w, SolvarBallInput{"ANGSTROM", 500.0, {0.063}, 1.0});
    const double start = -(500e-10 + 0.5 * sphere.geometry().composition.energy_barrier_thickness);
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
