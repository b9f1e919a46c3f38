/*
 * Plain records for a sphere target's input: the radius stays in length_unit, and a single set of
 * densities serves the whole sphere.
 */
#pragma once
// The analytic sphere.
#include "material.h"
#include "options.h"
#include "particle.h"

#include <string>
#include <vector>

namespace corvane {

struct SphereInput {
    std::string length_unit;
    double radius;
    std::vector<double> densities;
    double electronic_stopping_correction_factor;
};

struct InputSphere {
    Options options;
    MaterialParameters material_parameters;
    ParticleParameters particle_parameters;
    SphereInput geometry_input;
};

} // namespace corvane
