/*
 * Turns the densities and layer thicknesses of an input into a homogeneous or a layered target in
 * metres, and finds the layer for a depth. Both constructors first convert with the input's unit
 * factor, then derive concentrations and surface barrier thicknesses from the converted densities.
 * Bad input throws during construction, so depth lookups can rely on contiguous layers with rising
 * depths.
 */
#include "target/geometry.h"

#include "core/error.h"
#include "core/units.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvane {

namespace {

// Only a shortage throws: a longer list passes, and the layered constructor, which reads one
// factor per layer, ignores the surplus.
void check_factors_cover(std::size_t factors, std::size_t items, std::string_view item) {
    if (factors < items)
        throw Error(fmt::format("Input error: {} electronic stopping correction factors for {} {}s; give one per {}.",
                                factors, items, item, item));
}

} // namespace

double density_total(const std::vector<double>& densities) {
    double total = 0.0;
    for (double density : densities)
        total += density;
    return total;
}

std::vector<double> densities_per_cubic_metre(const std::vector<double>& densities, double length_factor) {
    // Densities count atoms per cubic length unit, so they are divided by the cube of the factor:
    // with a factor of 1e-6, 5e10 becomes 5e28 per cubic metre.
    const double cube = (length_factor * length_factor) * length_factor;
    std::vector<double> converted;
    converted.reserve(densities.size());
    for (double density : densities)
        converted.push_back(density / cube);
    return converted;
}

// The length unit cancels in these fractions: {2e28, 6e28} gives {0.25, 0.75}. Densities that are
// all zero give NaN, not an error.
std::vector<double> concentrations_of(const std::vector<double>& densities) {
    const double total = density_total(densities);
    std::vector<double> concentrations;
    concentrations.reserve(densities.size());
    for (double density : densities)
        concentrations.push_back(density / total);
    return concentrations;
}

// The density must be per cubic metre for the result to be in metres: 1e30 gives a spacing of
// 1e-10 and a thickness of about 1.13e-10. A total of zero gives infinity.
double energy_barrier_thickness_of(double total_density) {
    // Twice the largest impact parameter p = n^(-1/3) / sqrt(pi): a cylinder of radius p and one atomic spacing
    // n^(-1/3) long holds one atom.
    constexpr double MINUS_ONE_THIRD = -0.3333333333333333;
    constexpr double SQRT_PI = 1.772453850905516;
    return (std::pow(total_density, MINUS_ONE_THIRD) / SQRT_PI) * 2.0;
}

void check_equal_counts(std::size_t left, std::size_t right, std::string_view message) {
    if (left != right)
        throw Error(fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", message, left, right));
}

ItemDensities item_densities(std::string_view length_unit, const std::vector<std::vector<double>>& densities,
                             std::size_t items, std::size_t factors, std::string_view item) {
    if (factors == 0)
        throw Error("Input Error: Electronic stopping correction factor list empty.");
    ItemDensities converted{length_unit_factor(length_unit), {}};
    converted.densities.reserve(densities.size());
    for (const std::vector<double>& list : densities)
        converted.densities.push_back(densities_per_cubic_metre(list, converted.length_factor));
    // With no lists the loop body never runs, so front() is not called on an empty vector.
    for (const std::vector<double>& list : converted.densities)
        if (list.size() != converted.densities.front().size())
            throw Error(fmt::format("Input error: all {} density lists must be the same size.", item));
    // This check and the next let the caller index densities and factors by item number without
    // further tests.
    check_equal_counts(items, converted.densities.size(), "Input error: coordinates and data of unequal length.");
    check_factors_cover(factors, items, item);
    return converted;
}

UniformComposition uniform_composition(const std::vector<double>& densities, double length_factor,
                                       double electronic_stopping_correction_factor) {
    UniformComposition composition;
    composition.densities = densities_per_cubic_metre(densities, length_factor);
    composition.concentrations = concentrations_of(composition.densities);
    composition.electronic_stopping_correction_factor = electronic_stopping_correction_factor;
    composition.energy_barrier_thickness = energy_barrier_thickness_of(density_total(composition.densities));
    return composition;
}

Mesh0D::Mesh0D(const Mesh0DInput& input) {
    const double u = length_unit_factor(input.length_unit);
    // An empty list would otherwise sum to zero and yield an infinite barrier thickness.
    if (input.densities.empty())
        throw Error("Input Error: density list empty.");
    composition = uniform_composition(input.densities, u, input.electronic_stopping_correction_factor);
}

Mesh1D::Mesh1D(const Mesh1DInput& input) {
    ItemDensities converted = item_densities(input.length_unit, input.densities, input.layer_thicknesses.size(),
                                             input.electronic_stopping_correction_factors.size(), "layer");
    const double u = converted.length_factor;
    std::vector<std::vector<double>>& layer_densities = converted.densities;

    const std::size_t count = input.layer_thicknesses.size();
    layers.reserve(count);
    double start = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double end = start + input.layer_thicknesses[i] * u;
        // Must come before the push_back below, which moves the densities out of this list.
        std::vector<double> concentrations = concentrations_of(layer_densities[i]);
        // The negated test also refuses zero and NaN thicknesses, and a layer too thin to change
        // the rounded sum. It keeps the depths strictly rising, as the binary search in layer_at
        // needs.
        if (!(end > start))
            throw Error("Layer cannot have negative thickness.");
        layers.push_back({std::move(layer_densities[i]), std::move(concentrations), start, end,
                          input.electronic_stopping_correction_factors[i]});
        start = end;
    }
    // Without a layer there is no surface composition to derive the barriers from.
    if (layers.empty())
        throw Error("Input error: a layered geometry needs at least one layer; layer_thicknesses and densities are "
                    "empty.");

    top = 0.0;
    bottom = layers.back().depth_max;
    // Each barrier depends only on the outermost layer on its side.
    top_energy_barrier_thickness = energy_barrier_thickness_of(density_total(layers.front().densities));
    bottom_energy_barrier_thickness = energy_barrier_thickness_of(density_total(layers.back().densities));
}

// A layer holds depths above depth_min up to and including depth_max: with layers ending at 10 and
// 15, a depth of 10 falls in the first and 12 in the second.
const Layer1D& Mesh1D::layer_at(double x) const {
    if (inside({x, 0.0, 0.0})) {
        // Layers are contiguous with strictly rising depths, so the first layer with x <= depth_max is the
        // only candidate.
        const auto layer = std::lower_bound(layers.begin(), layers.end(), x,
                                            [](const Layer1D& l, double depth) { return l.depth_max < depth; });
        if (layer == layers.end() || !(layer->depth_min < x))
            throw Error("Geometry error: method inside() is returning true for points outside all layers. Check "
                        "geometry.");
        return *layer;
    }
    // Points outside still get a layer: the first at or above the top, otherwise the last.
    if (x <= top)
        return layers.front();
    return layers.back();
}

} // namespace corvane
// Compilation stops here if either mesh no longer satisfies Geometry.
static_assert(corvane::Geometry<corvane::Mesh0D> && corvane::Geometry<corvane::Mesh1D>);
