#pragma once
// A uniform grid over the bounding boxes of planar items (polygon edges, mesh cells). It only narrows down the
// items a point question has to look at; the questions themselves keep their exact rules, so every answer is
// the one a walk over all items would give.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

struct Box2 {
    double xmin;
    double ymin;
    double xmax;
    double ymax;

    bool finite() const {
        return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax);
    }
};

class BoxGrid {
public:
    BoxGrid() = default;
    // An item whose box has a bound that is not finite is offered to every query ("aside"). With rows_only the
    // grid has one column: each row is a band holding every item whose y range meets it. The grid has about
    // bins_per_item bins for each item (finer bins offer fewer items to a query and register more).
    explicit BoxGrid(const std::vector<Box2>& boxes, bool rows_only = false, double bins_per_item = 1.0);

    // Offers each item whose box may hold (x, y): the aside items, then the items of the point's bin, each group
    // in ascending order. Stops as soon as visit(item) returns true. Every item whose box holds the
    // point is offered (the bin of a coordinate is monotone in it), so no item that could answer is missed.
    template <class Visit>
    void visit_at(double x, double y, Visit&& visit) const {
        for (std::uint32_t item : aside_)
            if (visit(item)) return;
        if (bin_start_.empty()) return;
        const std::size_t bin = static_cast<std::size_t>(row(y)) * nx_ + column(x);
        for (std::uint32_t k = bin_start_[bin]; k < bin_start_[bin + 1]; ++k)
            if (visit(bin_items_[k])) return;
    }

    // The items of the point's bin, in ascending order. It leaves out the aside items, so it serves only a
    // grid built from finite boxes alone (the triangle mesh refuses a vertex that is not finite before it
    // builds its ray grid); there these are every item whose box may hold (x, y) (the bin of a coordinate is
    // monotone in it). The assertion costs nothing on the hot path: Release builds leave it out.
    std::span<const std::uint32_t> bin_at(double x, double y) const {
        assert(aside_.empty());
        if (bin_start_.empty()) return {};
        const std::size_t bin = static_cast<std::size_t>(row(y)) * nx_ + column(x);
        return {bin_items_.data() + bin_start_[bin], bin_items_.data() + bin_start_[bin + 1]};
    }

    // Offers the aside items, then the items bin ring by bin ring around (x, y) (an item may be offered more
    // than once). Before each further ring it calls more(bound), bound being a lower limit on the distance from
    // (x, y) to the box of every item not yet offered (up to rounding of the bin edges), and stops when that
    // returns false or no bin is left. Needs finite x and y.
    template <class Visit, class More>
    void visit_near(double x, double y, Visit&& visit, More&& more) const {
        for (std::uint32_t item : aside_)
            visit(item);
        if (bin_start_.empty()) return;
        const int i0 = column(x);
        const int j0 = row(y);
        for (int k = 0;; ++k) {
            const int ilo = i0 - k, ihi = i0 + k, jlo = j0 - k, jhi = j0 + k;
            for (int j = std::max(jlo, 0); j <= std::min(jhi, ny_ - 1); ++j) {
                const bool edge_row = j == jlo || j == jhi;
                for (int i = std::max(ilo, 0); i <= std::min(ihi, nx_ - 1); ++i) {
                    if (!edge_row && i != ilo && i != ihi) {
                        // Inner bins were done in earlier rings: jump to the right edge of the ring.
                        if (ihi > nx_ - 1) break;
                        i = ihi;
                    }
                    const std::size_t bin = static_cast<std::size_t>(j) * nx_ + i;
                    for (std::uint32_t n = bin_start_[bin]; n < bin_start_[bin + 1]; ++n)
                        visit(bin_items_[n]);
                }
            }
            // The part of the grid not yet searched lies in the strips beyond the ring's sides that are inside
            // the grid.
            double bound = INFINITY;
            bool left = false;
            const auto strip = [&](double xlo, double ylo, double xhi, double yhi) {
                bound = std::min(bound, distance_to_box(x, y, xlo, ylo, xhi, yhi));
                left = true;
            };
            if (ilo > 0) strip(x0_, y0_, x0_ + ilo * hx_, y1_);
            if (ihi < nx_ - 1) strip(x0_ + (ihi + 1) * hx_, y0_, x1_, y1_);
            if (jlo > 0) strip(x0_, y0_, x1_, y0_ + jlo * hy_);
            if (jhi < ny_ - 1) strip(x0_, y0_ + (jhi + 1) * hy_, x1_, y1_);
            if (!left || !more(bound)) return;
        }
    }

    // The most items that any point's visit_at offers.
    std::size_t crowd() const;

    // Largest magnitude of the grid's corners: the scale of the rounding in its bin edges.
    double scale() const { return scale_; }

private:
    int column(double x) const { return bin_of(x, x0_, hx_, nx_); }
    int row(double y) const { return bin_of(y, y0_, hy_, ny_); }
    // Monotone in v, so an item registered from the bin of its lower bound to the bin of its upper bound is in
    // the bin of every coordinate between them. NaN goes to bin 0.
    static int bin_of(double v, double origin, double width, int count) {
        const double t = (v - origin) / width;
        if (!(t >= 0.0)) return 0;
        if (t >= static_cast<double>(count)) return count - 1;
        return static_cast<int>(t);
    }
    static double distance_to_box(double x, double y, double xlo, double ylo, double xhi, double yhi) {
        const double dx = x < xlo ? xlo - x : x > xhi ? x - xhi : 0.0;
        const double dy = y < ylo ? ylo - y : y > yhi ? y - yhi : 0.0;
        return std::sqrt(dx * dx + dy * dy);
    }
    bool fill(const std::vector<Box2>& boxes, std::size_t registration_limit);

    double x0_ = 0.0, y0_ = 0.0, x1_ = 0.0, y1_ = 0.0, hx_ = 1.0, hy_ = 1.0, scale_ = 0.0;
    int nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> bin_start_; // nx * ny + 1 offsets into bin_items_
    std::vector<std::uint32_t> bin_items_;
    std::vector<std::uint32_t> aside_;
};

} // namespace corvane
