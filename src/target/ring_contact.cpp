#include "target/ring_contact.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>

namespace corvane::polygon {

namespace {

using Kind = RingContact::Kind;

// The sweep order: by x, then by y. Along a line it is the order of the points on it.
bool before(Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
Point2 first_of(Point2 a, Point2 b) { return before(b, a) ? b : a; }
Point2 last_of(Point2 a, Point2 b) { return before(a, b) ? b : a; }

// How the segments p1 p2 and q1 q2 (each of nonzero length) meet, or none.
std::optional<Kind> meeting(Point2 p1, Point2 p2, Point2 q1, Point2 q2) {
    const int o1 = orientation(p1, p2, q1), o2 = orientation(p1, p2, q2);
    if (o1 == 0 && o2 == 0) {
        const Point2 lo = last_of(first_of(p1, p2), first_of(q1, q2));
        const Point2 hi = first_of(last_of(p1, p2), last_of(q1, q2));
        if (before(lo, hi)) return Kind::overlaps;
        if (lo == hi) return Kind::touches;
        return std::nullopt;
    }
    const int o3 = orientation(q1, q2, p1), o4 = orientation(q1, q2, p2);
    if (o1 * o2 > 0 || o3 * o4 > 0) return std::nullopt;
    return o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0 ? Kind::touches : Kind::crosses;
}

// The edges of nonzero length in ring order; edge k ends where edge k + 1 starts (cyclically), and edge k starts
// at corner k.
class Ring {
public:
    explicit Ring(const std::vector<Point2>& points) : points_(points) {
        const std::size_t n = points.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t next = k + 1 < n ? k + 1 : 0;
            if (points[k] != points[next]) edges_.push_back({k, next});
        }
    }

    std::uint32_t size() const { return static_cast<std::uint32_t>(edges_.size()); }
    Point2 start(std::uint32_t e) const { return points_[edges_[e].from]; }
    Point2 end(std::uint32_t e) const { return points_[edges_[e].to]; }
    Point2 left(std::uint32_t e) const { return first_of(start(e), end(e)); }
    Point2 right(std::uint32_t e) const { return last_of(start(e), end(e)); }
    std::uint32_t next(std::uint32_t e) const { return e + 1 < size() ? e + 1 : 0; }
    std::uint32_t previous(std::uint32_t e) const { return e > 0 ? e - 1 : size() - 1; }
    bool neighbours(std::uint32_t a, std::uint32_t b) const { return next(a) == b || next(b) == a; }

    RingContact contact(std::uint32_t a, std::uint32_t b, Kind kind) const {
        return {edges_[std::min(a, b)], kind, edges_[std::max(a, b)]};
    }
    // A contact between edges that are not neighbours, or none.
    std::optional<RingContact> test(std::uint32_t a, std::uint32_t b) const {
        if (neighbours(a, b)) return std::nullopt;
        const std::optional<Kind> kind = meeting(start(a), end(a), start(b), end(b));
        if (!kind) return std::nullopt;
        return contact(a, b, *kind);
    }

private:
    const std::vector<Point2>& points_;
    std::vector<RingEdge> edges_;
};

// Neighbours meet only at their shared corner unless they lie on one line and the second turns back.
std::optional<RingContact> doubling_back(const Ring& ring) {
    for (std::uint32_t e = 0; e < ring.size(); ++e) {
        const std::uint32_t f = ring.next(e);
        const Point2 a = ring.start(e), corner = ring.start(f), b = ring.end(f);
        if (orientation(a, corner, b) == 0 && before(a, corner) == before(b, corner))
            return ring.contact(e, f, Kind::overlaps);
    }
    return std::nullopt;
}

// A corner that the ring passes twice: the two edges that start there meet.
std::optional<RingContact> repeated_corner(const Ring& ring, const std::vector<std::uint32_t>& in_sweep_order) {
    for (std::size_t k = 1; k < in_sweep_order.size(); ++k) {
        const std::uint32_t a = in_sweep_order[k - 1], b = in_sweep_order[k];
        if (ring.start(a) == ring.start(b))
            if (auto found = ring.test(a, b)) return found;
    }
    return std::nullopt;
}

// The sweep over the corners in sweep order, once every corner is a different point with two edges that meet
// only there. The status holds the edges that span the sweep position, from bottom to top; an edge is tested
// against the edges next to it whenever it gets new ones, and the first contact along the sweep is found before
// the sweep passes it, so the order of the status is a true order of disjoint edges until then.
class Sweep {
public:
    explicit Sweep(const Ring& ring) : ring_(ring), status_(Below{&ring}), where_(ring.size()) {}

