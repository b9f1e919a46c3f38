#include "target/trimesh.h"

#include "core/error.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace corvane::trimesh {
namespace {

using Indices = std::vector<std::array<std::uint32_t, 3>>;

// Unit tetrahedron wound with outward normals: faces z = 0, y = 0, x = 0, then the slanted face x + y + z = 1.
const std::vector<Vec3> tetra_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const Indices tetra_outward = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
enum TetraFace : std::uint32_t { z0, y0, x0, slanted };

// Octahedron with vertices +-e_x, +-e_y, +-e_z scaled by s, wound outward: a ray along +x through the centre
// leaves through the vertex s e_x, shared by four faces.
TriangleMesh octahedron(double s) {
    std::vector<Vec3> v = {{s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}};
    Indices faces;
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            for (int sz : {1, -1}) {
                const std::uint32_t a = sx > 0 ? 0 : 1, b = sy > 0 ? 2 : 3, c = sz > 0 ? 4 : 5;
                if (sx * sy * sz > 0) faces.push_back({a, b, c});
                else faces.push_back({a, c, b});
            }
    return TriangleMesh(v, faces);
}

TEST(TriangleMeshRay, BackFaceFollowsTheWinding) {
    const TriangleMesh mesh(tetra_vertices, tetra_outward);
    const RayHit from_inside = mesh.cast_ray_x({0.1, 0.1, 0.1}, 1.0);
    EXPECT_TRUE(from_inside.hit);
    EXPECT_TRUE(from_inside.back_face);
    EXPECT_EQ(from_inside.triangle, slanted);
    EXPECT_NEAR(from_inside.time_of_impact, 0.7, 1e-15);

    const RayHit from_outside = mesh.cast_ray_x({-0.5, 0.1, 0.1}, 1.0);
    EXPECT_TRUE(from_outside.hit);
    EXPECT_FALSE(from_outside.back_face);
    EXPECT_EQ(from_outside.triangle, x0);
    EXPECT_EQ(from_outside.time_of_impact, 0.5);

    Indices inward = tetra_outward;
    for (auto& face : inward)
        std::swap(face[1], face[2]);
    const RayHit reversed = TriangleMesh(tetra_vertices, inward).cast_ray_x({0.1, 0.1, 0.1}, 1.0);
    EXPECT_TRUE(reversed.hit);
    EXPECT_FALSE(reversed.back_face);
}

TEST(TriangleMeshRay, OriginsOnFacesAndFacesParallelToTheRay) {
    const TriangleMesh mesh(tetra_vertices, tetra_outward);
    struct Case {
        Vec3 origin;
        std::uint32_t face;
        double time_of_impact;
        bool back_face;
    };
    const Case cases[] = {
        {{0, 0.2, 0.2}, x0, 0.0, false},      // on a face turned towards -x: struck in front at once
        {{0.5, 0.25, 0.25}, slanted, 0.0, true}, // on a face turned towards +x: struck from behind at once
        {{0.2, 0, 0.2}, slanted, 0.6, true},   // on the face y = 0, which lies along the ray and is passed over
        {{0.2, 0.3, 0}, slanted, 0.5, true},   // the same on z = 0
    };
    for (const Case& c : cases) {
        const RayHit hit = mesh.cast_ray_x(c.origin, 1.0);
        ASSERT_TRUE(hit.hit) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        EXPECT_EQ(hit.triangle, c.face);
        EXPECT_NEAR(hit.time_of_impact, c.time_of_impact, 1e-15);
        EXPECT_EQ(hit.back_face, c.back_face);
    }
    // A ray in the plane of a face that meets nothing else.
    EXPECT_FALSE(mesh.cast_ray_x({1.5, 0, 0.2}, 1.0).hit);
}

TEST(TriangleMeshRay, TimeOfImpactLimitIsInclusive) {
    const TriangleMesh mesh(tetra_vertices, tetra_outward);
    const RayHit at_limit = mesh.cast_ray_x({-1, 0.2, 0.2}, 1.0);
    EXPECT_TRUE(at_limit.hit);
    EXPECT_EQ(at_limit.time_of_impact, 1.0);
    EXPECT_FALSE(mesh.cast_ray_x({std::nextafter(-1.0, -2.0), 0.2, 0.2}, 1.0).hit);
    EXPECT_FALSE(mesh.cast_ray_x({1.5, 0.2, 0.2}, 1.0).hit); // everything lies behind
}

TEST(TriangleMeshRay, RayThroughAVertexSharedByFourFaces) {
    const TriangleMesh mesh = octahedron(1.0);
    const RayHit leaving = mesh.cast_ray_x({0.25, 0, 0}, 1.0);
    EXPECT_TRUE(leaving.hit);
    EXPECT_TRUE(leaving.back_face);
    EXPECT_EQ(leaving.time_of_impact, 0.75);
    const RayHit entering = mesh.cast_ray_x({-2, 0, 0}, 1.0);
    EXPECT_TRUE(entering.hit);
    EXPECT_FALSE(entering.back_face);
    EXPECT_EQ(entering.time_of_impact, 1.0);
}

// A nanometre-sized mesh: determinants are near 1e-18, far below the fixed epsilons of textbook ray tests.
TEST(TriangleMeshRay, NanometreMesh) {
    const TriangleMesh mesh = octahedron(1e-9);
    const RayHit inside = mesh.cast_ray_x({0.25e-9, 1e-11, 2e-11}, 1.0);
    EXPECT_TRUE(inside.hit);
    EXPECT_TRUE(inside.back_face);
    EXPECT_NEAR(inside.time_of_impact, 0.75e-9 - 3e-11, 1e-24);
    const RayHit outside = mesh.cast_ray_x({-2e-9, 1e-11, 2e-11}, 1.0);
    EXPECT_TRUE(outside.hit);
    EXPECT_FALSE(outside.back_face);
    EXPECT_FALSE(mesh.cast_ray_x({0, 1.1e-9, 0}, 1.0).hit);
    const Vec3 q = mesh.project({2e-9, 0, 0});
    EXPECT_EQ(q.x, 1e-9);
    EXPECT_EQ(q.y, 0.0);
}

TEST(TriangleMeshProjection, HandComputedPoints) {
    const TriangleMesh mesh(tetra_vertices, tetra_outward);
    struct Case {
        Vec3 p;
        Vec3 expected;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        {{-1, 0.2, 0.3}, {0, 0.2, 0.3}},          // in front of the face x = 0
        {{2, 2, 2}, {third, third, third}},       // over the middle of the slanted face
        {{2, -1, -1}, {1, 0, 0}},                 // in the normal cone of vertex B
        {{0.5, -1, -1}, {0.5, 0, 0}},             // beside edge AB
        {{0.1, 0.2, 0.3}, {0, 0.2, 0.3}},         // inside: the nearest face, x = 0
    };
    for (const Case& c : cases) {
        const Vec3 q = mesh.project(c.p);
        EXPECT_NEAR(q.x, c.expected.x, 1e-15);
        EXPECT_NEAR(q.y, c.expected.y, 1e-15);
        EXPECT_NEAR(q.z, c.expected.z, 1e-15);
    }
    EXPECT_TRUE(std::isnan(mesh.project({NAN, 0, 0}).x));
    EXPECT_FALSE(mesh.cast_ray_x({NAN, 0.2, 0.2}, 1.0).hit);
}

// Independent nearest point of a triangle: the foot on the plane when the in-plane coordinates (from the normal
// equations) lie in the triangle, else the nearest of the three edges.
Vec3 nearest_by_brute_force(const std::vector<std::array<Vec3, 3>>& triangles, Vec3 p) {
    const auto on_segment = [](Vec3 p, Vec3 a, Vec3 b) {
        const Vec3 d = b - a;
        double t = dot(p - a, d) / dot(d, d);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        return a + d * t;
    };
    double best = INFINITY;
    Vec3 nearest{};
    for (const auto& [a, b, c] : triangles) {
        const Vec3 u = b - a, v = c - a, w = p - a;
        const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v);
        const double det = uu * vv - uv * uv;
        const double s = (wu * vv - wv * uv) / det, t = (wv * uu - wu * uv) / det;
        std::vector<Vec3> candidates = {on_segment(p, a, b), on_segment(p, b, c), on_segment(p, c, a)};
        if (s >= 0 && t >= 0 && s + t <= 1) candidates.push_back(a + u * s + v * t);
        for (Vec3 q : candidates)
            if (norm(q - p) < best) {
                best = norm(q - p);
                nearest = q;
            }
    }
    return nearest;
}

