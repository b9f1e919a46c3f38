#pragma once
// The Geometry interface and the half-space, layered and planar geometries with their input records.
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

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

} // namespace corvane