    std::optional<RingContact> run(const std::vector<std::uint32_t>& in_sweep_order) {
        for (const std::uint32_t corner : in_sweep_order)
            if (auto found = visit(corner)) return found;
        return std::nullopt;
    }

private:
    // Edge a is below edge b, compared where the later of them begins: both span the sweep there and, before the
    // first contact, do not meet. A point is below an edge when the edge turns clockwise to reach it.
    struct Below {
        using is_transparent = void;
        const Ring* ring;

        bool operator()(std::uint32_t a, std::uint32_t b) const {
            const Point2 la = ring->left(a), lb = ring->left(b);
            if (la == lb) return orientation(la, ring->right(b), ring->right(a)) < 0;
            if (before(lb, la)) return orientation(lb, ring->right(b), la) < 0;
            return orientation(la, ring->right(a), lb) > 0;
        }
        bool operator()(std::uint32_t e, Point2 p) const { return orientation(ring->left(e), ring->right(e), p) > 0; }
        bool operator()(Point2 p, std::uint32_t e) const { return orientation(ring->left(e), ring->right(e), p) < 0; }
    };
    using Status = std::set<std::uint32_t, Below>;

    std::optional<RingContact> visit(std::uint32_t corner) {
        const Point2 p = ring_.start(corner);
        const std::uint32_t edges[2] = {ring_.previous(corner), corner};
        for (const std::uint32_t e : edges)
            if (ring_.right(e) == p)
                if (auto found = remove(e)) return found;

        const Status::iterator above = status_.lower_bound(p);
        if (above != status_.end() && !Below{&ring_}(p, *above)) return corner_on_edge(edges, *above);

        std::uint32_t rising[2];
        int count = 0;
        for (const std::uint32_t e : edges)
            if (ring_.left(e) == p) rising[count++] = e;
        if (count == 2 && Below{&ring_}(rising[1], rising[0])) std::swap(rising[0], rising[1]);
        for (int k = 0; k < count; ++k) where_[rising[k]] = status_.emplace_hint(above, rising[k]);
        if (count == 0) return std::nullopt;
        if (auto found = test_below(where_[rising[0]])) return found;
        return test_below(above);
    }

    std::optional<RingContact> remove(std::uint32_t e) {
        const Status::iterator above = status_.erase(where_[e]);
        return test_below(above);
    }

    // The edge at `at` against the edge below it, when both exist.
    std::optional<RingContact> test_below(Status::iterator at) const {
        if (at == status_.begin() || at == status_.end()) return std::nullopt;
        return ring_.test(*std::prev(at), *at);
    }

    // The corner lies on `edge`, so both of its edges meet it; one that overlaps it is named before one that
    // touches it.
    std::optional<RingContact> corner_on_edge(const std::uint32_t (&edges)[2], std::uint32_t edge) const {
        const std::optional<RingContact> first = ring_.test(edges[0], edge), second = ring_.test(edges[1], edge);
        if (second && (second->kind == Kind::overlaps || !first)) return second;
        return first;
    }

    const Ring& ring_;
    Status status_;
    std::vector<Status::iterator> where_;
};

} // namespace

std::optional<RingContact> find_contact(const std::vector<Point2>& points) {
    const Ring ring(points);
    if (auto found = doubling_back(ring)) return found;

    std::vector<std::uint32_t> in_sweep_order(ring.size());
    std::iota(in_sweep_order.begin(), in_sweep_order.end(), 0u);
    std::sort(in_sweep_order.begin(), in_sweep_order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Point2 pa = ring.start(a), pb = ring.start(b);
        return before(pa, pb) || (pa == pb && a < b);
    });
    if (auto found = repeated_corner(ring, in_sweep_order)) return found;
    return Sweep(ring).run(in_sweep_order);
}

} // namespace corvane::polygon
