#include "target/cell_tree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace corvane {

namespace {

using polygon::Point2;

// Cells in one leaf of the cell tree, and the depth at which a node becomes a leaf whatever it holds (the
// searches keep a fixed stack).
constexpr std::uint32_t TREE_LEAF_CELLS = 8;
constexpr int TREE_DEPTH_LIMIT = 48;

// The convex hull of the points, counter-clockwise, decided with exact turns (monotone chain).
std::vector<Point2> convex_hull(std::vector<Point2> points) {
    std::sort(points.begin(), points.end(),
              [](Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return points;
    std::vector<Point2> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && polygon::orientation(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && polygon::orientation(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The part of a convex polygon (counter-clockwise) where a x + b y + c >= 0.
std::vector<Point2> clip(const std::vector<Point2>& polygon, double a, double b, double c) {
    std::vector<Point2> out;
    const auto side = [&](Point2 p) { return a * p.x + b * p.y + c; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2 s = polygon[i], e = polygon[(i + 1) % polygon.size()];
        const double hs = side(s), he = side(e);
        if ((hs >= 0.0) != (he >= 0.0)) {
            const double t = hs / (hs - he);
            out.push_back({s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)});
        }
        if (he >= 0.0) out.push_back(e);
    }
    return out;
}

} // namespace

CellTree::CellTree(const std::vector<Corners>& cells, const std::vector<double>& margins) {
    std::vector<std::uint32_t> placed;
    for (std::uint32_t n = 0; n < cells.size(); ++n)
        (std::isfinite(margins[n]) ? placed : aside_).push_back(n);
    if (placed.empty()) return;
    items_ = std::move(placed);
    nodes_.reserve(items_.size());
    build(cells, margins, 0, static_cast<std::uint32_t>(items_.size()), 0);
}

std::uint32_t CellTree::build(const std::vector<Corners>& cells, const std::vector<double>& margins,
                              std::uint32_t first, std::uint32_t count, int depth) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    const auto begin = items_.begin() + first, end = begin + count;

    // The bound: the box of the corners, cut by the lines of the longest hull edges, every side moved out by
    // the largest margin and a rounding allowance.
    std::vector<Point2> points;
    double margin = 0.0;
    std::uint32_t lowest = *begin;
    for (auto it = begin; it != end; ++it) {
        for (Point2 p : cells[*it])
            points.push_back(p);
        margin = std::max(margin, margins[*it]);
        lowest = std::min(lowest, *it);
    }
    Box2 box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (Point2 p : points)
        box = {std::min(box.xmin, p.x), std::min(box.ymin, p.y), std::max(box.xmax, p.x), std::max(box.ymax, p.y)};
    const double size = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
    const double scale = std::max({std::abs(box.xmin), std::abs(box.ymin), std::abs(box.xmax), std::abs(box.ymax)});
    const double allowance = 0x1p-44 * (size + scale), widen = margin + allowance;
    Node& node = nodes_[index];
    node.near_box = {box.xmin - allowance, box.ymin - allowance, box.xmax + allowance, box.ymax + allowance};
    node.lookup_box = {box.xmin - widen, box.ymin - widen, box.xmax + widen, box.ymax + widen};
    node.lowest = lowest;
    const std::vector<Point2> box_corners = {{node.near_box.xmin, node.near_box.ymin},
                                             {node.near_box.xmax, node.near_box.ymin},
                                             {node.near_box.xmax, node.near_box.ymax},
                                             {node.near_box.xmin, node.near_box.ymax}};
    std::vector<Point2> corners_of_bound = box_corners;
    const std::vector<Point2> hull = convex_hull(points);
    std::vector<std::pair<double, std::size_t>> edges; // length, start
    if (hull.size() >= 3)
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const Point2 u = hull[i], v = hull[(i + 1) % hull.size()];
            edges.push_back({std::hypot(v.x - u.x, v.y - u.y), i});
        }
    const std::size_t cuts = std::min(node.cuts.size(), edges.size());
    std::partial_sort(edges.begin(), edges.begin() + cuts, edges.end(), std::greater<>());
    for (std::size_t k = 0; k < cuts; ++k) {
        const Point2 u = hull[edges[k].second], v = hull[(edges[k].second + 1) % hull.size()];
        // Inside lies to the left of u -> v.
        const double a = u.y - v.y, b = v.x - u.x, through = -(a * u.x + b * u.y);
        const HalfPlane cut{a, b, through + allowance * edges[k].first, through + widen * edges[k].first};
        const std::vector<Point2> clipped = clip(corners_of_bound, cut.a, cut.b, cut.c_near);
        if (clipped.size() < 3 || clipped.size() > node.corners.size()) continue; // rounding; the cut is not needed
        corners_of_bound = clipped;
        node.cuts[node.cut_count++] = cut;
    }
    // The corners come from cut lines meeting at small angles, with their rounding: they must hold every hull
    // point, decided exactly, or the node keeps its box alone.
    const auto holds_hull = [&](const std::vector<Point2>& polygon) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point2 u = polygon[i], v = polygon[(i + 1) % polygon.size()];
            if (u == v) continue;
            for (Point2 p : hull.size() >= 3 ? hull : points)
                if (polygon::orientation(u, v, p) < 0) return false;
        }
        return true;
    };
    if (node.cut_count > 0 && !holds_hull(corners_of_bound)) {
        node.cut_count = 0;
        corners_of_bound = box_corners;
    }
    node.corner_count = static_cast<int>(corners_of_bound.size());
    std::copy(corners_of_bound.begin(), corners_of_bound.end(), node.corners.begin());

