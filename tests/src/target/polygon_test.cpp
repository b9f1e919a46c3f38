#include "target/polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace corvane::polygon {
namespace {

using Kind = ClosestPoint::Kind;

Polygon square() { return Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}); }

TEST(Orientation, SignFollowsTheTurn) {
    EXPECT_EQ(orientation({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(orientation({0, 0}, {0, 1}, {1, 0}), -1);
    EXPECT_EQ(orientation({0, 0}, {1, 1}, {3, 3}), 0);
}

// A ring so thin that the orientation in doubles calls both points collinear with its long edge; exactly, one
// lies left of the edge (inside) and the other right of it (outside).
TEST(PolygonPosition, NearDegenerateRingIsDecidedExactly) {
    const Point2 a{0.5, 0.5}, b{24.00000000000005, 24.0000000000000053}, c{0.5, 24};
    const Point2 in{12.000000000000007, 11.999999999999986}, out{12.000000000000009, 11.999999999999986};
    const auto naive = [&](Point2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    ASSERT_EQ(naive(in), 0.0);
    ASSERT_EQ(naive(out), 0.0);

    const Polygon ring({a, b, c});
    EXPECT_EQ(ring.position(in), Position::inside);
    EXPECT_EQ(ring.position(out), Position::outside);
}

TEST(PolygonPosition, EdgesVerticesInsideOutside) {
    const Polygon p = square();
    struct Case {
        Point2 point;
        Position expected;
    };
    const Case cases[] = {
        {{1, 1}, Position::inside},       {{0, 0}, Position::on_boundary}, {{2, 2}, Position::on_boundary},
        {{1, 0}, Position::on_boundary},  {{2, 1.5}, Position::on_boundary}, {{0, 1}, Position::on_boundary},
        {{3, 1}, Position::outside},      {{-1, 0}, Position::outside},  {{1, 2.0000000000000004}, Position::outside},
        {{1e-300, 1}, Position::inside},  {{-1e-300, 1}, Position::outside},
        {{NAN, 1}, Position::outside},    {{1, INFINITY}, Position::outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.position(c.point), c.expected) << c.point.x << ", " << c.point.y;
    EXPECT_TRUE(p.contains({1, 1}));
    EXPECT_FALSE(p.contains({1, 0})); // the ring itself is not contained
}

// Rays towards +x that pass through vertices, and along horizontal edges, are counted once.
TEST(PolygonPosition, RayThroughVerticesAndAlongEdges) {
    const Polygon diamond({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
    EXPECT_EQ(diamond.position({-0.5, 0}), Position::inside);
    EXPECT_EQ(diamond.position({-2, 0}), Position::outside);
    EXPECT_EQ(diamond.position({0.5, 1}), Position::outside);

    // A staircase: the ray from (0.5, 1) runs along the horizontal edge (1, 1) -> (2, 1).
    const Polygon stairs({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    EXPECT_EQ(stairs.position({0.5, 1}), Position::inside);
    EXPECT_EQ(stairs.position({1.5, 1}), Position::on_boundary);
    EXPECT_EQ(stairs.position({1.5, 1.5}), Position::outside);
    EXPECT_EQ(stairs.position({2.5, 1.5}), Position::inside);
    EXPECT_EQ(stairs.position({-0.5, 1}), Position::outside);
}

// A pentagram winds twice around its centre: by the winding rule the centre is inside (a parity rule would call
// it outside). Both lobes of a figure eight are inside, wound in opposite senses.
TEST(PolygonPosition, SelfCrossingRingFollowsTheWindingRule) {
    std::vector<Point2> star;
    for (int k = 0; k < 5; ++k) {
        const double angle = M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back({std::cos(angle), std::sin(angle)});
    }
    EXPECT_EQ(Polygon(star).position({0.01, 0.02}), Position::inside);
    EXPECT_EQ(Polygon(star).position({0.9, 0.9}), Position::outside);

    const Polygon eight({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(eight.position({0.3, 1}), Position::inside);
    EXPECT_EQ(eight.position({1.7, 1}), Position::inside);
    EXPECT_EQ(eight.position({1, 1}), Position::on_boundary);
    EXPECT_EQ(eight.position({1, 0.3}), Position::outside);
}

// Extents beyond the double range (the edge vectors overflow) still get exact positions.
TEST(PolygonPosition, HugeCoordinates) {
    const double h = 1e308;
    const Polygon huge({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
    EXPECT_EQ(huge.position({0, 0}), Position::inside);
    EXPECT_EQ(huge.position({h, 0}), Position::on_boundary);
    EXPECT_EQ(huge.position({-h, std::nextafter(h, INFINITY)}), Position::outside);
}

TEST(Polygon, RingIsClosedOnceAndEmptyRingStaysEmpty) {
    EXPECT_EQ(square().ring().size(), 5u);
    EXPECT_EQ(square().ring().back(), (Point2{0, 0}));
    EXPECT_EQ(Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 0}}).ring().size(), 4u);

    const Polygon empty{std::vector<Point2>{}};
    EXPECT_TRUE(empty.ring().empty());
    EXPECT_FALSE(empty.contains({0, 0}));
    EXPECT_EQ(empty.closest_point({0, 0}).kind, Kind::indeterminate);
    // Every edge of zero length: no closest point away from it.
    EXPECT_EQ(Polygon({{1, 1}, {1, 1}}).closest_point({0, 0}).kind, Kind::indeterminate);
}

TEST(PolygonClosestPoint, HandComputedAnswers) {
    const Polygon p = square();
    struct Case {
        Point2 query;
        Kind kind;
        Point2 expected;
    };
    const Case cases[] = {
        {{1, 1}, Kind::intersection, {1, 1}},      // inside: the point itself
        {{2, 0.5}, Kind::intersection, {2, 0.5}},  // on the ring
        {{3, 0.5}, Kind::single_point, {2, 0.5}},  // beside an edge: the foot of the perpendicular
        {{3, 5}, Kind::single_point, {2, 2}},      // beyond a corner: the vertex
        {{-1, -3}, Kind::single_point, {0, 0}},
        {{0.25, -0.5}, Kind::single_point, {0.25, 0}},
        {{NAN, 0}, Kind::indeterminate, {0, 0}},
    };
    for (const Case& c : cases) {
        const ClosestPoint answer = p.closest_point(c.query);
        EXPECT_EQ(answer.kind, c.kind) << c.query.x << ", " << c.query.y;
        if (c.kind != Kind::indeterminate) EXPECT_EQ(answer.point, c.expected) << c.query.x << ", " << c.query.y;
    }
}

// In the notch of a U, (1.5, 2) is 0.5 from both walls: the wall later in ring order gives the point.
TEST(PolygonClosestPoint, TieGoesToTheLaterEdge) {
    std::vector<Point2> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    EXPECT_EQ(Polygon(u).closest_point({1.5, 2}).point, (Point2{1, 2}));
    std::reverse(u.begin(), u.end());
    EXPECT_EQ(Polygon(u).closest_point({1.5, 2}).point, (Point2{2, 2}));
}

// The position test and the closest point as walks over every edge of a closed ring.
Position position_by_walk(const std::vector<Point2>& ring, Point2 p) {
    int winding = 0;
    for (std::size_t e = 0; e + 1 < ring.size(); ++e) {
        const Point2 a = ring[e], b = ring[e + 1];
        const int turn = orientation(a, b, p);
        if (turn == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
            p.y <= std::max(a.y, b.y))
            return Position::on_boundary;
        if (a.y <= p.y && b.y > p.y && turn > 0) ++winding;
        if (a.y > p.y && b.y <= p.y && turn < 0) --winding;
    }
    return winding != 0 ? Position::inside : Position::outside;
}

// Edges of zero length take no part; of equally near edges the later one gives the point.
Point2 closest_by_walk(const std::vector<Point2>& ring, Point2 p) {
    double best = INFINITY;
    Point2 nearest{NAN, NAN};
    for (std::size_t e = 0; e + 1 < ring.size(); ++e) {
        const Point2 a = ring[e], b = ring[e + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, s = dx * dx + dy * dy;
        if (!(s > 0)) continue;
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / s;
        const Point2 q = t < 0 ? a : t > 1 ? b : Point2{a.x + t * dx, a.y + t * dy};
        const double d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        if (d <= best) {
            best = d;
            nearest = q;
        }
    }
    return nearest;
}

// A ring of many edges: the banded position test and the grid search give what a walk over every edge gives.
TEST(Polygon, LargeRingAgreesWithAWalkOverEveryEdge) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point2> ring;
    const int n = 3000;
    for (int k = 0; k < n; ++k) {
        const double angle = 2 * M_PI * k / n, r = 1e-8 * (1 + 0.5 * unit(gen));
        ring.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    const Polygon polygon(ring);
    ring.push_back(ring.front());

    const auto walk_position = [&](Point2 p) { return position_by_walk(ring, p); };
    const auto walk_closest = [&](Point2 p) { return closest_by_walk(ring, p); };

    for (int k = 0; k < 4000; ++k) {
        Point2 p;
        if (k % 4 == 0) { // on an edge, up to rounding, or on a vertex
            const Point2 a = ring[k % n], b = ring[k % n + 1];
            const double t = k % 8 == 0 ? 0.0 : unit(gen);
            p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        } else {
            p = {4e-8 * (unit(gen) - 0.5), 4e-8 * (unit(gen) - 0.5)};
        }
        const Position expected = walk_position(p);
        ASSERT_EQ(polygon.position(p), expected) << k;
        if (expected == Position::outside) ASSERT_EQ(polygon.closest_point(p).point, walk_closest(p)) << k;
    }
}

// Random rings on whole numbers (self-crossing, with repeated points and edges of zero length) asked at
// half-numbered points: rays through vertices and along edges, points on edges, and many equally near edges,
// which the grid search meets out of ring order.
TEST(Polygon, WholeNumberRingsAgreeWithAWalk) {
    std::mt19937_64 gen(23);
    std::uniform_int_distribution<int> coordinate(0, 12);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Point2> ring;
        for (int k = 0; k < 4 + 5 * trial; ++k)
            ring.push_back({static_cast<double>(coordinate(gen)), static_cast<double>(coordinate(gen))});
        const Polygon polygon(ring);
        for (int j = -6; j <= 30; ++j)
            for (int i = -6; i <= 30; ++i) {
                const Point2 p{i * 0.5, j * 0.5};
                const Position expected = position_by_walk(polygon.ring(), p);
                ASSERT_EQ(polygon.position(p), expected) << trial << ": " << p.x << ", " << p.y;
                if (expected == Position::outside)
                    ASSERT_EQ(polygon.closest_point(p).point, closest_by_walk(polygon.ring(), p))
                        << trial << ": " << p.x << ", " << p.y;
            }
    }
}

} // namespace
} // namespace corvane::polygon