TEST(TriangleMeshProjection, HierarchyAgreesWithBruteForceAcrossThreads) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vec3> vertices;
    Indices indices;
    std::vector<std::array<Vec3, 3>> triangles;
    for (std::uint32_t k = 0; k < 2000; ++k) {
        const Vec3 centre{unit(gen), unit(gen), unit(gen)};
        std::array<Vec3, 3> t;
        for (Vec3& corner : t) {
            corner = centre + Vec3{unit(gen), unit(gen), unit(gen)} * 0.05;
            vertices.push_back(corner);
        }
        triangles.push_back(t);
        indices.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    const TriangleMesh mesh(vertices, indices);
    std::vector<Vec3> queries;
    for (int k = 0; k < 300; ++k)
        queries.push_back(Vec3{unit(gen), unit(gen), unit(gen)} * 1.4 - Vec3{0.2, 0.2, 0.2});

    for (Vec3 p : queries)
        ASSERT_NEAR(norm(mesh.project(p) - p), norm(nearest_by_brute_force(triangles, p) - p), 1e-12);

    // Concurrent readers see the same answers as one reader.
    std::vector<Vec3> alone;
    for (Vec3 p : queries)
        alone.push_back(mesh.project(p));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            const TriangleMesh copy = mesh; // copies share the one hierarchy
            for (std::size_t k = 0; k < queries.size(); ++k)
                if (!(copy.project(queries[k]) == alone[k]) || copy.cast_ray_x(queries[k], 1.0).hit !=
                                                                     mesh.cast_ray_x(queries[k], 1.0).hit)
                    ++mismatches[r];
        });
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// The nearest hit of the ray from o along +x in long double: the plane's crossing and its barycentric
// coordinates; `clear` is false when the crossing lies too near an edge of its triangle, or two hits too near
// each other, for a plain computation to decide.
struct PlainHit {
    bool hit = false;
    bool back_face = false;
    std::uint32_t triangle = 0;
    bool clear = true;
};
PlainHit plain_ray(const std::vector<std::array<Vec3, 3>>& triangles, Vec3 o, double limit) {
    PlainHit best;
    long double best_t = INFINITY;
    for (std::uint32_t k = 0; k < triangles.size(); ++k) {
        const auto& [a, b, c] = triangles[k];
        const long double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y,
                          vz = c.z - a.z;
        const long double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nx == 0) continue;
        const long double t = (nx * (a.x - o.x) + ny * (a.y - o.y) + nz * (a.z - o.z)) / nx;
        if (t < 0 || t > limit) continue;
        // Barycentric coordinates of the crossing in the y-z projection.
        const long double py = o.y - a.y, pz = o.z - a.z;
        const long double s = (py * vz - pz * vy) / nx, r = (uy * pz - uz * py) / nx;
        const long double margin = std::min({s, r, 1 - s - r});
        if (margin < -1e-12L) continue;
        if (margin < 1e-12L || std::abs(t - best_t) < 1e-12L) best.clear = false;
        if (t < best_t) {
            best_t = t;
            best.hit = true;
            best.back_face = nx > 0;
            best.triangle = k;
        }
    }
    return best;
}