    if (count <= TREE_LEAF_CELLS || depth >= TREE_DEPTH_LIMIT) {
        node.leaf = true;
        node.first = first;
        node.count = count;
        return index;
    }
    // Split at the median centroid along the longer side of the centroids' box.
    const auto centroid = [&](std::uint32_t n) {
        const Corners& c = cells[n];
        return Point2{(c[0].x + c[1].x) + c[2].x, (c[0].y + c[1].y) + c[2].y};
    };
    Box2 spread{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (auto it = begin; it != end; ++it) {
        const Point2 c = centroid(*it);
        spread = {std::min(spread.xmin, c.x), std::min(spread.ymin, c.y), std::max(spread.xmax, c.x),
                  std::max(spread.ymax, c.y)};
    }
    const bool along_x = spread.xmax - spread.xmin >= spread.ymax - spread.ymin;
    const std::uint32_t half = count / 2;
    std::nth_element(begin, begin + half, end, [&](std::uint32_t m, std::uint32_t n) {
        const Point2 cm = centroid(m), cn = centroid(n);
        return along_x ? (cm.x < cn.x || (cm.x == cn.x && m < n)) : (cm.y < cn.y || (cm.y == cn.y && m < n));
    });
    const std::uint32_t left = build(cells, margins, first, half, depth + 1);
    const std::uint32_t right = build(cells, margins, first + half, count - half, depth + 1);
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
}

double CellTree::distance(const Node& node, double x, double y, double beyond) {
    const Box2& box = node.near_box;
    const double gx = x < box.xmin ? box.xmin - x : x > box.xmax ? x - box.xmax : 0.0;
    const double gy = y < box.ymin ? box.ymin - y : y > box.ymax ? y - box.ymax : 0.0;
    const double to_box = std::sqrt(gx * gx + gy * gy);
    // The polygon lies in the box: a box beyond the distance that matters needs no closer look.
    if (to_box > beyond || node.cut_count == 0) return to_box;
    bool within = true;
    for (int i = 0; within && i < node.cut_count; ++i)
        within = node.cuts[i].a * x + node.cuts[i].b * y + node.cuts[i].c_near >= 0.0;
    if (within) return to_box;
    // From a point outside, the nearest point of a convex polygon lies on an edge that faces the point.
    double best = INFINITY; // squared
    for (int i = 0; i < node.corner_count; ++i) {
        const Point2 u = node.corners[i], v = node.corners[(i + 1) % node.corner_count];
        const double dx = v.x - u.x, dy = v.y - u.y;
        if (dx * (y - u.y) - dy * (x - u.x) > 0.0) continue; // the point is on the inner side
        const double s = dx * dx + dy * dy;
        double t = s > 0.0 ? ((x - u.x) * dx + (y - u.y) * dy) / s : 0.0;
        t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
        const double ex = x - (u.x + t * dx), ey = y - (u.y + t * dy);
        best = std::min(best, ex * ex + ey * ey);
    }
    return best == INFINITY ? to_box : std::sqrt(best);
}

} // namespace corvane
