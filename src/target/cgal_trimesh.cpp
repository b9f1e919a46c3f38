#include "target/trimesh.h"

#include "target/box_grid.h"
#include "target/cgal_points.h"
#include "core/error.h"
#include "target/thread_memo.h"
#include "target/triangle_projection.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace corvane::trimesh {

namespace {

using CgalTriangles = std::vector<Kernel::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, CgalTriangles::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double squared_distance(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

struct Triangle {
    SizedTriangle shape; // its corners, for the nearest point
    int facing; // exact sign of the normal's x component: +1 back face for rays along +x, 0 parallel
    Vec3 low, high; // its box
};

double squared_distance_to_box(Vec3 p, Vec3 low, Vec3 high) {
    const auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
    const double dx = gap(p.x, low.x, high.x), dy = gap(p.y, low.y, high.y), dz = gap(p.z, low.z, high.z);
    return (dx * dx + dy * dy) + dz * dz;
}

} // namespace

// The y-z grid of ray casts has this many bins per triangle; a ray whose bin holds more triangles than
// RAY_GRID_CROWD goes to the hierarchy instead.
constexpr double RAY_GRID_BINS_PER_TRIANGLE = 4.0;
constexpr std::size_t RAY_GRID_CROWD = 24;

struct MeshData {
    std::vector<Triangle> triangles;
    CgalTriangles cgal_triangles; // the tree's primitives point into this list
    Tree tree;
    Box3 box;
    // A ray along +x meets only triangles whose y-z box holds its origin's y and z: the triangles not parallel to
    // it, by their y-z boxes. Grid items are positions in ray_triangles.
    BoxGrid ray_grid;
    std::vector<std::uint32_t> ray_triangles;
    double scale; // the largest magnitude of a coordinate of the box: the scale of its rounding
    std::uint64_t id; // tells meshes apart for the per-thread memory of queries

    std::uint32_t number_of(const Primitive& primitive) const {
        return static_cast<std::uint32_t>(primitive.id() - cgal_triangles.begin());
    }
};

namespace {

// What one thread last asked of one mesh.
struct QueryMemory {
    std::uint32_t nearest = 0; // the triangle nearest to the last point projected or found near enough
    bool ray_known = false;
    Vec3 ray_origin;
    double ray_limit = 0.0;
    RayHit ray{};
};

QueryMemory& memory_of(const MeshData& mesh) { return ThreadMemo<QueryMemory>::claim(mesh.id); }

double square(double x) { return x * x; }

// Rounding allowance of the pruning by boxes: a triangle's computed nearest point may lie a few units in the last
// place outside its box, so a box counts as beyond a distance only when it is beyond it by this much.
double prune_slack(const MeshData& mesh, Vec3 p) {
    return 0x1p-40 * (mesh.scale + ((std::abs(p.x) + std::abs(p.y)) + std::abs(p.z)));
}

[[gnu::noinline]] int exact_turn_yz(Vec3 a, Vec3 b, Vec3 c) {
    return sign_of(CGAL::orientation(point_yz(a), point_yz(b), point_yz(c)));
}

// The exact sign of the turn a -> b -> c seen along x (in the y-z plane): a floating-point filter settles all
// but nearly collinear cases, which go to the exact predicate.
inline int turn_yz(Vec3 a, Vec3 b, Vec3 c) {
    const double left = (a.y - c.y) * (b.z - c.z), right = (a.z - c.z) * (b.y - c.y);
    const double det = left - right;
    const double magnitude = std::abs(left) + std::abs(right);
    // The filter's bound on the rounding of det, valid while the products are far from underflow.
    constexpr double eps = std::numeric_limits<double>::epsilon() / 2.0; // unit roundoff
    constexpr double bound = (3.0 + 16.0 * eps) * eps;
    if (magnitude > 0x1p-900) {
        if (det > bound * magnitude) return 1;
        if (-det > bound * magnitude) return -1;
    }
    return exact_turn_yz(a, b, c);
}

// A hit lies in the triangle's box: most candidates are rejected here without a predicate.
bool in_ray_box(const Triangle& tri, Vec3 origin, Vec3 end) {
    return !(origin.y < tri.low.y || origin.y > tri.high.y || origin.z < tri.low.z || origin.z > tri.high.z ||
             tri.high.x < origin.x || tri.low.x > end.x);
}

// Offers triangle n to the search for the nearest hit of the ray from origin to end along +x.
void offer_to_ray(const Triangle& tri, std::uint32_t n, Vec3 origin, Vec3 end, double limit, RayHit& best) {
    const int s = tri.facing;
    if (s == 0 || !in_ray_box(tri, origin, end)) return;
    const Vec3 &a = tri.shape.a, &b = tri.shape.b, &c = tri.shape.c;
    // The ray meets the closed triangle when its foot lies in the triangle's projection along x ...
    if (turn_yz(a, b, origin) == -s || turn_yz(b, c, origin) == -s || turn_yz(c, a, origin) == -s) return;
    // ... and the plane lies between the origin and the end point: along the ray n . (P - A) has the sign of
    // -n.x before the plane and the sign of n.x beyond it. The ray meets the plane in the triangle, within its
    // box, so a point before or beyond the box along x is before or beyond the plane.
    const auto side = [&](Vec3 q) { return sign_of(CGAL::orientation(point3(a), point3(b), point3(c), point3(q))); };
    const int side_origin = origin.x < tri.low.x ? -s : side(origin);
    if (side_origin == s) return;
    const int side_end = end.x > tri.high.x ? s : side(end);
    if (side_end == -s) return;

    double t;
    if (side_origin == 0) {
        t = 0.0;
    } else if (side_end == 0) {
        t = limit;
    } else {
        const Vec3 normal = cross(b - a, c - a);
        t = -dot(normal, origin - a) / normal.x;
        if (!(t >= 0.0)) t = 0.0;
        if (!(t <= limit)) t = limit;
    }
    if (!best.hit || t < best.time_of_impact || (t == best.time_of_impact && n < best.triangle))
        best = {true, t, s > 0, n};
}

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
        offer_to_ray(mesh.triangles[n], n, origin, end, limit, best);
    }
};

