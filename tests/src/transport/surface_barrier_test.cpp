// The surface barrier: crossings, refraction, sending back, and whole cascades at the surface.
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
#include "transport/surface_barrier.h"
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
    const double t = planar.geometry().composition.energy_barrier_thickness;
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
    p.pos = {-2.0 * layers.geometry().top_energy_barrier_thickness, 0, 0}; // beyond the top barrier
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
        ASSERT_TRUE(target.geometry().inside_energy_barrier(p.pos_old)) << c.name;
        ASSERT_FALSE(target.geometry().inside_energy_barrier(p.pos)) << c.name;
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
    const double start = -0.5 * cu.geometry().composition.energy_barrier_thickness;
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
                EXPECT_EQ(target.geometry().inside_energy_barrier(p.pos), p.stopped)
                    << slit << " A: at x = " << p.pos.x << ", E = " << p.E / EV << " eV";
            }
        }
        EXPECT_GT(ions_stopped, 50u) << slit;
    }
}
