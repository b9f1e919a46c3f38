#include "collision/bca.h"
#include "collision/root_finders.h"
#include "core/consts.h"
#include "core/format.h"
#include "src/collision/collision_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace collision_cases;

// A broken configuration shows whether the rootfinder is consulted: at Er >= 0 the screened potentials use
// the fixed Newton iteration; below zero they use the configured one.
TEST(ScreenedCollision, RootfinderConsultedOnlyAtNegativeRelativeEnergy) {
    const Rootfinder broken[] = {rootfinder::CPR{0, 0, -1, -1, -1, -1, -1, false}, rootfinder::POLYNOMIAL{-1},
                                 rootfinder::NEWTON{0, 1e-6}};
    const Particle target = atom(28, 14);
    const auto reference = closest_approach(atom(28, 14, 1000 * EV), target, 0.5e-10, potential::KR_C{},
                                            rootfinder::DEFAULTNEWTON{});
    for (const auto& rootfinder : broken)
        EXPECT_EQ(closest_approach(atom(28, 14, 1000 * EV), target, 0.5e-10, potential::KR_C{}, rootfinder),
                  reference);
    EXPECT_EQ(failure(atom(28, 14, -1000 * EV), target, 0.5e-10,
                      pair_options(potential::KR_C{}, integral::MENDENHALL_WELLER{}, broken[0])),
              "N0 cannot be zero.\n");
    EXPECT_EQ(failure(atom(28, 14, -1000 * EV), target, 0.5e-10,
                      pair_options(potential::KR_C{}, integral::MENDENHALL_WELLER{}, broken[1])),
              "Input error: non-polynomial interaction potential used with polynomial root-finder.\n");
    // A NaN relative energy consults no rootfinder: the fixed iteration (100 steps, 1e-6) runs out.
    const Particle nan_projectile = atom(28, 14, std::nan(""));
    const double a = screening_length(14, 14, potential::KR_C{});
    EXPECT_EQ(failure(nan_projectile, target, 0.5e-10,
                      pair_options(potential::KR_C{}, integral::MENDENHALL_WELLER{}, broken[0])),
              report("Numerical error: Newton rootfinder failed for Kr-C Potential at NaN eV with p = 0.5 A.",
                     "Numerical error: exceeded maximum number of Newton-Raphson iterations, 100. E: NaN eV; "
                     "x0: NaN; Error: NaN; Tolerance: 0.000001; Za: 14; Zb: 14; Ma: " +
                         num(target.m / AMU) + " amu; Mb: " + num(target.m / AMU) + " amu; a: " + num(a) +
                         "; p: 0.5 A"));
    // Nor does an infinite one, even for the potentials that otherwise always use theirs: with V/Er = 0 the
    // closest approach is the impact parameter.
    const potential::LENNARD_JONES_12_6 lj{3.4e-10, 0.0104 * EV};
    const double x0 = closest_approach(atom(40, 18, INFINITY), atom(40, 18), 1e-10, lj, broken[0]);
    EXPECT_NEAR(x0 * screening_length(18, 18, lj), 1e-10, 1e-22);
}

// The Coulomb start value needs a reduced energy strictly above 5.
TEST(NewtonRootfinder, CoulombStartOnlyAboveReducedEnergyFive) {
    const double Z = 18, M = 40 * AMU, p = 1e-10;
    const potential::WW ww;
    const double a = screening_length(Z, Z, ww);
    const double per_joule = a * REDUCED_ENERGY_FACTOR * M / (M + M) / Z / Z;
    double E = 5.0 / per_joule;
    while (per_joule * E < 5.0)
        E = std::nextafter(E, INFINITY);
    while (per_joule * E > 5.0)
        E = std::nextafter(E, 0.0);
    ASSERT_EQ(per_joule * E, 5.0);
    double above = E;
    while (!(per_joule * above > 5.0))
        above = std::nextafter(above, INFINITY);
    // No iteration: the message shows the start value.
    const std::string start = "; x0: " + num(p / a) + ";";
    const auto at_five = newton_rootfinder(Z, Z, M, M, E, p, ww, 0, 1e-6);
    const auto beyond = newton_rootfinder(Z, Z, M, M, above, p, ww, 0, 1e-6);
    ASSERT_FALSE(at_five);
    ASSERT_FALSE(beyond);
    EXPECT_NE(at_five.error().find(start), std::string::npos) << at_five.error();
    EXPECT_EQ(beyond.error().find(start), std::string::npos) << beyond.error();
    // sqrt(beta^2 + 0.01) + 0.1 for eps = 5.
    const double coulomb_start = std::sqrt((p / a) * (p / a) + 0.01) + 0.1;
    EXPECT_NE(beyond.error().find("; x0: " + num(coulomb_start).substr(0, 10)), std::string::npos)
        << beyond.error();
}

