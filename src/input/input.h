#pragma once
// Input assembly: from the input file to the run input of one geometry type.
#include "core/file_identity.h"
#include "target/geometry.h"
#include "input/input_records.h"
#include "target/material.h"
#include "collision/options.h"
#include "collision/particle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The particle input's units, by which the output divides lengths, energies and masses.
struct OutputUnits {
    double length_factor; // m per unit
    double energy_factor; // J per unit
    double mass_factor;   // kg per unit
};

template <Geometry G>
struct RunInput {
    Options options;
    std::vector<ParticleInput> particles; // one per incident ion, species by species in file order
    Material<G> material;
    OutputUnits units;
    std::optional<FileIdentity> input_file; // a regular file, which no output file may be
};

// The parse failure's message, in the three line breaks the geometries show it with.
namespace input_text {
inline constexpr std::string_view parse_failure_one_line =
    "Could not parse TOML file. Be sure you are using the correct input file mode (e.g., ./Corvane SPHERE "
    "sphere.toml or Corvane.exe 0D mesh_0d.toml).";
inline constexpr std::string_view parse_failure_break_after_eg =
    "Could not parse TOML file. Be sure you are using the correct input file mode (e.g.,\n            ./Corvane "
    "SPHERE sphere.toml or Corvane.exe 0D mesh_0d.toml).";
inline constexpr std::string_view parse_failure_break_before_eg =
    "Could not parse TOML file. Be sure you are using the correct input file mode\n            (e.g., ./Corvane "
    "SPHERE sphere.toml or Corvane.exe 0D mesh_0d.toml).";
} // namespace input_text

namespace input {

// Reads, checks and converts the input file for geometry type G, and samples every incident ion. Every
// failure throws corvane::Error with its message; nothing is written.
template <Geometry G>
RunInput<G> input(const std::string& path);

} // namespace input

} // namespace corvane
