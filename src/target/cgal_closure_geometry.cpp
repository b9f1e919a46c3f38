#include "target/closure_geometry.h"

#include "target/cgal_points.h"
#include "target/trimesh.h"

#include <CGAL/box_intersection_d.h>
#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::trimesh {

namespace {

int orientation(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    return sign_of(CGAL::orientation(point3(a), point3(b), point3(c), point3(d)));
}

// Where a half-plane about the edge lies from the first one: the same (0), within the half-turn ahead (1), the
// opposite (2) or within the half-turn behind (3).
int quarter(Vec3 p, Vec3 q, Vec3 first, Vec3 third) {
    const int turn = orientation(p, q, first, third);
    if (turn > 0) return 1;
    if (turn < 0) return 3;
    return CGAL::coplanar_orientation(point3(p), point3(q), point3(first), point3(third)) == CGAL::POSITIVE ? 0 : 2;
}

// The turn of the ray's foot (y, z) about the edge from u to v seen along x.
int turn_yz(Vec3 u, Vec3 v, double y, double z) {
    return sign_of(CGAL::orientation(point_yz(u), point_yz(v), Kernel::Point_2(y, z)));
}

// The turn a foot on the line of the edge from u to v takes when it moves by (e, e^2) in (y, z) for an
// infinitesimal e > 0, so that it lies on no line through two points.
int moved_turn_yz(Vec3 u, Vec3 v) {
    if (v.z != u.z) return u.z > v.z ? 1 : -1;
    return v.y > u.y ? 1 : v.y < u.y ? -1 : 0;
}

// Sign of n . (X - D) for the plane of (D, E, F), n its normal, and X the point of the plane of (A, B, C) that
// lies above (y, z) seen along x: exact, in rationals. The second plane must not be parallel to x.
int exact_side(Vec3 A, Vec3 B, Vec3 C, double y, double z, Vec3 D, Vec3 E, Vec3 F) {
    const auto normal = [](Vec3 p, Vec3 q, Vec3 r, mpq_class n[3]) {
        const mpq_class u[3] = {mpq_class(q.x) - p.x, mpq_class(q.y) - p.y, mpq_class(q.z) - p.z};
        const mpq_class v[3] = {mpq_class(r.x) - p.x, mpq_class(r.y) - p.y, mpq_class(r.z) - p.z};
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
    };
    mpq_class t[3], s[3];
    normal(A, B, C, t);
    normal(D, E, F, s);
    // t.x (X.x - D.x), with t . (X - A) = 0 for the x of X, keeps the denominator away.
    const mpq_class along = t[0] * (mpq_class(A.x) - D.x) - t[1] * (mpq_class(y) - A.y) - t[2] * (mpq_class(z) - A.z);
    const mpq_class value = s[0] * along + t[0] * (s[1] * (mpq_class(y) - D.y) + s[2] * (mpq_class(z) - D.z));
    return sgn(value) * sgn(t[0]);
}

// Two x values, as doubles, between which the start's point on its triangle's plane lies (checked exactly), so
// that most sides follow from two exact predicates on double points.
struct Bracket {
    double low, high;
};

std::optional<Bracket> bracket_of(Vec3 a, Vec3 b, Vec3 c, int facing, double y, double z) {
    const Vec3 n = cross(b - a, c - a);
    const double x = a.x - (n.y * (y - a.y) + n.z * (z - a.z)) / n.x;
    const auto size = [](Vec3 p) { return (std::abs(p.x) + std::abs(p.y)) + std::abs(p.z); };
    double width = std::max(0x1p-40 * (((std::abs(x) + size(a)) + size(b)) + size(c)),
                            std::numeric_limits<double>::min());
    for (int attempt = 0; attempt < 4 && std::isfinite(x) && std::isfinite(width); ++attempt, width *= 0x1p12) {
        const Bracket bracket{x - width, x + width};
        if (orientation(a, b, c, {bracket.low, y, z}) == -facing &&
            orientation(a, b, c, {bracket.high, y, z}) == facing)
            return bracket;
    }
    return std::nullopt;
}

// Whether two triangles with different points meet elsewhere than at the points they share. Sharing a corner v,
// (v, a, b) and (v, c, d) meet elsewhere exactly when ab meets the second or cd the first: from v, every line
// into what they share leaves each of them through its edge opposite v. Sharing an edge, they meet beyond it
// exactly when they lie in one plane on the same side of it.
bool meet(const std::array<std::uint32_t, 3>& s, const std::array<std::uint32_t, 3>& t,
          const std::vector<Vec3>& points) {
    const auto at = [&](std::uint32_t p) { return point3(points[p]); };
    int shared = 0;
    std::array<int, 3> in_t{-1, -1, -1}; // per corner of s, where it is in t
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (s[i] == t[j]) {
                in_t[i] = j;
                ++shared;
            }
    if (shared == 0)
        return CGAL::do_intersect(Kernel::Triangle_3(at(s[0]), at(s[1]), at(s[2])),
                                  Kernel::Triangle_3(at(t[0]), at(t[1]), at(t[2])));
    if (shared == 1) {
        const int i = in_t[0] >= 0 ? 0 : in_t[1] >= 0 ? 1 : 2, j = in_t[i];
        const Kernel::Point_3 v = at(s[i]), a = at(s[(i + 1) % 3]), b = at(s[(i + 2) % 3]);
        const Kernel::Point_3 c = at(t[(j + 1) % 3]), d = at(t[(j + 2) % 3]);
        return CGAL::do_intersect(Kernel::Segment_3(a, b), Kernel::Triangle_3(v, c, d)) ||
               CGAL::do_intersect(Kernel::Segment_3(c, d), Kernel::Triangle_3(v, a, b));
    }
    if (shared == 2) {
        const int i = in_t[0] < 0 ? 0 : in_t[1] < 0 ? 1 : 2; // the corner of s off the edge
        int j = 0;
        while (t[j] == s[(i + 1) % 3] || t[j] == s[(i + 2) % 3]) ++j;
        const Kernel::Point_3 p = at(s[(i + 1) % 3]), q = at(s[(i + 2) % 3]), r = at(s[i]), u = at(t[j]);
        return CGAL::coplanar(p, q, r, u) && CGAL::coplanar_orientation(p, q, r, u) == CGAL::POSITIVE;
    }
    return true;
}

} // namespace

