#pragma once
// The input document's top-level record of each geometry: the reader binds them, input assembly turns them into
// the run input.
#include "target/geometry.h"
#include "target/geometry_list.h"
#include "target/material.h"
#include "collision/options.h"
#include "collision/particle.h"

namespace corvane {

// The same four tables for every geometry, differing in the geometry's own record.
template <Geometry G>
struct TopLevelInput {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    typename G::Input geometry_input;
};

// Input0D ... InputSolvarTriMesh: the names the reader reports them by.
#define CORVANE_NAME_TOP_LEVEL_INPUT(G, word, Top) using Top = TopLevelInput<G>;
CORVANE_FOR_EACH_GEOMETRY(CORVANE_NAME_TOP_LEVEL_INPUT)
#undef CORVANE_NAME_TOP_LEVEL_INPUT

} // namespace corvane
