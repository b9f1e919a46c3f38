#include "target/mesh_closure.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::trimesh {
namespace {

using Indices = std::vector<std::array<std::uint32_t, 3>>;

struct Mesh {
    std::vector<Vec3> vertices;
    Indices indices;
};

// The cube [0, s]^3 moved by `at`, wound outward (its faces in the order z = 0, z = s, y = 0, y = s, x = 0, x = s).
Mesh cube(double s = 1.0, Vec3 at = {}) {
    Mesh m;
    for (const Vec3 v : {Vec3{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}})
        m.vertices.push_back(v + at);
    m.indices = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                 {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    return m;
}

Mesh turned(Mesh m) {
    for (auto& triangle : m.indices) std::swap(triangle[1], triangle[2]);
    return m;
}

// Both meshes as one, the second's indices moved past the first's vertices.
Mesh joined(Mesh a, const Mesh& b) {
    const auto offset = static_cast<std::uint32_t>(a.vertices.size());
    a.vertices.insert(a.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (auto [i, j, k] : b.indices) a.indices.push_back({i + offset, j + offset, k + offset});
    return a;
}

std::string verdict(const Mesh& m) {
    return testing::error_message([&] { check_bounds_solid(m.vertices, m.indices); });
}

const std::string inward = "Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into "
                           "the material, so the volume they enclose is negative. Reverse the order of every index "
                           "triple.";
const std::string flat = "Input error: the triangle mesh encloses no volume; its triangles must bound a solid, with "
                         "normals (B - A) x (C - A) pointing out of it.";

TEST(MeshClosure, SolidsPass) {
    EXPECT_EQ(verdict(cube()), "no error");
    // Two disjoint cubes, and a nanometre cube far from the origin (the volume is summed from the mesh's middle).
    EXPECT_EQ(verdict(joined(cube(), cube(1.0, {3, 0, 0}))), "no error");
    EXPECT_EQ(verdict(cube(1e-9, {1e-3, -2e-3, 5e-4})), "no error");
    // A hollow cube: the cavity's normals point into it, out of the material.
    EXPECT_EQ(verdict(joined(cube(3.0), turned(cube(1.0, {1, 1, 1})))), "no error");
    // Every triangle with its own three vertices: vertices at one point are one.
    Mesh soup;
    const Mesh c = cube();
    for (const auto& [i, j, k] : c.indices) {
        const auto base = static_cast<std::uint32_t>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {c.vertices[i], c.vertices[j], c.vertices[k]});
        soup.indices.push_back({base, base + 1, base + 2});
    }
    EXPECT_EQ(verdict(soup), "no error");
    // A triangle whose corners meet at one point has no edge and no volume.
    Mesh pinched = cube();
    pinched.indices.push_back({0, 0, 6});
    EXPECT_EQ(verdict(pinched), "no error");
}

TEST(MeshClosure, OpenOrInconsistentMeshesNameAnEdge) {
    Mesh open = cube();
    open.indices.erase(open.indices.begin() + 2, open.indices.begin() + 4); // the face z = 1
    EXPECT_EQ(verdict(open), "Input error: the triangle mesh is not closed and consistently wound: the edge from "
                             "vertex 4 to vertex 7, in triangle 6, is used once and the edge from vertex 7 to vertex 4 "
                             "not at all; every edge must be used as often in one direction as in the other.");
    Mesh one{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}};
    EXPECT_EQ(verdict(one), "Input error: the triangle mesh is not closed and consistently wound: the edge from "
                            "vertex 2 to vertex 0, in triangle 0, is used once and the edge from vertex 0 to vertex 2 "
                            "not at all; every edge must be used as often in one direction as in the other.");
    Mesh one_turned = cube();
    std::swap(one_turned.indices[11][1], one_turned.indices[11][2]);
    EXPECT_EQ(verdict(one_turned), "Input error: the triangle mesh is not closed and consistently wound: the edge "
                                   "from vertex 1 to vertex 5, in triangle 4, is used twice and the edge from vertex "
                                   "5 to vertex 1 not at all; every edge must be used as often in one direction as in "
                                   "the other.");
}

TEST(MeshClosure, InwardOrFlatMeshesAreRefused) {
    EXPECT_EQ(verdict(turned(cube())), inward);
    EXPECT_EQ(verdict(turned(cube(1e-9, {1e-3, -2e-3, 5e-4}))), inward);
    // An outward cube and a larger inward one beside it: the net volume is negative.
    EXPECT_EQ(verdict(joined(cube(), turned(cube(2.0, {3, 0, 0})))), inward);
    // Closed and consistently wound, but a square sheet seen from both sides: zero volume, exactly.
    Mesh sheet{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}}};
    EXPECT_EQ(verdict(sheet), flat);
    // A hollow cube of side 2 with walls 2^-50 thick, 2.1e-14 in volume: the rounding of sums near 100 cannot
    // tell its sign, the integers can.
    const double wall = 0x1p-50;
    const Mesh shell = joined(cube(2.0), turned(cube(2.0 - 2 * wall, {wall, wall, wall})));
    EXPECT_EQ(verdict(shell), "no error");
    EXPECT_EQ(verdict(turned(shell)), inward);
}

} // namespace
} // namespace corvane::trimesh
