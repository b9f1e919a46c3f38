#pragma once
// A closed triangle mesh in space with one composition throughout, as a target.
#include "target/geometry.h"
#include "target/trimesh.h"
#include "core/vec3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct SolvarTriMeshInput {
    std::string length_unit;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> indices;
};

// A closed triangle mesh with one composition throughout. A point is inside when the nearest triangle that the
// ray from it along +x meets within 1 m is struck from behind, so the triangles must be wound with their
// normals pointing out of the material: a mesh that is not closed, consistently wound and outward is refused.
struct SolvarTriMesh {
    using Input = SolvarTriMeshInput;

    UniformComposition composition;
    trimesh::TriangleMesh trimesh;
    trimesh::Box3 bounding_box;

    explicit SolvarTriMesh(const SolvarTriMeshInput& input);

    bool inside(Vec3 p) const;
    bool inside_energy_barrier(Vec3 p) const;
    bool inside_simulation_boundary(Vec3 p) const;
    Vec3 closest_point(Vec3 p) const { return trimesh.project(p); }
    const std::vector<double>& get_densities(Vec3) const { return composition.densities; }
    const std::vector<double>& get_concentrations(Vec3) const { return composition.concentrations; }
    double get_ck(Vec3) const { return composition.electronic_stopping_correction_factor; }

private:
    SolvarTriMesh(const SolvarTriMeshInput& input, double length_factor);
    // Per axis, how far the point lies beyond the bounding box (zero within it, NaN for NaN).
    Vec3 beyond_box(Vec3 p) const;
};

} // namespace corvane
