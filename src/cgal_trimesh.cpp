#include "trimesh.h"

#include "box_grid.h"
#include "error.h"
#include "thread_memo.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <fmt/format.h>
#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>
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

double squared_distance(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

double l1_norm(Vec3 v) { return (std::abs(v.x) + std::abs(v.y)) + std::abs(v.z); }

// ------------------------------------------------------------------------------------ exact nearest point

// Integers of the exact nearest point, kept per thread so that an exact answer allocates only while its numbers
// outgrow those of the ones before.
struct ExactWork {
    mpz_class a[3], b[3], c[3], p[3];
    mpz_class ab[3], ac[3], n[3], e[3], f[3], g[3];
    mpz_class nn, s, t, tn, td, num, den, best_num, best_den;
};

ExactWork& exact_work() {
    thread_local ExactWork work;
    return work;
}

using Int3 = mpz_class[3];

void sub(Int3& r, const Int3& x, const Int3& y) {
    for (int i = 0; i < 3; ++i)
        r[i] = x[i] - y[i];
}
void dot(mpz_class& r, const Int3& x, const Int3& y, mpz_class& tmp) {
    r = x[0] * y[0];
    tmp = x[1] * y[1];
    r += tmp;
    tmp = x[2] * y[2];
    r += tmp;
}
void cross(Int3& r, const Int3& x, const Int3& y, mpz_class& tmp) {
    r[0] = x[1] * y[2];
    tmp = x[2] * y[1];
    r[0] -= tmp;
    r[1] = x[2] * y[0];
    tmp = x[0] * y[2];
    r[1] -= tmp;
    r[2] = x[0] * y[1];
    tmp = x[1] * y[0];
    r[2] -= tmp;
}

// The binary exponent k that makes every coordinate times 2^k an integer.
long integer_scale(std::initializer_list<Vec3> points) {
    long k = std::numeric_limits<long>::min();
    for (Vec3 v : points)
        for (double x : {v.x, v.y, v.z}) {
            if (x == 0.0) continue;
            int e;
            std::frexp(x, &e);
            k = std::max(k, static_cast<long>(std::numeric_limits<double>::digits - e));
        }
    return k == std::numeric_limits<long>::min() ? 0 : k;
}

void load(Int3& r, Vec3 v, long k) {
    const double xs[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
        if (xs[i] == 0.0) {
            r[i] = 0;
            continue;
        }
        int e = 0;
        const double mantissa = std::ldexp(std::frexp(xs[i], &e), std::numeric_limits<double>::digits);
        r[i] = mantissa; // a whole number, held exactly
        mpz_mul_2exp(r[i].get_mpz_t(), r[i].get_mpz_t(),
                     static_cast<mp_bitcnt_t>(e - std::numeric_limits<double>::digits + k));
    }
}

// num / den / 2^k to a double (den > 0), within a few units in the last place.
double quotient(const mpz_class& num, const mpz_class& den, long k) {
    if (sgn(num) == 0) return 0.0;
    long en = 0, ed = 0;
    const double mn = mpz_get_d_2exp(&en, num.get_mpz_t());
    const double md = mpz_get_d_2exp(&ed, den.get_mpz_t());
    return std::ldexp(mn / md, static_cast<int>(en - ed - k));
}

// The nearest point of the closed triangle, decided in exact integer arithmetic and rounded once at the end: the
// foot on the plane when it lies in the triangle, else the nearest point of the three edges (a triangle whose
// corners are collinear is the union of its edges).
Vec3 exact_closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    ExactWork& w = exact_work();
    const long k = integer_scale({p, a, b, c});
    load(w.a, a, k);
    load(w.b, b, k);
    load(w.c, c, k);
    load(w.p, p, k);

    sub(w.ab, w.b, w.a);
    sub(w.ac, w.c, w.a);
    cross(w.n, w.ab, w.ac, w.t);
    dot(w.nn, w.n, w.n, w.t);
    if (sgn(w.nn) > 0) {
        // The foot lies in the triangle when p is on the inner side of the plane through each edge along n.
        const auto inner_side = [&](const Int3& u, const Int3& v) {
            sub(w.e, v, u);
            sub(w.f, w.p, u);
            cross(w.g, w.e, w.f, w.t);
            dot(w.s, w.n, w.g, w.t);
            return sgn(w.s) >= 0;
        };
        if (inner_side(w.a, w.b) && inner_side(w.b, w.c) && inner_side(w.c, w.a)) {
            sub(w.f, w.p, w.a);
            dot(w.s, w.n, w.f, w.t); // the foot is p - n (n . (p - a)) / (n . n)
            double q[3];
            for (int i = 0; i < 3; ++i) {
                w.num = w.p[i] * w.nn;
                w.t = w.n[i] * w.s;
                w.num -= w.t;
                q[i] = quotient(w.num, w.nn, k);
            }
            return {q[0], q[1], q[2]};
        }
    }

    // Edge by edge: the parameter tn / td of the foot on the edge's line, clamped to the edge; squared distances
    // are compared as fractions num / den.
    const Vec3 corners[3] = {a, b, c};
    const Int3* integer_corners[3] = {&w.a, &w.b, &w.c};
    int best_edge = -1;
    int best_kind = 0; // -1 the start, +1 the end, 0 between them
    for (int edge = 0; edge < 3; ++edge) {
        const Int3& u = *integer_corners[edge];
        const Int3& v = *integer_corners[(edge + 1) % 3];
        sub(w.e, v, u);
        sub(w.f, w.p, u);
        dot(w.tn, w.f, w.e, w.t);
        dot(w.td, w.e, w.e, w.t);
        int kind;
        if (sgn(w.td) == 0 || sgn(w.tn) <= 0) {
            kind = -1;
            dot(w.num, w.f, w.f, w.t);
            w.den = 1;
        } else if (cmp(w.tn, w.td) >= 0) {
            kind = 1;
            sub(w.g, w.p, v);
            dot(w.num, w.g, w.g, w.t);
            w.den = 1;
        } else {
            kind = 0;
            dot(w.num, w.f, w.f, w.t);
            w.num *= w.td;
            w.t = w.tn * w.tn;
            w.num -= w.t;
            w.den = w.td;
        }
        bool better = best_edge < 0;
        if (!better) {
            w.s = w.num * w.best_den;
            w.t = w.best_num * w.den;
            better = cmp(w.s, w.t) < 0;
        }
        if (better) {
            best_edge = edge;
            best_kind = kind;
            std::swap(w.best_num, w.num);
            std::swap(w.best_den, w.den);
        }
    }
    if (best_kind < 0) return corners[best_edge];
    if (best_kind > 0) return corners[(best_edge + 1) % 3];
    const Int3& u = *integer_corners[best_edge];
    sub(w.e, *integer_corners[(best_edge + 1) % 3], u);
    sub(w.f, w.p, u);
    dot(w.tn, w.f, w.e, w.t);
    dot(w.td, w.e, w.e, w.t);
    double q[3];
    for (int i = 0; i < 3; ++i) {
        w.num = u[i] * w.td;
        w.t = w.e[i] * w.tn;
        w.num += w.t;
        q[i] = quotient(w.num, w.td, k);
    }
    return {q[0], q[1], q[2]};
}

