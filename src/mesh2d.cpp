#include "mesh2d.h"

#include "error.h"
#include "format.h"
#include "thread_memo.h"
#include "units.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

using polygon::Point2;

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

Point2 scaled(const std::pair<double, double>& point, double factor) {
    return {point.first * factor, point.second * factor};
}

std::vector<Point2> scaled_ring(const std::vector<std::pair<double, double>>& points, double factor) {
    std::vector<Point2> ring;
    ring.reserve(points.size());
    for (const auto& point : points)
        ring.push_back(scaled(point, factor));
    return ring;
}

// How far outside the triangle the barycentric test can accept a point. Rounding lets it accept points a little
// outside, by some tens of ulps of the triangle's size E times (1 + a), a = E^2 / |det| its aspect (the test of
// the third coordinate, 1 - l1 - l2, carries the error of the other two, relative to |det| / E across the edge
// it tests); the margin here is a thousand ulps times that. A triangle too thin for the bound (or not finite)
// gets no margin (NaN) and is offered to every query; one whose computed determinant is zero accepts nothing
// and gets margin zero, its plain box serving the nearest-cell search.
double lookup_margin(const Triangle2D& t) {
    if (!(finite(t.x1, t.y1) && finite(t.x2, t.y2) && finite(t.x3, t.y3))) return NAN;
    const double det = (t.y1 - t.y3) * (t.x3 - t.x2) + (t.x1 - t.x3) * (t.y2 - t.y3);
    if (det == 0.0) return 0.0;
    const double w = std::max({t.x1, t.x2, t.x3}) - std::min({t.x1, t.x2, t.x3});
    const double h = std::max({t.y1, t.y2, t.y3}) - std::min({t.y1, t.y2, t.y3});
    const double size_squared = w * w + h * h;
    const double aspect = size_squared / std::abs(det);
    if (!(aspect <= 1e6)) return NAN;
    return 1e3 * DBL_EPSILON * std::sqrt(size_squared) * (1.0 + aspect);
}

// The box in which the barycentric test can accept a point (NaN when it has no margin).
Box2 lookup_box(const Triangle2D& t, double margin) {
    if (std::isnan(margin)) return {NAN, NAN, NAN, NAN};
    return {std::min({t.x1, t.x2, t.x3}) - margin, std::min({t.y1, t.y2, t.y3}) - margin,
            std::max({t.x1, t.x2, t.x3}) + margin, std::max({t.y1, t.y2, t.y3}) + margin};
}

// Rounding allowance of the nearest-cell search: far above the few ulps by which a computed distance or a bin
// edge can be off, far below any distance that matters.
double search_slack(double scale, double x, double y, double best) {
    return 1e-9 * (((scale + std::abs(x)) + std::abs(y)) + best);
}

// The same for the cell tree, whose bounds are good to a few ulps: ties within it must all be measured, so it
// stays far below the grid's.
double tree_slack(double scale, double x, double y, double best) {
    return 0x1p-40 * (((scale + std::abs(x)) + std::abs(y)) + best);
}

[[noreturn]] void throw_closest_point_failure(Vec3 p) {
    throw Error(fmt::format("Geometry error: closest point routine failed to find single closest point to ({}, {}, "
                            "{}).",
                            num(p.x), num(p.y), num(p.z)));
}

Vec3 boundary_closest_point(const polygon::Polygon& boundary, Vec3 p) {
    const polygon::ClosestPoint answer = boundary.closest_point({p.x, p.y});
    if (answer.kind == polygon::ClosestPoint::Kind::indeterminate) throw_closest_point_failure(p);
    return {answer.point.x, answer.point.y, p.z};
}

// Cells in one leaf of the cell tree, and the depth at which a node becomes a leaf whatever it holds (the
// searches keep a fixed stack).
constexpr std::uint32_t TREE_LEAF_CELLS = 8;
constexpr int TREE_DEPTH_LIMIT = 48;
// A grid bin offering more cells than this hands the mesh to the cell tree.
constexpr std::size_t GRID_CROWD = 64;
// A nearest-cell search that measures more cells than this is slow enough to be remembered.
constexpr std::size_t SLOW_SEARCH_CELLS = 256;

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

CellTree::CellTree(const std::vector<Cell2D>& cells, const std::vector<double>& margins) {
    std::vector<std::uint32_t> placed;
    for (std::uint32_t n = 0; n < cells.size(); ++n)
        (std::isfinite(margins[n]) ? placed : aside_).push_back(n);
    if (placed.empty()) return;
    items_ = std::move(placed);
    nodes_.reserve(items_.size());
    build(cells, margins, 0, static_cast<std::uint32_t>(items_.size()), 0);
}

