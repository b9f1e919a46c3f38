#include "target/polygon.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace corvane::polygon {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

bool finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Box2 edge_box(Point2 a, Point2 b) {
    if (!finite(a) || !finite(b)) return {NAN, NAN, NAN, NAN};
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Rounding allowance of the grid search for nearest edges: far above the few ulps by which a computed edge
// distance or a bin edge can be off, far below any distance that matters.
double search_slack(double scale, Point2 p, double best) {
    return 1e-9 * (((scale + std::abs(p.x)) + std::abs(p.y)) + best);
}

} // namespace

int orientation(Point2 a, Point2 b, Point2 c) {
    return static_cast<int>(CGAL::orientation(Kernel::Point_2(a.x, a.y), Kernel::Point_2(b.x, b.y),
                                              Kernel::Point_2(c.x, c.y)));
}

Polygon::Polygon(std::vector<Point2> ring) : ring_(std::move(ring)) {
    if (ring_.empty()) return;
    const Point2 first = ring_.front(), last = ring_.back();
    if (last.x != first.x || last.y != first.y) ring_.push_back(first);

    bounds_ = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Point2& p : ring_) {
        if (!finite(p)) continue;
        bounds_.xmin = std::min(bounds_.xmin, p.x);
        bounds_.ymin = std::min(bounds_.ymin, p.y);
        bounds_.xmax = std::max(bounds_.xmax, p.x);
        bounds_.ymax = std::max(bounds_.ymax, p.y);
    }
    std::vector<Box2> boxes;
    boxes.reserve(ring_.size() - 1);
    for (std::size_t n = 0; n + 1 < ring_.size(); ++n)
        boxes.push_back(edge_box(ring_[n], ring_[n + 1]));
    // An edge that is not finite gets a box of NaN: the grids offer it to every query, which pass it over.
    bands_ = BoxGrid(boxes, true);
    edges_ = BoxGrid(boxes);
}

Position Polygon::position(Point2 p) const {
    if (!finite(p)) return Position::outside;
    if (p.x < bounds_.xmin || p.x > bounds_.xmax || p.y < bounds_.ymin || p.y > bounds_.ymax)
        return Position::outside;

    int winding = 0;
    bool on_boundary = false;
    bands_.visit_at(p.x, p.y, [&](std::uint32_t n) {
        const Point2 a = ring_[n], b = ring_[n + 1];
        if (!finite(a) || !finite(b)) return false;
        // Only an edge whose y range holds p can hold p or cross the ray from p towards +x.
        if (!(std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))) return false;
        if (p.x > std::max(a.x, b.x)) return false;
        const int turn = orientation(a, b, p);
        if (turn == 0) {
            // Collinear with p inside the y range: p is on the edge unless the edge is horizontal and p lies
            // before it.
            if (p.x >= std::min(a.x, b.x)) {
                on_boundary = true;
                return true;
            }
            return false;
        }
        // Upward edges count the half-open range [a.y, b.y), downward ones (b.y, a.y]: a ray through a vertex
        // is counted once.
        if (a.y <= p.y && b.y > p.y && turn > 0) ++winding;
        else if (a.y > p.y && b.y <= p.y && turn < 0) --winding;
        return false;
    });
    if (on_boundary) return Position::on_boundary;
    return winding != 0 ? Position::inside : Position::outside;
}

ClosestPoint Polygon::closest_point(Point2 p) const {
    if (!finite(p)) return {ClosestPoint::Kind::indeterminate, p};
    if (position(p) != Position::outside) return {ClosestPoint::Kind::intersection, p};

    double best = INFINITY; // squared distance
    std::uint32_t best_edge = 0;
    Point2 nearest{0.0, 0.0};
    bool found = false;
    const auto visit = [&](std::uint32_t n) {
        const Point2 a = ring_[n], b = ring_[n + 1];
        if (!finite(a) || !finite(b)) return;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double s = dx * dx + dy * dy;
        if (!(s > 0.0)) return;
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / s;
        const Point2 q = t < 0.0 ? a : t > 1.0 ? b : Point2{a.x + t * dx, a.y + t * dy};
        const double ex = p.x - q.x, ey = p.y - q.y;
        const double d2 = ex * ex + ey * ey;
        const bool better = found ? (d2 < best || (d2 == best && n > best_edge)) : !std::isnan(d2);
        if (better) {
            best = d2;
            best_edge = n;
            nearest = q;
            found = true;
        }
    };
    const auto more = [&](double bound) {
        const double reach = std::sqrt(best);
        return !(bound > reach + search_slack(edges_.scale(), p, reach));
    };
    edges_.visit_near(p.x, p.y, visit, more);
    if (!found) return {ClosestPoint::Kind::indeterminate, p};
    return {ClosestPoint::Kind::single_point, nearest};
}

} // namespace corvane::polygon