// The node tests of a search around a point, nearest box first: a box whose squared distance from p exceeds
// prune_above is skipped.
struct SearchAroundPoint {
    using Priority = double;

    Vec3 p;
    double prune_above; // squared box distance beyond which to skip

    double squared_distance_to(const CGAL::Bbox_3& box) const {
        return squared_distance_to_box(p, {box.xmin(), box.ymin(), box.zmin()}, {box.xmax(), box.ymax(), box.zmax()});
    }

    template <class Query, class Node>
    bool do_intersect(const Query&, const Node& node) const {
        return squared_distance_to(node.bbox()) <= prune_above;
    }
    template <class Query, class Node>
    std::pair<bool, Priority> do_intersect_with_priority(const Query&, const Node& node) const {
        const double d = squared_distance_to(node.bbox());
        return {d <= prune_above, -d};
    }
};

// Nearest surface point, searched nearest box first; a box farther than the best point so far (by more than
// the rounding allowance) is skipped. The answer is the triangle with the smallest computed squared distance,
// the lowest number of equally near ones, whatever the order of the search: a starting guess only speeds it up.
struct ProjectionTraversal : SearchAroundPoint {
    const MeshData& mesh;
    double slack;
    double best_distance = std::numeric_limits<double>::infinity(); // squared
    Vec3 best_point{NAN, NAN, NAN};
    std::uint32_t best_triangle = 0;
    bool found = false;

    bool go_further() const { return true; }

    void offer(std::uint32_t n) {
        const Triangle& tri = mesh.triangles[n];
        // Leaves come without a box test of their own: a cheap one spares most nearest-point computations.
        if (found && squared_distance_to_box(p, tri.low, tri.high) > prune_above) return;
        const Vec3 q = closest_on_triangle(p, tri.shape);
        const double d = squared_distance(p, q);
        if (!found || d < best_distance || (d == best_distance && n < best_triangle)) {
            best_distance = d;
            prune_above = square(std::sqrt(d) + slack);
            best_point = q;
            best_triangle = n;
            found = true;
        }
    }

    template <class Query>
    void intersection(const Query&, const Primitive& primitive) {
        offer(mesh.number_of(primitive));
    }
};

