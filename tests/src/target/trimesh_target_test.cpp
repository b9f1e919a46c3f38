#include "target/trimesh_target.h"

#include "core/error.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace corvane {
namespace {

const std::string length_message = "Input errror: could nor parse length unit ";

// Triangles with the outward direction each is meant to face; the winding is fixed to match it (or to oppose
// it for an inward mesh).
struct Soup {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> indices;

    void add(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c, Vec3 outward, bool inward) {
        const Vec3 A{a[0], a[1], a[2]}, B{b[0], b[1], b[2]}, C{c[0], c[1], c[2]};
        const Vec3 u = B - A, v = C - A;
        const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c});
        if ((dot(n, outward) > 0) != inward) indices.push_back({base, base + 1, base + 2});
        else indices.push_back({base, base + 2, base + 1});
    }
    void quad(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c, std::array<double, 3> d,
              Vec3 outward, bool inward) {
        add(a, b, c, outward, inward);
        add(a, c, d, outward, inward);
    }
};

Soup cube(double side, bool inward = false) {
    Soup s;
    const double a = side;
    s.quad({0, 0, 0}, {0, a, 0}, {0, a, a}, {0, 0, a}, {-1, 0, 0}, inward);
    s.quad({a, 0, 0}, {a, a, 0}, {a, a, a}, {a, 0, a}, {1, 0, 0}, inward);
    s.quad({0, 0, 0}, {a, 0, 0}, {a, 0, a}, {0, 0, a}, {0, -1, 0}, inward);
    s.quad({0, a, 0}, {a, a, 0}, {a, a, a}, {0, a, a}, {0, 1, 0}, inward);
    s.quad({0, 0, 0}, {a, 0, 0}, {a, a, 0}, {0, a, 0}, {0, 0, -1}, inward);
    s.quad({0, 0, a}, {a, 0, a}, {a, a, a}, {0, a, a}, {0, 0, 1}, inward);
    return s;
}

SolvarTriMeshInput mesh_input(const Soup& s, std::string unit = "ANGSTROM") {
    return {std::move(unit), {0.085, 0.0}, 1.5, s.vertices, s.indices};
}

// 0.085 per cubic angstrom: n = 8.5e28 per cubic metre.
constexpr double barrier = 2.5663472347830343e-10;
constexpr double A = 1e-10;

TEST(SolvarTriMesh, ConvertsUnitsAndDerivesTheBarrier) {
    const SolvarTriMesh mesh(mesh_input(cube(20)));
    EXPECT_EQ(mesh.composition.densities, (std::vector<double>{0.085 / ((1e-10 * 1e-10) * 1e-10), 0.0}));
    EXPECT_EQ(mesh.composition.concentrations, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(mesh.composition.energy_barrier_thickness, barrier);
    EXPECT_EQ(mesh.get_ck({0, 0, 0}), 1.5);
    EXPECT_EQ(mesh.bounding_box.max, (Vec3{20 * A, 20 * A, 20 * A}));
}

TEST(SolvarTriMesh, OutwardCube) {
    const SolvarTriMesh mesh(mesh_input(cube(20)));
    const double side = 20 * A, mid = 10 * A;
    EXPECT_TRUE(mesh.inside({mid, mid, mid}));
    // Just beyond the +x face: outside, but within the barrier while nearer than its thickness.
    EXPECT_FALSE(mesh.inside({side + 0.5 * barrier, mid, mid}));
    EXPECT_TRUE(mesh.inside_energy_barrier({side + 0.5 * barrier, mid, mid}));
    EXPECT_FALSE(mesh.inside_energy_barrier({side + 1.5 * barrier, mid, mid}));
    // The simulation region reaches ten thicknesses beyond the box (the face x = 0 makes the gap exact).
    EXPECT_TRUE(mesh.inside_simulation_boundary({-9.9 * barrier, mid, mid}));
    EXPECT_FALSE(mesh.inside_simulation_boundary({-10 * barrier, mid, mid}));
    // A point on a face of the box passes the box test and the ray decides.
    EXPECT_FALSE(mesh.inside({0, mid, mid})); // the face ahead is struck from the front
    EXPECT_TRUE(mesh.inside({side, mid, mid})); // the face is struck from behind
    const Vec3 q = mesh.closest_point({-A, mid, 3 * A});
    EXPECT_EQ(q.x, 0.0);
    EXPECT_NEAR(q.y, mid, 1e-25);
    EXPECT_NEAR(q.z, 3 * A, 1e-25);
}

TEST(SolvarTriMesh, RayReachesOnlyOneMetre) {
    const SolvarTriMesh mesh(mesh_input(cube(3), "M"));
    EXPECT_FALSE(mesh.inside({1.5, 1.5, 1.5})); // the +x face is 1.5 m away
    EXPECT_TRUE(mesh.inside({2.5, 1.5, 1.5}));
}

TEST(SolvarTriMesh, NotchOfAnLShapedPrism) {
    // The L (0,0) (2,0) (2,1) (1,1) (1,2) (0,2) extruded over 0 <= z <= 1, in metres.
    Soup s;
    const std::array<std::array<double, 2>, 6> l = {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}};
    for (std::size_t k = 0; k < l.size(); ++k) {
        const auto p = l[k], q = l[(k + 1) % l.size()];
        s.quad({p[0], p[1], 0}, {q[0], q[1], 0}, {q[0], q[1], 1}, {p[0], p[1], 1}, {q[1] - p[1], p[0] - q[0], 0},
               false);
    }
    for (double z : {0.0, 1.0})
        for (std::size_t k = 1; k + 1 < l.size(); ++k)
            s.add({0, 0, z}, {l[k][0], l[k][1], z}, {l[k + 1][0], l[k + 1][1], z}, {0, 0, z > 0 ? 1.0 : -1.0},
                  false);
    const SolvarTriMesh mesh(mesh_input(s, "M"));
    EXPECT_FALSE(mesh.inside({1.5, 1.5, 0.5}));
    EXPECT_TRUE(mesh.inside_simulation_boundary({1.5, 1.5, 0.5}));
    EXPECT_TRUE(mesh.inside({0.5, 1.5, 0.5}));
    EXPECT_TRUE(mesh.inside({1.5, 0.5, 0.5}));

    // 0.085 per cubic metre gives a barrier of 2.5663 m. Above the notch the nearest surface point is on an edge
    // of the top face, sqrt(0.5^2 + 2^2) = 2.06 m away, although the point is 2 m beyond the box; 2.7 m above the
    // top face it is farther than the barrier from everything.
    const double t = mesh.composition.energy_barrier_thickness;
    ASSERT_NEAR(t, 2.5663, 1e-4);
    EXPECT_TRUE(mesh.inside_energy_barrier({1.5, 1.5, 3.0}));
    EXPECT_NEAR(norm(mesh.closest_point({1.5, 1.5, 3.0}) - Vec3{1.5, 1.5, 3.0}), std::sqrt(4.25), 1e-15);
    EXPECT_FALSE(mesh.inside_energy_barrier({0.5, 0.5, 1.0 + 2.7}));
    EXPECT_TRUE(mesh.inside_energy_barrier({0.5, 0.5, 1.0 + 2.5}));
}

