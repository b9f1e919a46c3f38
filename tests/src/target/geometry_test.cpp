/*
 * Pins down the two targets that vary only along x: a uniform half-space and a stack of layers.
 * Inputs are converted to SI units, a barrier thickness is derived from the total density, and
 * points are then classified as material, barrier or simulation volume. Construction checks run in
 * a fixed order, which the tests fix by giving inputs with several faults at once and expecting
 * one message. Lookups answer for points outside the material and for NaN as well, so their
 * fallbacks are tested too.
 */
#include "target/geometry.h"

#include "core/error.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace corvane {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Mesh0D, ConvertsDensitiesAndDerivesTheBarrier) {
    const Mesh0D mesh({"ANGSTROM", {0.085, 0.0}, 1.5});
    EXPECT_DOUBLE_EQ(mesh.composition.densities[0], 8.5e28);
    EXPECT_EQ(mesh.composition.densities[1], 0.0);
    EXPECT_EQ(mesh.composition.concentrations, (std::vector<double>{1.0, 0.0}));
    // 2 n^(-1/3) / sqrt(pi) for n = 8.5e28 per cubic metre.
    EXPECT_EQ(mesh.composition.energy_barrier_thickness, 2.5663472347830343e-10);
    EXPECT_EQ(mesh.get_ck({-5.0, 1.0, 2.0}), 1.5);

    // A number also serves as a length unit. Here one unit is 2 m, so a density per cubic unit is
    // divided by 2^3 = 8, while the concentrations 1/4 and 3/4 don't depend on the unit.
    const Mesh0D pair({"2", {1.0, 3.0}, 1.0});
    EXPECT_EQ(pair.composition.densities, (std::vector<double>{1.0 / 8.0, 3.0 / 8.0}));
    EXPECT_EQ(pair.composition.concentrations, (std::vector<double>{0.25, 0.75}));
    // Comparing addresses shows that the mesh lends its own list, whatever the position, even NaN.
    EXPECT_EQ(&pair.get_densities({kNaN, 0, 0}), &pair.composition.densities);
}

TEST(Mesh0D, SurfaceBarrierAndSimulationLimits) {
    const Mesh0D mesh({"ANGSTROM", {0.085}, 1.0});
    const double t = mesh.composition.energy_barrier_thickness;
    // The material is x > 0, the barrier x > -t and the simulation volume x > -10 t, all strict.
    // Hence 0, -t and -10 t each fall just outside their region, and NaN, which fails every
    // comparison, is in none.
    const struct {
        double x;
        bool inside, barrier, simulation;
    } cases[] = {
        {1e-20, true, true, true},   {0.0, false, true, true},        {-t, false, false, true},
        {-9.999 * t, false, false, true}, {-10.0 * t, false, false, false}, {kNaN, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mesh.inside({c.x, 3.0, 4.0}), c.inside) << c.x;
        EXPECT_EQ(mesh.inside_energy_barrier({c.x, 3.0, 4.0}), c.barrier) << c.x;
        EXPECT_EQ(mesh.inside_simulation_boundary({c.x, 3.0, 4.0}), c.simulation) << c.x;
    }
    EXPECT_EQ(mesh.closest_point({-7.0, 3.0, 4.0}), (Vec3{0.0, 3.0, 4.0}));
}

TEST(Mesh0D, ChecksInOrder) {
    EXPECT_EQ(testing::error_message([] { Mesh0D({"M", {}, 1.0}); }), "Input Error: density list empty.");
    // The unit is read first.
    EXPECT_EQ(testing::error_message([] { Mesh0D({"nm", {}, 1.0}); }).rfind("Input errror: could nor parse length unit nm.", 0), 0u);
    // A zero total is accepted; its concentrations are NaN.
    const Mesh0D empty_total({"M", {0.0, 0.0}, 1.0});
    EXPECT_TRUE(std::isnan(empty_total.composition.concentrations[0]));
}

Mesh1DInput two_layers() {
    // 1 nm then 2 nm, densities per cubic nanometre.
    return {"NM", {1.0, 2.0}, {{0.05, 0.0}, {0.02, 0.08}}, {1.5, 2.5}};
}

