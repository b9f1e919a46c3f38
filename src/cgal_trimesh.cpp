#include "trimesh.h"

#include "error.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane::trimesh {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalTriangles = std::vector<Kernel::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, CgalTriangles::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Kernel::Point_3 point3(Vec3 p) { return {p.x, p.y, p.z}; }
// The projection along x onto the y-z plane, seen so that its turn has the sign of the normal's x component.
Kernel::Point_2 point_yz(Vec3 p) { return {p.y, p.z}; }

int sign_of(CGAL::Orientation o) { return static_cast<int>(o); }

Vec3 closest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 ab = b - a;
    const double s = dot(ab, ab);
    if (!(s > 0.0)) return a;
    const double t = dot(p - a, ab) / s;
    if (t <= 0.0) return a;
    if (t >= 1.0) return b;
    return a + ab * t;
}

double squared_distance(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

// The nearest point of the closed triangle by its Voronoi regions; a degenerate triangle (or rounding that
// leaves no region consistent) falls back to the nearest of its three edges.
Vec3 closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a, ac = c - a;
    const Vec3 ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    const Vec3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    const Vec3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;

    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0 && d1 - d3 > 0.0) return a + ab * (d1 / (d1 - d3));
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0 && d2 - d6 > 0.0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    const double along_bc = d4 - d3, along_cb = d5 - d6;
    if (va <= 0.0 && along_bc >= 0.0 && along_cb >= 0.0 && along_bc + along_cb > 0.0)
        return b + (c - b) * (along_bc / (along_bc + along_cb));
    const double denominator = (va + vb) + vc;
    if (va >= 0.0 && vb >= 0.0 && vc >= 0.0 && denominator > 0.0)
        return a + ab * (vb / denominator) + ac * (vc / denominator);

    Vec3 best = closest_on_segment(p, a, b);
    for (Vec3 q : {closest_on_segment(p, b, c), closest_on_segment(p, c, a)})
        if (squared_distance(p, q) < squared_distance(p, best)) best = q;
    return best;
}

struct Triangle {
    Vec3 a, b, c;
    int facing; // exact sign of the normal's x component: +1 back face for rays along +x, 0 parallel
    Vec3 low, high; // its box
};

double squared_distance_to_box(Vec3 p, Vec3 low, Vec3 high) {
    const auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
    const double dx = gap(p.x, low.x, high.x), dy = gap(p.y, low.y, high.y), dz = gap(p.z, low.z, high.z);
    return (dx * dx + dy * dy) + dz * dz;
}

} // namespace

struct MeshData {
    std::vector<Triangle> triangles;
    CgalTriangles cgal_triangles; // the tree's primitives point into this list
    Tree tree;
    Box3 box;

    std::uint32_t number_of(const Primitive& primitive) const {
        return static_cast<std::uint32_t>(primitive.id() - cgal_triangles.begin());
    }
};

namespace {

// Nearest ray hit, searched nearest box first; a box entered beyond the best hit so far is skipped.
struct RayTraversal {
    using Priority = double; // higher is searched first

    const MeshData& mesh;
    Vec3 origin;
    Vec3 end; // origin + limit along x
    double limit;
    RayHit best{false, std::numeric_limits<double>::infinity(), false, 0};

    bool go_further() const { return true; }

    // Time of impact of the ray entering the box, or a negative value when it misses the box or enters it beyond
    // the best hit.
    double entry(const CGAL::Bbox_3& box) const {
        if (origin.y < box.ymin() || origin.y > box.ymax() || origin.z < box.zmin() || origin.z > box.zmax())
            return -1.0;
        if (box.xmax() < origin.x || box.xmin() > end.x) return -1.0;
        const double t = box.xmin() > origin.x ? box.xmin() - origin.x : 0.0;
        return t > best.time_of_impact ? -1.0 : t;
    }

    template <class Query, class Node>
    bool do_intersect(const Query&, const Node& node) const {
        return entry(node.bbox()) >= 0.0;
    }
    template <class Query, class Node>
    std::pair<bool, Priority> do_intersect_with_priority(const Query&, const Node& node) const {
        const double t = entry(node.bbox());
        return {t >= 0.0, -t};
    }

    template <class Query>
    void intersection(const Query&, const Primitive& primitive) {
        const std::uint32_t n = mesh.number_of(primitive);
        const Triangle& tri = mesh.triangles[n];
        const int s = tri.facing;
        if (s == 0) return;
        // A hit lies in the triangle's box: most leaves are rejected here without a predicate.
        if (origin.y < tri.low.y || origin.y > tri.high.y || origin.z < tri.low.z || origin.z > tri.high.z ||
            tri.high.x < origin.x || tri.low.x > end.x)
            return;
        // The ray meets the closed triangle when its foot lies in the triangle's projection along x ...
        const Kernel::Point_2 foot = point_yz(origin);
        const Kernel::Point_2 a2 = point_yz(tri.a), b2 = point_yz(tri.b), c2 = point_yz(tri.c);
        if (sign_of(CGAL::orientation(a2, b2, foot)) == -s || sign_of(CGAL::orientation(b2, c2, foot)) == -s ||
            sign_of(CGAL::orientation(c2, a2, foot)) == -s)
            return;
        // ... and the plane lies between the origin and the end point: along the ray n . (P - A) has the sign of
        // -n.x before the plane and the sign of n.x beyond it.
        const Kernel::Point_3 a3 = point3(tri.a), b3 = point3(tri.b), c3 = point3(tri.c);
        const int side_origin = sign_of(CGAL::orientation(a3, b3, c3, point3(origin)));
        if (side_origin == s) return;
        const int side_end = sign_of(CGAL::orientation(a3, b3, c3, point3(end)));
        if (side_end == -s) return;

        double t;
        if (side_origin == 0) {
            t = 0.0;
        } else if (side_end == 0) {
            t = limit;
        } else {
            const Vec3 normal = cross(tri.b - tri.a, tri.c - tri.a);
            t = -dot(normal, origin - tri.a) / normal.x;
            if (!(t >= 0.0)) t = 0.0;
            if (!(t <= limit)) t = limit;
        }
        if (!best.hit || t < best.time_of_impact || (t == best.time_of_impact && n < best.triangle))
            best = {true, t, s > 0, n};
    }
};

// Nearest surface point, searched nearest box first; a box farther than the best point so far is skipped.
struct ProjectionTraversal {
    using Priority = double;

