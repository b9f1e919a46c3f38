#include "target/mesh2d.h"

#include "core/error.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

namespace corvane {
namespace {

// The unit square split along its diagonal (0,0)-(1,1) into a lower and an upper cell, in metres; the boundary
// is the square.
Mesh2DInput square_mesh() {
    Mesh2DInput in;
    in.length_unit = "M";
    in.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    in.triangles = {{0, 1, 2}, {0, 2, 3}};
    in.boundary = {0, 1, 2, 3};
    in.simulation_boundary_points = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
    in.densities = {{3.0, 1.0}, {1.0, 1.0}};
    in.electronic_stopping_correction_factors = {0.5, 0.7};
    in.energy_barrier_thickness = 0.1;
    return in;
}

TEST(Mesh2D, BuildsCellsInSIUnits) {
    Mesh2DInput in = square_mesh();
    in.length_unit = "NM";
    const Mesh2D mesh(in);
    ASSERT_EQ(mesh.cells().size(), 2u);
    const Cell2D& lower = mesh.cells()[0];
    EXPECT_EQ(lower.triangle.x2, 1e-9);
    EXPECT_EQ(lower.triangle.y3, 1e-9);
    EXPECT_EQ(lower.triangle.segments[1], (std::array<double, 4>{1e-9, 0, 1e-9, 1e-9}));
    EXPECT_EQ(lower.densities[0], 3.0 / ((1e-9 * 1e-9) * 1e-9));
    EXPECT_EQ(lower.concentrations, (std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(mesh.energy_barrier_thickness, 0.1 * 1e-9);
    EXPECT_EQ(mesh.boundary.ring().size(), 5u); // closed by the kit
    EXPECT_EQ(mesh.simulation_boundary.ring()[2], (polygon::Point2{2e-9, 2e-9}));
}

TEST(Mesh2D, EveryTriangleNeedsACorrectionFactor) {
    Mesh2DInput in = square_mesh();
    in.points.push_back({0.5, 2});
    in.triangles.push_back({3, 2, 4});
    in.densities.push_back({1.0, 0.0});
    EXPECT_EQ(testing::error_message([&] { Mesh2D mesh(in); }),
              "Input error: 2 electronic stopping correction factors for 3 triangles; give one per triangle.");
    in.electronic_stopping_correction_factors = {1, 2, 3, 4};
    EXPECT_EQ(Mesh2D(in).cells().size(), 3u); // surplus factors are ignored
}

TEST(Mesh2D, RefusalsInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(Mesh2DInput&)> spoil;
        std::string message;
    };
    const std::string unit_message = "Input errror: could nor parse length unit angstrom. Use a valid float or one "
                                     "of ANGSTROM, NM, MICRON, CM, MM, M";
    const std::vector<Case> cases = {
        {"no factors before a bad unit",
         [](Mesh2DInput& in) {
             in.electronic_stopping_correction_factors.clear();
             in.length_unit = "angstrom";
         },
         "Input Error: Electronic stopping correction factor list empty."},
        {"bad unit before unequal lists",
         [](Mesh2DInput& in) {
             in.length_unit = "angstrom";
             in.densities[1].push_back(1.0);
         },
         unit_message},
        {"unequal density lists before unequal counts",
         [](Mesh2DInput& in) {
             in.densities[1].push_back(1.0);
             in.densities.push_back({1.0, 1.0});
         },
         "Input error: all triangle density lists must be the same size."},
        {"three triangles, two density lists",
         [](Mesh2DInput& in) { in.triangles.push_back({0, 1, 3}); },
         "assertion `left == right` failed: Input error: coordinates and data of unequal length.\n  left: 3\n right: "
         "2"},
        {"triangle index out of range",
         [](Mesh2DInput& in) { in.triangles[1] = {0, 2, 7}; },
         "Input error: triangle 1 names point 7, but there are only 4 points."},
        {"boundary index out of range",
         [](Mesh2DInput& in) { in.boundary.push_back(4); },
         "Input error: boundary entry 4 names point 4, but there are only 4 points."},
        {"no cells",
         [](Mesh2DInput& in) {
             in.triangles.clear();
             in.densities.clear();
         },
         "Input error: a 2D mesh needs at least one cell; triangles is empty."},
    };
    for (const Case& c : cases) {
        Mesh2DInput in = square_mesh();
        c.spoil(in);
        const std::string message = testing::error_message([&] { Mesh2D mesh(in); });
        if (c.message == unit_message) EXPECT_TRUE(message.starts_with(c.message + ": ")) << c.what << ": " << message;
        else EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(Mesh2D, LookupInsideTakesTheFirstCellHoldingThePoint) {
    const Mesh2D mesh(square_mesh());
    EXPECT_EQ(mesh.get_ck({0.7, 0.2, 0}), 0.5);
    EXPECT_EQ(mesh.get_ck({0.2, 0.7, 5}), 0.7);
    EXPECT_EQ(mesh.get_ck({0.5, 0.5, 0}), 0.5); // on the shared edge: the earlier cell
    EXPECT_EQ(mesh.get_densities({0.25, 0.25, 0}), mesh.cells()[0].densities);
    EXPECT_EQ(&mesh.get_concentrations({0.2, 0.7, 0}), &mesh.cells()[1].concentrations); // lent, not copied
}

// On the shared edge (0,0)-(3,1) the barycentric coordinates of this point round outside both cells; the exact
// test still finds it in the first.
TEST(Mesh2D, PointOnASharedEdgeMissedByRoundingIsStillFound) {
    Mesh2DInput in = square_mesh();
    in.points = {{0, 0}, {3, 1}, {0.7, 2.9}, {2.3, -1.7}};
    in.triangles = {{0, 1, 2}, {1, 0, 3}};
    in.boundary = {0, 3, 1, 2};
    const Mesh2D mesh(in);
    const double x = 0.12890625, y = 0.04296875; // = (3, 1) / 23.272727...: exactly on the edge
    ASSERT_FALSE(mesh.cells()[0].triangle.contains(x, y));
    ASSERT_FALSE(mesh.cells()[1].triangle.contains(x, y));
    ASSERT_TRUE(mesh.inside({x, y, 0}));
    EXPECT_EQ(mesh.get_ck({x, y, 0}), 0.5);
}

TEST(Mesh2D, LookupOutsideTakesTheNearestCell) {
    const Mesh2D mesh(square_mesh());
    EXPECT_EQ(mesh.get_ck({1.5, 0.5, 0}), 0.5);
    EXPECT_EQ(mesh.get_ck({-0.5, 0.5, 0}), 0.7);
    EXPECT_EQ(mesh.get_ck({2, 2, 0}), 0.5); // equally near both at the corner (1, 1): the first cell
    EXPECT_EQ(mesh.get_ck({1, 1, 0}), 0.5); // on the boundary ring: not inside, both cells at distance 0
    EXPECT_EQ(mesh.get_ck({NAN, 0.5, 0}), 0.5); // no distance wins: the first cell
}

TEST(Mesh2D, DistanceToTheNearestEdge) {
    const Mesh2D mesh(square_mesh());
    const Cell2D& lower = mesh.cells()[0]; // (0,0) (1,0) (1,1)
    EXPECT_EQ(lower.distance_to(0.5, -2), 2.0);      // foot on edge 1
    EXPECT_EQ(lower.distance_to(4, 5), 5.0);         // beyond vertex (1, 1): |(3, 4)|
    EXPECT_EQ(lower.distance_to(-3, -4), 5.0);       // beyond vertex (0, 0)
    EXPECT_DOUBLE_EQ(lower.distance_to(0, 1), std::sqrt(0.5)); // foot on the diagonal
}

TEST(Mesh2D, PointInsideTheBoundaryButInNoCell) {
    Mesh2DInput in = square_mesh();
    in.points.push_back({0, 3});
    in.boundary = {0, 1, 2, 4}; // reaches beyond the cells
    const Mesh2D mesh(in);
    const Vec3 p{0.1, 2, 0};
    ASSERT_TRUE(mesh.inside(p));
    EXPECT_EQ(testing::error_message([&] { mesh.get_densities(p); }),
              "Geometry error: point (0.1, 2) not found in any cell of the mesh.");
    EXPECT_EQ(testing::error_message([&] { mesh.get_ck(p); }), "Geometry error: point (0.1, 2) not found in any cell of the mesh.");
    EXPECT_EQ(testing::error_message([&] { mesh.get_concentrations(p); }),
              "Geometry error: method inside() is returning true for points outside all cells. Check boundary "
              "points.");
}

TEST(Mesh2D, ZeroLengthSideStopsEveryNearestSearch) {
    Mesh2DInput in = square_mesh();
    in.points.push_back({5, 5});
    in.triangles.push_back({4, 4, 1});
    in.densities.push_back({1, 1});
    in.electronic_stopping_correction_factors.push_back(1);
    const Mesh2D mesh(in);
    const std::string message =
        "Geometry error: mesh contains triangle with zero-length side. (x1, y1), (x2, y2) = (5, 5) (5, 5)";
    EXPECT_EQ(testing::error_message([&] { mesh.get_ck({-3, 0.5, 0}); }), message);
    EXPECT_EQ(testing::error_message([&] { mesh.inside_energy_barrier({-3, 0.5, 0}); }), message);
    EXPECT_EQ(mesh.get_ck({0.7, 0.2, 0}), 0.5); // inside the boundary nothing is measured
}

// The barrier is measured from the nearest cell's edges, not from the boundary ring nor from the solid cell.
TEST(Mesh2D, BarrierFromTheNearestCell) {
    Mesh2DInput in = square_mesh();
    in.boundary = {0, 1, 2}; // only the lower cell is material
    const Mesh2D mesh(in);
    EXPECT_FALSE(mesh.inside({0.2, 0.7, 0}));
    EXPECT_FALSE(mesh.inside_energy_barrier({0.2, 0.7, 0})); // in the upper cell, 0.2 from its edge x = 0
    EXPECT_TRUE(mesh.inside_energy_barrier({0.05, 0.7, 0}));
    EXPECT_TRUE(mesh.inside_energy_barrier({1.05, 0.5, 0}));
    EXPECT_FALSE(mesh.inside_energy_barrier({1.1, 0.5, 0})); // 0.10000000000000009 is not below 0.1
    EXPECT_FALSE(mesh.inside_energy_barrier({NAN, 0.5, 0}));
}

TEST(Mesh2D, ClosestPointAndSimulationBoundary) {
    Mesh2DInput in = square_mesh();
    const Mesh2D mesh(in);
    EXPECT_EQ(mesh.closest_point({1.5, 0.25, 7}), (Vec3{1, 0.25, 7}));
    EXPECT_EQ(mesh.closest_point({0.5, 0.25, 7}), (Vec3{0.5, 0.25, 7})); // inside: the point itself
    EXPECT_TRUE(mesh.inside_simulation_boundary({1.9, -0.9, 0}));
    EXPECT_FALSE(mesh.inside_simulation_boundary({2, 0, 0}));
    EXPECT_EQ(testing::error_message([&] { mesh.closest_point({NAN, 0, 1}); }),
              "Geometry error: closest point routine failed to find single closest point to (NaN, 0, 1).");

    in.simulation_boundary_points.clear();
    EXPECT_FALSE(Mesh2D(in).inside_simulation_boundary({0.5, 0.5, 0}));
}

// The lookup as a walk over every cell in input order: the first cell holding a point inside the boundary (the
// exact test only when the barycentric one finds none), else the first of the nearest cells by a strict
// comparison. Gives the cell's correction factor (-1 for no cell) and the barrier answer.
struct WalkAnswer {
    double ck;
    bool in_barrier;
};

WalkAnswer walk_lookup(const Mesh2D& mesh, double x, double y) {
    if (mesh.inside({x, y, 0})) {
        for (const Cell2D& cell : mesh.cells())
            if (cell.triangle.contains(x, y)) return {cell.electronic_stopping_correction_factor, true};
        for (const Cell2D& cell : mesh.cells())
            if (cell.triangle.contains_exactly(x, y)) return {cell.electronic_stopping_correction_factor, true};
        return {-1, true};
    }
    double best = DBL_MAX;
    std::size_t nearest = 0;
    for (std::size_t k = 0; k < mesh.cells().size(); ++k)
        if (mesh.cells()[k].distance_to(x, y) < best) {
            best = mesh.cells()[k].distance_to(x, y);
            nearest = k;
        }
    return {mesh.cells()[nearest].electronic_stopping_correction_factor,
            mesh.cells()[nearest].distance_to(x, y) < mesh.energy_barrier_thickness};
}

// The grid behind the lookups returns what a walk over every cell in order returns, on cell edges and vertices,
// for thin cells and for points far outside.
TEST(Mesh2D, IndexedLookupsMatchAWalkOverEveryCell) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Mesh2DInput in;
    in.length_unit = "NM";
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const bool inner = i > 0 && i < n && j > 0 && j < n;
            const double jitter = inner ? 0.3 * (unit(gen) - 0.5) : 0.0;
            in.points.push_back({i + jitter, j + jitter * (j % 3 == 0 ? 1e-9 : 1.0)});
        }
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            in.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            in.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    // A sliver along the bottom edge, listed last, and the boundary along the outline.
    in.points.push_back({20, 1e-12});
    in.triangles.push_back({at(0, 0), at(n, 0), in.points.size() - 1});
    for (int i = 0; i < n; ++i) in.boundary.push_back(at(i, 0));
    for (int j = 0; j < n; ++j) in.boundary.push_back(at(n, j));
    for (int i = n; i > 0; --i) in.boundary.push_back(at(i, n));
    for (int j = n; j > 0; --j) in.boundary.push_back(at(0, j));
    for (std::size_t k = 0; k < in.triangles.size(); ++k) {
        in.densities.push_back({static_cast<double>(k), 1.0});
        in.electronic_stopping_correction_factors.push_back(static_cast<double>(k));
    }
    in.energy_barrier_thickness = 0.5;
    const Mesh2D mesh(in);

    const auto walk = [&](double x, double y) { return walk_lookup(mesh, x, y).ck; };
    for (int k = 0; k < 20000; ++k) {
        double x, y;
        if (k % 3 == 0) { // on an edge of a cell, up to rounding
            const auto& s = mesh.cells()[k % mesh.cells().size()].triangle.segments[k % 3 == 0 ? (k / 3) % 3 : 0];
            const double t = (k / 9) % 5 == 0 ? 0.0 : unit(gen);
            x = s[0] + t * (s[2] - s[0]);
            y = s[1] + t * (s[3] - s[1]);
        } else {
            x = (unit(gen) * 1.6 - 0.3) * n * 1e-9;
            y = (unit(gen) * 1.6 - 0.3) * n * 1e-9;
        }
        ASSERT_EQ(mesh.get_ck({x, y, 0}), walk(x, y)) << k << ": " << x << ", " << y;
    }
    EXPECT_EQ(mesh.get_ck({1e-3, -5e-4, 0}), walk(1e-3, -5e-4)); // far away
}

// On a mesh of whole-numbered squares, half-numbered points sit on shared edges and vertices inside the boundary
// and at equal distance from several cells outside it. With the cells listed in shuffled order the grid meets
// them out of order, so only the tie rules (first in input order) make it agree with the walk.
TEST(Mesh2D, IndexedTiesFollowTheWalk) {
    Mesh2DInput in;
    in.length_unit = "M"; // every distance below is exact
    const int n = 8;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            in.points.push_back({i, j});
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (i % 3 != 1 && j % 3 != 1) { // squares with gaps between them, so that ties span distant cells
                in.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                in.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    std::shuffle(in.triangles.begin(), in.triangles.end(), std::mt19937_64(17));
    for (std::size_t k = 0; k < in.triangles.size(); ++k) {
        in.densities.push_back({1.0});
        in.electronic_stopping_correction_factors.push_back(static_cast<double>(k));
    }
    in.boundary = {at(2, 2), at(4, 2), at(4, 4), at(2, 4)}; // a solid block; cells outside it are measured
    in.energy_barrier_thickness = 0.5;                      // reached exactly from half-numbered points
    const Mesh2D mesh(in);
    for (int j = -6; j <= 2 * n + 6; ++j)
        for (int i = -6; i <= 2 * n + 6; ++i) {
            const double x = i * 0.5, y = j * 0.5;
            const WalkAnswer expected = walk_lookup(mesh, x, y);
            ASSERT_EQ(mesh.get_ck({x, y, 0}), expected.ck) << x << ", " << y;
            ASSERT_EQ(mesh.inside_energy_barrier({x, y, 0}), expected.in_barrier) << x << ", " << y;
        }
}

// A half-disk cut into 3000 slivers that all meet at one point of its straight side: every grid bin there holds
// all of them, so the lookups go to the cell tree. Listed in shuffled order, asked near the meeting point (in
// the material, on the slivers' shared edges, outside, and where every sliver is equally near), the lookups
// and the barrier answer as the walk does.
TEST(Mesh2D, FanOfSliversMatchesAWalkOverEveryCell) {
    Mesh2DInput in;
    in.length_unit = "NM";
    const int n = 3000;
    const double r = 50;
    in.points.push_back({0.0, 0.0});
    for (int k = 0; k <= n; ++k) {
        const double theta = M_PI * (static_cast<double>(k) / n - 0.5);
        in.points.push_back({r * std::cos(theta), r * std::sin(theta)});
    }
    for (std::size_t k = 1; k <= static_cast<std::size_t>(n); ++k)
        in.triangles.push_back({0, k, k + 1});
    std::mt19937_64 gen(41);
    std::shuffle(in.triangles.begin(), in.triangles.end(), gen);
    for (std::size_t k = 0; k < in.triangles.size(); ++k) {
        in.densities.push_back({1.0});
        in.electronic_stopping_correction_factors.push_back(static_cast<double>(k));
    }
    for (std::size_t k = 0; k <= static_cast<std::size_t>(n) + 1; ++k)
        in.boundary.push_back(k);
    in.energy_barrier_thickness = 0.25;
    const Mesh2D mesh(in);

    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int inside = 0, outside = 0;
    for (int k = 0; k < 6000; ++k) {
        double x, y;
        const double radius = r * 1e-9 * std::pow(10.0, -6 * unit(gen)), angle = M_PI * (2 * unit(gen) - 1);
        if (k % 4 == 0) { // on a shared edge, up to rounding
            const auto& [px, py] = in.points[1 + k % n];
            const double t = unit(gen) * std::pow(10.0, -6 * unit(gen));
            x = t * px * 1e-9;
            y = t * py * 1e-9;
        } else if (k % 4 == 1) { // every sliver as near as the meeting point, or nearly so
            x = -radius;
            y = k % 8 == 1 ? 0.0 : radius * 1e-6 * (unit(gen) - 0.5);
        } else {
            x = radius * std::cos(angle);
            y = radius * std::sin(angle);
        }
        const WalkAnswer expected = walk_lookup(mesh, x, y);
        ASSERT_EQ(mesh.get_ck({x, y, 0}), expected.ck) << k << ": " << x << ", " << y;
        ASSERT_EQ(mesh.inside_energy_barrier({x, y, 0}), expected.in_barrier) << k << ": " << x << ", " << y;
        (mesh.inside({x, y, 0}) ? inside : outside)++;
    }
    EXPECT_GT(inside, 1500);
    EXPECT_GT(outside, 1500);
}

TEST(HomogeneousMesh2D, BuildsFromItsRing) {
    const HomogeneousMesh2D mesh({"ANGSTROM", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{-50, -50}, {60, -50}, {60, 60}},
                                  {0.085, 0.0}, 2.0});
    EXPECT_EQ(mesh.composition.densities, (std::vector<double>{0.085 / ((1e-10 * 1e-10) * 1e-10), 0.0}));
    EXPECT_EQ(mesh.composition.concentrations, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(mesh.composition.energy_barrier_thickness, 2.5663472347830343e-10);
    EXPECT_EQ(mesh.get_ck({-1, 0, 0}), 2.0);
    EXPECT_EQ(mesh.boundary.ring().back(), (polygon::Point2{0, 0}));
    EXPECT_TRUE(testing::error_message([] { HomogeneousMesh2D m({"nm", {}, {}, {}, 1.0}); })
                    .starts_with("Input errror: could nor parse length unit nm. "));
}

TEST(HomogeneousMesh2D, PointQuestions) {
    const double t = 2.5663472347830343e-10, A = 1e-10;
    const HomogeneousMesh2D mesh({"ANGSTROM", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{-50, -50}, {60, -50}, {60, 60}},
                                  {0.085, 0.0}, 2.0});
    EXPECT_TRUE(mesh.inside({5 * A, 5 * A, 0}));
    // On the ring: not inside, but in the barrier, and its own closest point (with its z).
    EXPECT_FALSE(mesh.inside({10 * A, 5 * A, 3}));
    EXPECT_TRUE(mesh.inside_energy_barrier({10 * A, 5 * A, 3}));
    EXPECT_EQ(mesh.closest_point({10 * A, 5 * A, 3}), (Vec3{10 * A, 5 * A, 3}));
    EXPECT_TRUE(mesh.inside_energy_barrier({5 * A, -0.9 * t, 0}));
    EXPECT_FALSE(mesh.inside_energy_barrier({5 * A, -1.1 * t, 0}));
    EXPECT_EQ(mesh.closest_point({5 * A, -3 * A, -1}), (Vec3{5 * A, 0, -1}));
    EXPECT_TRUE(mesh.inside_simulation_boundary({10 * A, 0, 0}));
    EXPECT_FALSE(mesh.inside_simulation_boundary({0, 0, 0})); // on the simulation ring
    EXPECT_FALSE(mesh.inside_simulation_boundary({-50 * A, 59 * A, 0}));

    const HomogeneousMesh2D no_ring({"M", {}, {}, {1.0}, 2.0});
    const std::string failure =
        "Geometry error: closest point routine failed to find single closest point to (1, 2, 3).";
    EXPECT_EQ(testing::error_message([&] { no_ring.closest_point({1, 2, 3}); }), failure);
    EXPECT_EQ(testing::error_message([&] { no_ring.inside_energy_barrier({1, 2, 3}); }), failure);
}

} // namespace
} // namespace corvane