TEST(Mesh1D, BuildsContiguousLayers) {
    const Mesh1D mesh(two_layers());
    ASSERT_EQ(mesh.layers.size(), 2u);
    EXPECT_EQ(mesh.top, 0.0);
    EXPECT_EQ(mesh.layers[0].depth_min, 0.0);
    EXPECT_EQ(mesh.layers[0].depth_max, 1e-9);
    EXPECT_EQ(mesh.layers[1].depth_min, 1e-9);
    // Written as the sum the layers are built from, not as 3e-9, because the comparison is exact
    // and the two may differ in the last bit.
    EXPECT_EQ(mesh.layers[1].depth_max, 1e-9 + 2.0 * 1e-9);
    EXPECT_EQ(mesh.bottom, mesh.layers[1].depth_max);
    EXPECT_DOUBLE_EQ(mesh.layers[1].densities[1], 8e25);
    EXPECT_DOUBLE_EQ(mesh.layers[1].concentrations[0], 0.2);
    // Each side takes its barrier from the layer it borders: 0.05 + 0.0 per cubic nanometre gives
    // 5e25 at the top, 0.02 + 0.08 gives 1e26 at the bottom. That is about 3.06 nm and 2.43 nm, so
    // the two limits must not be swapped.
    EXPECT_DOUBLE_EQ(mesh.top_energy_barrier_thickness, 2.0 * std::pow(5e25, -1.0 / 3.0) / std::sqrt(M_PI));
    EXPECT_DOUBLE_EQ(mesh.bottom_energy_barrier_thickness, 2.0 * std::pow(1e26, -1.0 / 3.0) / std::sqrt(M_PI));
}

TEST(Mesh1D, EveryLayerNeedsACorrectionFactor) {
    // A 2 nm film on 50 nm with one factor would otherwise end at 2 nm, and every ion pass through it.
    EXPECT_EQ(testing::error_message([] { Mesh1D({"NM", {2.0, 50.0}, {{0.05}, {0.02}}, {1.0}}); }),
              "Input error: 1 electronic stopping correction factors for 2 layers; give one per layer.");
    // Surplus factors are ignored.
    EXPECT_EQ(Mesh1D({"NM", {1.0}, {{0.05}}, {3.0, 4.0, 5.0}}).layers.size(), 1u);
    // Empty density lists everywhere are accepted and looked up as empty.
    const Mesh1D hollow({"NM", {1.0}, {{}}, {1.0}});
    EXPECT_TRUE(hollow.get_densities({0.5e-9, 0, 0}).empty());
}

