#pragma once
// A triangle mesh in space with a bounding-volume hierarchy over its triangles: its bounding box, a ray cast
// along +x that tells whether the nearest hit struck a triangle's back face, and the nearest surface point.
#include "core/vec3.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::trimesh {

struct Box3 {
    Vec3 min;
    Vec3 max;
};

inline Box3 box_of(Vec3 a, Vec3 b, Vec3 c) {
    return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
}

struct RayHit {
    bool hit;              // some triangle was met at a time of impact in [0, the limit]
    double time_of_impact; // metres along the ray, of the nearest hit
    bool back_face;        // the nearest hit struck its triangle from behind
    std::uint32_t triangle;
};

struct MeshData; // the triangles and their hierarchy, kept behind a pointer (the hierarchy points into itself)

// Triangle (i, j, k) with vertices A, B, C faces the side its normal n = (B - A) x (C - A) points to; a ray with
// direction d strikes it from behind when n . d > 0. Copies share one immutable mesh, so a copy or a move costs
// a pointer and every copy stays valid. Each thread remembers what it last asked of a mesh (the last ray and the
// last nearest triangle), which spares work on the next question nearby and never changes an answer.
class TriangleMesh {
public:
    // Stops the run on an empty index list ("A triangle mesh must contain at least one triangle."), on an index
    // not below the number of vertices, and on a vertex of a triangle with a coordinate that is not finite, in
    // that order, triangle by triangle.
    TriangleMesh(const std::vector<Vec3>& vertices, const std::vector<std::array<std::uint32_t, 3>>& indices);

    // The smallest axis-aligned box holding every triangle (vertices no triangle uses do not count).
    const Box3& bounding_box() const;

    // The nearest triangle met by the ray from origin with direction (1, 0, 0) at a time of impact from 0 up to
    // and including max_time_of_impact (the closed triangle counts, edges and vertices included). A triangle
    // parallel to the ray is never met. Hits and sides are decided with exact predicates; of hits at the same
    // time of impact the lowest triangle number wins. An origin that is not finite meets nothing.
    RayHit cast_ray_x(Vec3 origin, double max_time_of_impact) const;

    // The nearest point of the union of the triangles (NaN for a point that is not finite): of the triangles'
    // computed nearest points the one at the smallest computed squared distance, of equally near ones that of the
    // lowest triangle number. A triangle's nearest point is exact to a few units in the last place wherever the
    // plain projection's rounding could mislead it (long thin triangles).
    Vec3 project(Vec3 p) const;

    // Whether the point found by project(p) lies nearer than radius, that is whether some triangle's computed
    // nearest point does; searches only as far as the radius (false for a point that is not finite).
    bool within(Vec3 p, double radius) const;

    std::size_t triangle_count() const;

private:
    std::shared_ptr<const MeshData> impl_;
};

} // namespace corvane::trimesh
