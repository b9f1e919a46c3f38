#pragma once
// A tree over the triangular cells of a planar mesh: the spatial index of meshes too crowded for a BoxGrid.
#include "target/box_grid.h"
#include "target/polygon.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

// A binary tree over triangular cells whose nodes are bounded by convex polygons: the node's box cut by the
// lines of the longest edges of the hull of its cells' corners, widened by the largest margin of its cells.
// Boxes cannot keep apart slivers that meet at one point (every box there holds the point); such polygons can.
// Like BoxGrid it only narrows down the cells a question looks at.
class CellTree {
public:
    using Corners = std::array<polygon::Point2, 3>; // of a cell's triangle

    CellTree() = default;
    // Cell n is the triangle cells[n]; margins[n] widens it, and a margin that is not finite leaves the cell
    // aside, offered to every query.
    CellTree(const std::vector<Corners>& cells, const std::vector<double>& margins);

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

    std::uint32_t build(const std::vector<Corners>& cells, const std::vector<double>& margins, std::uint32_t first,
                        std::uint32_t count, int depth);
    // Whether (x, y) may lie in the node's widened polygon (a point on it counts): decided by the box and the
    // cuts, not by the corners, which carry the rounding of their construction. Here, so that visit_at, which
    // asks it at every node, can inline it.
    static bool holds(const Node& node, double x, double y) {
        const Box2& box = node.lookup_box;
        if (!(x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax)) return false;
        for (int i = 0; i < node.cut_count; ++i)
            if (node.cuts[i].a * x + node.cuts[i].b * y + node.cuts[i].c_lookup < 0.0) return false;
        return true;
    }
    // Distance from (x, y) to the node's polygon of the cells themselves, zero within it; when the distance to
    // the node's box exceeds beyond, that distance, a lower limit.
    static double distance(const Node& node, double x, double y, double beyond);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> items_; // cell numbers, grouped by leaf
    std::vector<std::uint32_t> aside_;
};

} // namespace corvane
