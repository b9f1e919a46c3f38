#pragma once
// The input document's top-level records of 0D, 1D, 2D and HOMOGENEOUS2D (those of SPHERE, BALL and TRIMESH
// stand beside their geometries): the reader binds them, input assembly turns them into the run input.
#include "target/geometry.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "collision/options.h"
#include "collision/particle.h"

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
