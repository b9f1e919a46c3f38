#include "run/run_loop.h"

#include "core/console.h"
#include "core/error.h"
#include "input/input.h"
#include "target/geometry_list.h"
#include "target/material.h"
#include "collision/options.h"
#include "run/output.h"
#include "collision/particle.h"
#include "run/pool.h"
#include "run/progress.h"
#include "transport/transport.h"

#include <fmt/format.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <span>
#include <string>

namespace corvane {

namespace {

// Every batch frees the particles of the one before and makes as many again (many when recoil trajectories or
// displacements are tracked). By default the allocator returns the freed pages to the system and each batch
// faults them in anew, which cost a tenth of the run on eight threads. Keeping them costs nothing beyond the
// peak of one batch, which is reached anyway.
void keep_freed_memory_for_the_next_batch() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

// One incident ion with its whole cascade, of which only the particles that the output uses are kept (most
// recoils come to rest unwritten); the bar counts the ion as it starts.
template <Geometry G>
std::vector<Particle> simulate_ion(const ParticleInput& input, const Material<G>& material,
                                   const Options& options, ProgressBar& bar) {
    bar.tick();
    bar.inc(1);
    OutputSelection selection(options);
    return single_ion_bca<G>(Particle::from_input(input, options.track_trajectories), material, options,
                             [&selection](const Particle& p) { return selection.used(p); });
}

// The finished particles of a batch, one list per incident ion in input order, each list as its task returned
// it.
using BatchResult = std::vector<std::vector<Particle>>;

template <Geometry G>
BatchResult simulate_batch(std::span<const ParticleInput> batch, const Material<G>& material,
                           const Options& options, ProgressBar& bar, WorkerPool* pool) {
    if (pool)
        return ordered_map(
            *pool, batch.size(),
            [&](std::size_t i) { return simulate_ion(batch[i], material, options, bar); },
            [&bar](std::string_view report) { bar.write_above(report); });
    BatchResult result;
    result.reserve(batch.size());
    for (const ParticleInput& input : batch)
        result.push_back(simulate_ion(input, material, options, bar));
    return result;
}

// With recoil trajectories or displacements tracked a batch can hold hundreds of thousands of particles, each
// with lists of its own; freeing them is spread over the workers when there are any (the simulation of the next
// batch has not started yet).
void release(BatchResult& finished, WorkerPool* pool) {
    if (pool) pool->run(finished.size(), [&](std::size_t i) { std::vector<Particle>().swap(finished[i]); });
    BatchResult().swap(finished);
}

} // namespace

template <Geometry G>
void physics_loop(std::vector<ParticleInput> particles, Material<G> material, Options options,
                  OutputUnits units, std::optional<FileIdentity> input_file) {
    const std::size_t n = particles.size();
    print_line(fmt::format("Processing {} ions...", n));
    if (n < options.num_chunks)
        throw Error("Input error: chunk size == 0 - reduce num_chunks or increase particle count.");

    if (input_file) refuse_output_over_input(options, *input_file);
    OutputStreams files = open_output_files(options);
    OutputListStreams& streams = files.lists;
    SummaryPerSpecies summary(std::move(files.summary));
    print_line(fmt::format("Initializing with {} threads...", options.num_threads));
    keep_freed_memory_for_the_next_batch();
    std::optional<WorkerPool> pool;
    if (options.num_threads >= 2) pool.emplace(options.num_threads);
    ProgressBar bar(n);

    const std::size_t chunk_size = static_cast<std::size_t>(n / options.num_chunks);
    const std::span<const ParticleInput> all(particles);
    for (std::size_t start = 0; start < n; start += chunk_size) {
        const auto batch = all.subspan(start, std::min(chunk_size, n - start));
        BatchResult finished = simulate_batch(batch, material, options, bar, pool ? &*pool : nullptr);
        for (const std::vector<Particle>& cascade : finished) {
            for (const Particle& particle : cascade) {
                summary.update(particle);
                output_lists(streams, particle, options, units);
            }
        }
        output_list_flush(streams);
        release(finished, pool ? &*pool : nullptr);
    }

    summary.print(options, units.mass_factor);
    bar.finish();
    print_line("Finished!");
}

#define CORVANE_INSTANTIATE_RUN_LOOP(G, ...)                                                                 \
    template void physics_loop<G>(std::vector<ParticleInput>, Material<G>, Options, OutputUnits,             \
                                  std::optional<FileIdentity>);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_RUN_LOOP)

} // namespace corvane