// A soup of small triangles and a fan of 300 slivers about the x axis (a crowd in the y-z projection, which the
// ray casts leave to the hierarchy), asked along a wandering path so that each question follows a nearby one:
// the answers are those of plain walks over all triangles, and the same bits as a thread asking in another
// order.
TEST(TriangleMeshQueries, AgreeWithPlainWalksWhateverWasAskedBefore) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vec3> vertices;
    Indices indices;
    std::vector<std::array<Vec3, 3>> triangles;
    const auto add = [&](Vec3 a, Vec3 b, Vec3 c) {
        const auto n = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c});
        indices.push_back({n, n + 1, n + 2});
        triangles.push_back({a, b, c});
    };
    for (int k = 0; k < 1500; ++k) {
        const Vec3 centre{unit(gen), unit(gen), unit(gen)};
        const auto corner = [&] { return centre + Vec3{unit(gen), unit(gen), unit(gen)} * 0.05; };
        const Vec3 a = corner(), b = corner(), c = corner();
        add(a, b, c);
    }
    for (int k = 0; k < 300; ++k) {
        const double phi = 2 * M_PI * k / 300, next = 2 * M_PI * (k + 1) / 300;
        add({0.5, 0.5, 0.5}, {0.45, 0.5 + 0.3 * std::cos(phi), 0.5 + 0.3 * std::sin(phi)},
            {0.45, 0.5 + 0.3 * std::cos(next), 0.5 + 0.3 * std::sin(next)});
    }
    const TriangleMesh mesh(vertices, indices);

    std::vector<Vec3> path;
    Vec3 p{0.5, 0.5, 0.5};
    for (int k = 0; k < 600; ++k) {
        p = k % 50 == 0 ? Vec3{unit(gen), unit(gen), unit(gen)} * 1.2 - Vec3{0.1, 0.1, 0.1}
                        : p + Vec3{unit(gen) - 0.5, unit(gen) - 0.5, unit(gen) - 0.5} * 0.02;
        path.push_back(p);
    }
    std::vector<Vec3> nearest;
    int crossed_fan = 0;
    for (Vec3 q : path) {
        nearest.push_back(mesh.project(q));
        const double d = norm(nearest.back() - q);
        ASSERT_NEAR(d, norm(nearest_by_brute_force(triangles, q) - q), 1e-12);
        EXPECT_FALSE(mesh.within(q, d));
        EXPECT_TRUE(mesh.within(q, std::nextafter(d, 1.0)));
        EXPECT_EQ(mesh.within(q, 0.01), d < 0.01);

        const RayHit hit = mesh.cast_ray_x(q, 1.0);
        const PlainHit plain = plain_ray(triangles, q, 1.0);
        if (!plain.clear) continue;
        ASSERT_EQ(hit.hit, plain.hit);
        if (hit.hit) {
            EXPECT_EQ(hit.triangle, plain.triangle);
            EXPECT_EQ(hit.back_face, plain.back_face);
        }
        crossed_fan += hit.hit && hit.triangle >= 1500;
    }
    EXPECT_GT(crossed_fan, 20);

    std::vector<Vec3> backwards(path.size());
    std::thread([&] {
        for (std::size_t k = path.size(); k-- > 0;)
            backwards[k] = mesh.project(path[k]);
    }).join();
    EXPECT_EQ(backwards, nearest);
}

