#include "target/trimesh_target.h"

#include "target/mesh_closure.h"
#include "core/units.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::vector<Vec3> scaled_vertices(const std::vector<std::array<double, 3>>& vertices, double factor) {
    std::vector<Vec3> scaled;
    scaled.reserve(vertices.size());
    for (const auto& [x, y, z] : vertices)
        scaled.push_back({x * factor, y * factor, z * factor});
    return scaled;
}

// The mesh of the converted vertices, refused unless it bounds a solid: the inside test relies on that.
trimesh::TriangleMesh solid_mesh(const std::vector<Vec3>& vertices,
                                 const std::vector<std::array<std::uint32_t, 3>>& indices, std::string_view unit,
                                 double length_factor) {
    trimesh::TriangleMesh mesh(vertices, indices); // refuses what is no mesh at all first
    trimesh::check_bounds_solid(vertices, indices, unit, length_factor);
    return mesh;
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Distance from a coordinate to a closed interval: zero within it, NaN for a NaN coordinate.
double gap(double value, double low, double high) {
    const double below = low - value, above = value - high;
    const double larger = below > above ? below : above;
    return larger < 0.0 ? 0.0 : larger;
}

} // namespace

SolvarTriMesh::SolvarTriMesh(const SolvarTriMeshInput& input)
    : SolvarTriMesh(input, length_unit_factor(input.length_unit)) {}

SolvarTriMesh::SolvarTriMesh(const SolvarTriMeshInput& input, double length_factor)
    : composition(uniform_composition(input.densities, length_factor, input.electronic_stopping_correction_factor)),
      trimesh(solid_mesh(scaled_vertices(input.vertices, length_factor), input.indices, input.length_unit,
                         length_factor)),
      bounding_box(trimesh.bounding_box()) {}

bool SolvarTriMesh::inside(Vec3 p) const {
    const trimesh::Box3& box = bounding_box;
    if (p.x < box.min.x || p.x > box.max.x || p.y < box.min.y || p.y > box.max.y || p.z < box.min.z ||
        p.z > box.max.z)
        return false;
    if (!finite(p)) return false; // a NaN coordinate passes the comparisons above
    const trimesh::RayHit hit = trimesh.cast_ray_x(p, 1.0);
    return hit.hit && hit.back_face;
}

Vec3 SolvarTriMesh::beyond_box(Vec3 p) const {
    const trimesh::Box3& box = bounding_box;
    return {gap(p.x, box.min.x, box.max.x), gap(p.y, box.min.y, box.max.y), gap(p.z, box.min.z, box.max.z)};
}

bool SolvarTriMesh::inside_energy_barrier(Vec3 p) const {
    if (inside(p)) return true;
    // The surface lies in the box: a point clearly farther from the box than the barrier is farther from the
    // surface too, and needs no projection. The allowance covers the rounding of a projected point.
    const trimesh::Box3& box = bounding_box;
    const double scale = std::max({std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z),
                                   std::abs(box.max.x), std::abs(box.max.y), std::abs(box.max.z)}) +
                         ((std::abs(p.x) + std::abs(p.y)) + std::abs(p.z));
    const double t = composition.energy_barrier_thickness;
    if (norm(beyond_box(p)) > t + 1e-9 * (t + scale)) return false;
    return trimesh.within(p, t);
}

bool SolvarTriMesh::inside_simulation_boundary(Vec3 p) const {
    if (inside(p)) return true;
    return norm(beyond_box(p)) < 10.0 * composition.energy_barrier_thickness;
}

} // namespace corvane

static_assert(corvane::Geometry<corvane::SolvarTriMesh>);
