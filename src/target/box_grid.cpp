/*
 * Sorts boxes into a uniform grid of bins, so that a lookup need only consider the items of a bin
 * and those set aside. The constructor measures the common extent, chooses the numbers of columns
 * and rows, and has fill() register every finite box in each bin it spans, retrying with fewer
 * bins when the lists grow too long. The lists lie end to end in bin_items_, row by row, with
 * bin_start_ marking where each begins.
 */
#include "target/box_grid.h"

namespace corvane {

BoxGrid::BoxGrid(const std::vector<Box2>& boxes, bool rows_only, double bins_per_item) {
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    std::size_t placed = 0;
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        const Box2& b = boxes[n];
        if (!b.finite()) {
            // A box that is not finite has no bins; it is kept by its index in `boxes`, the same
            // numbering that the bins use.
            aside_.push_back(static_cast<std::uint32_t>(n));
            continue;
        }
        xmin = std::min(xmin, b.xmin);
        ymin = std::min(ymin, b.ymin);
        xmax = std::max(xmax, b.xmax);
        ymax = std::max(ymax, b.ymax);
        ++placed;
    }
    if (placed == 0) return;

    x0_ = xmin;
    y0_ = ymin;
    x1_ = xmax;
    y1_ = ymax;
    scale_ = std::max(std::max(std::abs(xmin), std::abs(xmax)), std::max(std::abs(ymin), std::abs(ymax)));
    double width = xmax - xmin, height = ymax - ymin;
    // Finite edges can still lie so far apart that their difference overflows to infinity.
    if (!std::isfinite(width) || !std::isfinite(height)) width = height = 0.0; // one bin holds all
    const double items = static_cast<double>(placed) * bins_per_item;
    constexpr double max_bins_per_axis = 4096.0;
    double nx = 1.0, ny = 1.0;
    if (rows_only) {
        ny = height > 0.0 ? std::min(items, max_bins_per_axis) : 1.0;
    } else if (width > 0.0 && height > 0.0) {
        // Side of a square bin that gives about `items` bins: an extent of 40 by 10 with 100 items
        // gives sqrt(400 / 100) = 2, hence 20 columns and 5 rows.
        const double side = std::sqrt(width * height / items);
        nx = std::clamp(std::ceil(width / side), 1.0, max_bins_per_axis);
        ny = std::clamp(std::ceil(height / side), 1.0, max_bins_per_axis);
    } else if (width > 0.0) {
        nx = std::min(items, max_bins_per_axis);
    } else if (height > 0.0) {
        ny = std::min(items, max_bins_per_axis);
    }
    // Long items registered in many bins could make the grid quadratic in size: coarsen until it fits.
    const std::size_t limit = 16 * placed + 4096;
    // Each retry halves both axes, as in 20 x 5, 10 x 2, 5 x 1, 2 x 1, 1 x 1. The loop ends
    // because fill() accepts a single bin whatever the limit.
    for (;;) {
        nx_ = static_cast<int>(nx);
        ny_ = static_cast<int>(ny);
        hx_ = width > 0.0 ? width / nx : 1.0;
        hy_ = height > 0.0 ? height / ny : 1.0;
        if (fill(boxes, limit) || (nx_ == 1 && ny_ == 1)) break;
        nx = std::max(1.0, std::floor(nx / 2.0));
        ny = std::max(1.0, std::floor(ny / 2.0));
    }
}

// The most items that a lookup in one bin can meet: the longest bin list plus the boxes set aside,
// which belong to no bin.
std::size_t BoxGrid::crowd() const {
    std::size_t most = 0;
    for (std::size_t bin = 0; bin + 1 < bin_start_.size(); ++bin)
        most = std::max<std::size_t>(most, bin_start_[bin + 1] - bin_start_[bin]);
    return aside_.size() + most;
}

// A counting sort in two passes: count the items of each bin, then place them. It returns false
// before touching the stored lists when the registrations exceed the limit.
bool BoxGrid::fill(const std::vector<Box2>& boxes, std::size_t registration_limit) {
    const std::size_t bins = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    // One entry longer than the bins and counted one place up, so that the running sum turns into
    // start offsets: bins of 2, 0 and 3 items give 0, 2, 2, 5.
    std::vector<std::uint32_t> count(bins + 1, 0);
    std::size_t total = 0;
    for (const Box2& b : boxes) {
        if (!b.finite()) continue;
        const std::size_t spanned = static_cast<std::size_t>(column(b.xmax) - column(b.xmin) + 1) *
                                    static_cast<std::size_t>(row(b.ymax) - row(b.ymin) + 1);
        total += spanned;
        if (total > registration_limit && !(nx_ == 1 && ny_ == 1)) return false;
    }
    for (const Box2& b : boxes) {
        if (!b.finite()) continue;
        for (int j = row(b.ymin); j <= row(b.ymax); ++j)
            for (int i = column(b.xmin); i <= column(b.xmax); ++i)
                ++count[static_cast<std::size_t>(j) * nx_ + i + 1];
    }
    for (std::size_t k = 1; k <= bins; ++k)
        count[k] += count[k - 1];
    bin_items_.assign(total, 0);
    // The next free slot of each bin; a copy, because `count` must keep the starts for bin_start_.
    std::vector<std::uint32_t> next(count.begin(), count.end() - 1);
    // Items go in ascending order, so every bin lists its items in ascending order.
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        const Box2& b = boxes[n];
        if (!b.finite()) continue;
        for (int j = row(b.ymin); j <= row(b.ymax); ++j)
            for (int i = column(b.xmin); i <= column(b.xmax); ++i)
                bin_items_[next[static_cast<std::size_t>(j) * nx_ + i]++] = static_cast<std::uint32_t>(n);
    }
    bin_start_ = std::move(count);
    return true;
}

} // namespace corvane
