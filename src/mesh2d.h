#pragma once
// Targets in the x-y plane, unbounded along z: a mesh of triangular cells with their own compositions inside a
// boundary polygon (Mesh2D), and one composition inside a boundary polygon (HomogeneousMesh2D).
#include "box_grid.h"
#include "geometry.h"
#include "polygon.h"
#include "vec3.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

// A mesh element that can tell how far a point of the plane is from it.
template <class E>
concept GeometryElement = requires(const E& element, double x, double y) {
    { element.distance_to(x, y) } -> std::same_as<double>;
};

struct Triangle2D {
    // The edges vertex 1 -> 2, 2 -> 3, 3 -> 1, each as (x start, y start, x end, y end).
    std::array<std::array<double, 4>, 3> segments;
    double x1, x2, x3;
    double y1, y2, y3;

    Triangle2D(polygon::Point2 v1, polygon::Point2 v2, polygon::Point2 v3);

    // By barycentric coordinates, each in [0, 1] with both bounds included; a NaN fails, so a triangle of zero
    // area holds nothing.
    bool contains(double x, double y) const;
    // The same question decided exactly (closed triangle); a triangle of zero area or with a coordinate that is
    // not finite holds nothing.
    bool contains_exactly(double x, double y) const;
};

struct Cell2D {
    Triangle2D triangle;
    std::vector<double> densities; // 1/m^3
    std::vector<double> concentrations;
    double electronic_stopping_correction_factor;

    // Distance to the nearest edge of the triangle; stops the run at an edge of zero length.
    double distance_to(double x, double y) const;
};

static_assert(GeometryElement<Cell2D>);

// A binary tree over triangular cells whose nodes are bounded by convex polygons: the node's box cut by the
// lines of the longest edges of the hull of its cells' corners, widened by the largest margin of its cells.
// Boxes cannot keep apart slivers that meet at one point (every box there holds the point); such polygons can.
// Like BoxGrid it only narrows down the cells a question looks at.
class CellTree {
public:
    CellTree() = default;
    // margins[n] widens cell n; a margin that is not finite leaves the cell aside, offered to every query.
    CellTree(const std::vector<Cell2D>& cells, const std::vector<double>& margins);

    // Offers (in no fixed order) every cell whose widened bound may hold (x, y), among those numbered below
    // limit(), which may shrink as cells are offered.
    template <class Visit, class Limit>
    void visit_at(double x, double y, Visit&& visit, Limit&& limit) const {
        for (std::uint32_t n : aside_)
            if (n < limit()) visit(n);
        if (nodes_.empty()) return;
        std::uint32_t stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[stack[--top]];
            if (!(node.lowest < limit()) || !holds(node, x, y)) continue;
            if (node.leaf) {
                for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
                    if (items_[k] < limit()) visit(items_[k]);
                continue;
            }
            // The child with the lower numbers last, so that it is searched first.
            const bool left_first = nodes_[node.left].lowest < nodes_[node.right].lowest;
            stack[top++] = left_first ? node.right : node.left;
            stack[top++] = left_first ? node.left : node.right;
        }
    }

    // Offers the aside cells, then the cells nearer nodes first; a node is skipped when more(bound) is false,
    // bound being a lower limit on its distance from (x, y) (up to rounding). reach() is the distance beyond
    // which more() is false, so that far nodes need only their boxes measured.
    template <class Visit, class More, class Reach>
    void visit_near(double x, double y, Visit&& visit, More&& more, Reach&& reach) const {
        for (std::uint32_t n : aside_)
            visit(n);
        if (nodes_.empty()) return;
        struct Pending {
            std::uint32_t node;
            double bound;
        };
        Pending stack[64];
        int top = 0;
        stack[top++] = {0, distance(nodes_[0], x, y, reach())};
        while (top > 0) {
            const Pending pending = stack[--top];
            if (!more(pending.bound)) continue;
            const Node& node = nodes_[pending.node];
            if (node.leaf) {
                for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
                    visit(items_[k]);
                continue;
            }
            const double left = distance(nodes_[node.left], x, y, reach());
            const double right = distance(nodes_[node.right], x, y, reach());
            const bool left_first = !(right < left);
            stack[top++] = left_first ? Pending{node.right, right} : Pending{node.left, left};
            stack[top++] = left_first ? Pending{node.left, left} : Pending{node.right, right};
        }
    }