std::optional<std::array<std::uint32_t, 2>> first_meeting(const std::vector<Vec3>& points,
                                                           const PointTriangles& triangles,
                                                           const std::vector<std::uint32_t>& live) {
    using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::uint32_t>;
    std::vector<Box> boxes;
    boxes.reserve(live.size());
    for (const std::uint32_t n : live) {
        const Vec3 a = points[triangles[n][0]], b = points[triangles[n][1]], c = points[triangles[n][2]];
        if (CGAL::collinear(point3(a), point3(b), point3(c))) continue; // no inside to meet
        const Box3 box = box_of(a, b, c);
        boxes.emplace_back(CGAL::Bbox_3(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z), n);
    }
    std::optional<std::array<std::uint32_t, 2>> first;
    // Triangles around a corner of very many, all of whose boxes meet there, would make the pairs quadratic in
    // number: the search stops when they outnumber the budget.
    struct Spent {};
    std::size_t budget = 16 * boxes.size() + 1000000;
    try {
        CGAL::box_self_intersection_d(boxes.begin(), boxes.end(), [&](const Box& x, const Box& y) {
            if (budget-- == 0) throw Spent{};
            const std::array pair{std::min(x.info(), y.info()), std::max(x.info(), y.info())};
            if (first && !(pair < *first)) return;
            if (meet(triangles[pair[0]], triangles[pair[1]], points)) first = pair;
        });
    } catch (const Spent&) {
    }
    return first;
}

std::optional<std::array<std::uint32_t, 2>> order_around_edge(Vec3 p, Vec3 q, const std::vector<Vec3>& thirds,
                                                              std::vector<std::uint32_t>& order) {
    order.resize(thirds.size());
    for (std::uint32_t k = 0; k < thirds.size(); ++k) {
        order[k] = k;
        if (CGAL::collinear(point3(p), point3(q), point3(thirds[k]))) return std::array{k, k == 0 ? 1u : 0u};
    }
    std::vector<int> quarters(thirds.size());
    for (std::size_t k = 0; k < thirds.size(); ++k)
        quarters[k] = quarter(p, q, thirds[0], thirds[k]);
    // Within a half-turn, the later half-plane lies ahead of the earlier one.
    const auto before = [&](std::uint32_t i, std::uint32_t j) {
        if (quarters[i] != quarters[j]) return quarters[i] < quarters[j];
        return quarters[i] % 2 == 1 && orientation(p, q, thirds[i], thirds[j]) > 0;
    };
    // Half-planes that coincide keep their given order, so that the first two of them are named.
    std::sort(order.begin(), order.end(), [&](std::uint32_t i, std::uint32_t j) {
        return before(i, j) || (!before(j, i) && i < j);
    });
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        if (!before(order[k], order[k + 1])) return std::array{order[k], order[k + 1]};
    return std::nullopt;
}

