#pragma once
// The input document's top-level record of each geometry: the reader binds them, input assembly turns them into
// the run input.
#include "target/geometry.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "target/ball.h"
#include "target/trimesh_target.h"
#include "target/sphere.h"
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

struct InputSphere {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    SphereInput geometry_input;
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
