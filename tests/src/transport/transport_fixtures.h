/*
 * Builds the small inputs that tests pass to the transport code: material parameters, targets made
 * from them, incident particles and run options. Parameters come first, since a target is
 * constructed from them. Each builder returns a fresh value, so a test can change fields without
 * affecting another. Particle helpers convert masses and energies to internal units, while targets
 * receive raw numbers with their unit names.
 */
#pragma once
// The targets and particles that the transport tests share.
#include "core/consts.h"
#include "core/vec3.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "target/geometry.h"
#include "target/material.h"
#include "target/ball.h"
#include "target/trimesh_target.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

inline MaterialParameters copper_parameters() {
    MaterialParameters mp;
    mp.energy_unit = "EV";
    mp.mass_unit = "AMU";
    mp.Eb = {0.0};
    mp.Es = {3.52};
    mp.Ec = {1.0};
    mp.Ed = {0.0};
    mp.Z = {29.0};
    mp.m = {63.54};
    return mp;
}

inline Material<Mesh0D> half_space(const MaterialParameters& mp, std::vector<double> densities = {0.0847},
                                   double ck = 1.0, const std::string& length_unit = "ANGSTROM") {
    return Material<Mesh0D>(mp, Mesh0DInput{length_unit, std::move(densities), ck});
}

// Mass is in AMU and energies are in eV, but pos is passed on unscaled, unlike the angstrom
// lengths given to targets. The fifth input, 0.0, leaves the particle without surface binding
// energy.
inline Particle ion(double m_amu, double Z, double E_eV, double Ec_eV, Vec3 pos, Vec3 dir,
                    bool track = false) {
    return Particle::from_input(ParticleInput{m_amu * AMU, Z, E_eV * EV, Ec_eV * EV, 0.0, pos, dir, 0},
                                track);
}

inline Particle argon(double E_eV, Vec3 pos, Vec3 dir) {
    return ion(39.948, 18.0, E_eV, 1.0, pos, dir);
}

// Every list overwritten here needs two entries, one per species, in the same order as Z.
inline MaterialParameters hydrogen_helium() {
    MaterialParameters mp = copper_parameters();
    mp.Z = {1.0, 2.0};
    mp.m = {1.008, 4.0026};
    mp.Eb = {0, 0};
    mp.Es = {0, 0};
    mp.Ec = {1, 1};
    mp.Ed = {0, 0};
    mp.interaction_index = {0, 0};
    return mp;
}

// Works on a copy, so the caller's particle keeps its flags.
inline Particle as_recoil(Particle p) {
    p.first_step = false;
    p.incident = false;
    return p;
}

// The tolerance applies to each component separately, not to the distance.
inline void expect_near(Vec3 actual, Vec3 expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// v must not be zero, because its norm is the divisor.
inline Vec3 unit_vector(Vec3 v) {
    return v / norm(v);
}

// Two copper boxes of 12 triangles, x in [0, 15] and [15 + slit, 122] angstrom, y and z in [0, 200].
inline Material<SolvarTriMesh> copper_boxes_with_a_slit(double slit,
                                                        const MaterialParameters& mp = copper_parameters()) {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    for (const auto [x0, x1] : {std::pair{0.0, 15.0}, std::pair{15.0 + slit, 122.0}}) {
        // Offset of this box's corners: 0, then 8, so face {0, 2, 1} of the second box becomes {8,
        // 10, 9}.
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (const double z : {0.0, 200.0})
            for (const auto [x, y] : {std::pair{x0, 0.0}, std::pair{x1, 0.0}, std::pair{x1, 200.0},
                                      std::pair{x0, 200.0}})
                vertices.push_back({x, y, z});
        // Corners 0-3 lie at z = 0 and 4-7 above them; the index order makes all normals point
        // outward.
        for (const std::array<std::uint32_t, 3> f :
             {std::array<std::uint32_t, 3>{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
              {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}})
            faces.push_back({first + f[0], first + f[1], first + f[2]});
    }
    return Material<SolvarTriMesh>(mp, SolvarTriMeshInput{"ANGSTROM", {0.0847}, 1.0, vertices, faces});
}

inline Options no_recoils() {
    Options o;
    o.track_recoils = false;
    return o;
}

} // namespace corvane::testing
