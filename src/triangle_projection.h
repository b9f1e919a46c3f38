#pragma once
// The nearest point of a closed triangle in space: by its Voronoi regions in plain floating point where a bound
// on the rounding certifies the answer, and in exact integer arithmetic, rounded once, where it cannot (long
// thin triangles).
#include "vec3.h"

namespace corvane::trimesh {

// A triangle's corners and the L1 norms of its computed edges b - a and c - a, by which the floating-point
// projection bounds its rounding.
struct SizedTriangle {
    Vec3 a, b, c;
    double ab_size, ac_size;
};

SizedTriangle sized_triangle(Vec3 a, Vec3 b, Vec3 c);

// The nearest point of the closed triangle to p, within a few units in the last place of the exact one wherever
// the plain projection's rounding could mislead it. A triangle whose corners are collinear is the union of its
// edges. The exact path keeps its integers per thread, so it allocates only while they outgrow earlier ones.
Vec3 closest_on_triangle(Vec3 p, const SizedTriangle& t);

} // namespace corvane::trimesh
