#pragma once
// Whether a triangle mesh bounds a solid that the inside test can answer for: closed, consistently wound, its
// normals (B - A) x (C - A) pointing out of the material.
#include "core/vec3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane::trimesh {

// Stops the run when some edge is used more often in one direction than in the other (the mesh is open or
// wound inconsistently), naming the edge by its two vertex indices and the first triangle that uses it, or
// when the volume the triangles enclose is not positive (wound inward, or flat). Vertices at exactly the same
// point count as one, so a mesh may give every triangle its own three vertices; an edge from a point to itself
// is no edge. The indices must name vertices that exist and are finite. Decided exactly; one sort of the edges.
void check_bounds_solid(const std::vector<Vec3>& vertices, const std::vector<std::array<std::uint32_t, 3>>& indices);

} // namespace corvane::trimesh
