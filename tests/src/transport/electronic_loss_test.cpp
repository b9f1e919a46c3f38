// The electronic energy loss of a flight: local, nonlocal and equipartition.
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/random.h"
#include "target/geometry.h"
#include "target/material.h"
#include "transport/electronic_loss.h"
#include "transport/partners.h"
#include "transport/transport.h"

#include "src/transport/transport_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The potential table gets a single row with a single entry, so only a pair whose interaction
// indices are both 0 finds its potential. The tests of short tables further down rely on this.
Options with_stopping(ElectronicStoppingMode mode, InteractionPotential potential = potential::KR_C{}) {
    Options o;
    o.electronic_stopping_mode = mode;
    o.interaction_potential = {{potential}};
    return o;
}

// Every call brings a new, empty scratch vector, so no result can depend on what an earlier call
// left behind.
double loss(const Particle& p, double d, StrongCollision strong, const Material<Mesh0D>& m,
            const Options& o) {
    std::vector<double> scratch;
    return electronic_energy_loss(p, d, strong, m, o, scratch);
}

} // namespace

// The expected loss is the species' cross section times a density per area that depends on the
// potential's screening length, its decay constant and the distance of closest approach.
TEST(ElectronicEnergyLoss, LocalLossFromTheStrongCollisionByPotential) {
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<double> Se = target.electronic_stopping_cross_sections(h, stopping::LOW_ENERGY_LOCAL{});
    const double firsov_11 = 2.9512427513611786e-11; // Z1 = Z2 = 1
    // With a = 2.951e-11 m, beta = 0.278544 and x0 = 1, the prefactor is 1.418e19 and the
    // exponential 0.757, which gives the 1.0731e19 of the first case. Here x0 is in units of the
    // screening length, and x0 = 0 leaves the prefactor alone.
    auto local = [](double a, double beta, double x0) {
        return beta * beta / (2.0 * PI * a * a) * std::exp(-beta * x0);
    };
    struct Case {
        const char* name;
        InteractionPotential potential;
        // The braces hold the partner's species index, its atomic number and x0.
        StrongCollision strong;
        double expected_per_cross_section; // 1/m^2
    };
    // Without a strong collision the partner's atomic number is 0, so only the ion's charge enters
    // the screening length: it grows from 2.951e-11 to 4.685e-11 m. For KR_C the result is then
    // 5.6263e18, not the 1.418e19 that two charges of 1 would give at x0 = 0.
    const Case cases[] = {
        {"KR_C, worked value", potential::KR_C{}, {0, 1.0, 1.0}, 1.0731e19},
        {"KR_C without strong collision", potential::KR_C{}, {0, 0.0, 0.0}, 5.6263e18},
        {"ZBL without strong collision",
         potential::ZBL{},
         {0, 0.0, 0.0},
         local(4.6850175190086204e-11, 0.20162, 0)},
        {"TRIDYN", potential::TRIDYN{}, {0, 1.0, 1.0}, local(firsov_11, 0.278544, 1.0)},
        {"MOLIERE", potential::MOLIERE{}, {0, 1.0, 1.0}, local(firsov_11, 0.3, 1.0)},
        {"LENZ_JENSEN", potential::LENZ_JENSEN{}, {0, 1.0, 1.0}, local(firsov_11, 0.206, 1.0)},
        {"WW", potential::WW{}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"LJ 12-6", potential::LENNARD_JONES_12_6{3e-10, 1e-21}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"FOUR_EIGHT", potential::FOUR_EIGHT{1e-58, 1e-96}, {0, 1.0, 1.0}, local(firsov_11, 1.0, 1.0)},
        {"COULOMB uses its own charges",
         potential::COULOMB{2, 3},
         {0, 1.0, 0.5},
         local(4.6850175190086204e-11 / (std::pow(2.0, 0.23) + std::pow(3.0, 0.23)), 0.3, 0.5)},
        {"MORSE uses alpha as the length",
         potential::MORSE{1e-19, 2e10, 2e-10},
         {0, 1.0, 0.5},
         local(2e10, 1.0, 0.5)},
        {"second species", potential::KR_C{}, {1, 1.0, 1.0}, 1.0731e19},
    };
    for (const Case& c : cases) {
        const Options o = with_stopping(stopping::LOW_ENERGY_LOCAL{}, c.potential);
        // The partner's species picks the cross section. The last case differs from the first only
        // in this index, so it fails if the loss always reads entry 0.
        const double expected = Se[c.strong.species] * c.expected_per_cross_section;
        // The tolerance is relative and no tighter than 1e-4 because the worked values carry only
        // five digits.
        EXPECT_NEAR(loss(h, 2e-10, c.strong, target, o), expected, 1e-4 * expected) << c.name;
        // The flight length plays no part.
        EXPECT_EQ(loss(h, 0.0, c.strong, target, o), loss(h, 5e-9, c.strong, target, o)) << c.name;
    }
}

