#pragma once
// One small fast generator per thread (xoshiro256**), seeded from the operating system and reseeded from
// time to time. Tests can replace the draws of the calling thread with a script.
#include "core/per_thread.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::rng {

struct Xoshiro256 {
    std::uint64_t s[4];
    std::uint64_t draws_until_reseed = 0;

    std::uint64_t next() noexcept {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    static std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
};

void reseed(Xoshiro256& generator);

struct ThreadState {
    Xoshiro256 generator{};
    const std::vector<double>* script = nullptr;
    std::size_t script_position = 0;
};

// Reached at every draw: it must need no first-use check.
static_assert(ReachedWithoutFirstUseCheck<ThreadState>);

// The calling thread's generator state.
inline ThreadState& thread_state() { return per_thread<ThreadState>(); }

double next_scripted(ThreadState& state);

// Uniform double in [0, 1) from the calling thread's generator.
inline double uniform() {
    ThreadState& state = thread_state();
    if (state.script) [[unlikely]]
        return next_scripted(state);
    if (state.generator.draws_until_reseed == 0) [[unlikely]]
        reseed(state.generator);
    --state.generator.draws_until_reseed;
    return static_cast<double>(state.generator.next() >> 11) * 0x1.0p-53;
}

// Uniform double in (0, 1]: for -ln U, which must stay finite.
inline double uniform_open_zero() { return 1.0 - uniform(); }

// -ln U of one draw U, for exponentially distributed paths and impact parameters. A draw of exactly 0 stands
// for the draws below the generator's smallest step, [0, 2^-53); it takes the middle of that range, 2^-54
// (-ln U = 37.43), so that the result stays finite without a second draw.
inline double minus_log_uniform() {
    const double U = uniform();
    return -std::log(U == 0.0 ? 0x1.0p-54 : U);
}

// While alive, the calling thread's uniform() returns the scripted values in order (then throws).
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::vector<double> values);
    ~ScriptedDraws();
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    std::size_t used() const { return thread_state().script_position; }

private:
    std::vector<double> values_;
};

} // namespace corvane::rng
