#pragma once
// The life of one incident ion and of every recoil that it sets in motion: free flights, collisions with
// their partners, electronic stopping, the surface barrier, stopping and leaving.
//
// Every random draw comes from rng::uniform() of the calling thread, in a fixed order per step: the azimuths,
// the impact parameters, the first-step draw, the mean-free-path draw, then one species draw per collision
// partner.
#include "collision/options.h"
#include "collision/particle.h"
#include "target/geometry.h"
#include "target/material.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace corvane {

// Says whether the result of a cascade keeps a finished particle; asked once per particle, in finishing
// order.
using KeepFinished = std::function<bool(const Particle&)>;

// Takes particles off the stack, newest first, and steps each one until it has stopped or left before taking
// the next: step(particle, stack, idle_flights) makes one step and may push recoils; idle_flights starts at 0
// for every particle and belongs to the step. Returns the particles that `keep` accepts (all of them when it
// is empty) in the order in which they finished. The stack is working space (emptied first), so that its
// capacity can serve many cascades.
template <class Step>
std::vector<Particle> follow_cascade(Particle incident, Step&& step, std::vector<Particle>& stack,
                                     const KeepFinished& keep = {}) {
    std::vector<Particle> result;
    stack.clear();
    stack.push_back(std::move(incident));
    while (!stack.empty()) {
        Particle current = std::move(stack.back());
        stack.pop_back();
        std::size_t idle_flights = 0;
        while (!current.stopped && !current.left)
            step(current, stack, idle_flights);
        if (!keep || keep(current)) result.push_back(std::move(current));
    }
    return result;
}

// Follows the ion and, when recoils are followed, its whole cascade. Returns every finished particle that
// `keep` accepts (all of them when it is empty) in the order in which it finished: the ion first, then the
// recoils depth first, the newest first.
template <Geometry G>
std::vector<Particle> single_ion_bca(Particle particle, const Material<G>& material, const Options& options,
                                     const KeepFinished& keep = {});

} // namespace corvane
