#pragma once
// Whether a polygon's ring is simple: no two of its edges meet other than neighbours at their shared corner.
#include "target/polygon.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace corvane::polygon {

// An edge of a ring as written: from the point at position `from` to the one at position `to`.
struct RingEdge {
    std::size_t from;
    std::size_t to;

    bool operator==(const RingEdge&) const = default;
};

struct RingContact {
    enum class Kind {
        crosses,  // the two meet at one point inside both
        touches,  // they meet at one point, a corner of one or both
        overlaps, // they share a stretch of nonzero length
    };
    RingEdge first; // the earlier of the two in ring order
    Kind kind;
    RingEdge second;
};

// Two edges of the ring that meet other than as neighbours at their shared corner, or none when the ring is
// simple. The ring closes from its last point back to its first. An edge of zero length (a repeated point, a
// closing point equal to the first) is no edge, so the edges on either side of it are neighbours; neighbours
// that run on along one line are fine, neighbours that double back overlap. A corner that the ring passes
// twice is a touch. Decided exactly, in O(n log n) (a sweep over the corners); every coordinate must be
// finite. Which of several contacts is named depends only on the ring.
std::optional<RingContact> find_contact(const std::vector<Point2>& ring);

} // namespace corvane::polygon
