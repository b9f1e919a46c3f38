/*
 * Builds the ball target from its input, converting the radius once and storing it twice, in
 * `radius` and in the shape that answers the queries.
 */
#include "target/ball.h"

#include "core/units.h"

namespace corvane {

SolvarBall::SolvarBall(const SolvarBallInput& input) {
    const double u = length_unit_factor(input.length_unit);
    composition = uniform_composition(input.densities, u, input.electronic_stopping_correction_factor);
    radius = input.radius * u;
    ball = Ball{radius};
}

} // namespace corvane

// Stops the build here if the type no longer meets the Geometry concept.
static_assert(corvane::Geometry<corvane::SolvarBall>);
