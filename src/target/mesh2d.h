#pragma once
// Targets in the x-y plane, unbounded along z: a mesh of triangular cells with their own compositions inside a
// boundary polygon (Mesh2D), and one composition inside a boundary polygon (HomogeneousMesh2D).
#include "target/box_grid.h"
#include "target/cell_tree.h"
#include "target/geometry.h"
#include "target/polygon.h"
#include "core/vec3.h"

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

class Mesh2D {
public:
    using Input = Mesh2DInput;

    polygon::Polygon boundary;
    polygon::Polygon simulation_boundary;
    double energy_barrier_thickness; // m, given by the input

    explicit Mesh2D(const Mesh2DInput& input);

    // In input order, at least one; read-only, since the grid, the tree and the per-thread memos derive from them.
    const std::vector<Cell2D>& cells() const { return cells_; }

    bool inside(Vec3 p) const { return boundary.contains({p.x, p.y}); }
    bool inside_energy_barrier(Vec3 p) const { return inside_energy_barrier(p, inside(p)); }
    // The same when inside(p) is known already.
    bool inside_energy_barrier(Vec3 p, bool p_inside) const;
    bool inside_simulation_boundary(Vec3 p) const { return simulation_boundary.contains({p.x, p.y}); }
    Vec3 closest_point(Vec3 p) const;
    const std::vector<double>& get_densities(Vec3 p) const { return cell_at(p, NoCellMessage::point).densities; }
    const std::vector<double>& get_concentrations(Vec3 p) const {
        return cell_at(p, NoCellMessage::boundary).concentrations;
    }
    double get_ck(Vec3 p) const { return cell_at(p, NoCellMessage::point).electronic_stopping_correction_factor; }

    // For a point inside the boundary the first cell (input order) that holds it; otherwise the nearest cell by
    // distance_to, the first of equally near ones, cell 0 when no distance is below the largest double.
    // The message for a point inside the boundary that no cell holds: the one that names the point, or the one
    // that blames the boundary points.
    enum class NoCellMessage { point, boundary };
    const Cell2D& cell_at(Vec3 p, NoCellMessage message) const { return cell_at(p, message, inside(p)); }
    // The same when inside(p) is known already.
    const Cell2D& cell_at(Vec3 p, NoCellMessage message, bool p_inside) const;

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::size_t first_cell_holding(double x, double y) const;
    struct Nearest {
        std::size_t cell;
        double distance;
    };
    Nearest nearest_cell(double x, double y) const;

    std::vector<Cell2D> cells_;              // input order, at least one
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
    UniformComposition composition;

    explicit HomogeneousMesh2D(const HomogeneousMesh2DInput& input);

    bool inside(Vec3 p) const { return boundary.contains({p.x, p.y}); }
    bool inside_energy_barrier(Vec3 p) const;
    bool inside_simulation_boundary(Vec3 p) const { return simulation_boundary.contains({p.x, p.y}); }
    Vec3 closest_point(Vec3 p) const;
    const std::vector<double>& get_densities(Vec3) const { return composition.densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return composition.concentrations; }
    double get_ck(Vec3) const { return composition.electronic_stopping_correction_factor; }
};

} // namespace corvane
