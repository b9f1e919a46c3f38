/*
 * Seeds a generator from the operating system and lets a script stand in for a thread's draws. The
 * thread state only borrows the script by pointer, so a ScriptedDraws must end on the thread that
 * made it.
 */
#include "core/random.h"

#include "core/error.h"

#include <random>

namespace corvane::rng {

namespace {
constexpr std::uint64_t kDrawsPerSeed = std::uint64_t{1} << 32;
}

void reseed(Xoshiro256& generator) {
    std::random_device device;
    for (auto& word : generator.s)
        word = (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
    // From an all-zero state xoshiro would return 0 forever.
    if ((generator.s[0] | generator.s[1] | generator.s[2] | generator.s[3]) == 0) generator.s[0] = 1;
    generator.draws_until_reseed = kDrawsPerSeed;
}

double next_scripted(ThreadState& state) {
    if (state.script_position >= state.script->size()) throw Error("Scripted random draws exhausted.");
    return (*state.script)[state.script_position++];
}

ScriptedDraws::ScriptedDraws(std::vector<double> values) : values_(std::move(values)) {
    ThreadState& state = thread_state();
    // Points at the member, not the moved-from argument, so the values live as long as this
    // object.
    state.script = &values_;
    state.script_position = 0;
}

ScriptedDraws::~ScriptedDraws() {
    ThreadState& state = thread_state();
    state.script = nullptr;
    state.script_position = 0;
}

} // namespace corvane::rng