// A convex mesh wound outward holds exactly the points behind every face's plane. Points outside whose ray
// crosses the mesh meet a front face first and a back face beyond it, so any hit but the nearest answers wrong.
TEST(SolvarTriMesh, ConvexMeshAgreesWithItsFacePlanes) {
    Soup s;
    const int rings = 16, sectors = 32;
    // The poles and the seam are the same points from every side, so that the mesh is closed.
    const auto at = [](int i, int j) {
        if (i == 0 || i == rings) return std::array<double, 3>{0, 0, i == 0 ? 10.0 : -10.0};
        const double theta = M_PI * i / rings, phi = 2 * M_PI * (j % sectors) / sectors;
        return std::array<double, 3>{10 * std::sin(theta) * std::cos(phi), 10 * std::sin(theta) * std::sin(phi),
                                     10 * std::cos(theta)};
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const Vec3 centre = (Vec3{a[0], a[1], a[2]} + Vec3{c[0], c[1], c[2]}) / 2.0;
            if (i > 0) s.add(a, c, d, centre, false); // the triangles at the poles would have no area
            if (i + 1 < rings) s.add(a, b, c, centre, false);
        }
    const SolvarTriMesh mesh(mesh_input(s, "NM"));
    const auto behind_every_face = [&](Vec3 p, double& margin) {
        margin = INFINITY;
        bool inside = true;
        for (const auto& [i, j, k] : s.indices) {
            const Vec3 A = Vec3{s.vertices[i][0], s.vertices[i][1], s.vertices[i][2]} * 1e-9;
            const Vec3 B = Vec3{s.vertices[j][0], s.vertices[j][1], s.vertices[j][2]} * 1e-9;
            const Vec3 C = Vec3{s.vertices[k][0], s.vertices[k][1], s.vertices[k][2]} * 1e-9;
            const Vec3 u = B - A, v = C - A;
            const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const double side = dot(n, p - A) / norm(n);
            margin = std::min(margin, std::abs(side));
            if (side > 0) inside = false;
        }
        return inside;
    };
    std::mt19937_64 gen(29);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int inside = 0, crossing = 0;
    for (int k = 0; k < 3000; ++k) {
        const Vec3 p = Vec3{unit(gen), unit(gen), unit(gen)} * 12e-9;
        double margin;
        const bool expected = behind_every_face(p, margin);
        if (margin < 1e-15) continue; // too near a face plane for a clear answer
        ASSERT_EQ(mesh.inside(p), expected) << p.x << ", " << p.y << ", " << p.z;
        inside += expected;
        crossing += !expected && p.x < 0 && std::hypot(p.y, p.z) < 9e-9;
    }
    EXPECT_GT(inside, 500);
    EXPECT_GT(crossing, 200);
}

