#include "target/mesh_closure.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane::trimesh {
namespace {

using Indices = std::vector<std::array<std::uint32_t, 3>>;

struct Mesh {
    std::vector<Vec3> vertices;
    Indices indices;
};

// The box from `low` to `high`, wound outward (its faces in the order z = low, z = high, y = low, y = high,
// x = low, x = high).
Mesh box(Vec3 low, Vec3 high) {
    Mesh m;
    for (int k = 0; k < 8; ++k) {
        const bool x = (k + 1) % 4 >= 2, y = k % 4 >= 2, z = k >= 4; // the corners of a face, then the other's
        m.vertices.push_back({x ? high.x : low.x, y ? high.y : low.y, z ? high.z : low.z});
    }
    m.indices = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                 {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    return m;
}

// The cube [0, s]^3 moved by `at`.
Mesh cube(double s = 1.0, Vec3 at = {}) { return box(at, at + Vec3{s, s, s}); }

// The tetrahedron (p, q, a, b), wound outward.
Mesh tetrahedron(Vec3 p, Vec3 q, Vec3 a, Vec3 b) {
    Mesh m{{p, q, a, b}, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}};
    const Vec3 u = q - p, v = a - p, w = b - p;
    const double volume = u.x * (v.y * w.z - v.z * w.y) - u.y * (v.x * w.z - v.z * w.x) + u.z * (v.x * w.y - v.y * w.x);
    if (volume > 0)
        for (auto& t : m.indices) std::swap(t[1], t[2]);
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

// Every triangle with its own three vertices.
Mesh soup(const Mesh& m) {
    Mesh s;
    for (const auto& [i, j, k] : m.indices) {
        const auto base = static_cast<std::uint32_t>(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {m.vertices[i], m.vertices[j], m.vertices[k]});
        s.indices.push_back({base, base + 1, base + 2});
    }
    return s;
}

// A sphere of radius 1 about `centre` from a theta/phi grid with a vertex at every grid node, the seam (phi = 0
// and 2 pi) and the poles (a copy for every phi) included: its copies differ in the last bits, as sin pi is not
// 0. Each grid square is cut into two triangles, wound outward (two of them, at each pole, have no area).
Mesh uv_sphere(int lat, int lon, Vec3 centre = {}) {
    Mesh m;
    for (int i = 0; i <= lat; ++i)
        for (int j = 0; j <= lon; ++j) {
            const double theta = M_PI * i / lat, phi = 2 * M_PI * j / lon;
            m.vertices.push_back(centre + Vec3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                               std::cos(theta)});
        }
    const auto at = [lon](int i, int j) { return static_cast<std::uint32_t>(i * (lon + 1) + j); };
    for (int i = 0; i < lat; ++i)
        for (int j = 0; j < lon; ++j) {
            m.indices.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return m;
}

std::string verdict(const Mesh& m) {
    return testing::error_message([&] { check_bounds_solid(m.vertices, m.indices); });
}

const std::string inward = "Input error: the triangle mesh is wound inward: its normals (B - A) x (C - A) point into "
                           "the material, so the volume they enclose is negative. Reverse the order of every index "
                           "triple.";
const std::string flat = "Input error: the triangle mesh encloses no volume; its triangles must bound a solid, with "
                         "normals (B - A) x (C - A) pointing out of it.";
const std::string rule = "; a piece inside none or an even number of others bounds material and must be wound "
                         "outward, its normals (B - A) x (C - A) pointing out of it, and one inside an odd number "
                         "bounds a cavity and must be wound inward.";
std::string piece(int triangle, const std::string& wrong) {
    return "Input error: the triangle mesh has a closed piece, the one with triangle " + std::to_string(triangle) +
           ", that is " + wrong + rule;
}
std::string twice(int first, int again, bool same_way) {
    return "Input error: the triangle mesh gives triangle " + std::to_string(first) + " twice: triangle " +
           std::to_string(again) + " has the same three points, wound " +
           (same_way ? "the same way; every triangle must be given once."
                     : "the other way, a sheet seen from both sides or a face that two pieces share; the inside test "
                       "cannot tell which side is material, so pieces may touch only at edges and vertices.");
}

struct Case {
    std::string what;
    Mesh mesh;
    std::string message; // "no error" when accepted
};

// The edge from (0, 0, 0) to (2, 0, 0) of the cube [0, 2]^3, and two points inside it that make a tetrahedron
// on that edge, its faces there leaving it into the cube; mirrored, two points beside the cube.
const Vec3 e0{0, 0, 0}, e1{2, 0, 0};
const Vec3 within_a{1, 1, 0.5}, within_b{1, 0.5, 1}, beside_a{1, -1, -0.5}, beside_b{1, -0.5, -1};

TEST(MeshClosure, EachPieceIsWoundAsItsNestingAsks) {
    const Mesh tetra = tetrahedron({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const Mesh hollow = joined(cube(3.0), turned(cube(1.0, {1, 1, 1})));
    const Mesh island = joined(hollow, cube(0.5, {1.25, 1.25, 1.25}));
    Mesh pinched = cube();
    pinched.indices.push_back({0, 0, 6}); // corners at one point: no edge and no volume
    const std::vector<Case> cases = {
        {"a cube", cube(), "no error"},
        {"a nanometre cube far from the origin", cube(1e-9, {1e-3, -2e-3, 5e-4}), "no error"},
        {"a tetrahedron", tetra, "no error"},
        {"every triangle with its own three vertices", soup(cube()), "no error"},
        {"a triangle whose corners meet", pinched, "no error"},
        {"two disjoint bodies", joined(cube(), cube(1.0, {3, 0, 0})), "no error"},
        {"a cavity wound inward", hollow, "no error"},
        {"an island in the cavity, wound outward", island, "no error"},
        {"bodies touching at an edge", joined(cube(), cube(1.0, {1, 1, 0})), "no error"},
        {"bodies touching at a corner", joined(cube(), cube(1.0, {1, 1, 1})), "no error"},
        {"a cavity touching the outer surface at an edge",
         joined(cube(2.0), turned(tetrahedron(e0, e1, within_a, within_b))), "no error"},

        // The ray from the inner cube's face at (3, 9, 9) runs along the diagonal of the outer face x = 27: it
        // must count one of the two triangles there.
        {"a cavity whose ray meets an edge", joined(cube(27.0), turned(cube(9.0, {3, 6, 3}))), "no error"},

        {"the whole mesh inward", turned(cube()), inward},
        {"a nanometre cube inward", turned(cube(1e-9, {1e-3, -2e-3, 5e-4})), inward},
        {"a hollow cube turned inside out", turned(hollow), inward},
        // The inside test read its shadow along -x as material.
        {"an inward tetrahedron beside a cube", joined(cube(), turned(tetrahedron({2, 0, 0}, {2.5, 0, 0},
                                                                                   {2, 0.5, 0}, {2, 0, 0.5}))),
         piece(12, "wound inward but lies inside no other piece")},
        {"a larger inward cube beside a cube", joined(cube(), turned(cube(2.0, {3, 0, 0}))),
         piece(12, "wound inward but lies inside no other piece")},
        {"an inward tetrahedron touching a cube at an edge",
         joined(cube(2.0), turned(tetrahedron(e0, e1, beside_a, beside_b))),
         piece(12, "wound inward but lies inside no other piece")},
        // By parity the inner one was vacuum.
        {"a cube inside a cube, both outward", joined(cube(3.0), cube(1.0, {1, 1, 1})),
         piece(12, "wound outward but lies inside 1 other piece")},
        {"a tetrahedron inside a cube at its edge, both outward",
         joined(cube(2.0), tetrahedron(e0, e1, within_a, within_b)),
         piece(12, "wound outward but lies inside 1 other piece")},
        {"a cube inside a cube whose ray meets an edge", joined(cube(27.0), cube(9.0, {3, 6, 3})),
         piece(12, "wound outward but lies inside 1 other piece")},
        {"an island wound inward", joined(hollow, turned(cube(0.5, {1.25, 1.25, 1.25}))),
         piece(24, "wound inward but lies inside 2 other pieces")},

        {"a cube given twice", joined(cube(), cube()), twice(0, 12, true)},
        {"a fin: one triangle both ways",
         joined(cube(), Mesh{{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}}),
         twice(12, 13, false)},
        {"bodies sharing a face", joined(cube(), cube(1.0, {1, 0, 0})), twice(11, 20, false)},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.mesh), c.message) << c.what;
}

TEST(MeshClosure, PiecesThatEncloseNoVolumeAreRefused) {
    // A square seen from both sides, its two faces cut along different diagonals: no triangle repeats another.
    const Mesh sheet{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {1, 0, 3}, {1, 3, 2}}};
    EXPECT_EQ(verdict(sheet), flat);
    Mesh far_sheet = sheet;
    for (Vec3& v : far_sheet.vertices) v = v + Vec3{3, 0, 0};
    EXPECT_EQ(verdict(joined(cube(), far_sheet)),
              "Input error: the triangle mesh has a closed piece, the one with triangle 12, that encloses no volume, "
              "a sheet seen from both sides, which the inside test cannot read; every piece must bound a solid.");
    // A tetrahedron whose base lies in the plane x + y + z = 0 about the origin, the middle of its box, and whose
    // apex lies 2^-60 off it: the rounding of triple products of about 1 cannot tell the sign of its volume, the
    // integers can.
    const double t = 0x1p-60;
    const Mesh thin{{{1, -1, 0}, {0, 1, -1}, {-1, 0, 1}, {t, t, t}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}};
    EXPECT_EQ(verdict(thin), "no error");
    EXPECT_EQ(verdict(turned(thin)), inward);
    // A tetrahedron one unit in the last place wide in y: no double lies strictly inside any of its faces seen
    // along x, so no ray can start there.
    const double y = 1.0 + 0x1p-52;
    EXPECT_EQ(verdict(tetrahedron({0, 1, 0}, {1, 1, 1}, {1, y, 0}, {0, y, 1})),
              "Input error: the triangle mesh has a closed piece, the one with triangle 0, so thin seen along x that "
              "no point inside any of its triangles can be told apart from their edges; every piece must bound a "
              "solid.");
}

TEST(MeshClosure, TrianglesOnEachOtherAtAnEdgeAreRefused) {
    // A flap on the cube's bottom face at its edge from (0, 0, 0) to (1, 0, 0), its underside cut into three.
    Mesh flap = cube();
    flap.vertices.push_back({0.5, 0.5, 0});
    flap.vertices.push_back({0.5, 0.25, 0});
    flap.indices.insert(flap.indices.end(), {{0, 1, 8}, {1, 0, 9}, {0, 8, 9}, {8, 1, 9}});
    EXPECT_EQ(verdict(flap), "Input error: the triangle mesh has triangles 0 and 12 on top of each other where they "
                             "meet at the edge from vertex 0 to vertex 1: they leave it in the same direction; pieces "
                             "may touch only at edges and vertices, and no triangle may lie on another.");
}

TEST(MeshClosure, TrianglesMeetOnlyAtThePointsTheyShare) {
    const auto meet = [](int i, int j) {
        return "Input error: the triangle mesh meets itself: triangles " + std::to_string(i) + " and " +
               std::to_string(j) + " meet elsewhere than at an edge or corner they share; pieces may touch only at "
                                   "shared edges and vertices, and no piece may pass through another or itself.";
    };
    // Both read as one body; for a face across the rays the inside test's nearest hit there is a matter of
    // rounding, so the rule holds whichever way a face lies.
    EXPECT_EQ(verdict(joined(box({0, 0, 0}, {2, 2, 1}), box({0.5, 0.5, 1}, {1.5, 1.5, 2}))), meet(2, 12))
        << "a box standing on another";
    EXPECT_EQ(verdict(joined(cube(2.0), box({1, 0.5, 0.5}, {3, 1.5, 1.5}))), meet(10, 12))
        << "a box through the face x = 2 of a cube";
    EXPECT_EQ(verdict(joined(cube(), tetrahedron({0.25, 0.75, 1}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}))), meet(3, 12))
        << "a corner resting on a face";
}

TEST(MeshClosure, VerticesNearerThanATinyFractionOfTheBoxAreOnePoint) {
    // Seam and pole copies a few units in the last place apart, near the origin and far from it.
    EXPECT_EQ(verdict(uv_sphere(24, 48)), "no error");
    EXPECT_EQ(verdict(uv_sphere(7, 9, {1e3, -2e3, 0.3})), "no error");
    EXPECT_EQ(verdict(turned(uv_sphere(24, 48))), inward);

    // A real gap stays open, and the message says by how much the copy missed.
    Mesh gap = cube();
    gap.vertices.push_back(gap.vertices[6] + Vec3{1e-7, 0, 0});
    gap.indices[11] = {1, 8, 5}; // was {1, 6, 5}
    EXPECT_EQ(verdict(gap), "Input error: the triangle mesh is not closed and consistently wound: the edge from "
                            "vertex 6 to vertex 1, in triangle 10, is used once and the edge from vertex 1 to vertex 6 "
                            "not at all; every edge must be used as often in one direction as in the other. The edge "
                            "from vertex 1 to vertex 8, in triangle 11, nearly matches it, its ends 0 and 1e-07 from "
                            "vertex 1 and vertex 6 (in units of M), but vertices are one point only when nearer than "
                            "about 1e-12.");
    // Copies spread along a line, each nearer than a cell to the next, are no point.
    Mesh spread = soup(cube());
    int copy = 0;
    for (Vec3& v : spread.vertices)
        if (v == Vec3{0, 0, 0}) v.x = 0.7e-12 * (copy++ % 4);
    EXPECT_EQ(verdict(spread), "Input error: the triangle mesh has vertices so near each other that they do not "
                               "gather into points: vertex 0 and vertex 15, 2.1e-12 apart in units of M, are joined "
                               "by vertices between them, each nearer than about 1e-12 to the next, but one point "
                               "may spread over no more than that.");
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

} // namespace
} // namespace corvane::trimesh