TEST(Mesh1D, ChecksInOrder) {
    const std::string ck_empty = "Input Error: Electronic stopping correction factor list empty.";
    const std::string unequal = "assertion `left == right` failed: Input error: coordinates and data of unequal "
                                "length.\n  left: 3\n right: 2";
    // A zero or NaN thickness gets this message as well as a negative one: a layer is accepted
    // only if its thickness compares greater than zero.
    const std::string negative = "Layer cannot have negative thickness.";
    // Most inputs break more than one rule, and the message tells which check comes first: empty
    // factor list, unit, equal density list sizes, thicknesses against density lists, factor
    // count, then the layers themselves. Moving a check changes the message a user sees.
    const struct {
        Mesh1DInput input;
        std::string message;
    } cases[] = {
        {{"nm", {1.0}, {{1.0}}, {}}, ck_empty},
        {{"nm", {1.0}, {{1.0}, {1.0, 2.0}}, {1.0}},
         "Input errror: could nor parse length unit nm. Use a valid float or one of ANGSTROM, NM, MICRON, CM, MM, M: "
         "invalid number"},
        {{"NM", {1.0, 2.0, 3.0}, {{1.0}, {1.0, 2.0}}, {1.0}}, "Input error: all layer density lists must be the same size."},
        {{"NM", {1.0, 2.0, 3.0}, {{1.0}, {1.0}}, {1.0}}, unequal},
        {{"NM", {1.0, 0.0}, {{1.0}, {1.0}}, {1.0, 1.0}}, negative},
        {{"NM", {-1.0}, {{1.0}}, {1.0}}, negative},
        {{"NM", {kNaN}, {{1.0}}, {1.0}}, negative},
        // Counts first: a missing factor is reported before the layer it belongs to is built.
        {{"NM", {1.0, 0.0}, {{1.0}, {1.0}}, {1.0}},
         "Input error: 1 electronic stopping correction factors for 2 layers; give one per layer."},
        {{"NM", {}, {}, {1.0}},
         "Input error: a layered geometry needs at least one layer; layer_thicknesses and densities are empty."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::error_message([&] { Mesh1D{c.input}; }), c.message) << c.message;
}

TEST(Mesh1D, LayerLookupAtBoundaries) {
    const Mesh1D mesh(two_layers());
    const double t = mesh.top_energy_barrier_thickness;
    const double b = mesh.bottom_energy_barrier_thickness;
    // A depth of 1e-9 belongs to both layers' limits and goes to the upper one. Points at or above
    // the top use the first layer and points at or below the bottom the last. NaN matches no layer
    // and ends with the last one, though it is in no region.
    const struct {
        double x;
        double ck;
        bool inside, barrier, simulation;
    } cases[] = {
        {0.5e-9, 1.5, true, true, true},
        {1e-9, 1.5, true, true, true},           // a layer holds its depth_max
        {1.0000001e-9, 2.5, true, true, true},
        {mesh.bottom, 2.5, false, true, true},   // the bottom is outside and answers with the last layer
        {0.0, 1.5, false, true, true},           // so is the top, with the first layer
        {-t, 1.5, false, false, true},
        {-10.0 * t, 1.5, false, false, false},
        {mesh.bottom + b, 2.5, false, false, true},
        {mesh.bottom + 10.0 * b, 2.5, false, false, false},
        {kNaN, 2.5, false, false, false},
    };
    for (const auto& c : cases) {
        const Vec3 p{c.x, 7.0, -7.0};
        EXPECT_EQ(mesh.get_ck(p), c.ck) << c.x;
        EXPECT_EQ(&mesh.get_densities(p), c.ck == 1.5 ? &mesh.layers[0].densities : &mesh.layers[1].densities);
        EXPECT_EQ(&mesh.get_concentrations(p),
                  c.ck == 1.5 ? &mesh.layers[0].concentrations : &mesh.layers[1].concentrations);
        EXPECT_EQ(mesh.inside(p), c.inside) << c.x;
        EXPECT_EQ(mesh.inside_energy_barrier(p), c.barrier) << c.x;
        EXPECT_EQ(mesh.inside_simulation_boundary(p), c.simulation) << c.x;
    }
}

TEST(Mesh1D, ClosestPointPrefersTheTopOnATie) {
    const Mesh1D mesh(two_layers());
    // The middle of the 3 nm stack is 1.5 nm from both faces and goes to the top. At 0.6 of the
    // depth the distances are 1.8 and 1.2 nm, so the bottom wins.
    EXPECT_EQ(mesh.closest_point({mesh.bottom / 2.0, 1.0, 2.0}), (Vec3{0.0, 1.0, 2.0}));
    EXPECT_EQ(mesh.closest_point({mesh.bottom * 0.6, 1.0, 2.0}), (Vec3{mesh.bottom, 1.0, 2.0}));
    EXPECT_EQ(mesh.closest_point({-1.0, 1.0, 2.0}), (Vec3{0.0, 1.0, 2.0}));
}

TEST(DensityLists, EmptyDensityListTotalsZero) {
    EXPECT_EQ(density_total({}), 0.0);
    // Fixes summation from left to right: in doubles, 0.1 + (0.2 + 0.3) differs from this in the
    // last bit.
    EXPECT_EQ(density_total({0.1, 0.2, 0.3}), (0.1 + 0.2) + 0.3);
    EXPECT_TRUE(concentrations_of({}).empty());
}

} // namespace
} // namespace corvane