RayProbe::RayProbe(const std::vector<Vec3>& points, const PointTriangles& triangles,
                   const std::vector<std::uint32_t>& live, std::size_t rays)
    : points_(points), triangles_(triangles), facing_(triangles.size(), 0) {
    for (const std::uint32_t n : live) {
        const Vec3 a = points[triangles[n][0]], b = points[triangles[n][1]], c = points[triangles[n][2]];
        facing_[n] = static_cast<signed char>(facing_along_x(a, b, c));
        if (facing_[n] == 0) continue;
        ray_triangles_.push_back(n);
        boxes_.push_back(box_of(a, b, c));
    }
    gridded_ = rays > 16;
    if (!gridded_) return;
    std::vector<Box2> yz;
    yz.reserve(boxes_.size());
    for (const Box3& box : boxes_) yz.push_back({box.min.y, box.min.z, box.max.y, box.max.z});
    grid_ = BoxGrid(yz);
}

std::optional<RayProbe::Start> RayProbe::start_in(std::uint32_t n) const {
    const int facing = facing_[n];
    if (facing == 0) return std::nullopt;
    const Vec3 a = points_[triangles_[n][0]], b = points_[triangles_[n][1]], c = points_[triangles_[n][2]];
    const double y = (a.y / 3.0 + b.y / 3.0) + c.y / 3.0, z = (a.z / 3.0 + b.z / 3.0) + c.z / 3.0;
    if (turn_yz(a, b, y, z) != facing || turn_yz(b, c, y, z) != facing ||
        turn_yz(c, a, y, z) != facing)
        return std::nullopt;
    return Start{n, y, z};
}

RayProbe::Result RayProbe::cast(const Start& start) const {
    const auto& own = triangles_[start.triangle];
    const Vec3 A = points_[own[0]], B = points_[own[1]], C = points_[own[2]];
    const std::optional<Bracket> bracket = bracket_of(A, B, C, facing_[start.triangle], start.y, start.z);
    const double y = start.y, z = start.z;
    Result result;
    const auto offer = [&](std::uint32_t item) {
        const std::uint32_t n = ray_triangles_[item];
        const Box3& box = boxes_[item];
        if (n == start.triangle || y < box.min.y || y > box.max.y || z < box.min.z || z > box.max.z) return;
        // Where the ray meets a triangle lies in its box.
        if (bracket && box.max.x < bracket->low) return;
        const Vec3 D = points_[triangles_[n][0]], E = points_[triangles_[n][1]], F = points_[triangles_[n][2]];
        const int facing = facing_[n];
        const int turns[3] = {turn_yz(D, E, y, z), turn_yz(E, F, y, z), turn_yz(F, D, y, z)};
        if (turns[0] == -facing || turns[1] == -facing || turns[2] == -facing) return;
        // The start lies in the closed triangle seen along x: on which side of its plane?
        int side = 0;
        if (bracket && box.min.x > bracket->high) {
            side = -facing;
        } else if (bracket) {
            const int low = orientation(D, E, F, {bracket->low, y, z});
            const int high = orientation(D, E, F, {bracket->high, y, z});
            side = low == high ? low : 0;
        }
        if (side == 0) side = exact_side(A, B, C, y, z, D, E, F);
        if (side == 0) {
            if (!result.holds || n < *result.holds) result.holds = n;
            return;
        }
        if (side != -facing) return; // behind the start
        if ((turns[0] == 0 && moved_turn_yz(D, E) == -facing) || (turns[1] == 0 && moved_turn_yz(E, F) == -facing) ||
            (turns[2] == 0 && moved_turn_yz(F, D) == -facing))
            return; // the moved ray passes beside it
        result.hits.push_back({n, facing});
    };
    if (gridded_) {
        for (const std::uint32_t item : grid_.bin_at(y, z)) offer(item);
    } else {
        for (std::uint32_t item = 0; item < ray_triangles_.size(); ++item) offer(item);
    }
    return result;
}

} // namespace corvane::trimesh