std::uint32_t CellTree::build(const std::vector<Cell2D>& cells, const std::vector<double>& margins,
                              std::uint32_t first, std::uint32_t count, int depth) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    const auto begin = items_.begin() + first, end = begin + count;
    const auto corners = [&](std::uint32_t n) {
        const Triangle2D& t = cells[n].triangle;
        return std::array<Point2, 3>{Point2{t.x1, t.y1}, Point2{t.x2, t.y2}, Point2{t.x3, t.y3}};
    };

    // The bound: the box of the corners, cut by the lines of the longest hull edges, every side moved out by
    // the largest margin and a rounding allowance.
    std::vector<Point2> points;
    double margin = 0.0;
    std::uint32_t lowest = *begin;
    for (auto it = begin; it != end; ++it) {
        for (Point2 p : corners(*it))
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
        const auto c = corners(n);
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

bool CellTree::holds(const Node& node, double x, double y) {
    const Box2& box = node.lookup_box;
    if (!(x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax)) return false;
    for (int i = 0; i < node.cut_count; ++i)
        if (node.cuts[i].a * x + node.cuts[i].b * y + node.cuts[i].c_lookup < 0.0) return false;
    return true;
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

Triangle2D::Triangle2D(Point2 v1, Point2 v2, Point2 v3)
    : segments{{{v1.x, v1.y, v2.x, v2.y}, {v2.x, v2.y, v3.x, v3.y}, {v3.x, v3.y, v1.x, v1.y}}},
      x1(v1.x), x2(v2.x), x3(v3.x), y1(v1.y), y2(v2.y), y3(v3.y) {}

bool Triangle2D::contains(double x, double y) const {
    const double det = (y1 - y3) * (x3 - x2) + (x1 - x3) * (y2 - y3);
    const double l1 = ((y - y3) * (x3 - x2) + (x - x3) * (y2 - y3)) / det;
    const double l2 = ((y - y3) * (x1 - x3) + (x - x3) * (y3 - y1)) / det;
    const double l3 = 1.0 - l1 - l2;
    return 0.0 <= l1 && l1 <= 1.0 && 0.0 <= l2 && l2 <= 1.0 && 0.0 <= l3 && l3 <= 1.0;
}

bool Triangle2D::contains_exactly(double x, double y) const {
    if (!(finite(x, y) && finite(x1, y1) && finite(x2, y2) && finite(x3, y3))) return false;
    const Point2 a{x1, y1}, b{x2, y2}, c{x3, y3}, p{x, y};
    const int turn = polygon::orientation(a, b, c);
    if (turn == 0) return false;
    return polygon::orientation(a, b, p) != -turn && polygon::orientation(b, c, p) != -turn &&
           polygon::orientation(c, a, p) != -turn;
}

double Cell2D::distance_to(double x, double y) const {
    double best = DBL_MAX;
    for (const auto& [xa, ya, xb, yb] : triangle.segments) {
        const double s = (xb - xa) * (xb - xa) + (yb - ya) * (yb - ya);
        if (s == 0.0)
            throw Error(fmt::format("Geometry error: mesh contains triangle with zero-length side. (x1, y1), (x2, "
                                    "y2) = ({}, {}) ({}, {})",
                                    num(xa), num(ya), num(xb), num(yb)));
        const double t = ((x - xa) * (xb - xa) + (y - ya) * (yb - ya)) / s;
        double dx, dy;
        if (t < 0.0) {
            dx = x - xa;
            dy = y - ya;
        } else if (t > 1.0) {
            dx = x - xb;
            dy = y - yb;
        } else {
            dx = x - (xa + t * (xb - xa));
            dy = y - (ya + t * (yb - ya));
        }
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) best = distance;
    }
    return best;
}

Mesh2D::Mesh2D(const Mesh2DInput& input) {
    if (input.electronic_stopping_correction_factors.empty())
        throw Error("Input Error: Electronic stopping correction factor list empty.");
    const double L = length_unit_factor(input.length_unit);

    std::vector<std::vector<double>> cell_densities;
    cell_densities.reserve(input.densities.size());
    for (const std::vector<double>& list : input.densities)
        cell_densities.push_back(densities_per_cubic_metre(list, L));
    for (const std::vector<double>& list : cell_densities)
        if (list.size() != cell_densities.front().size())
            throw Error("Input error: all triangle density lists must be the same size.");
    check_equal_counts(input.triangles.size(), cell_densities.size(),
                       "Input error: coordinates and data of unequal length.");
    check_factors_cover(input.electronic_stopping_correction_factors.size(), input.triangles.size(), "triangle");

    const auto point = [&](std::size_t index, auto&& where) {
        if (index >= input.points.size())
            throw Error(fmt::format("Input error: {} names point {}, but there are only {} points.", where(), index,
                                    input.points.size()));
        return scaled(input.points[index], L);
    };
    const std::size_t count = input.triangles.size();
    cells.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const auto where = [n] { return fmt::format("triangle {}", n); };
        const auto& [i, j, k] = input.triangles[n];
        Triangle2D triangle(point(i, where), point(j, where), point(k, where));
        std::vector<double> concentrations = concentrations_of(cell_densities[n]);
        cells.push_back({triangle, std::move(cell_densities[n]), std::move(concentrations),
                         input.electronic_stopping_correction_factors[n]});
    }
    // Points outside the boundary take the values of the nearest cell, so there must be one.
    if (cells.empty())
        throw Error("Input error: a 2D mesh needs at least one cell; triangles is empty.");

    std::vector<Point2> ring;
    ring.reserve(input.boundary.size());
    for (std::size_t n = 0; n < input.boundary.size(); ++n)
        ring.push_back(point(input.boundary[n], [n] { return fmt::format("boundary entry {}", n); }));
    boundary = polygon::Polygon(std::move(ring));
    simulation_boundary = polygon::Polygon(scaled_ring(input.simulation_boundary_points, L));
    energy_barrier_thickness = input.energy_barrier_thickness * L;

    std::vector<double> margins;
    std::vector<Box2> boxes;
    margins.reserve(cells.size());
    boxes.reserve(cells.size());
    for (std::size_t n = 0; n < cells.size(); ++n) {
        margins.push_back(lookup_margin(cells[n].triangle));
        boxes.push_back(lookup_box(cells[n].triangle, margins.back()));
        for (const auto& [xa, ya, xb, yb] : cells[n].triangle.segments)
            if ((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya) == 0.0 && first_zero_length_cell_ == none)
                first_zero_length_cell_ = n;
    }
    cell_grid_ = BoxGrid(boxes);
    id_ = next_geometry_id();
    // A mesh of slivers that meet at one point crowds every bin there with all of them.
    if (cell_grid_.crowd() > GRID_CROWD) {
        cell_tree_ = CellTree(cells, margins);
        use_tree_ = true;
    }
}

