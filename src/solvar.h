/*
 * Plain input records for the two targets: each geometry record holds its lengths as given, in
 * length_unit, and is joined with the options, material and particle parameters of a whole input.
 * Nothing is converted or checked here.
 */
#pragma once
// Geometries answered by collision geometry in space: a ball and a closed triangle mesh.
#include "material.h"
#include "options.h"
#include "particle.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct SolvarBallInput {
    std::string length_unit;
    double radius;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
};

struct SolvarTriMeshInput {
    std::string length_unit;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
    std::vector<std::array<double, 3>> vertices;
    // One entry per triangle: the positions in `vertices` of its three corners, counted from 0.
    std::vector<std::array<std::uint32_t, 3>> indices;
};

struct InputSolvarBall {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    SolvarBallInput geometry_input;
};

struct InputSolvarTriMesh {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    SolvarTriMeshInput geometry_input;
};

} // namespace corvane
