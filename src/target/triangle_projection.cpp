#include "target/triangle_projection.h"

#include "core/per_thread.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace corvane::trimesh {

namespace {

double l1_norm(Vec3 v) { return (std::abs(v.x) + std::abs(v.y)) + std::abs(v.z); }

// ------------------------------------------------------------------------------------ exact nearest point

// Integers of the exact nearest point, kept per thread so that an exact answer allocates only while its numbers
// outgrow those of the ones before.
struct ExactWork {
    mpz_class a[3], b[3], c[3], p[3];
    mpz_class ab[3], ac[3], n[3], e[3], f[3], g[3];
    mpz_class nn, s, t, tn, td, num, den, best_num, best_den;
};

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

} // namespace

// The foot on the plane when it lies in the triangle, else the nearest point of the three edges.
Vec3 exact_closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    ExactWork& w = per_thread<ExactWork>();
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

// ------------------------------------------------------------------------------------ certified nearest point

namespace {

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

} // namespace

bool certified_closest_on_triangle(Vec3 p, const SizedTriangle& t, Vec3& q) {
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
    const double tolerance = SIZE_TOLERANCE * ((t.ab_size + t.ac_size) + ra) + DISTANCE_TOLERANCE * norm(p - q);
    return t.ab_size * ev + t.ac_size * ew <= tolerance;
}

SizedTriangle sized_triangle(Vec3 a, Vec3 b, Vec3 c) { return {a, b, c, l1_norm(b - a), l1_norm(c - a)}; }

} // namespace corvane::trimesh