// A slab 1e-6 x 2 x 2e-9 m of 12 triangles, whose faces are slivers of aspect up to 1e9. A point 1e-10 m above
// the top face is 1e-10 m from the surface and within the barrier of 5.2e-10 m, one 1e-9 m above is not.
TEST(SolvarTriMesh, SlabOfSlivers) {
    Soup s;
    const double X = 1e-6, Y = 1, Z = 1e-9;
    s.quad({0, -Y, -Z}, {X, -Y, -Z}, {X, Y, -Z}, {0, Y, -Z}, {0, 0, -1}, false);
    s.quad({0, -Y, Z}, {X, -Y, Z}, {X, Y, Z}, {0, Y, Z}, {0, 0, 1}, false);
    s.quad({0, -Y, -Z}, {0, Y, -Z}, {0, Y, Z}, {0, -Y, Z}, {-1, 0, 0}, false);
    s.quad({X, -Y, -Z}, {X, Y, -Z}, {X, Y, Z}, {X, -Y, Z}, {1, 0, 0}, false);
    s.quad({0, -Y, -Z}, {X, -Y, -Z}, {X, -Y, Z}, {0, -Y, Z}, {0, -1, 0}, false);
    s.quad({0, Y, -Z}, {X, Y, -Z}, {X, Y, Z}, {0, Y, Z}, {0, 1, 0}, false);
    const SolvarTriMesh mesh({"M", {1e28}, 1.0, s.vertices, s.indices});
    ASSERT_NEAR(mesh.composition.energy_barrier_thickness, 5.2375e-10, 1e-14);

    const Vec3 above{4.11308e-7, 0.350194, 1.1e-9};
    EXPECT_FALSE(mesh.inside(above));
    EXPECT_NEAR(norm(mesh.closest_point(above) - above), 1e-10, 1e-22);
    EXPECT_TRUE(mesh.inside_energy_barrier(above));
    EXPECT_FALSE(mesh.inside_energy_barrier({above.x, above.y, 2e-9}));

    // Over every face, near its middle and near its corners: the distance is the height over the face.
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        const double h = 1e-10 * (0.5 + unit(gen));
        const double edge = unit(gen) < 0.5 ? 1e-6 : 1.0; // near the corners or anywhere
        const double fx = edge * unit(gen), fy = 1.0 - 2.0 * edge * unit(gen);
        const Vec3 points[] = {{fx * X, fy * Y, Z + h}, {fx * X, fy * Y, -Z - h}, {X + h, fy * Y, (fx - 0.5) * Z},
                               {-h, fy * Y, (fx - 0.5) * Z}};
        for (const Vec3 p : points)
            ASSERT_NEAR(norm(mesh.closest_point(p) - p), h, 1e-21) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(SolvarTriMesh, UnusedVertexDoesNotWidenTheBox) {
    Soup s = cube(20);
    s.vertices.push_back({1e6, -1e6, 1e6});
    const SolvarTriMesh mesh(mesh_input(s));
    EXPECT_EQ(mesh.bounding_box.min, (Vec3{0, 0, 0}));
    EXPECT_EQ(mesh.bounding_box.max, (Vec3{20 * A, 20 * A, 20 * A}));
}

TEST(SolvarTriMesh, NaNAnswersFalse) {
    const SolvarTriMesh mesh(mesh_input(cube(20)));
    for (Vec3 p : {Vec3{NAN, 10 * A, 10 * A}, Vec3{10 * A, NAN, 10 * A}, Vec3{10 * A, 10 * A, NAN}}) {
        EXPECT_FALSE(mesh.inside(p));
        EXPECT_FALSE(mesh.inside_energy_barrier(p));
        EXPECT_FALSE(mesh.inside_simulation_boundary(p));
    }
}

TEST(SolvarTriMesh, RefusalsInOrder) {
    Soup none;
    EXPECT_EQ(testing::error_message([&] { SolvarTriMesh m(mesh_input(none)); }),
              "A triangle mesh must contain at least one triangle.");
    EXPECT_TRUE(testing::error_message([&] { SolvarTriMesh m(mesh_input(none, "angstrom")); }).starts_with(length_message));
    Soup bad = cube(20);
    bad.indices.push_back({0, 1, 36});
    EXPECT_EQ(testing::error_message([&] { SolvarTriMesh m(mesh_input(bad)); }),
              "Input error: triangle 12 of the mesh names vertex 36, but there are only 36 vertices.");
    // Its centre would not be inside, and every ion would count as reflected.
    EXPECT_EQ(testing::error_message([&] { SolvarTriMesh m(mesh_input(cube(20, true))); }),
              "Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into the "
              "material, so the volume they enclose is negative. Reverse the order of every index triple.");
    // A negative length unit mirrors the mesh, and turns its normals inward.
    EXPECT_TRUE(testing::error_message([&] { SolvarTriMesh m(mesh_input(cube(20), "-1e-10")); })
                    .starts_with("Input error: the triangle mesh is wound inward"));
}

} // namespace
} // namespace corvane
