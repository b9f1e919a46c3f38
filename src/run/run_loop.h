#pragma once
// The run loop: all incident ions in batches, on the main thread or on a worker pool, each batch counted and
// written in input order before the next one starts.
#include "target/geometry.h"
#include "run/output.h"

#include <optional>
#include <vector>

namespace corvane {

struct Options;
struct OutputUnits;
struct ParticleInput;
template <Geometry G> class Material;

// Instantiated for the seven geometry types in run_loop.cpp. No output file may be `input_file`; a run
// built in memory has none.
template <Geometry G>
void physics_loop(std::vector<ParticleInput> particles, Material<G> material, Options options,
                  OutputUnits units, std::optional<FileIdentity> input_file = std::nullopt);

} // namespace corvane
