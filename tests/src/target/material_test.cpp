/*
 * Checks how a material joins its per-species lists (charges, masses, energies) with the densities
 * that a geometry reports at a point. Species index i links the two, so the tests cover lists of
 * unequal length, absent species and NaN concentrations as well as ordinary input. Random choice
 * of a species is driven by scripted draws, which makes each outcome exact. Electronic stopping is
 * compared with separately written formulas, and surface binding energies with hand-weighted
 * averages.
 */
#include "target/material.h"

#include "core/error.h"
#include "core/random.h"
#include "target/sphere.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace corvane {
namespace {

// Joules per electronvolt and kilograms per atomic mass unit. Several tests compare converted
// values with EXPECT_EQ, so these digits must agree with the ones used by the conversion.
constexpr double kEV = 1.602176634e-19;
constexpr double kAMU = 1.6605390666e-27;

// Two species, H-like and Si-like, in eV and amu.
MaterialParameters two_species() {
    MaterialParameters p;
    p.energy_unit = "EV";
    p.mass_unit = "AMU";
    p.Eb = {1.0, 2.0};
    p.Es = {3.0, 5.0};
    p.Ec = {0.5, 0.7};
    p.Ed = {10.0, 20.0};
    p.Z = {1.0, 14.0};
    p.m = {1.008, 28.0};
    p.interaction_index = {0, 1};
    return p;
}

// Densities 1 : 3 give the concentrations 0.25 and 0.75.
Material<Mesh0D> quarter_three_quarters(MaterialParameters p = two_species()) {
    // The unit is the metre, so the densities keep their numbers. Their total, 4, is a power of
    // two, which makes both concentrations exact in binary and permits exact comparisons below.
    return Material<Mesh0D>(p, Mesh0DInput{"M", {1.0, 3.0}, 1.0});
}

// Takes amu and eV and stores SI values. Es is zero unless given, which matters for surface
// binding: the TARGET and AVERAGE models return zero for such a particle.
Particle particle(double m_amu, double Z, double E_eV, double Es_eV = 0.0) {
    Particle p;
    p.m = m_amu * kAMU;
    p.Z = Z;
    p.E = E_eV * kEV;
    p.Es = Es_eV * kEV;
    p.pos = {1e-9, 0.0, 0.0};
    return p;
}

TEST(Material, ConvertsUnitsBeforeTheGeometry) {
    const Material<Mesh0D> material = quarter_three_quarters();
    EXPECT_EQ(material.m()[1], 28.0 * kAMU);
    EXPECT_EQ(material.Z(), (std::vector<double>{1.0, 14.0}));
    EXPECT_EQ(material.Eb()[1], 2.0 * kEV);
    EXPECT_EQ(material.Es()[0], 3.0 * kEV);
    EXPECT_EQ(material.Ec()[1], 0.7 * kEV);
    EXPECT_EQ(material.Ed()[0], 10.0 * kEV);
    EXPECT_EQ(material.interaction_index(), (std::vector<std::size_t>{0, 1}));

    // Every call passes an empty density list, so a bad unit is always combined with a later
    // error. The first three calls correct one unit at a time and thus reveal the order energy,
    // mass, length; only with all units valid is the density list reached.
    auto with_units = [](std::string energy, std::string mass, std::string length) {
        MaterialParameters p = two_species();
        p.energy_unit = energy;
        p.mass_unit = mass;
        return testing::error_message([&] { Material<Mesh0D>(p, Mesh0DInput{length, {}, 1.0}); });
    };
    const std::string energy = "Input errror: could nor parse energy unit eV.";
    const std::string mass = "Input errror: could nor parse mass unit amu.";
    const std::string length = "Input errror: could nor parse length unit m.";
    EXPECT_EQ(with_units("eV", "amu", "m").rfind(energy, 0), 0u);
    EXPECT_EQ(with_units("EV", "amu", "m").rfind(mass, 0), 0u);
    EXPECT_EQ(with_units("EV", "AMU", "m").rfind(length, 0), 0u);
    EXPECT_EQ(with_units("KEV", "KG", "M"), "Input Error: density list empty.");
}

TEST(Material, ChooseFollowsTheRunningConcentrationSums) {
    const Material<Mesh0D> material = quarter_three_quarters();
    // The first species whose running sum exceeds the draw is taken. The sums are 0.25 and 1: a
    // draw of 0.1 gives species 0, while 0.25 is not below 0.25 and passes on to species 1.
    const struct {
        double draw;
        std::size_t species;
    } cases[] = {{0.0, 0}, {0.1, 0}, {0.25, 1}, {0.9, 1}, {0.9999999999999999, 1}};
    for (const auto& c : cases) {
        // choose() receives no generator, so the script has to exist before the call. It must use
        // exactly one draw, since a second one would shift every later random number of a
        // simulation.
        rng::ScriptedDraws script({c.draw});
        const SpeciesChoice choice = material.choose({1.0, 0.0, 0.0});
        EXPECT_EQ(script.used(), 1u);
        EXPECT_EQ(choice.species, c.species) << c.draw;
        EXPECT_EQ(choice.Z, material.Z()[c.species]);
        EXPECT_EQ(choice.m, material.m()[c.species]);
        EXPECT_EQ(choice.Ec, material.Ec()[c.species]);
        EXPECT_EQ(choice.Es, material.Es()[c.species]);
        EXPECT_EQ(choice.Ed, material.Ed()[c.species]);
        EXPECT_EQ(choice.interaction_index, material.interaction_index()[c.species]);
    }
    // A species of concentration zero is never chosen, not even by a draw of zero.
    const Material<Mesh0D> only_second(two_species(), Mesh0DInput{"M", {0.0, 1.0}, 1.0});
    // The running sums are 0 and 1. As 0 < 0 is false, the strict comparison skips the absent
    // species.
    rng::ScriptedDraws script({0.0});
    EXPECT_EQ(only_second.choose({1.0, 0.0, 0.0}).species, 1u);
}

TEST(Material, ChooseFailsWhenNoSpeciesIsFound) {
    const std::string none = "Input error: method choose() operation failed to choose a valid species. Check densities.";
    const Material<Mesh0D> zero_densities(two_species(), Mesh0DInput{"M", {0.0, 0.0}, 1.0}); // NaN concentrations
    const Material<Mesh0D> normal = quarter_three_quarters();
    // A sphere serves here because it accepts an empty density list, which Mesh0D refuses.
    const Material<Sphere> empty(two_species(), SphereInput{"M", 1.0, {}, 1.0});
    {
        // Both concentrations are 0/0 = NaN, and 0.5 < NaN is false for each species, so the
        // search runs out.
        rng::ScriptedDraws script({0.5});
        EXPECT_EQ(testing::error_message([&] { zero_densities.choose({1.0, 0.0, 0.0}); }), none);
    }
    {
        rng::ScriptedDraws script({1.0}); // the concentrations sum to the draw
        EXPECT_EQ(testing::error_message([&] { normal.choose({1.0, 0.0, 0.0}); }), none);
    }
    {
        rng::ScriptedDraws script({0.0});
        EXPECT_EQ(testing::error_message([&] { empty.choose({0.0, 0.0, 0.0}); }), none);
    }
}

TEST(Material, ChoiceBeyondTheMaterialListsIsRefused) {
    MaterialParameters p = two_species();
    // The other lists still hold two species, yet the message reports one: the shortest list sets
    // the limit. Construction succeeds, and the mismatch is refused only when a draw (0.5 here)
    // selects the species without an entry; 0.1 still yields species 0.
    p.interaction_index = {0}; // one entry short
    const Material<Mesh0D> material = quarter_three_quarters(p);
    rng::ScriptedDraws script({0.1, 0.5});
    EXPECT_EQ(material.choose({1.0, 0.0, 0.0}).species, 0u);
    EXPECT_EQ(testing::error_message([&] { material.choose({1.0, 0.0, 0.0}); }),
              "Input error: species 1 chosen from the geometry's densities has no entry in the material's lists, "
              "which hold 1 species. Check densities.");
}

TEST(Material, LocalSumsUseTheSpeciesPresent) {
    const Material<Mesh0D> material = quarter_three_quarters();
    const Vec3 p{1.0, 0.0, 0.0};
    EXPECT_EQ(material.total_number_density(p), 4.0);
    // The average is weighted by concentration: 0.25 * 1 eV + 0.75 * 2 eV = 1.75 eV.
    EXPECT_EQ(material.average_bulk_binding_energy(p), 0.25 * (1.0 * kEV) + 0.75 * (2.0 * kEV));
    EXPECT_EQ(material.average_mass(p), 0.25 * (1.008 * kAMU) + 0.75 * (28.0 * kAMU));
    EXPECT_EQ(material.average_Z(p), 0.25 + 0.75 * 14.0);

    // One density at the point, two species in the material: one term only.
    const Material<Mesh0D> single(two_species(), Mesh0DInput{"M", {2.0}, 1.0});
    // The only concentration is 1, so the result is the first species' Z, and the 14 of the second
    // is left out.
    EXPECT_EQ(single.average_Z(p), 1.0);
    EXPECT_EQ(single.electronic_stopping_cross_sections(particle(1.008, 1.0, 1000.0), stopping::INTERPOLATED{}).size(),
              1u);

    // No species at all.
    MaterialParameters nothing = two_species();
    nothing.Eb = nothing.Z = nothing.m = {};
    const Material<Sphere> hollow(nothing, SphereInput{"M", 1.0, {}, 1.0});
    EXPECT_EQ(hollow.total_number_density(p), 0.0);
    EXPECT_EQ(hollow.average_bulk_binding_energy(p), 0.0);
    EXPECT_EQ(hollow.average_mass(p), 0.0);
    EXPECT_EQ(hollow.average_Z(p), 0.0);
    EXPECT_TRUE(hollow.electronic_stopping_cross_sections(particle(1.0, 1.0, 1.0), stopping::LOW_ENERGY_LOCAL{}).empty());
}

// Textbook forms, written independently of the material's code.
double lindhard_scharff(double Za, double Zb, double E_eV, double Ma_amu) {
    // Converts the coefficient from eV times square angstrom to joule times square metre. The
    // energy and mass under the root stay in eV and amu, so the arguments must not be converted
    // beforehand.
    const double eV_A2 = 1.212 * kEV * 1e-20;
    return eV_A2 * std::pow(Za, 7.0 / 6.0) * Zb / std::pow(std::cbrt(Za * Za) + std::cbrt(Zb * Zb), 1.5) *
           std::sqrt(E_eV / Ma_amu);
}

// Gives the mean excitation energy per unit of Zb, in eV. At Zb = 13 the two forms nearly meet, at
// about 12.54 and 12.52, so a wrong branch changes a result only slightly.
double mean_excitation_factor(double Zb) { return Zb < 13.0 ? 12.0 + 7.0 / Zb : 9.76 + 58.5 * std::pow(Zb, -1.19); }

double bethe(double Za, double Zb, double E_eV, double Ma_amu, double I0) {
    const double c = 299792458.0;
    const double me = 9.1093837015e-31;
    const double e2 = kEV * kEV / (4.0 * M_PI * 8.8541878128e-12);
    // The energy is kinetic, so gamma is one plus its ratio to the rest energy, and the speed
    // follows relativistically.
    const double gamma = 1.0 + E_eV * kEV / (Ma_amu * kAMU * c * c);
    const double beta2 = 1.0 - 1.0 / (gamma * gamma);
    const double I = I0 * Zb * kEV;
    const double B = Zb < 3.0 ? 100.0 * Za / Zb : 5.0;
    const double x = 2.0 * me * beta2 * c * c / I;
    // The terms 1 + B / x keep the logarithm positive at low speed. For 1 keV hydrogen in silicon
    // x is about 0.013, whose logarithm is negative; with B = 5 the argument becomes about 396 and
    // the logarithm about 6.
    return 4.0 * M_PI * e2 * e2 / (me * c * c) * Zb * Za * Za / beta2 * std::log(x + 1.0 + B / x);
}

TEST(Material, StoppingOfHydrogenAtOneKeVInSilicon) {
    const Material<Mesh0D> silicon(two_species(), Mesh0DInput{"M", {0.0, 1.0}, 1.0});
    const Particle hydrogen = particle(1.008, 1.0, 1000.0);
    const double low = silicon.electronic_stopping_cross_sections(hydrogen, stopping::LOW_ENERGY_NONLOCAL{})[1];
    // The blend adds the reciprocals of the low-energy and Bethe terms, so it lies below both. At
    // 1 keV the Bethe term is far larger and lowers the result by only about one part in 7000.
    const double blended = silicon.electronic_stopping_cross_sections(hydrogen, stopping::INTERPOLATED{})[1];
    EXPECT_NEAR(low, 4.8195e-38, 0.0001e-38);
    EXPECT_NEAR(blended, 4.8188e-38, 0.0001e-38);
    EXPECT_NEAR(low / lindhard_scharff(1.0, 14.0, 1000.0, 1.008), 1.0, 1e-12);
}

TEST(Material, StoppingModesAndCorrectionFactor) {
    MaterialParameters p = two_species();
    // Only Z is lengthened, to five entries, and the results follow it. The values lie on both
    // sides of the two switches in the formulas above, at 3 and at 13.
    p.Z = {2.0, 3.0, 12.999, 13.0, 79.0};
    const struct {
        double Za, E_eV, Ma;
    } projectiles[] = {{1.0, 1e3, 1.008}, {1.0, 1e7, 1.008}, {2.0, 5e5, 4.0}, {18.0, 2e8, 40.0}};
    // With a factor of 1 its place in the formulas could not be seen; 2 makes it visible.
    for (double ck : {1.0, 2.0}) {
        const Material<Mesh0D> material(p, Mesh0DInput{"M", {1.0, 1.0, 1.0, 1.0, 1.0}, ck});
        for (const auto& a : projectiles) {
            const Particle ion = particle(a.Ma, a.Za, a.E_eV);
            const auto blended = material.electronic_stopping_cross_sections(ion, stopping::INTERPOLATED{});
            const auto local = material.electronic_stopping_cross_sections(ion, stopping::LOW_ENERGY_LOCAL{});
            const auto nonlocal = material.electronic_stopping_cross_sections(ion, stopping::LOW_ENERGY_NONLOCAL{});
            const auto equipartition =
                material.electronic_stopping_cross_sections(ion, stopping::LOW_ENERGY_EQUIPARTITION{});
            ASSERT_EQ(blended.size(), 5u);
            EXPECT_EQ(local, nonlocal);
            EXPECT_EQ(local, equipartition);
            for (std::size_t i = 0; i < 5; ++i) {
                const double Zb = p.Z[i];
                const double S_LS = lindhard_scharff(a.Za, Zb, a.E_eV, a.Ma);
                const double S_high = bethe(a.Za, Zb, a.E_eV, a.Ma, mean_excitation_factor(Zb));
                // Cross sections are of the order of 1e-38, where an absolute tolerance would
                // accept anything, so ratios are compared with 1.
                EXPECT_NEAR(local[i] / (ck * S_LS), 1.0, 1e-12) << Zb;
                // The factor divides the low-energy term of the blend.
                EXPECT_NEAR(blended[i] / (1.0 / (1.0 / S_high + ck / S_LS)), 1.0, 1e-9) << Zb << " " << a.E_eV;
            }
        }
    }
}

TEST(Material, MeanExcitationSwitchesFormAtThirteen) {
    // At 200 MeV argon the Bethe term dominates, so the branch of I shows in the 5th significant digit.
    MaterialParameters p = two_species();
    p.Z = {12.999, 13.0};
    const Material<Mesh0D> material(p, Mesh0DInput{"M", {1.0, 1.0}, 1.0});
    const Particle argon = particle(40.0, 18.0, 2e8);
    const auto s = material.electronic_stopping_cross_sections(argon, stopping::INTERPOLATED{});
    // I0 is a parameter so that either form of the mean excitation factor can be tried at the same
    // Zb.
    auto blend = [](double Zb, double I0) {
        return 1.0 / (1.0 / bethe(18.0, Zb, 2e8, 40.0, I0) + 1.0 / lindhard_scharff(18.0, Zb, 2e8, 40.0));
    };
    EXPECT_NEAR(s[0] / blend(12.999, 12.0 + 7.0 / 12.999), 1.0, 1e-9);
    EXPECT_NEAR(s[1] / blend(13.0, 9.76 + 58.5 * std::pow(13.0, -1.19)), 1.0, 1e-9);
    // Shows that the check above can tell the forms apart: the other one misses by more than 1e-6,
    // far beyond the tolerance of 1e-9.
    EXPECT_GT(std::abs(s[1] / blend(13.0, 12.0 + 7.0 / 13.0) - 1.0), 1e-6);
}

TEST(Material, SurfaceBindingEnergyByModel) {
    using namespace surface_binding;
    namespace calc = surface_binding_calculation;
    // The target average is 0.25 * 3 + 0.75 * 5 = 4.5 eV against the particle's 4 eV, and AVERAGE
    // gives 4.25 eV. The three differ, so a mixed-up model is noticed. PLANAR and ISOTROPIC return
    // the same energy as the plain model they wrap.
    const double target = 0.25 * (3.0 * kEV) + 0.75 * (5.0 * kEV);
    const double Es_p = 4.0 * kEV;
    const struct {
        SurfaceBindingModel model;
        double particle_Es;
        double expected;
    } cases[] = {
        {INDIVIDUAL{}, Es_p, Es_p},
        {PLANAR{calc::INDIVIDUAL{}}, Es_p, Es_p},
        {TARGET{}, Es_p, target},
        {ISOTROPIC{calc::TARGET{}}, Es_p, target},
        {TARGET{}, 0.0, 0.0},
        {AVERAGE{}, Es_p, 0.5 * (Es_p + target)},
        {ISOTROPIC{calc::AVERAGE{}}, Es_p, 0.5 * (Es_p + target)},
        {PLANAR{calc::AVERAGE{}}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        MaterialParameters p = two_species();
        p.surface_binding_model = c.model;
        const Material<Mesh0D> material = quarter_three_quarters(p);
        // particle() expects eV, so the division undoes the conversion in the table.
        EXPECT_EQ(material.surface_binding_energy(particle(1.0, 1.0, 1.0, c.particle_Es / kEV), {1.0, 0.0, 0.0}),
                  c.expected)
            << variant_name(c.model) << " " << c.particle_Es;
    }

    // AVERAGE with every target Es zero gives zero; with no concentrations at the point, half the particle's Es.
    MaterialParameters unbound = two_species();
    unbound.surface_binding_model = AVERAGE{};
    unbound.Es = {0.0, 0.0};
    EXPECT_EQ(quarter_three_quarters(unbound).surface_binding_energy(particle(1, 1, 1, 4.0), {1, 0, 0}), 0.0);
    MaterialParameters average = two_species();
    average.surface_binding_model = AVERAGE{};
    // The target average is zero here as well, because no species is present, but the result is 2
    // eV and not zero: the listed Es values are nonzero, unlike in the case above.
    const Material<Sphere> hollow(average, SphereInput{"M", 1.0, {}, 1.0});
    EXPECT_EQ(hollow.surface_binding_energy(particle(1, 1, 1, 4.0), {0, 0, 0}), 0.5 * (4.0 * kEV));
}

TEST(Material, NaNConcentrationsPropagate) {
    const Material<Mesh0D> zero_densities(two_species(), Mesh0DInput{"M", {0.0, 0.0}, 1.0});
    // Present species with zero densities give NaN averages, whereas a point without any species
    // gives zero.
    EXPECT_TRUE(std::isnan(zero_densities.average_mass({1, 0, 0})));
    EXPECT_TRUE(std::isnan(zero_densities.average_Z({1, 0, 0})));
    EXPECT_TRUE(std::isnan(zero_densities.average_bulk_binding_energy({1, 0, 0})));
}

} // namespace
} // namespace corvane