// ------------------------------------------------------------------------------------ nearest point

// Whether a test on a computed value x, known to within err, holds for the exact value too.
enum class Truth { no, yes, unknown };

Truth at_most_zero(double x, double err) { return x <= -err ? Truth::yes : x > err ? Truth::no : Truth::unknown; }
Truth at_least_zero(double x, double err) { return at_most_zero(-x, err); }
Truth above_zero(double x, double err) { return x > err ? Truth::yes : x <= -err ? Truth::no : Truth::unknown; }

// All must hold: no when one certainly fails, yes when all certainly hold.
Truth all_of(std::initializer_list<Truth> tests) {
    Truth result = Truth::yes;
    for (Truth t : tests) {
        if (t == Truth::no) return Truth::no;
        if (t == Truth::unknown) result = Truth::unknown;
    }
    return result;
}

constexpr double EPS = std::numeric_limits<double>::epsilon() / 2.0; // unit roundoff
// Bound on the error of a computed dot product of two computed differences, per unit of the product of their
// L1 norms (five roundings, with room for the rounding of the bound itself).
constexpr double DOT_ERROR = 8.0 * EPS;
// The fast answer is kept while its weights put the point within this part of the triangle's size and the
// point's distance from the triangle's corner, a few thousand units in the last place ...
constexpr double SIZE_TOLERANCE = 0x1p-40;
// ... or within this part of the distance to the point found: an error along the triangle's plane that turns
// the direction to the surface by at most this many radians and the distance by far less.
constexpr double DISTANCE_TOLERANCE = 0x1p-30;

