#pragma once
// The binary-collision kernel: one collision between a moving atom and a target atom at rest.
#include "collision/enums.h"
#include "collision/structs.h"

#include <string>
#include <utility>
#include <variant>

namespace corvane {

struct Options;
struct Particle;

// A value or the message of a failure that the caller reports with its own context.
template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    static Expected failure(std::string message) { return Expected(std::move(message), 0); }

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& value() const { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_); }

private:
    Expected(std::string message, int) : state_(std::in_place_index<1>, std::move(message)) {}
    std::variant<T, std::string> state_;
};

// The collision of `projectile` with `target` (at rest) for the pair's potential, scattering integral and
// rootfinder in `options`. The only failure returned is a NaN centre-of-mass angle; every other failure
// throws corvane::Error (with its context in front).
Expected<BinaryCollisionResult> calculate_binary_collision(const Particle& projectile, const Particle& target,
                                                           const BinaryCollisionGeometry& geometry,
                                                           const Options& options);

// Reduced distance of closest approach x0 = r0/a; throws corvane::Error on failure.
double closest_approach(const Particle& projectile, const Particle& target, double p,
                        const InteractionPotential& potential, const Rootfinder& rootfinder);

// Newton iteration on x = r/a; a failure to converge is returned as its message (the caller adds context).
Expected<double> newton_rootfinder(double Za, double Zb, double Ma, double Mb, double E, double p,
                                   const InteractionPotential& potential, std::size_t max_iterations,
                                   double tolerance);

// Largest root through the Chebyshev-proxy root finder / the companion matrix; throw corvane::Error on failure.
double cpr_rootfinder(const Particle& projectile, const Particle& target, double p,
                      const InteractionPotential& potential, const rootfinder::CPR& parameters);
double polynomial_rootfinder(const Particle& projectile, const Particle& target, double p,
                             const InteractionPotential& potential, double complex_threshold);

} // namespace corvane
