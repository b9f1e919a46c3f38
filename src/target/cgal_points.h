#pragma once
// What the two CGAL sources of the triangle mesh share: the kernel, our points as its points, in space and seen
// along x, and its orientations as signs.
#include "core/vec3.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace corvane::trimesh {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

inline Kernel::Point_3 point3(Vec3 p) { return {p.x, p.y, p.z}; }
// The projection along x onto the y-z plane, seen so that its turn has the sign of the normal's x component.
inline Kernel::Point_2 point_yz(Vec3 p) { return {p.y, p.z}; }

inline int sign_of(CGAL::Orientation o) { return static_cast<int>(o); }

// Sign of the x component of the normal (B - A) x (C - A): +1 when a ray along +x strikes the triangle from
// behind, 0 when it runs parallel to it.
inline int facing_along_x(Vec3 a, Vec3 b, Vec3 c) {
    return sign_of(CGAL::orientation(point_yz(a), point_yz(b), point_yz(c)));
}

} // namespace corvane::trimesh