std::size_t Mesh2D::first_cell_holding(double x, double y) const {
    // The first cell (input order) that a test accepts, of the cells the index offers.
    const auto first_accepted = [&](auto&& accepts) {
        std::size_t found = none;
        if (use_tree_) {
            cell_tree_.visit_at(
                x, y, [&](std::uint32_t n) { if (accepts(cells[n].triangle)) found = n; }, [&] { return found; });
        } else {
            cell_grid_.visit_at(x, y, [&](std::uint32_t n) {
                if (n < found && accepts(cells[n].triangle)) found = n;
                return false;
            });
        }
        return found;
    };
    const std::size_t found = first_accepted([&](const Triangle2D& t) { return t.contains(x, y); });
    if (found != none) return found;
    // The barycentric test can miss a point on an edge that two cells share; the exact test cannot.
    return first_accepted([&](const Triangle2D& t) { return t.contains_exactly(x, y); });
}

Mesh2D::Nearest Mesh2D::nearest_cell(double x, double y) const {
    if (first_zero_length_cell_ != none) cells[first_zero_length_cell_].distance_to(x, y); // stops the run
    // A point that many cells are equally near (the point where slivers meet, seen from outside) must have them
    // all measured. Such a point is often asked again (every ion starts at one), so each thread keeps the answer
    // of its last slow search.
    struct SlowAnswer {
        double x = NAN, y = NAN;
        Nearest nearest{0, 0.0};
    };
    if (const SlowAnswer* slow = ThreadMemo<SlowAnswer>::find(id_); slow && slow->x == x && slow->y == y)
        return slow->nearest;
    Nearest best{0, DBL_MAX};
    std::size_t measured = 0;
    const auto visit = [&](std::size_t n) {
        const double distance = cells[n].distance_to(x, y);
        ++measured;
        if (distance < best.distance || (distance == best.distance && n < best.cell)) best = {n, distance};
    };
    const auto remember_if_slow = [&] {
        if (measured > SLOW_SEARCH_CELLS) ThreadMemo<SlowAnswer>::claim(id_) = {x, y, best};
    };
    if (!finite(x, y)) {
        // No distance can be trusted to bound the search: measure every cell, as the rule reads.
        for (std::size_t n = 0; n < cells.size(); ++n)
            visit(n);
        return best;
    }
    if (use_tree_) {
        const auto reach = [&] { return best.distance + tree_slack(cell_grid_.scale(), x, y, best.distance); };
        // The cell nearest to the thread's last point outside is a good first guess; the answer does not
        // depend on it.
        struct TreeGuess {
            std::size_t cell = 0;
        };
        if (const TreeGuess* guess = ThreadMemo<TreeGuess>::find(id_)) visit(guess->cell);
        cell_tree_.visit_near(
            x, y, visit, [&](double bound) { return !(bound > reach()); }, reach);
        ThreadMemo<TreeGuess>::claim(id_) = {best.cell};
    } else {
        cell_grid_.visit_near(x, y, visit, [&](double bound) {
            return !(bound > best.distance + search_slack(cell_grid_.scale(), x, y, best.distance));
        });
    }
    remember_if_slow();
    return best;
}