// complex_threshold is absolute, in the units of the polynomial's variable u: m^2 for LENNARD_JONES_12_6 (u =
// r^2, near 1e-19 m^2), m^0.5 for LENNARD_JONES_65_6 (u = sqrt(r), near 1e-5), A^2 for FOUR_EIGHT. The
// eigenvalues of real roots come out with imaginary parts 0 or at rounding level, those of complex roots
// with a good fraction of u: about 1e-5 of u's scale tells them apart.
double polynomial_threshold(const InteractionPotential& v) {
    if (std::holds_alternative<potential::LENNARD_JONES_12_6>(v)) return 1e-24;
    if (std::holds_alternative<potential::LENNARD_JONES_65_6>(v)) return 1e-10;
    return 1e-5;
}

// Closest approach of the potentials with a configured rootfinder, against bisection on the defining
// equation. The CPR epsilon is an absolute bound on the Chebyshev coefficients, so it follows the scale of
// each function.
TEST(ConfiguredRootfinders, AgreeWithBisection) {
    enum Methods { SECANT = 1, NEWTON = 2, POLYNOMIAL = 4 };
    const struct {
        InteractionPotential potential;
        double E1, p;
        double epsilon;
        int methods;
        double expected_r0; // 0: bisection only
    } cases[] = {
        {potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV}, 100 * EV, 1e-10, 1e-10,
         SECANT | NEWTON | POLYNOMIAL, 1.9273127214e-10},
        {potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV}, 0.2 * EV, 4e-10, 1e-10,
         SECANT | NEWTON | POLYNOMIAL, 0},
        {potential::LENNARD_JONES_65_6{3.4e-10, 0.0104 * EV}, 100 * EV, 1e-10, 1e-10,
         SECANT | NEWTON | POLYNOMIAL, 1.1961270746e-10},
        {potential::LENNARD_JONES_65_6{2.5e-10, 0.5 * EV}, 3 * EV, 2e-10, 1e-10, SECANT | NEWTON | POLYNOMIAL,
         0},
        {potential::MORSE{0.8e-19, 1.5e10, 2.5e-10}, 100 * EV, 1e-10, 1e-10, SECANT | NEWTON, 0},
        {potential::MORSE{3 * EV, 1.5e10, 2.5e-10}, 10 * EV, 0.5e-10, 1e-10, SECANT | NEWTON, 0},
        // Er = 1.6e-18 J for equal masses. Its CPR function is of order 1/Er (1e17) in SI units: no epsilon
        // serves both as the coefficient bound and as the polishing step, so only the polynomial is held to
        // bisection.
        {potential::FOUR_EIGHT{2e-58, 3e-96}, 3.2e-18, 0.5e-10, 1e4, POLYNOMIAL, 1.9178518778e-10},
        {potential::KRC_MORSE{2 * EV, 1.5e10, 2.5e-10, 1e10, 1.5e-10}, 50 * EV, 0.7e-10, 1e-10, SECANT, 0},
    };
    for (const auto& c : cases) {
        const Particle projectile = atom(40, 18, c.E1);
        const Particle target = atom(40, 18);
        const double a = screening_length(18, 18, c.potential);
        const double Er = c.E1 / 2;
        const double r0 = bisect_closest_approach(
            [&](double r) { return interaction_potential(r, a, 18, 18, c.potential); }, Er, c.p);
        if (c.expected_r0 > 0) {
            EXPECT_NEAR(r0, c.expected_r0, 1e-19);
        }
        const rootfinder::CPR secant{2, 100, c.epsilon, 1e-10, 1e-12, 1e30, 1e-20, true};
        rootfinder::CPR newton = secant;
        newton.derivative_free = false;
        std::vector<Rootfinder> rootfinders;
        if (c.methods & SECANT) rootfinders.push_back(secant);
        if (c.methods & NEWTON) rootfinders.push_back(newton);
        if (c.methods & POLYNOMIAL)
            rootfinders.push_back(rootfinder::POLYNOMIAL{polynomial_threshold(c.potential)});
        for (const auto& rootfinder : rootfinders) {
            const double x0 = closest_approach(projectile, target, c.p, c.potential, rootfinder);
            EXPECT_NEAR(x0 * a, r0, 1e-9 * r0) << to_string(c.potential) << " with " << to_string(rootfinder);
        }
    }
}

