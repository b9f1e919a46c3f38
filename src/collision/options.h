/*
 * Gathers the run's switches, sizes and model choices in one plain record whose defaults are
 * usable as they stand. The model choices are variants, and the three pairwise ones are tables
 * indexed by species.
 */
#pragma once
// The run's settings (the `options` table).
#include "collision/models.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

template <typename E>
using PairwiseTable = std::vector<std::vector<E>>; // [moving particle's index][target atom's index]

struct Options {
    std::string name;
    bool track_trajectories = false;
    bool track_recoils = true;
    // new_recoil copies this into each recoil's own track_trajectories flag, which advance then
    // reads.
    bool track_recoil_trajectories = false;
    std::size_t write_buffer_size = 8192;
    std::size_t weak_collision_order = 0;
    bool suppress_deep_recoils = false;
    bool high_energy_free_flight_paths = false;
    ElectronicStoppingMode electronic_stopping_mode = stopping::LOW_ENERGY_NONLOCAL{};
    MeanFreePathModel mean_free_path_model = mfp::LIQUID{};
    // The default tables are 1 by 1, so only index [0][0] exists until they are filled for more
    // species.
    PairwiseTable<InteractionPotential> interaction_potential = {{potential::KR_C{}}};
    PairwiseTable<ScatteringIntegral> scattering_integral = {{integral::MENDENHALL_WELLER{}}};
    PairwiseTable<Rootfinder> root_finder = {{rootfinder::DEFAULTNEWTON{}}};
    std::size_t num_threads = 1;
    std::uint64_t num_chunks = 1;
    bool use_hdf5 = false;
    bool track_displacements = false;
    bool track_energy_losses = false;
};

} // namespace corvane
