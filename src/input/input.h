#pragma once
// Input assembly: from the input file to the run input of one geometry type.
#include "core/file_identity.h"
#include "target/geometry.h"
#include "input/input_records.h"
#include "target/material.h"
#include "target/mesh2d.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "target/ball.h"
#include "target/trimesh_target.h"
#include "target/sphere.h"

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

// The top-level record of each geometry type and the context its parse failures are reported under.
template <class G>
struct InputFormat;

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

template <> struct InputFormat<Mesh0D> {
    using Record = Input0D;
    static constexpr std::string_view parse_failure = input_text::parse_failure_break_before_eg;
};
template <> struct InputFormat<Mesh1D> {
    using Record = Input1D;
    static constexpr std::string_view parse_failure = input_text::parse_failure_one_line;
};
template <> struct InputFormat<Mesh2D> {
    using Record = Input2D;
    static constexpr std::string_view parse_failure = input_text::parse_failure_break_after_eg;
};
template <> struct InputFormat<HomogeneousMesh2D> {
    using Record = InputHomogeneous2D;
    static constexpr std::string_view parse_failure = input_text::parse_failure_break_after_eg;
};
template <> struct InputFormat<Sphere> {
    using Record = InputSphere;
    static constexpr std::string_view parse_failure = input_text::parse_failure_one_line;
};
template <> struct InputFormat<SolvarBall> {
    using Record = InputSolvarBall;
    static constexpr std::string_view parse_failure = input_text::parse_failure_one_line;
};
template <> struct InputFormat<SolvarTriMesh> {
    using Record = InputSolvarTriMesh;
    static constexpr std::string_view parse_failure = input_text::parse_failure_one_line;
};

namespace input {

// Reads, checks and converts the input file for geometry type G, and samples every incident ion. Every
// failure throws corvane::Error with its message; nothing is written.
template <Geometry G>
RunInput<G> input(const std::string& path);

} // namespace input

} // namespace corvane