private:
    // Where a x + b y + c >= 0: c_near bounds the cells themselves, c_lookup the cells widened by their margins.
    struct HalfPlane {
        double a, b, c_near, c_lookup;
    };
    struct Node {
        Box2 near_box, lookup_box;     // the cells' box moved out by the rounding allowance, and by the margin too
        std::array<HalfPlane, 4> cuts; // the lines of the longest hull edges
        int cut_count = 0;
        std::array<polygon::Point2, 8> corners; // of near_box cut by the near cuts, counter-clockwise
        int corner_count = 0;
        bool leaf = false;
        std::uint32_t lowest = 0;         // the lowest cell number below the node
        std::uint32_t first = 0, count = 0; // a leaf's cells: items_[first, first + count)
        std::uint32_t left = 0, right = 0;
    };

    std::uint32_t build(const std::vector<Cell2D>& cells, const std::vector<double>& margins, std::uint32_t first,
                        std::uint32_t count, int depth);
    // Whether (x, y) may lie in the node's widened polygon (a point on it counts): decided by the box and the
    // cuts, not by the corners, which carry the rounding of their construction.
    static bool holds(const Node& node, double x, double y);
    // Distance from (x, y) to the node's polygon of the cells themselves, zero within it; when the distance to
    // the node's box exceeds beyond, that distance, a lower limit.
    static double distance(const Node& node, double x, double y, double beyond);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> items_; // cell numbers, grouped by leaf
    std::vector<std::uint32_t> aside_;
};

class Mesh2D {
public:
    using Input = Mesh2DInput;

    std::vector<Cell2D> cells; // input order, at least one
    polygon::Polygon boundary;
    polygon::Polygon simulation_boundary;
    double energy_barrier_thickness; // m, given by the input

    explicit Mesh2D(const Mesh2DInput& input);

    bool inside(Vec3 p) const { return boundary.contains({p.x, p.y}); }
    bool inside_energy_barrier(Vec3 p) const { return inside_energy_barrier(p, inside(p)); }
    // The same when inside(p) is known already.
    bool inside_energy_barrier(Vec3 p, bool p_inside) const;
    bool inside_simulation_boundary(Vec3 p) const { return simulation_boundary.contains({p.x, p.y}); }
    Vec3 closest_point(Vec3 p) const;
    const std::vector<double>& get_densities(Vec3 p) const { return cell_at(p, Missing::point).densities; }
    const std::vector<double>& get_concentrations(Vec3 p) const {
        return cell_at(p, Missing::cells).concentrations;
    }
    double get_ck(Vec3 p) const { return cell_at(p, Missing::point).electronic_stopping_correction_factor; }

    // For a point inside the boundary the first cell (input order) that holds it; otherwise the nearest cell by
    // distance_to, the first of equally near ones, cell 0 when no distance is below the largest double.
    enum class Missing { point, cells }; // which message a point inside the boundary but in no cell gets
    const Cell2D& cell_at(Vec3 p, Missing message) const { return cell_at(p, message, inside(p)); }
    // The same when inside(p) is known already.
    const Cell2D& cell_at(Vec3 p, Missing message, bool p_inside) const;

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::size_t first_cell_holding(double x, double y) const;
    struct Nearest {
        std::size_t cell;
        double distance;
    };
    Nearest nearest_cell(double x, double y) const;

    BoxGrid cell_grid_;                       // cells by their boxes, widened by the barycentric test's rounding
    CellTree cell_tree_;                      // the same cells, when the grid holds too many in one bin
    bool use_tree_ = false;
    std::uint64_t id_ = 0; // tells meshes apart for the per-thread memos (copies share it)
    std::size_t first_zero_length_cell_ = none; // measuring it stops the run, so every nearest search does
};

class HomogeneousMesh2D {
public:
    using Input = HomogeneousMesh2DInput;

    polygon::Polygon boundary;
    polygon::Polygon simulation_boundary;
    std::vector<double> densities; // 1/m^3
    std::vector<double> concentrations;
    double energy_barrier_thickness; // m
    double electronic_stopping_correction_factor;

    explicit HomogeneousMesh2D(const HomogeneousMesh2DInput& input);

    bool inside(Vec3 p) const { return boundary.contains({p.x, p.y}); }
    bool inside_energy_barrier(Vec3 p) const;
    bool inside_simulation_boundary(Vec3 p) const { return simulation_boundary.contains({p.x, p.y}); }
    Vec3 closest_point(Vec3 p) const;
    const std::vector<double>& get_densities(Vec3) const { return densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return concentrations; }
    double get_ck(Vec3) const { return electronic_stopping_correction_factor; }
};

} // namespace corvane
