#pragma once
// The Geometry interface, the composition helpers the geometries share, the half-space and the layered
// geometries, and the input records of those and of the planar geometries.
#include "core/vec3.h"

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Every target shape answers these questions; the simulation is instantiated once per shape, so the calls are
// resolved at compile time. Points are metres, passed by value; all operations are const, allocate nothing and
// may be called from many threads at once. The lookups lend the geometry's own lists.
template <class G>
concept Geometry = requires(const G& g, Vec3 p) {
    typename G::Input;
    { g.inside(p) } -> std::same_as<bool>;
    { g.inside_energy_barrier(p) } -> std::same_as<bool>;
    { g.inside_simulation_boundary(p) } -> std::same_as<bool>;
    { g.closest_point(p) } -> std::same_as<Vec3>;
    { g.get_densities(p) } -> std::convertible_to<const std::vector<double>&>;
    { g.get_concentrations(p) } -> std::convertible_to<const std::vector<double>&>;
    { g.get_ck(p) } -> std::same_as<double>;
} && std::constructible_from<G, const typename G::Input&> && std::movable<G>;

// Helpers shared by the geometry constructors.

// Sum in list order from zero (an empty list totals zero).
double density_total(const std::vector<double>& densities);
// Each density divided by the cube of the length factor, the cube formed as (u * u) * u.
std::vector<double> densities_per_cubic_metre(const std::vector<double>& densities, double length_factor);
// Each density over the list's total (NaN everywhere when the total is zero).
std::vector<double> concentrations_of(const std::vector<double>& densities);
// 2 n^(-1/3) / sqrt(pi) for a total number density n (1/m^3), in metres.
double energy_barrier_thickness_of(double total_density);
// Stops the run when two counts differ, showing both (left first) after the message.
void check_equal_counts(std::size_t left, std::size_t right, std::string_view message);
// The densities of a target made of items (layers, triangles) with a composition each, in 1/m^3, with the
// length factor they were converted by.
struct ItemDensities {
    double length_factor;
    std::vector<std::vector<double>> densities; // one list per item
};
// Checks, in this order, that correction factors are given at all, the length unit, that every item's list has
// the same size, that there is one list per item and a correction factor for each (`item` names one of them);
// surplus factors are left to be ignored.
ItemDensities item_densities(std::string_view length_unit, const std::vector<std::vector<double>>& densities,
                             std::size_t items, std::size_t factors, std::string_view item);

// One composition throughout a target, and the surface barrier its total density gives.
struct UniformComposition {
    std::vector<double> densities; // 1/m^3
    std::vector<double> concentrations;
    double electronic_stopping_correction_factor;
    double energy_barrier_thickness; // m
};
// The composition of densities given per cubic length unit (`length_factor` metres).
UniformComposition uniform_composition(const std::vector<double>& densities, double length_factor,
                                       double electronic_stopping_correction_factor);

struct Mesh0DInput {
    std::string length_unit;
    std::vector<double> densities; // per cubic length unit
    double electronic_stopping_correction_factor;
};

struct Mesh1DInput {
    std::string length_unit;
    std::vector<double> layer_thicknesses;
    std::vector<std::vector<double>> densities; // one list per layer
    std::vector<double> electronic_stopping_correction_factors;
};

struct Mesh2DInput {
    std::string length_unit;
    std::vector<std::array<std::size_t, 3>> triangles; // indices into points
    std::vector<std::pair<double, double>> points;
    std::vector<std::size_t> boundary; // indices into points
    std::vector<std::pair<double, double>> simulation_boundary_points;
    std::vector<std::vector<double>> densities; // one list per triangle
    std::vector<double> electronic_stopping_correction_factors;
    double energy_barrier_thickness;
};

struct HomogeneousMesh2DInput {
    std::string length_unit;
    std::vector<std::pair<double, double>> points;
    std::vector<std::pair<double, double>> simulation_boundary_points;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
};

// A half-space: the material fills x > 0.
struct Mesh0D {
    using Input = Mesh0DInput;

    UniformComposition composition;

    explicit Mesh0D(const Mesh0DInput& input);

    bool inside(Vec3 p) const { return p.x > 0.0; }
    bool inside_energy_barrier(Vec3 p) const { return p.x > -composition.energy_barrier_thickness; }
    bool inside_simulation_boundary(Vec3 p) const { return p.x > composition.energy_barrier_thickness * -10.0; }
    Vec3 closest_point(Vec3 p) const { return {0.0, p.y, p.z}; }
    const std::vector<double>& get_densities(Vec3) const { return composition.densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return composition.concentrations; }
    double get_ck(Vec3) const { return composition.electronic_stopping_correction_factor; }
};

// One layer of a stack: holds depth_min < x <= depth_max.
struct Layer1D {
    std::vector<double> densities; // 1/m^3
    std::vector<double> concentrations;
    double depth_min; // m
    double depth_max; // m
    double electronic_stopping_correction_factor;
};

// A stack of layers along x from x = 0; y and z play no part.
struct Mesh1D {
    using Input = Mesh1DInput;

    std::vector<Layer1D> layers; // in depth order, at least one
    double top;                  // always 0
    double bottom;
    double top_energy_barrier_thickness;
    double bottom_energy_barrier_thickness;

    explicit Mesh1D(const Mesh1DInput& input);

    bool inside(Vec3 p) const { return top < p.x && p.x < bottom; }
    bool inside_energy_barrier(Vec3 p) const {
        return top - top_energy_barrier_thickness < p.x && p.x < bottom + bottom_energy_barrier_thickness;
    }
    bool inside_simulation_boundary(Vec3 p) const {
        return top - 10.0 * top_energy_barrier_thickness < p.x && p.x < bottom + 10.0 * bottom_energy_barrier_thickness;
    }
    Vec3 closest_point(Vec3 p) const {
        if (std::abs(p.x - bottom) < std::abs(p.x - top))
            return {bottom, p.y, p.z};
        return {top, p.y, p.z};
    }
    const std::vector<double>& get_densities(Vec3 p) const { return layer_at(p.x).densities; }
    const std::vector<double>& get_concentrations(Vec3 p) const { return layer_at(p.x).concentrations; }
    double get_ck(Vec3 p) const { return layer_at(p.x).electronic_stopping_correction_factor; }

    // The layer whose lists answer for depth x: the one holding x inside the stack, the first above it, the
    // last below it (and for a NaN x).
    const Layer1D& layer_at(double x) const;
};

} // namespace corvane
