/*
 * Checks how a particle is built from its input record and which incident energies are refused.
 * Both tests feed from_input through one helper that varies only energy and direction, so every
 * other expected value traces back to the helper's constants. The first test reads the fields of
 * the result; the second catches the thrown Error and compares its full report text.
 */
#include "core/consts.h"
#include "core/error.h"
#include "collision/particle.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

// Position components differ from one another, as do the 0.1 eV and 1 eV energies, so swapped
// fields would fail the expectations.
ParticleInput ion(double E, Vec3 dir) {
    return {1.0 * AMU, 1.0, E, 0.1 * EV, 1.0 * EV, {1.0, 2.0, 3.0}, dir, 2};
}

TEST(ParticleFromInput, BuildsAnIncidentIon) {
    const Particle p = Particle::from_input(ion(100.0 * EV, {0.0, 0.0, 2.0}), false);
    ASSERT_EQ(p.trajectory.size(), 1u); // the start is recorded even when trajectories are not tracked
    EXPECT_EQ(p.trajectory[0].E, 100.0 * EV);
    EXPECT_EQ(p.trajectory[0].x, 1.0);
    EXPECT_EQ(p.trajectory[0].z, 3.0);
    EXPECT_TRUE(p.energy_losses.empty());
    EXPECT_EQ(p.dir, (Vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(p.dir_old, p.dir);
    EXPECT_EQ(p.pos, (Vec3{1.0, 2.0, 3.0}));
    EXPECT_EQ(p.pos_old, p.pos);
    EXPECT_EQ(p.pos_origin, p.pos);
    EXPECT_EQ(p.energy_origin, p.E);
    EXPECT_EQ(p.Ed, 0.0);
    EXPECT_EQ(p.Ec, 0.1 * EV);
    EXPECT_EQ(p.Es, 1.0 * EV);
    EXPECT_EQ(p.interaction_index, 2u);
    EXPECT_EQ(p.asymptotic_deflection, 0.0);
    EXPECT_EQ(p.collision_count, 0u);
    EXPECT_TRUE(p.incident && p.first_step);
    EXPECT_FALSE(p.stopped || p.left || p.track_trajectories);

    // Length 5 scales (3, 4, 0) to (0.6, 0.8, 0); the tiny energy shows that any positive value
    // tried here, even 1e-300 J, passes.
    const Particle q = Particle::from_input(ion(1e-300, {3.0, 4.0, 0.0}), true);
    EXPECT_EQ(q.dir, (Vec3{0.6, 0.8, 0.0}));
    EXPECT_TRUE(q.track_trajectories);
}

TEST(ParticleFromInput, RefusesEnergiesNotAboveZero) {
    // Energies go in as joules but are reported in eV: -1.602176634e-19 J reads as -1. NaN needs
    // its own case because a plain E <= 0 test is false for it.
    const struct {
        double E;
        const char* message;
    } cases[] = {
        {-1.602176634e-19, "Input error: incident energy -1; must be greater than zero."},
        {0.0, "Input error: incident energy 0; must be greater than zero."},
        {std::numeric_limits<double>::quiet_NaN(),
         "Input error: incident energy NaN; must be greater than zero."},
    };
    for (const auto& c : cases) {
        try {
            Particle::from_input(ion(c.E, {1.0, 0.0, 0.0}), false);
            ADD_FAILURE() << c.E;
        } catch (const Error& e) {
            EXPECT_EQ(e.report(), std::string(c.message) + "\n");
        }
    }
}

} // namespace
} // namespace corvane
