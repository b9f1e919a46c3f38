#pragma once
// The nearest point of a closed triangle in space: by its Voronoi regions in plain floating point where a bound
// on the rounding certifies the answer, and in exact integer arithmetic, rounded once, where it cannot (long
// thin triangles).
#include "core/vec3.h"

namespace corvane::trimesh {

// A triangle's corners and the L1 norms of its computed edges b - a and c - a, by which the floating-point
// projection bounds its rounding.
struct SizedTriangle {
    Vec3 a, b, c;
    double ab_size, ac_size;
};

SizedTriangle sized_triangle(Vec3 a, Vec3 b, Vec3 c);

// The nearest point of the closed triangle to p by its Voronoi regions, in plain floating point, when rounding
// cannot have put p in the wrong region nor spoilt the weights of the point found; false otherwise. On long thin
// triangles the region tests lose about eps L^2 aspect^2 and fail.
bool certified_closest_on_triangle(Vec3 p, const SizedTriangle& t, Vec3& q);

// The nearest point of the closed triangle to p, decided in exact integer arithmetic and rounded once at the end.
// A triangle whose corners are collinear is the union of its edges. The integers are kept per thread, so it
// allocates only while they outgrow those of the answers before.
Vec3 exact_closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);

// The nearest point of the closed triangle to p: certified where it can be, else exact. Inline, so that the
// searches over many triangles make one call for each as long as the certified answer holds.
inline Vec3 closest_on_triangle(Vec3 p, const SizedTriangle& t) {
    Vec3 q;
    if (certified_closest_on_triangle(p, t, q)) return q;
    return exact_closest_on_triangle(p, t.a, t.b, t.c);
}

} // namespace corvane::trimesh
