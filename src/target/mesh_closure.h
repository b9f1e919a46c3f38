#pragma once
// Whether a triangle mesh bounds a solid that the inside test reads as drawn: closed, consistently wound, each
// closed piece wound as its nesting asks (outward when it bounds material, inward when it bounds a cavity).
#include "core/vec3.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::trimesh {

// Stops the run, naming vertices and triangles by their indices, when
// - some edge is used more often in one direction than in the other (the mesh is open or wound inconsistently;
//   a copy of the edge whose vertices missed by little is named with the distances);
// - a triangle is given twice, in either winding, or two triangles lie on each other at an edge they share;
// - a closed piece (triangles joined at their edges; where more than two triangles meet at an edge, each is
//   joined to the one that closes the material behind it) encloses no volume;
// - two triangles meet elsewhere than at the points they share (pieces that touch at a face, or pass through
//   each other or themselves; see first_meeting for the limit of that search);
// - a closed piece is not wound as its nesting asks: one inside no other piece or inside an even number of
//   others must be wound outward, one inside an odd number inward (when no piece is, the whole mesh is named
//   wound inward).
// Vertices nearer than a tiny fraction (1e-12) of the largest side of the mesh's box count as one point (each
// triangle may have its own three; a triangle with two corners at one point has no edge); the vertices handed to
// the target are not moved. The indices must name vertices that exist and are finite. Decided exactly; lengths
// in messages are divided by unit_factor, the metres per unit of the written vertices, and named unit_name.
void check_bounds_solid(const std::vector<Vec3>& vertices, const std::vector<std::array<std::uint32_t, 3>>& indices,
                        std::string_view unit_name = "M", double unit_factor = 1.0);

} // namespace corvane::trimesh
