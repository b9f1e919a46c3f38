#include "target/mesh2d.h"

#include "core/error.h"
#include "core/format.h"
#include "target/thread_memo.h"
#include "core/units.h"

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

// The cells' triangles by their corners, as the cell tree takes them.
std::vector<CellTree::Corners> corners_of(const std::vector<Cell2D>& cells) {
    std::vector<CellTree::Corners> corners;
    corners.reserve(cells.size());
    for (const Cell2D& cell : cells) {
        const Triangle2D& t = cell.triangle;
        corners.push_back({Point2{t.x1, t.y1}, Point2{t.x2, t.y2}, Point2{t.x3, t.y3}});
    }
    return corners;
}

// A grid bin offering more cells than this hands the mesh to the cell tree.
constexpr std::size_t GRID_CROWD = 64;
// A nearest-cell search that measures more cells than this is slow enough to be remembered.
constexpr std::size_t SLOW_SEARCH_CELLS = 256;

} // namespace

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
    ItemDensities converted = item_densities(input.length_unit, input.densities, input.triangles.size(),
                                             input.electronic_stopping_correction_factors.size(), "triangle");
    const double L = converted.length_factor;
    std::vector<std::vector<double>>& cell_densities = converted.densities;

    const auto point = [&](std::size_t index, auto&& where) {
        if (index >= input.points.size())
            throw Error(fmt::format("Input error: {} names point {}, but there are only {} points.", where(), index,
                                    input.points.size()));
        return scaled(input.points[index], L);
    };
    const std::size_t count = input.triangles.size();
    cells_.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const auto where = [n] { return fmt::format("triangle {}", n); };
        const auto& [i, j, k] = input.triangles[n];
        Triangle2D triangle(point(i, where), point(j, where), point(k, where));
        std::vector<double> concentrations = concentrations_of(cell_densities[n]);
        cells_.push_back({triangle, std::move(cell_densities[n]), std::move(concentrations),
                         input.electronic_stopping_correction_factors[n]});
    }
    // Points outside the boundary take the values of the nearest cell, so there must be one.
    if (cells_.empty())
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
    margins.reserve(cells_.size());
    boxes.reserve(cells_.size());
    for (std::size_t n = 0; n < cells_.size(); ++n) {
        margins.push_back(lookup_margin(cells_[n].triangle));
        boxes.push_back(lookup_box(cells_[n].triangle, margins.back()));
        for (const auto& [xa, ya, xb, yb] : cells_[n].triangle.segments)
            if ((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya) == 0.0 && first_zero_length_cell_ == none)
                first_zero_length_cell_ = n;
    }
    cell_grid_ = BoxGrid(boxes);
    id_ = next_geometry_id();
    // A mesh of slivers that meet at one point crowds every bin there with all of them.
    if (cell_grid_.crowd() > GRID_CROWD) {
        cell_tree_ = CellTree(corners_of(cells_), margins);
        use_tree_ = true;
    }
}

std::size_t Mesh2D::first_cell_holding(double x, double y) const {
    // The first cell (input order) that a test accepts, of the cells the index offers.
    const auto first_accepted = [&](auto&& accepts) {
        std::size_t found = none;
        if (use_tree_) {
            cell_tree_.visit_at(
                x, y, [&](std::uint32_t n) { if (accepts(cells_[n].triangle)) found = n; }, [&] { return found; });
        } else {
            cell_grid_.visit_at(x, y, [&](std::uint32_t n) {
                if (n < found && accepts(cells_[n].triangle)) found = n;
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
    if (first_zero_length_cell_ != none) cells_[first_zero_length_cell_].distance_to(x, y); // stops the run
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
        const double distance = cells_[n].distance_to(x, y);
        ++measured;
        if (distance < best.distance || (distance == best.distance && n < best.cell)) best = {n, distance};
    };
    const auto remember_if_slow = [&] {
        if (measured > SLOW_SEARCH_CELLS) ThreadMemo<SlowAnswer>::claim(id_) = {x, y, best};
    };
    if (!finite(x, y)) {
        // From a point that is not finite every distance is infinite or NaN, so none can bound the search: every
        // cell is measured, in input order.
        for (std::size_t n = 0; n < cells_.size(); ++n)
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

const Cell2D& Mesh2D::cell_at(Vec3 p, NoCellMessage message, bool p_inside) const {
    if (p_inside) {
        const std::size_t n = first_cell_holding(p.x, p.y);
        if (n != none) return cells_[n];
        if (message == NoCellMessage::boundary)
            throw Error("Geometry error: method inside() is returning true for points outside all cells. Check "
                        "boundary points.");
        throw Error(fmt::format("Geometry error: point ({}, {}) not found in any cell of the mesh.", num(p.x),
                                num(p.y)));
    }
    return cells_[nearest_cell(p.x, p.y).cell];
}

bool Mesh2D::inside_energy_barrier(Vec3 p, bool p_inside) const {
    if (p_inside) return true;
    if (!use_tree_ || !finite(p.x, p.y)) return nearest_cell(p.x, p.y).distance < energy_barrier_thickness;
    // Whether the nearest distance is below the thickness is whether any cell's is: the tree searches only as
    // far as the thickness, and needs no ties settled.
    if (first_zero_length_cell_ != none) cells_[first_zero_length_cell_].distance_to(p.x, p.y); // stops the run
    const double t = energy_barrier_thickness;
    bool near = false;
    const double reach = t + tree_slack(cell_grid_.scale(), p.x, p.y, t);
    cell_tree_.visit_near(
        p.x, p.y, [&](std::size_t n) { near = near || cells_[n].distance_to(p.x, p.y) < t; },
        [&](double bound) { return !near && !(bound > reach); }, [&] { return reach; });
    return near;
}

Vec3 Mesh2D::closest_point(Vec3 p) const { return boundary_closest_point(boundary, p); }

HomogeneousMesh2D::HomogeneousMesh2D(const HomogeneousMesh2DInput& input) {
    const double L = length_unit_factor(input.length_unit);
    std::vector<Point2> ring = scaled_ring(input.points, L);
    std::vector<Point2> simulation_ring = scaled_ring(input.simulation_boundary_points, L);
    composition = uniform_composition(input.densities, L, input.electronic_stopping_correction_factor);
    boundary = polygon::Polygon(std::move(ring));
    simulation_boundary = polygon::Polygon(std::move(simulation_ring));
}

bool HomogeneousMesh2D::inside_energy_barrier(Vec3 p) const {
    if (inside(p)) return true;
    const polygon::ClosestPoint answer = boundary.closest_point({p.x, p.y});
    switch (answer.kind) {
    case polygon::ClosestPoint::Kind::single_point: {
        const double dx = p.x - answer.point.x, dy = p.y - answer.point.y;
        return std::sqrt(dx * dx + dy * dy) < composition.energy_barrier_thickness;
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