    const MeshData& mesh;
    Vec3 p;
    double best_distance = std::numeric_limits<double>::infinity(); // squared
    Vec3 best_point{NAN, NAN, NAN};
    std::uint32_t best_triangle = 0;
    bool found = false;

    bool go_further() const { return true; }

    double squared_distance_to(const CGAL::Bbox_3& box) const {
        return squared_distance_to_box(p, {box.xmin(), box.ymin(), box.zmin()}, {box.xmax(), box.ymax(), box.zmax()});
    }

    template <class Query, class Node>
    bool do_intersect(const Query&, const Node& node) const {
        return squared_distance_to(node.bbox()) <= best_distance;
    }
    template <class Query, class Node>
    std::pair<bool, Priority> do_intersect_with_priority(const Query&, const Node& node) const {
        const double d = squared_distance_to(node.bbox());
        return {d <= best_distance, -d};
    }

    template <class Query>
    void intersection(const Query&, const Primitive& primitive) {
        const std::uint32_t n = mesh.number_of(primitive);
        const Triangle& tri = mesh.triangles[n];
        // Leaves come without a box test of their own: a cheap one spares most nearest-point computations.
        if (found && squared_distance_to_box(p, tri.low, tri.high) > best_distance) return;
        const Vec3 q = closest_on_triangle(p, tri.a, tri.b, tri.c);
        const double d = squared_distance(p, q);
        if (!found || d < best_distance || (d == best_distance && n < best_triangle)) {
            best_distance = d;
            best_point = q;
            best_triangle = n;
            found = true;
        }
    }
};

} // namespace

TriangleMesh::TriangleMesh(const std::vector<Vec3>& vertices,
                           const std::vector<std::array<std::uint32_t, 3>>& indices) {
    if (indices.empty()) throw Error("A triangle mesh must contain at least one triangle.");
    auto impl = std::make_shared<MeshData>();
    impl->triangles.reserve(indices.size());
    impl->cgal_triangles.reserve(indices.size());
    constexpr double inf = std::numeric_limits<double>::infinity();
    Box3 box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (std::size_t n = 0; n < indices.size(); ++n) {
        for (std::uint32_t index : indices[n])
            if (index >= vertices.size())
                throw Error(fmt::format("Input error: triangle {} of the mesh names vertex {}, but there are only "
                                        "{} vertices.",
                                        n, index, vertices.size()));
        const Vec3 a = vertices[indices[n][0]], b = vertices[indices[n][1]], c = vertices[indices[n][2]];
        for (std::uint32_t index : indices[n])
            if (!finite(vertices[index]))
                throw Error(fmt::format("Input error: vertex {} of the triangle mesh has a coordinate that is not a "
                                        "finite number.",
                                        index));
        const Vec3 low{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
        const Vec3 high{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
        box.min = {std::min(box.min.x, low.x), std::min(box.min.y, low.y), std::min(box.min.z, low.z)};
        box.max = {std::max(box.max.x, high.x), std::max(box.max.y, high.y), std::max(box.max.z, high.z)};
        const int facing = sign_of(CGAL::orientation(point_yz(a), point_yz(b), point_yz(c)));
        impl->triangles.push_back({a, b, c, facing, low, high});
        impl->cgal_triangles.emplace_back(point3(a), point3(b), point3(c));
    }
    impl->box = box;
    impl->tree.insert(impl->cgal_triangles.cbegin(), impl->cgal_triangles.cend());
    // Built now, so that concurrent queries never trigger the lazy build.
    impl->tree.build();
    impl_ = std::move(impl);
}

const Box3& TriangleMesh::bounding_box() const { return impl_->box; }

std::size_t TriangleMesh::triangle_count() const { return impl_->triangles.size(); }

RayHit TriangleMesh::cast_ray_x(Vec3 origin, double max_time_of_impact) const {
    const Vec3 end{origin.x + max_time_of_impact, origin.y, origin.z};
    if (!finite(origin) || !finite(end) || !(max_time_of_impact >= 0.0)) return {false, 0.0, false, 0};
    RayTraversal traversal{*impl_, origin, end, max_time_of_impact};
    impl_->tree.traversal_with_priority(0, traversal);
    return traversal.best;
}

Vec3 TriangleMesh::project(Vec3 p) const {
    if (!finite(p)) return {NAN, NAN, NAN};
    ProjectionTraversal traversal{*impl_, p};
    impl_->tree.traversal_with_priority(0, traversal);
    return traversal.best_point;
}

} // namespace corvane::trimesh