// Distance from p to one triangle in long double, formed so that thin triangles keep their accuracy: the normal
// from the two edges at the largest angle (the best-conditioned pair), the foot on the plane when it lies in the
// triangle, and the three edges.
long double distance_in_long_double(Vec3 pd, const std::array<Vec3, 3>& corners) {
    using L3 = std::array<long double, 3>;
    const auto of = [](Vec3 v) { return L3{v.x, v.y, v.z}; };
    const auto sub = [](L3 u, L3 v) { return L3{u[0] - v[0], u[1] - v[1], u[2] - v[2]}; };
    const auto dotl = [](L3 u, L3 v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const auto crossl = [](L3 u, L3 v) {
        return L3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    const L3 p = of(pd);
    const L3 v[3] = {of(corners[0]), of(corners[1]), of(corners[2])};
    long double best = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const L3 d = sub(v[(i + 1) % 3], v[i]), w = sub(p, v[i]);
        long double t = dotl(w, d) / dotl(d, d);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const L3 r = {w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]};
        best = std::min(best, std::sqrt(dotl(r, r)));
    }
    int apex = 0; // the corner opposite the longest edge
    long double longest = -1;
    for (int i = 0; i < 3; ++i) {
        const L3 e = sub(v[(i + 2) % 3], v[(i + 1) % 3]);
        if (dotl(e, e) > longest) longest = dotl(e, e), apex = i;
    }
    const L3 n = crossl(sub(v[(apex + 1) % 3], v[apex]), sub(v[(apex + 2) % 3], v[apex]));
    const long double height = dotl(n, sub(p, v[apex])) / dotl(n, n);
    const L3 foot = {p[0] - height * n[0], p[1] - height * n[1], p[2] - height * n[2]};
    bool in = true;
    for (int i = 0; i < 3; ++i)
        in = in && dotl(crossl(sub(v[(i + 1) % 3], v[i]), sub(foot, v[i])), n) >= 0;
    if (in) best = std::min(best, std::abs(height) * std::sqrt(dotl(n, n)));
    return best;
}