const Cell2D& Mesh2D::cell_at(Vec3 p, Missing message, bool p_inside) const {
    if (p_inside) {
        const std::size_t n = first_cell_holding(p.x, p.y);
        if (n != none) return cells[n];
        if (message == Missing::cells)
            throw Error("Geometry error: method inside() is returning true for points outside all cells. Check "
                        "boundary points.");
        throw Error(fmt::format("Geometry error: point ({}, {}) not found in any cell of the mesh.", num(p.x),
                                num(p.y)));
    }
    return cells[nearest_cell(p.x, p.y).cell];
}

bool Mesh2D::inside_energy_barrier(Vec3 p, bool p_inside) const {
    if (p_inside) return true;
    if (!use_tree_ || !finite(p.x, p.y)) return nearest_cell(p.x, p.y).distance < energy_barrier_thickness;
    // Whether the nearest distance is below the thickness is whether any cell's is: the tree searches only as
    // far as the thickness, and needs no ties settled.
    if (first_zero_length_cell_ != none) cells[first_zero_length_cell_].distance_to(p.x, p.y); // stops the run
    const double t = energy_barrier_thickness;
    bool near = false;
    const double reach = t + tree_slack(cell_grid_.scale(), p.x, p.y, t);
    cell_tree_.visit_near(
        p.x, p.y, [&](std::size_t n) { near = near || cells[n].distance_to(p.x, p.y) < t; },
        [&](double bound) { return !near && !(bound > reach); }, [&] { return reach; });
    return near;
}

Vec3 Mesh2D::closest_point(Vec3 p) const { return boundary_closest_point(boundary, p); }

HomogeneousMesh2D::HomogeneousMesh2D(const HomogeneousMesh2DInput& input) {
    const double L = length_unit_factor(input.length_unit);
    std::vector<Point2> ring = scaled_ring(input.points, L);
    std::vector<Point2> simulation_ring = scaled_ring(input.simulation_boundary_points, L);
    densities = densities_per_cubic_metre(input.densities, L);
    const double total = density_total(densities);
    concentrations = concentrations_of(densities);
    boundary = polygon::Polygon(std::move(ring));
    simulation_boundary = polygon::Polygon(std::move(simulation_ring));
    energy_barrier_thickness = energy_barrier_thickness_of(total);
    electronic_stopping_correction_factor = input.electronic_stopping_correction_factor;
}

bool HomogeneousMesh2D::inside_energy_barrier(Vec3 p) const {
    if (inside(p)) return true;
    const polygon::ClosestPoint answer = boundary.closest_point({p.x, p.y});
    switch (answer.kind) {
    case polygon::ClosestPoint::Kind::single_point: {
        const double dx = p.x - answer.point.x, dy = p.y - answer.point.y;
        return std::sqrt(dx * dx + dy * dy) < energy_barrier_thickness;
    }
    case polygon::ClosestPoint::Kind::intersection:
        return true;
    case polygon::ClosestPoint::Kind::indeterminate:
        break;
    }
    throw_closest_point_failure(p);
}

Vec3 HomogeneousMesh2D::closest_point(Vec3 p) const { return boundary_closest_point(boundary, p); }

} // namespace corvane

static_assert(corvane::Geometry<corvane::Mesh2D> && corvane::Geometry<corvane::HomogeneousMesh2D>);