// Error bound of x * y - z * w from the values and their error bounds.
double difference_of_products_error(double x, double ex, double y, double ey, double z, double ez, double w,
                                    double ew) {
    const double xy = std::abs(x * y), zw = std::abs(z * w);
    return (std::abs(x) * ey + std::abs(y) * ex + ex * ey) + (std::abs(z) * ew + std::abs(w) * ez + ez * ew) +
           4.0 * EPS * (xy + zw);
}

struct Triangle {
    Vec3 a, b, c;
    int facing; // exact sign of the normal's x component: +1 back face for rays along +x, 0 parallel
    Vec3 low, high; // its box
    double ab_size, ac_size; // L1 norms of the computed edges b - a and c - a
};

// The nearest point of the closed triangle by its Voronoi regions, in plain floating point, when rounding
// cannot have put the point in the wrong region nor spoilt the weights of the point found; false otherwise.
// On long thin triangles the region tests lose about eps L^2 aspect^2 and fail.
bool fast_closest_on_triangle(Vec3 p, const Triangle& t, Vec3& q) {
    const Vec3 a = t.a, b = t.b, c = t.c;
    const Vec3 ab = b - a, ac = c - a;
    const Vec3 ap = p - a;
    const double ra = l1_norm(ap);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    const double e1 = DOT_ERROR * t.ab_size * ra, e2 = DOT_ERROR * t.ac_size * ra;
    const Truth vertex_a = all_of({at_most_zero(d1, e1), at_most_zero(d2, e2)});
    if (vertex_a == Truth::unknown) return false;
    if (vertex_a == Truth::yes) {
        q = a;
        return true;
    }

    const Vec3 bp = p - b;
    const double rb = l1_norm(bp);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    const double e3 = DOT_ERROR * t.ab_size * rb, e4 = DOT_ERROR * t.ac_size * rb;
    const Truth vertex_b = all_of({at_least_zero(d3, e3),
                                   at_most_zero(d4 - d3, (e4 + e3) + EPS * std::abs(d4 - d3))});
    if (vertex_b == Truth::unknown) return false;
    if (vertex_b == Truth::yes) {
        q = b;
        return true;
    }

    const Vec3 cp = p - c;
    const double rc = l1_norm(cp);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    const double e5 = DOT_ERROR * t.ab_size * rc, e6 = DOT_ERROR * t.ac_size * rc;
    const Truth vertex_c = all_of({at_least_zero(d6, e6),
                                   at_most_zero(d5 - d6, (e5 + e6) + EPS * std::abs(d5 - d6))});
    if (vertex_c == Truth::unknown) return false;
    if (vertex_c == Truth::yes) {
        q = c;
        return true;
    }

    const double vc = d1 * d4 - d3 * d2;
    const double evc = difference_of_products_error(d1, e1, d4, e4, d3, e3, d2, e2);
    const double ab_length = d1 - d3, eab = (e1 + e3) + EPS * std::abs(d1 - d3);
    const Truth edge_ab = all_of({at_most_zero(vc, evc), at_least_zero(d1, e1), at_most_zero(d3, e3),
                                  above_zero(ab_length, eab)});
    if (edge_ab == Truth::unknown) return false;
    if (edge_ab == Truth::yes) {
        q = a + ab * (d1 / (d1 - d3));
        return true;
    }

    const double vb = d5 * d2 - d1 * d6;
    const double evb = difference_of_products_error(d5, e5, d2, e2, d1, e1, d6, e6);
    const double ac_length = d2 - d6, eac = (e2 + e6) + EPS * std::abs(d2 - d6);
    const Truth edge_ac = all_of({at_most_zero(vb, evb), at_least_zero(d2, e2), at_most_zero(d6, e6),
                                  above_zero(ac_length, eac)});
    if (edge_ac == Truth::unknown) return false;
    if (edge_ac == Truth::yes) {
        q = a + ac * (d2 / (d2 - d6));
        return true;
    }

    const double va = d3 * d6 - d5 * d4;
    const double eva = difference_of_products_error(d3, e3, d6, e6, d5, e5, d4, e4);
    const double along_bc = d4 - d3, along_cb = d5 - d6;
    const double ebc = (e4 + e3) + EPS * std::abs(along_bc), ecb = (e5 + e6) + EPS * std::abs(along_cb);
    const double bc_length = along_bc + along_cb;
    const Truth edge_bc = all_of({at_most_zero(va, eva), at_least_zero(along_bc, ebc), at_least_zero(along_cb, ecb),
                                  above_zero(bc_length, (ebc + ecb) + EPS * std::abs(bc_length))});
    if (edge_bc == Truth::unknown) return false;
    if (edge_bc == Truth::yes) {
        q = b + (c - b) * (along_bc / (along_bc + along_cb));
        return true;
    }

    const double denominator = (va + vb) + vc;
    const double eden = ((eva + evb) + evc) + 2.0 * EPS * ((std::abs(va) + std::abs(vb)) + std::abs(vc));
    if (all_of({at_least_zero(va, eva), at_least_zero(vb, evb), at_least_zero(vc, evc),
                above_zero(denominator, eden)}) != Truth::yes)
        return false;
    // The weights vb / denominator and vc / denominator must be good to a small part of the triangle's size and
    // the point's distance; on thin triangles they are not, however certain their signs.
    const double v = vb / denominator, w = vc / denominator;
    const double margin = denominator - eden;
    const double ev = (evb + v * eden) / margin, ew = (evc + w * eden) / margin;
    q = a + ab * v + ac * w;
    const double tolerance =
        SIZE_TOLERANCE * ((t.ab_size + t.ac_size) + ra) + DISTANCE_TOLERANCE * std::sqrt(squared_distance(p, q));
    return t.ab_size * ev + t.ac_size * ew <= tolerance;
}

