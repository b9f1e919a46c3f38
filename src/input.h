/*
 * Four plain aggregates that hold a parsed input document, one per geometry, differing only in the
 * type of `geometry_input`. The other three members keep the same names and types throughout, so
 * code templated on the record can read them without knowing the geometry.
 */
#pragma once
// The input document's top-level records and input assembly.
#include "geometry.h"
#include "material.h"
#include "options.h"
#include "particle.h"

namespace corvane {

struct Input0D {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    Mesh0DInput geometry_input;
};

struct Input1D {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    Mesh1DInput geometry_input;
};

struct Input2D {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    Mesh2DInput geometry_input;
};

struct InputHomogeneous2D {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    HomogeneousMesh2DInput geometry_input;
};

} // namespace corvane