// Ar on Ar: a threshold far above the size of u = r^2 counts every eigenvalue as real; one well below u's
// scale finds the closest approach over the whole range.
TEST(ConfiguredRootfinders, PolynomialThresholdInTheUnitsOfItsVariable) {
    const potential::LENNARD_JONES_12_6 lj{3.4e-10, 0.0104 * EV};
    const Particle target = atom(39.948, 18);
    const double a = screening_length(18, 18, lj);
    const auto V = [&](double r) { return interaction_potential(r, a, 18, 18, lj); };
    const auto r0_with = [&](double Er, double p, double threshold) {
        return closest_approach(atom(39.948, 18, 2 * Er), target, p, lj, rootfinder::POLYNOMIAL{threshold}) *
               a;
    };
    // Er = 0.01 eV, p = 4 A: 1e-12 m^2 returns 3.874 A, where 1 - V/Er - p^2/r^2 is far from 0.
    const double wrong = r0_with(0.01 * EV, 4e-10, 1e-12);
    EXPECT_NEAR(wrong, 3.874e-10, 1e-13);
    EXPECT_GT(1.0 - V(wrong) / (0.01 * EV) - (4e-10 / wrong) * (4e-10 / wrong), 0.1);
    EXPECT_NEAR(r0_with(0.01 * EV, 4e-10, 1e-24), 3.454e-10, 1e-13);
    for (double Er_eV : {0.001, 0.01, 0.1, 1.0, 10.0, 100.0})
        for (double p : {0.0, 1e-10, 2e-10, 3e-10, 4e-10, 5e-10, 6e-10}) {
            const double r0 = bisect_closest_approach(V, Er_eV * EV, p);
            EXPECT_NEAR(r0_with(Er_eV * EV, p, 1e-24), r0, 1e-9 * r0) << Er_eV << " eV, p = " << p;
        }
}

TEST(ConfiguredRootfinders, NegativeSquareRootRootIsNoClosestApproach) {
    // With a negative epsilon and p = 0 the 6.5-6 condition has no positive root; the polynomial in u =
    // sqrt(r) still has a negative one, whose square must not pass for a distance.
    const potential::LENNARD_JONES_65_6 lj{3.4e-10, -1 * EV};
    const Particle projectile = atom(40, 18, 200 * EV);
    const std::string report_text =
        failure(projectile, atom(40, 18), 0.0,
                pair_options(lj, integral::GAUSS_MEHLER{10}, rootfinder::POLYNOMIAL{1e-8}));
    EXPECT_EQ(report_text.rfind(
                  "Numerical error: Polynomial rootfinder failed for Lennard-Jones 6.5-6 Potential with "
                  "sigma = 3.4 A, epsilon = -1 eV at 200 eV with p = 0 A.\n\nCaused by:\nNumerical "
                  "error: polynomial rootfinder failed to find root with coefficients [1.0, 0.0, 0.0, "
                  "0.0, -0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, ",
                  0),
              0u)
        << report_text;
}

// The coefficient list of the polynomial failure writes whole numbers with ".0" and small or huge magnitudes
// with an exponent.
TEST(BinaryCollision, PolynomialFailureListsItsCoefficients) {
    // Er = 1e-35 J: alpha/(Er A^4) and beta/(Er A^8) land above 1e16.
    const Particle moving = atom(40, 18, 2e-35);
    EXPECT_EQ(
        failure(moving, atom(40, 18), 2e-10,
                pair_options(potential::FOUR_EIGHT{2e-58, 3e-96}, integral::GAUSS_MEHLER{10},
                             rootfinder::POLYNOMIAL{-1})),
        report("Numerical error: Polynomial rootfinder failed for Inverse polynomial potential with beta/r^8 "
               "(beta = "
               "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000003 A) "
               "Born repulsive term and alpha/r^4 (alpha = "
               "0.000000000000000000000000000000000000000000000002 A) attractive term. Used to describe "
               "hydrogen interactions with transition metals. at 0.00000000000000012483018148921526 eV with "
               "p = 2 A.",
               "Numerical error: polynomial rootfinder failed to find root with coefficients [1.0, -4.0, "
               "2e17, 0.0, -2.9999999999999988e19]"));
}

} // namespace
} // namespace corvane