// Whether some triangle's computed nearest point lies nearer than a radius: boxes farther than the radius (by
// more than the rounding allowance) are skipped, and the search ends at the first such triangle.
struct WithinTraversal : SearchAroundPoint {
    const MeshData& mesh;
    double radius;
    bool found = false;
    std::uint32_t triangle = 0;

    bool go_further() const { return !found; }

    void offer(std::uint32_t n) {
        const Triangle& tri = mesh.triangles[n];
        if (squared_distance_to_box(p, tri.low, tri.high) > prune_above) return;
        if (std::sqrt(squared_distance(p, closest_on_triangle(p, tri.shape))) < radius) {
            found = true;
            triangle = n;
        }
    }

    template <class Query>
    void intersection(const Query&, const Primitive& primitive) {
        if (!found) offer(mesh.number_of(primitive));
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
    std::vector<Box2> ray_boxes;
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
        const Box3 own = box_of(a, b, c);
        const Vec3 low = own.min, high = own.max;
        box.min = {std::min(box.min.x, low.x), std::min(box.min.y, low.y), std::min(box.min.z, low.z)};
        box.max = {std::max(box.max.x, high.x), std::max(box.max.y, high.y), std::max(box.max.z, high.z)};
        const int facing = facing_along_x(a, b, c);
        impl->triangles.push_back({sized_triangle(a, b, c), facing, low, high});
        impl->cgal_triangles.emplace_back(point3(a), point3(b), point3(c));
        if (facing != 0) {
            impl->ray_triangles.push_back(static_cast<std::uint32_t>(n));
            ray_boxes.push_back({low.y, low.z, high.y, high.z});
        }
    }
    impl->box = box;
    impl->scale = std::max({std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z), std::abs(box.max.x),
                            std::abs(box.max.y), std::abs(box.max.z)});
    impl->ray_grid = BoxGrid(ray_boxes, false, RAY_GRID_BINS_PER_TRIANGLE);
    impl->id = next_geometry_id();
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
    const MeshData& mesh = *impl_;
    QueryMemory& memory = memory_of(mesh);
    if (memory.ray_known && memory.ray_origin == origin && memory.ray_limit == max_time_of_impact)
        return memory.ray;

    RayHit best{false, std::numeric_limits<double>::infinity(), false, 0};
    const std::span<const std::uint32_t> candidates = mesh.ray_grid.bin_at(origin.y, origin.z);
    if (candidates.size() <= RAY_GRID_CROWD) {
        for (std::uint32_t item : candidates) {
            const std::uint32_t n = mesh.ray_triangles[item];
            const Triangle& tri = mesh.triangles[n];
            // The offer tests the box again, but here inline: most candidates end at it without a call.
            if (in_ray_box(tri, origin, end)) offer_to_ray(tri, n, origin, end, max_time_of_impact, best);
        }
    } else {
        RayTraversal traversal{mesh, origin, end, max_time_of_impact};
        mesh.tree.traversal_with_priority(0, traversal);
        best = traversal.best;
    }
    memory.ray_known = true;
    memory.ray_origin = origin;
    memory.ray_limit = max_time_of_impact;
    memory.ray = best;
    return best;
}

Vec3 TriangleMesh::project(Vec3 p) const {
    if (!finite(p)) return {NAN, NAN, NAN};
    const MeshData& mesh = *impl_;
    QueryMemory& memory = memory_of(mesh);
    ProjectionTraversal traversal{{p, std::numeric_limits<double>::infinity()}, mesh, prune_slack(mesh, p)};
    traversal.offer(memory.nearest);
    mesh.tree.traversal_with_priority(0, traversal);
    memory.nearest = traversal.best_triangle;
    return traversal.best_point;
}

bool TriangleMesh::within(Vec3 p, double radius) const {
    if (!finite(p) || !(radius > 0.0)) return false;
    const MeshData& mesh = *impl_;
    QueryMemory& memory = memory_of(mesh);
    WithinTraversal traversal{{p, square(radius + prune_slack(mesh, p))}, mesh, radius};
    traversal.offer(memory.nearest);
    if (!traversal.found) mesh.tree.traversal_with_priority(0, traversal);
    if (traversal.found) memory.nearest = traversal.triangle;
    return traversal.found;
}

} // namespace corvane::trimesh