Vec3 closest_on_triangle(Vec3 p, const Triangle& t) {
    Vec3 q;
    if (fast_closest_on_triangle(p, t, q)) return q;
    return exact_closest_on_triangle(p, t.a, t.b, t.c);
}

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
    constexpr double bound = (3.0 + 16.0 * EPS) * EPS;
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
    // The ray meets the closed triangle when its foot lies in the triangle's projection along x ...
    if (turn_yz(tri.a, tri.b, origin) == -s || turn_yz(tri.b, tri.c, origin) == -s ||
        turn_yz(tri.c, tri.a, origin) == -s)
        return;
    // ... and the plane lies between the origin and the end point: along the ray n . (P - A) has the sign of
    // -n.x before the plane and the sign of n.x beyond it. The ray meets the plane in the triangle, within its
    // box, so a point before or beyond the box along x is before or beyond the plane.
    const auto side = [&](Vec3 q) {
        return sign_of(CGAL::orientation(point3(tri.a), point3(tri.b), point3(tri.c), point3(q)));
    };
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
        const Vec3 normal = cross(tri.b - tri.a, tri.c - tri.a);
        t = -dot(normal, origin - tri.a) / normal.x;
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
        const Vec3 q = closest_on_triangle(p, tri);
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
        if (std::sqrt(squared_distance(p, closest_on_triangle(p, tri))) < radius) {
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
        const Vec3 low{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
        const Vec3 high{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
        box.min = {std::min(box.min.x, low.x), std::min(box.min.y, low.y), std::min(box.min.z, low.z)};
        box.max = {std::max(box.max.x, high.x), std::max(box.max.y, high.y), std::max(box.max.z, high.z)};
        const int facing = sign_of(CGAL::orientation(point_yz(a), point_yz(b), point_yz(c)));
        impl->triangles.push_back({a, b, c, facing, low, high, l1_norm(b - a), l1_norm(c - a)});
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
