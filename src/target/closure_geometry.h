#pragma once
// The exact geometric questions of the closure check of a triangle mesh: the order of the triangles around an
// edge, and which triangles a ray along +x from a point of one triangle meets, as the inside test casts it.
// Points are doubles, taken as exact.
#include "core/vec3.h"
#include "target/box_grid.h"
#include "target/trimesh.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::trimesh {

using PointTriangles = std::vector<std::array<std::uint32_t, 3>>; // corners as numbers into a point list

// The triangles (p, q, third) leave the line through p and q in half-planes. Sorts `order` (positions into
// `thirds`) by the angle of each half-plane about q - p, turning right-handed from the first; returns the
// positions of two half-planes that coincide, or of a third point on the line and any other, if there are any.
std::optional<std::array<std::uint32_t, 2>> order_around_edge(Vec3 p, Vec3 q, const std::vector<Vec3>& thirds,
                                                              std::vector<std::uint32_t>& order);

// Of the triangles listed in `live`, leaving out those whose corners lie on one line, the first two (the lowest
// pair of numbers, the lower first) that meet elsewhere than at the points they share, if any do. Pairs are
// found by their boxes, up to 16 pairs of boxes per triangle and a million more (ordinary meshes have about
// 10); past that the search stops with what it found, so that a corner shared by very many triangles (a cone
// of 10^5 slivers) costs no more than that.
std::optional<std::array<std::uint32_t, 2>> first_meeting(const std::vector<Vec3>& points,
                                                           const PointTriangles& triangles,
                                                           const std::vector<std::uint32_t>& live);

// The triangles met by a ray along +x from a point of one triangle, counted with the signs the inside test
// reads (+1 struck from behind): as if the ray were moved sideways by an infinitesimal amount, so that it meets
// no edge or corner, except that a triangle holding the ray's start is reported as such.
class RayProbe {
public:
    struct Start {
        std::uint32_t triangle;
        double y, z; // strictly inside the triangle seen along x
    };
    struct Hit {
        std::uint32_t triangle;
        int facing;
    };
    struct Result {
        std::vector<Hit> hits;              // every triangle beyond the start, the start's own left out
        std::optional<std::uint32_t> holds; // a triangle other than the start's that holds the start
    };

    // `live` lists the triangles to look at; the others are left out of every ray. A grid over the triangles
    // pays for itself only when there are many rays to cast: `rays` says how many.
    RayProbe(const std::vector<Vec3>& points, const PointTriangles& triangles, const std::vector<std::uint32_t>& live,
             std::size_t rays);

    int facing(std::uint32_t triangle) const { return facing_[triangle]; }
    // A start in triangle n, its centroid rounded, if that lies strictly inside it seen along x.
    std::optional<Start> start_in(std::uint32_t n) const;
    Result cast(const Start& start) const;

private:
    const std::vector<Vec3>& points_;
    const PointTriangles& triangles_;
    std::vector<signed char> facing_;
    std::vector<std::uint32_t> ray_triangles_; // the triangles not parallel to x
    std::vector<Box3> boxes_;                  // theirs
    bool gridded_ = false;
    BoxGrid grid_; // over their boxes in y and z, its items positions in ray_triangles_
};

} // namespace corvane::trimesh
