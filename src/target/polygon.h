#pragma once
// Planar polygons without holes: built from a ring of points, asked where a point lies (decided exactly) and
// which point of the edges is nearest.
#include "target/box_grid.h"

#include <vector>

namespace corvane::polygon {

struct Point2 {
    double x;
    double y;

    bool operator==(const Point2&) const = default;
};

// The exact sign of the turn a -> b -> c: +1 counter-clockwise, -1 clockwise, 0 collinear (adaptive
// floating-point filter with an exact fallback, so no rounding can flip it). All six coordinates must be finite.
int orientation(Point2 a, Point2 b, Point2 c);

enum class Position { on_boundary, inside, outside };

struct ClosestPoint {
    enum class Kind {
        intersection,  // the point is inside the polygon or on its ring; `point` is the point itself
        single_point,  // `point` is the nearest point of the edges
        indeterminate, // the polygon has no edge of nonzero length
    };
    Kind kind;
    Point2 point;
};

class Polygon {
public:
    Polygon() = default;
    // A ring whose last point differs from its first is closed by appending the first; an empty ring stays
    // empty.
    explicit Polygon(std::vector<Point2> ring);

    const std::vector<Point2>& ring() const { return ring_; }

    // On the boundary when the point lies exactly on an edge or a vertex; otherwise inside when the ring winds
    // around it (a winding number other than zero, so a self-crossing ring follows the winding rule), else
    // outside. A point with a coordinate that is not finite is outside; an edge with such an endpoint is ignored.
    Position position(Point2 p) const;
    // Contained: the ring is not empty and the point is inside it (a point on the ring is not contained).
    bool contains(Point2 p) const { return !ring_.empty() && position(p) == Position::inside; }
    // Of two equally near edges the later one in ring order gives the point. Edges of zero length and edges with
    // an endpoint that is not finite take no part; a query point that is not finite gets the indeterminate answer.
    ClosestPoint closest_point(Point2 p) const;

private:
    std::vector<Point2> ring_; // closed: ring_.back() == ring_.front() unless empty
    Box2 bounds_{0.0, 0.0, -1.0, -1.0};
    BoxGrid bands_; // edge n (ring_[n] -> ring_[n + 1]) by its y range, for the position test
    BoxGrid edges_; // edge n by its box, for the closest point
};

} // namespace corvane::polygon