TEST(ElectronicEnergyLoss, NonlocalAndEquipartitionLosses) {
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const StrongCollision strong{1, 2.0, 0.8};
    for (ElectronicStoppingMode mode : {ElectronicStoppingMode{stopping::LOW_ENERGY_NONLOCAL{}},
                                        ElectronicStoppingMode{stopping::INTERPOLATED{}}}) {
        // The cross sections must be asked for in the mode under test, since the expected loss is
        // built from them.
        const std::vector<double> Se = target.electronic_stopping_cross_sections(h, mode);
        ASSERT_EQ(Se.size(), 2u);
        const Options o = with_stopping(mode);
        // Both species count here, although the strong collision names only species 1. Each
        // contributes 2e-10 * 5e28 = 1e19 atoms per square metre times its own cross section.
        EXPECT_DOUBLE_EQ(loss(h, 2e-10, strong, target, o), 2e-10 * (5e28 * Se[0] + 5e28 * Se[1]));
        EXPECT_EQ(loss(h, 0.0, strong, target, o), 0.0);
    }
    const double nonlocal = loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_NONLOCAL{}));
    const double local = loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_LOCAL{}));
    // Halving is exact in binary at these magnitudes, so the mean of the two losses can be
    // compared bit for bit.
    EXPECT_EQ(loss(h, 2e-10, strong, target, with_stopping(stopping::LOW_ENERGY_EQUIPARTITION{})),
              0.5 * nonlocal + 0.5 * local);

    // A flight made negative by this step's asymptotic deflection loses nothing to the electrons: d S would
    // be a gain.
    for (ElectronicStoppingMode mode : {ElectronicStoppingMode{stopping::LOW_ENERGY_NONLOCAL{}},
                                        ElectronicStoppingMode{stopping::INTERPOLATED{}}})
        EXPECT_EQ(loss(h, -3e-10, strong, target, with_stopping(mode)), 0.0);
    // Only the nonlocal half is cut to zero. The local half does not depend on the flight length,
    // so the value found for 2e-10 still holds at -3e-10.
    EXPECT_EQ(loss(h, -3e-10, strong, target, with_stopping(stopping::LOW_ENERGY_EQUIPARTITION{})),
              0.5 * 0.0 + 0.5 * local);
}

TEST(ElectronicEnergyLoss, NoStepOfAnIonGainsEnergyFromTheElectrons) {
    // A slow ion (5 eV, cutoff 0.01 eV) collides with asymptotic deflections of up to several spacings, and
    // many of its flights are negative; a record's position that moved with no loss is one of them.
    const Material<Mesh0D> cu = half_space(copper_parameters());
    Options options;
    options.track_recoils = false;
    options.track_energy_losses = true;
    std::size_t gains = 0, lossless_flights = 0;
    for (int i = 0; i < 20; ++i) {
        const Particle start = ion(39.948, 18.0, 5, 0.01, {1e-9, 0, 0}, {1, 0.1, 0});
        const Particle r = single_ion_bca(start, cu, options)[0];
        // The first record is compared with the starting position, each later one with the record
        // before it.
        Vec3 before = start.pos;
        for (const EnergyLoss& e : r.energy_losses) {
            const Vec3 at = {e.x, e.y, e.z};
            if (e.Ee < 0.0) ++gains;
            // A record that repeats the previous position is no flight, and one at x <= 0 is left
            // out, so neither can pass for a negative flight without loss.
            if (e.Ee == 0.0 && at.x > 0.0 && !(at == before)) ++lossless_flights;
            before = at;
        }
    }
    EXPECT_EQ(gains, 0u);
    // This keeps the check above from passing emptily: if no such flight occurred, the absence of
    // gains would say nothing about negative lengths.
    EXPECT_GT(lossless_flights, 0u);
}

TEST(ElectronicEnergyLoss, NonlocalSumRunsOverTheSpeciesBothListsHold) {
    // Only Z and m are cut to one entry, while two densities are still passed, so the two lists
    // differ in length.
    MaterialParameters one = hydrogen_helium();
    one.Z = {1.0};
    one.m = {1.008};
    const Material<Mesh0D> target = half_space(one, {5e28, 5e28}, 1.0, "M"); // two densities, one species
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const std::vector<double> Se =
        target.electronic_stopping_cross_sections(h, stopping::LOW_ENERGY_NONLOCAL{});
    ASSERT_EQ(Se.size(), 1u);
    // The second density has no cross section to go with it and adds nothing: the sum is 1e19 *
    // Se[0].
    EXPECT_DOUBLE_EQ(loss(h, 2e-10, {}, target, with_stopping(stopping::LOW_ENERGY_NONLOCAL{})),
                     2e-10 * 5e28 * Se[0]);
}

TEST(ElectronicEnergyLoss, ShortListsGiveAnErrorNotAnOutOfRangeRead) {
    const Particle h = ion(1.008, 1.0, 1000, 1.0, {1e-9, 0, 0}, {1, 0, 0});
    const Material<Mesh0D> target = half_space(hydrogen_helium(), {5e28, 5e28}, 1.0, "M");
    const Options local = with_stopping(stopping::LOW_ENERGY_LOCAL{});
    // A species beyond the cross sections.
    EXPECT_THROW(loss(h, 1e-10, {2, 1.0, 1.0}, target, local), Error);
    // A potential table without the pair.
    Options empty_row = local;
    empty_row.interaction_potential = {{}};
    EXPECT_THROW(loss(h, 1e-10, {0, 1.0, 1.0}, target, empty_row), Error);
    Particle far_row = h;
    // Here the row is missing rather than the entry within it: index 3 lies beyond the table's
    // single row.
    far_row.interaction_index = 3;
    EXPECT_THROW(loss(far_row, 1e-10, {0, 1.0, 1.0}, target, local), Error);
    // A material without interaction indices.
    MaterialParameters no_index = hydrogen_helium();
    no_index.interaction_index = {};
    const Material<Mesh0D> unindexed = half_space(no_index, {5e28, 5e28}, 1.0, "M");
    // The message is checked as well as the type, because an Error raised for another reason would
    // satisfy EXPECT_THROW.
    try {
        loss(h, 1e-10, {0, 1.0, 1.0}, unindexed, local);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(e.message().find("interaction index"), std::string::npos) << e.message();
    }
    // A nonlocal loss needs no potential.
    EXPECT_NO_THROW(loss(h, 1e-10, {0, 1.0, 1.0}, unindexed, with_stopping(stopping::LOW_ENERGY_NONLOCAL{})));
}