// Needles (one short edge) and caps (three nearly collinear corners) of aspect 1 to 1e6, turned and moved at
// random, against the long-double distance: points over the triangle at heights from 1e-12 to 1 of its length,
// and points beside its edges and corners. Plain Voronoi-region projection fails here from aspects of about 1e3.
TEST(TriangleMeshProjection, ThinTrianglesAgreeWithLongDouble) {
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto random_unit = [&] {
        for (;;) {
            const Vec3 v{2 * unit(gen) - 1, 2 * unit(gen) - 1, 2 * unit(gen) - 1};
            if (norm(v) > 0.1 && norm(v) < 1) return v / norm(v);
        }
    };
    for (int decade = 0; decade <= 6; ++decade)
        for (const bool cap : {false, true})
            for (int trial = 0; trial < 20; ++trial) {
                const double length = std::pow(10.0, 4 * unit(gen) - 10); // 0.1 nm to 1 um
                const double width = length * std::pow(10.0, -decade);
                const Vec3 e1 = random_unit();
                Vec3 e2 = random_unit();
                e2 = e2 - e1 * dot(e1, e2);
                e2 = e2 / norm(e2);
                const Vec3 e3{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
                const Vec3 origin = random_unit() * (length * 3 * unit(gen));
                const auto at = [&](double u, double v, double w) { return origin + e1 * u + e2 * v + e3 * w; };
                const double apex = cap ? unit(gen) : 1.0;
                const std::array<Vec3, 3> corners = {at(0, 0, 0), at(length, cap ? 0 : -width / 2, 0),
                                                     at(apex * length, cap ? width : width / 2, 0)};
                const TriangleMesh mesh({corners[0], corners[1], corners[2]}, {{0, 1, 2}});
                for (int k = 0; k < 200; ++k) {
                    const double u = 1.2 * unit(gen) - 0.1;
                    const double v = (3 * unit(gen) - 1) * width;
                    const double h = length * std::pow(10.0, -12 * unit(gen)) * (unit(gen) < 0.5 ? -1 : 1);
                    const Vec3 p = at(u * length, v, h);
                    const double reference = static_cast<double>(distance_in_long_double(p, corners));
                    ASSERT_NEAR(norm(mesh.project(p) - p), reference, 1e-11 * length + 1e-12 * reference)
                        << "aspect 1e" << decade << (cap ? " cap" : " needle") << " length " << length;
                }
            }
}

// Each thread remembers its last questions of one mesh: two meshes asked in turn the same questions still give
// their own answers.
TEST(TriangleMeshQueries, TwoMeshesAskedInTurnKeepTheirOwnAnswers) {
    Indices inward = tetra_outward;
    for (auto& face : inward)
        std::swap(face[1], face[2]);
    const TriangleMesh outward_tetra(tetra_vertices, tetra_outward), inward_tetra(tetra_vertices, inward);
    const TriangleMesh small = octahedron(1.0), large = octahedron(2.0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(outward_tetra.cast_ray_x({0.1, 0.1, 0.1}, 1.0).back_face);
        EXPECT_FALSE(inward_tetra.cast_ray_x({0.1, 0.1, 0.1}, 1.0).back_face);
        EXPECT_EQ(small.project({3, 0, 0}), (Vec3{1, 0, 0}));
        EXPECT_EQ(large.project({3, 0, 0}), (Vec3{2, 0, 0}));
        EXPECT_TRUE(large.within({2.5, 0, 0}, 0.75));
        EXPECT_FALSE(small.within({2.5, 0, 0}, 0.75));
    }
}

TEST(TriangleMesh, BoxHoldsOnlyUsedVerticesAndSurvivesAMove) {
    std::vector<Vec3> vertices = tetra_vertices;
    vertices.push_back({100, -100, 100}); // used by no triangle
    TriangleMesh mesh(vertices, tetra_outward);
    const TriangleMesh moved = std::move(mesh);
    EXPECT_EQ(moved.bounding_box().min, (Vec3{0, 0, 0}));
    EXPECT_EQ(moved.bounding_box().max, (Vec3{1, 1, 1}));
    EXPECT_TRUE(moved.cast_ray_x({0.1, 0.1, 0.1}, 1.0).back_face);
    EXPECT_EQ(moved.triangle_count(), 4u);
}

TEST(TriangleMesh, RefusesWhatItCannotHold) {
    EXPECT_EQ(testing::error_message([] { TriangleMesh(tetra_vertices, {}); }),
              "A triangle mesh must contain at least one triangle.");
    EXPECT_EQ(testing::error_message([] { TriangleMesh(tetra_vertices, {{0, 1, 2}, {1, 4, 2}}); }),
              "Input error: triangle 1 of the mesh names vertex 4, but there are only 4 vertices.");
    EXPECT_EQ(testing::error_message([] { TriangleMesh({{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}}, {{0, 1, 2}}); }),
              "Input error: vertex 2 of the triangle mesh has a coordinate that is not a finite number.");
}

} // namespace
} // namespace corvane::trimesh
