#pragma once
// The checks of the run input, called by input assembly in its order: lists that hold together, model tables
// that fit each other, physical values that make sense as the run uses them, and incident ions that start where
// the run can follow them. Each one stops the run with its message (corvane::Error); the first that fails is
// the one reported.
#include "target/geometry.h"
#include "target/material.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "target/ball.h"
#include "target/trimesh_target.h"
#include "target/sphere.h"
#include "core/vec3.h"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::input {

// The run's division among threads and batches, and the run's name, of which every output file name is made.
void check_run_division(const Options& options);
void check_output_name(const Options& options);

// The material's m, Z, Eb and Es: one length, not zero.
void check_material_lengths(std::size_t m, std::size_t Z, std::size_t Eb, std::size_t Es);
// Widens an interaction_index of at most one entry to one zero per species and a single Ed to one per species;
// an empty Ed is refused.
void widen_material(std::vector<double>& Ed, std::vector<std::size_t>& interaction_index, std::size_t species);
// A per-species list of `length` entries, called `list` in the message, holds one for every species.
void check_entries_per_species(std::size_t length, std::size_t species, std::string_view list);

// The material's values, written and converted (`species` entries of each list), and the geometry input's.
void check_material_values(const MaterialParameters& written, const SpeciesLists& converted, std::size_t species);
void check_geometry_values(const Mesh0DInput& input, std::size_t species);
void check_geometry_values(const Mesh1DInput& input, std::size_t species);
void check_geometry_values(const Mesh2DInput& input, std::size_t species);
void check_geometry_values(const HomogeneousMesh2DInput& input, std::size_t species);
void check_geometry_values(const SphereInput& input, std::size_t species);
void check_geometry_values(const SolvarBallInput& input, std::size_t species);
void check_geometry_values(const SolvarTriMeshInput& input, std::size_t species);

// The warning, if any, when the densities leave material species out (the first short list of a layered or
// meshed target names them); `Z` holds one entry per species of the material.
std::optional<std::string> absent_species_warning(const std::vector<double>& densities, const std::vector<double>& Z);
std::optional<std::string> absent_species_warning(const Mesh1DInput& input, const std::vector<double>& Z);
std::optional<std::string> absent_species_warning(const Mesh2DInput& input, const std::vector<double>& Z);
// A target of one composition.
template <class Input>
    requires std::same_as<decltype(Input::densities), std::vector<double>>
std::optional<std::string> absent_species_warning(const Input& input, const std::vector<double>& Z) {
    return absent_species_warning(input.densities, Z);
}

// The transport switches that cannot go together, the three model tables square and of one size, the pairs of
// potential and rootfinder that can work together, the model parameters, and Gauss-Mehler point counts.
void check_transport_switches(const Options& options);
void check_model_tables(const Options& options);
void check_compatibility(const Options& options);
void check_model_parameters(const Options& options);
void check_gauss_mehler_points(const Options& options);

// The particle input's lists against its species (widening its interaction_index as the material's), then every
// interaction index of the material and the particles below the `rows` of the model tables.
void check_particle_lists(ParticleParameters& particles);
void check_index_bounds(const std::vector<std::size_t>& material, const std::vector<std::size_t>& particles,
                        std::size_t rows);

// The fixed values of incident species `i`, judged at its turn in the sampling: its Z whether or not it has
// ions (no atom has less than 1), and, when it has ions, its m, Ec and Es converted to SI units.
void check_species_atomic_number(const ParticleParameters& particles, std::size_t i);
void check_species_values(const ParticleParameters& particles, std::size_t i, double m, double Ec, double Es);

// Each incident ion is checked as it is drawn. These checks run for every ion, so they are decided here, inline;
// only the messages are formed out of line, by the refusals below.

// Where one incident ion starts: its position as drawn (in the particle input's unit), and its position and
// direction in SI units.
struct IonStart {
    std::size_t species;
    Vec3 drawn_pos;
    Vec3 pos;
    Vec3 dir;
};

[[noreturn]] void refuse_drawn_energy(const ParticleParameters& particles, std::size_t species, double drawn,
                                      double converted);
[[noreturn]] void refuse_start_position(const IonStart& ion);
[[noreturn]] void refuse_start_direction(const IonStart& ion);
template <Geometry G>
[[noreturn]] void refuse_start_outside(const IonStart& ion, const G& geometry, const ParticleParameters& particles,
                                       double length_factor);

// An energy drawn for an ion of incident species `species`, as drawn and converted. The first step would turn
// one that is not finite into NaN after the files exist (one not above zero is refused as the ion's task starts).
inline void check_drawn_energy(const ParticleParameters& particles, std::size_t species, double drawn,
                               double converted) {
    if (!std::isfinite(converted)) refuse_drawn_energy(particles, species, drawn, converted);
}

// The start of one incident ion; `length_factor` (m per unit of the particle input) gives a refusal its lengths.
template <Geometry G>
void check_ion_start(const IonStart& ion, const G& geometry, const ParticleParameters& particles,
                     double length_factor) {
    const Vec3 pos = ion.pos;
    // Either would give positions that are not numbers, written out as results.
    if (!(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z))) refuse_start_position(ion);
    // The ion's task divides the direction by its length: tiny or huge components whose squares under- or
    // overflow fail like a zero or infinite direction.
    const double length = norm(ion.dir);
    if (!(length > 0.0 && length < std::numeric_limits<double>::infinity())) refuse_start_direction(ion);
    // Such an ion would leave on its first step and be counted as reflected, untouched.
    if (!geometry.inside_simulation_boundary(pos)) refuse_start_outside(ion, geometry, particles, length_factor);
}

} // namespace corvane::input
