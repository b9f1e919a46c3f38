#include "target/ring_contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <optional>
#include <string>
#include <utility>

namespace corvane::polygon {
namespace {

using Kind = RingContact::Kind;

struct Expected {
    RingEdge first;
    Kind kind;
    RingEdge second;
};

void expect_contact(const std::vector<Point2>& ring, const Expected& expected, const char* what) {
    const std::optional<RingContact> found = find_contact(ring);
    ASSERT_TRUE(found) << what;
    EXPECT_EQ(found->first, expected.first) << what;
    EXPECT_EQ(found->kind, expected.kind) << what;
    EXPECT_EQ(found->second, expected.second) << what;
}

TEST(RingContact, SimpleRingsHaveNone) {
    const std::vector<std::vector<Point2>> rings = {
        {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
        {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},                 // closed
        {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {2, 2}, {2, 2}, {0, 2}}, // repeated points
        {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {0, 0}}, // repeats around the closing point
        {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}},         // corners that run on along one line
        {{0, 0}, {0, 2}, {2, 2}, {2, 0}},                         // clockwise
        {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, // a U: vertical edges, shared x
    };
    for (const auto& ring : rings)
        EXPECT_FALSE(find_contact(ring)) << ring.size() << " points from (" << ring[1].x << ", " << ring[1].y << ")";
}

// Each ring has one way to fail, named by the written positions of the edges' ends.
TEST(RingContact, NamesTheTwoEdges) {
    expect_contact({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {{0, 1}, Kind::crosses, {2, 3}}, "bow-tie");
    expect_contact({{0, -50}, {100, -50}, {100, 50}, {100, -50}}, {{1, 2}, Kind::overlaps, {2, 3}},
                   "neighbours doubling back");
    // Points repeated at the close are no edges: the edge from 4 to 5 closes the ring.
    expect_contact({{0, 0}, {2, 0}, {0, 2}, {2, 2}, {2, 2}, {0, 0}}, {{1, 2}, Kind::crosses, {4, 5}},
                   "closing edge crossed");
    expect_contact({{0, 0}, {4, 0}, {4, 2}, {3, 2}, {3, 0}, {1, 0}, {1, 3}, {0, 3}},
                   {{0, 1}, Kind::overlaps, {4, 5}}, "edge back along a non-neighbour");
    expect_contact({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, {{2, 3}, Kind::touches, {5, 0}},
                   "a corner passed twice");
    expect_contact({{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, {{0, 1}, Kind::touches, {3, 4}},
                   "a corner on another edge");
    // Both edges of the corner leave it to the right, so no edge next to them in the sweep has been tested yet.
    expect_contact({{0, 0}, {4, 0}, {4, 1}, {0, 2}, {4, 3}, {4, 4}, {0, 4}}, {{2, 3}, Kind::touches, {6, 0}},
                   "a corner on a vertical edge");
    expect_contact({{0, 0}, {1, 0}, {0, 0}, {0, 1}}, {{0, 1}, Kind::overlaps, {1, 2}}, "a spike");
}

// Corners so near the diagonal a b that the cross products in doubles put them on it; exactly, `left` lies left
// of it, as c does, and `right` right of it, so only the edge from c to `right` crosses a b.
TEST(RingContact, DecidedExactly) {
    const Point2 a{0.5, 0.5}, b{24.00000000000005, 24.0000000000000053}, c{0.5, 24};
    const Point2 left{12.000000000000007, 11.999999999999986}, right{12.000000000000009, 11.999999999999986};
    ASSERT_EQ((b.x - a.x) * (left.y - a.y) - (b.y - a.y) * (left.x - a.x), 0.0);
    ASSERT_EQ((b.x - a.x) * (right.y - a.y) - (b.y - a.y) * (right.x - a.x), 0.0);
    EXPECT_FALSE(find_contact({a, b, c, left}));
    expect_contact({a, b, c, right}, {{0, 1}, Kind::crosses, {2, 3}}, "across the diagonal");
}

// Independent truth for rings on whole numbers, by integer arithmetic over every pair of edges.
using IntPoint = std::pair<std::int64_t, std::int64_t>;

std::int64_t cross(IntPoint o, IntPoint a, IntPoint b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}
int sign(std::int64_t v) { return (v > 0) - (v < 0); }

std::optional<Kind> meet_by_integers(IntPoint p1, IntPoint p2, IntPoint q1, IntPoint q2) {
    const int o1 = sign(cross(p1, p2, q1)), o2 = sign(cross(p1, p2, q2));
    const int o3 = sign(cross(q1, q2, p1)), o4 = sign(cross(q1, q2, p2));
    if (o1 == 0 && o2 == 0) {
        // Project on the axis along which the line is longer.
        const bool along_x = std::abs(p2.first - p1.first) >= std::abs(p2.second - p1.second);
        const auto at = [&](IntPoint p) { return along_x ? p.first : p.second; };
        const std::int64_t lo = std::max(std::min(at(p1), at(p2)), std::min(at(q1), at(q2)));
        const std::int64_t hi = std::min(std::max(at(p1), at(p2)), std::max(at(q1), at(q2)));
        if (lo < hi) return Kind::overlaps;
        if (lo == hi) return Kind::touches;
        return std::nullopt;
    }
    if (o1 * o2 > 0 || o3 * o4 > 0) return std::nullopt;
    return o1 * o2 * o3 * o4 == 0 ? Kind::touches : Kind::crosses;
}

// Every forbidden meeting of two edges, each edge named by its written start.
using Meeting = std::pair<std::pair<std::size_t, std::size_t>, Kind>;

std::vector<Meeting> meetings_by_walk(const std::vector<IntPoint>& ring) {
    std::vector<std::pair<std::size_t, std::size_t>> edges; // written positions, edges of nonzero length
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const std::size_t next = (k + 1) % ring.size();
        if (ring[k] != ring[next]) edges.push_back({k, next});
    }
    std::vector<Meeting> found;
    const std::size_t m = edges.size();
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = i + 1; j < m; ++j) {
            const IntPoint a = ring[edges[i].first], b = ring[edges[i].second];
            const IntPoint c = ring[edges[j].first], d = ring[edges[j].second];
            const bool next = j == i + 1, wraps = i == 0 && j == m - 1;
            if (next || wraps) {
                // Neighbours share a corner; they meet elsewhere only when they double back along one line.
                const IntPoint outer = next ? a : c, corner = next ? b : a, other = next ? d : b;
                const std::int64_t dot = (outer.first - corner.first) * (other.first - corner.first) +
                                         (outer.second - corner.second) * (other.second - corner.second);
                if (cross(outer, corner, other) == 0 && dot > 0)
                    found.push_back({{edges[i].first, edges[j].first}, Kind::overlaps});
                continue;
            }
            if (const auto kind = meet_by_integers(a, b, c, d))
                found.push_back({{edges[i].first, edges[j].first}, *kind});
        }
    return found;
}

std::int64_t twice_area(const std::vector<IntPoint>& ring) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const IntPoint a = ring[k], b = ring[(k + 1) % ring.size()];
        sum += a.first * b.second - a.second * b.first;
    }
    return sum;
}

void expect_as_walk(const std::vector<IntPoint>& ring, const std::string& what) {
    std::vector<Point2> points;
    for (const auto& [x, y] : ring) points.push_back({static_cast<double>(x), static_cast<double>(y)});
    const auto truth = meetings_by_walk(ring);
    const std::optional<RingContact> found = find_contact(points);
    ASSERT_EQ(found.has_value(), !truth.empty()) << what;
    if (found) {
        const auto named = std::find_if(truth.begin(), truth.end(), [&](const auto& t) {
            return t.first == std::pair{found->first.from, found->second.from};
        });
        ASSERT_NE(named, truth.end()) << what << ": edges from " << found->first.from << " and "
                                      << found->second.from;
        EXPECT_EQ(named->second, found->kind) << what;
        return;
    }
    // Simple: then corners not all on one line enclose an area.
    bool on_one_line = true;
    for (const IntPoint& p : ring)
        for (const IntPoint& q : ring) on_one_line = on_one_line && cross(ring[0], p, q) == 0;
    if (!on_one_line) EXPECT_NE(twice_area(ring), 0) << what;
}

// Short random rings on a small grid: vertical edges, shared x, corners on edges, repeated corners, overlaps.
TEST(RingContact, RandomGridRingsAgreeWithAWalkOverEveryPair) {
    std::mt19937_64 gen(11);
    std::uniform_int_distribution<int> coordinate(0, 3), length(3, 8), repeat(0, 5);
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<IntPoint> ring;
        const int n = length(gen);
        for (int k = 0; k < n; ++k) {
            ring.push_back({coordinate(gen), coordinate(gen)});
            if (repeat(gen) == 0) ring.push_back(ring.back());
        }
        expect_as_walk(ring, "trial " + std::to_string(trial));
        if (HasFatalFailure()) return;
    }
}

// Long rings around a centre, star-shaped and simple, then with a few corners swapped or moved so that some
// edges cross, touch or overlap deep inside a full sweep status.
TEST(RingContact, LongRingsAgreeWithAWalkOverEveryPair) {
    std::mt19937_64 gen(3);
    std::uniform_int_distribution<int> radius(40, 60);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 150 + trial;
        std::vector<IntPoint> ring;
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * M_PI * k / n, r = radius(gen);
            ring.push_back({std::llround(r * std::cos(angle)), std::llround(r * std::sin(angle))});
        }
        std::uniform_int_distribution<int> position(0, n - 1);
        for (int change = 0; change < trial % 4; ++change) {
            const int a = position(gen), b = position(gen);
            if (change % 2 == 0) std::swap(ring[a], ring[b]);
            else ring[a] = ring[(b + 1) % n];
        }
        expect_as_walk(ring, "trial " + std::to_string(trial));
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace corvane::polygon
