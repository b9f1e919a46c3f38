/*
 * Checks single binary collisions against answers known independently of the solver: Rutherford's
 * formula, the closed form of the Coulomb turning point, and the conservation of energy and
 * momentum. Most tests build two atoms, choose a potential, an integral and a rootfinder through
 * pair_options, and read the angles and energies that collide returns. The last ones take the
 * failure path and compare error texts character for character, so rewording a message or changing
 * its number format breaks them. Inputs are in SI units, with EV converting energies, while
 * expected messages may print eV and A.
 */
#include "collision/bca.h"
#include "collision/root_finders.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "src/collision/collision_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane {
namespace {

using namespace collision_cases;

// Centre-of-mass deflection of two point charges: tan(theta / 2) = b / (2 p), where b = Za Zb Q^2
// / (4 PI EPS0 Er) is the closest approach of a head-on collision. Er is the energy in the
// centre-of-mass frame, not the projectile's. For unit charges at 500 eV, b is about 0.0288 A, so
// p = 1 A gives 2 atan(0.0144) = 0.0288.
double rutherford(double Za, double Zb, double Er, double p) {
    return 2.0 * std::atan(Za * Zb * Q * Q / (8.0 * PI * EPS0 * Er * p));
}

TEST(CoulombCollision, RutherfordForEveryIntegralThatAcceptsIt) {
    const struct {
        double Za, Zb, m1, m2, E1, p;
        ScatteringIntegral integral;
        // A fraction of the expected angle, so one column serves angles from a few 1e-7 upward. An
        // absolute bound loose enough for the large angles would accept even 0 for the smallest.
        double relative_tolerance;
    } cases[] = {
        // Er = 500 eV, p = 1 A: theta = 0.0287973007
        {1, 1, 1, 1, 1000 * EV, 1e-10, integral::GAUSS_MEHLER{100}, 1e-5},
        {1, 1, 1, 1, 1000 * EV, 1e-10, integral::GAUSS_LEGENDRE{}, 6e-5},
        {2, 29, 4, 63.5, 2000 * EV, 0.3e-10, integral::GAUSS_MEHLER{400}, 1e-5},
        {2, 29, 4, 63.5, 2000 * EV, 0.3e-10, integral::GAUSS_LEGENDRE{}, 1e-3},
        // A small angle, 2.9e-7: the rule's own error is 1.03e-7 (pi less the sum put 3e-6 on it).
        {1, 1, 1, 1, 1e6 * EV, 1e-8, integral::GAUSS_MEHLER{1000}, 1.1e-7},
    };
    for (const auto& c : cases) {
        const Particle projectile = atom(c.m1, 7, c.E1); // the particles' Z play no part
        const Particle target = atom(c.m2, 3);
        // Only the share m2 / (m1 + m2) of the projectile's energy is available to the collision:
        // half of 1000 eV for equal masses, about 1881 of 2000 eV for masses 4 and 63.5.
        const double Er = c.E1 * target.m / (projectile.m + target.m);
        const auto result =
            collide(projectile, target, c.p, pair_options(potential::COULOMB{c.Za, c.Zb}, c.integral));
        const double expected = rutherford(c.Za, c.Zb, Er, c.p);
        EXPECT_NEAR(result.theta, expected, c.relative_tolerance * expected) << variant_name(c.integral);
        // Exactly zero, not merely small: a pure Coulomb collision reports no asymptotic
        // deflection.
        EXPECT_EQ(result.asymptotic_deflection, 0.0);
    }
    // Ties the helper itself to a literal, since the loop above would not notice an error that the
    // helper and the solver share.
    EXPECT_NEAR(rutherford(1, 1, 500 * EV, 1e-10), 0.0287973007, 1e-10);
}

TEST(CoulombCollision, ClosedFormClosestApproachAndHeadOnCollision) {
    const potential::COULOMB coulomb{2, 14};
    const Particle projectile = atom(4, 2, 1000 * EV);
    const Particle target = atom(28, 14);
    const double Er = projectile.E * target.m / (projectile.m + target.m);
    // Both atomic numbers are passed as 0, so the length has to come from the charges inside the
    // potential. closest_approach answers in units of this length, and multiplying by it gives
    // metres.
    const double a = screening_length(0, 0, coulomb);
    // Any rootfinder: the closed form, whatever its configuration.
    const Rootfinder broken = rootfinder::CPR{0, 0, -1, -1, -1, -1, -1, false};
    const double charge_product = 2.0 * 14.0 * (Q * Q);
    // The head-on case p = 0 belongs here: s vanishes, root equals charge_product, and the two
    // equal quotients add up to b, the head-on distance.
    for (double p : {0.0, 0.2e-10, 1e-10}) {
        const double x0 = closest_approach(projectile, target, p, coulomb, broken);
        const double r0 = x0 * a;
        // The bisection solves the same turning-point condition from the bare 1/r potential, so it
        // is a check that does not depend on the closed form.
        EXPECT_NEAR(
            r0, bisect_closest_approach([&](double r) { return 28 * Q * Q / (4 * PI * EPS0 * r); }, Er, p),
            1e-12 * r0);
        // The exact double: the sum of the two quotients.
        const double s = PI * EPS0 * Er * p;
        // The turning point solves r^2 - b r - p^2 = 0, hence r = b / 2 + sqrt(b^2 + 4 p^2) / 2.
        // Taking 1 / (8 PI EPS0 Er) out of both terms leaves charge_product and this root.
        const double root = std::sqrt(charge_product * charge_product + 64.0 * (s * s));
        // Compared bit for bit, so the order of the divisions matters: regrouping them here or in
        // the solver can change the last digit and fail the test.
        EXPECT_EQ(x0, (charge_product / Er / PI / EPS0 * 0.125 + root / Er / PI / EPS0 * 0.125) / a);
    }
    // Er is 1000 * 28 / 32 = 875 eV, which puts the head-on distance near 0.46 A. The tolerance is
    // absolute, in metres.
    EXPECT_NEAR(closest_approach(projectile, target, 0.0, coulomb, broken) * a,
                28 * Q * Q / (4 * PI * EPS0 * Er), 1e-25);
    for (const ScatteringIntegral& integral :
         {ScatteringIntegral{integral::GAUSS_MEHLER{50}}, ScatteringIntegral{integral::GAUSS_LEGENDRE{}}}) {
        const auto head_on = collide(projectile, target, 0.0, pair_options(coulomb, integral, broken));
        EXPECT_EQ(head_on.theta, PI);
        // The largest transfer an elastic collision allows, 4 m1 m2 / (m1 + m2)^2 of the energy:
        // 448 / 1024 = 0.4375, or 437.5 of the 1000 eV.
        EXPECT_NEAR(head_on.recoil_energy, 4.0 * 4 * 28 / (32.0 * 32.0) * projectile.E, 1e-12 * projectile.E);
    }
}

TEST(CoulombCollision, NoChargeIsNoInteraction) {
    // Both charges 0: the screening length is infinite, and the integral turned NaN at the first collision.
    const Particle projectile = atom(40, 18, 1000 * EV);
    const Particle target = atom(63.5, 29);
    for (const ScatteringIntegral& integral :
         {ScatteringIntegral{integral::GAUSS_MEHLER{10}}, ScatteringIntegral{integral::GAUSS_LEGENDRE{}}})
        for (double p : {0.0, 1e-10}) {
            // The atoms keep their atomic numbers 18 and 29; only the charges in the potential are
            // 0. At p = 0 the answer must be 0 too, unlike the head-on collision of real charges,
            // which gives PI.
            const auto result = collide(projectile, target, p, pair_options(potential::COULOMB{0, 0}, integral));
            EXPECT_EQ(result.theta, 0.0) << variant_name(integral);
            EXPECT_EQ(result.psi, 0.0);
            EXPECT_EQ(result.recoil_energy, 0.0);
            EXPECT_EQ(result.asymptotic_deflection, 0.0);
            // A finite distance measured in an infinite screening length is 0, so the value stays
            // an ordinary number.
            EXPECT_EQ(result.normalized_closest_approach, 0.0);
        }
    // Like any COULOMB pair, it is refused by the integrals of the screened potentials.
    EXPECT_NE(failure(projectile, target, 1e-10, pair_options(potential::COULOMB{0, 0})).find("Screened Coulomb"),
              std::string::npos);
}

TEST(BinaryCollision, ConservesEnergyAndMomentumForUnequalMasses) {
    // The table covers a light projectile on a heavy atom, a heavy one on a light atom, and an
    // attractive-repulsive potential at low energy. Unequal masses matter because equal ones would
    // hide a swapped mass ratio.
    const struct {
        double m1, Z1, m2, Z2, E1, p;
        Options options;
    } cases[] = {
        {4, 2, 184, 74, 5000 * EV, 0.1e-10, pair_options(potential::KR_C{})},
        {184, 74, 12, 6, 20000 * EV, 0.4e-10, pair_options(potential::ZBL{}, integral::GAUSS_MEHLER{100})},
        {40, 18, 12, 6, 100 * EV, 1.5e-10,
         pair_options(potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV}, integral::GAUSS_MEHLER{100},
                      rootfinder::CPR{2, 100, 1e-10, 1e-10, 1e-12, 1e10, 1e-20, true})},
    };
    for (const auto& c : cases) {
        const Particle projectile = atom(c.m1, c.Z1, c.E1);
        const Particle target = atom(c.m2, c.Z2);
        const auto r = collide(projectile, target, c.p, c.options);
        // Without a real deflection the balances below would hold trivially, with zero recoil
        // energy and zero angles, and would prove nothing.
        ASSERT_GT(r.theta, 0.01);
        // The collision is elastic, so the projectile keeps whatever the recoil does not take. The
        // momenta then follow from sqrt(2 m E).
        const double E_after = c.E1 - r.recoil_energy;
        const double p_before = std::sqrt(2 * projectile.m * c.E1);
        const double p_projectile = std::sqrt(2 * projectile.m * E_after);
        const double p_recoil = std::sqrt(2 * target.m * r.recoil_energy);
        // Momentum along the incoming direction: both particles' shares add up to what the
        // projectile brought.
        EXPECT_NEAR(p_projectile * std::cos(r.psi) + p_recoil * std::cos(r.psi_recoil), p_before,
                    1e-12 * p_before);
        // Across the incoming direction there was no momentum before, so the two parts must
        // cancel. Both angles are given as positive sizes, hence an equality instead of a sum of
        // zero.
        EXPECT_NEAR(p_projectile * std::sin(r.psi), p_recoil * std::sin(r.psi_recoil), 1e-12 * p_before);
        // The recoil's angle depends on theta alone, whatever the masses.
        EXPECT_NEAR(r.psi_recoil, (PI - r.theta) / 2, 1e-12);
    }
}

TEST(BinaryCollision, EqualMassesHalveTheAngles) {
    const auto r = collide(atom(28, 14, 1000 * EV), atom(28, 14), 0.5e-10, pair_options(potential::KR_C{}));
    // With m1 / m2 = 1, atan2(sin(theta), 1 + cos(theta)) reduces to theta / 2. Together with the
    // next check it makes the two paths perpendicular.
    EXPECT_NEAR(r.psi, r.theta / 2, 1e-12);
    EXPECT_NEAR(r.psi_recoil, (PI - r.theta) / 2, 1e-12);
    const double a = screening_length(14, 14, potential::KR_C{});
    // normalized_closest_approach counts screening lengths, so a turns the product into metres,
    // the unit of the deflection.
    EXPECT_NEAR(r.asymptotic_deflection, a * r.normalized_closest_approach * std::sin(r.theta / 2), 1e-25);
}

TEST(BinaryCollision, GaussMehlerWithoutPointsIsHeadOn) {
    const Particle projectile = atom(4, 2, 1000 * EV);
    const Particle target = atom(28, 14);
    // A quadrature with no points has an empty sum to take from PI, so the angle is PI although p
    // is 1 A.
    const auto r =
        collide(projectile, target, 1e-10, pair_options(potential::KR_C{}, integral::GAUSS_MEHLER{0}));
    EXPECT_EQ(r.theta, PI);
    // sin(PI) is about 1.2e-16 in doubles, not 0, so the expected value is formed the same way to
    // allow an exact comparison. The second argument, 4 / 28 - 1, is negative: the light
    // projectile bounces straight back.
    EXPECT_EQ(r.psi, std::atan2(std::sin(PI), 4.0 / 28.0 + std::cos(PI)));
    EXPECT_NEAR(r.recoil_energy, 4.0 * 4 * 28 / (32.0 * 32.0) * projectile.E, 1e-12 * projectile.E);
}

TEST(BinaryCollision, NaNDeflectionIsReturnedNotThrown) {
    // One Newton step accepted whatever its size leaves x0 far inside the true turning point.
    const Particle projectile = atom(28, 14, -1000 * EV);
    // Azimuth, impact parameter and mean free path, in the order in which the message prints them.
    const BinaryCollisionGeometry geometry{0.5, 0.5e-10, 2e-9};
    const auto outcome = calculate_binary_collision(
        projectile, atom(28, 14), geometry,
        pair_options(potential::KR_C{}, integral::MENDENHALL_WELLER{}, rootfinder::NEWTON{1, 1e300}));
    // Must be an ASSERT: the error is read next and exists only when the outcome holds no result.
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "Numerical error: CoM deflection angle is NaN for Binary collision geometry. \n "
              "phi_azimuthal = 0.5 \n p = 0.00000000005 \n mfp = 0.000000002 \n. Check input parameters.");
}

TEST(BinaryCollision, Refusals) {
    const Particle projectile = atom(40, 18, 100 * EV);
    const Particle target = atom(40, 18);
    const double p = 1e-10;
    const potential::LENNARD_JONES_12_6 lj{3.4e-10, 0.0104 * EV};
    const std::string lj_text = "Lennard-Jones 12-6 Potential with sigma = 3.4 A, epsilon = 0.0104 eV";
    // A configuration that serves as the base for the CPR cases; cpr_with copies it and changes
    // just the fields under test, so the reported error comes from that change.
    const rootfinder::CPR cpr{2, 100, 1e-10, 1e-10, 1e-12, 1e10, 1e-20, true};
    const auto cpr_with = [&](auto change) {
        rootfinder::CPR changed = cpr;
        change(changed);
        return pair_options(lj, integral::GAUSS_MEHLER{10}, changed);
    };
    const std::string derivative_free_hint =
        " does not have an implemented derivative. Try using the derivative free CPR-rootfinder.\n";
    const std::string ww_text = "W-W cubic spline interaction potential.";
    // The Newton report prints its start value as p / a and also a itself, so the expected text
    // needs the same length.
    const double ww_a = screening_length(18, 18, potential::WW{});
    const std::string cpr_context =
        "Numerical error: CPR rootfinder failed for " + lj_text + " at 100 eV with p = 1 A.";
    // The weighted function that the CPR search sees.
    const auto g_lj = [&](double r) {
        // Er is 50 eV, half of 100 eV for equal masses. The weight is 1 at r = 0, where the value
        // is -4 * 0.0104 / 50 = -0.000832. The search interval ends at p + sigma = 4.4e-10 m,
        // which gives F(b).
        return distance_of_closest_approach_function_singularity_free(r, 0, 18, 18, 50 * EV, p, lj) /
               (1 + std::pow(r / 3.4e-10, 11));
    };
    const std::string polynomial_context =
        "Numerical error: Polynomial rootfinder failed for " + lj_text + " at 100 eV with p = 1 A.";
    const struct {
        Options options;
        std::string report;
    } cases[] = {
        {pair_options(potential::COULOMB{1, 1}),
         "Input error: Screened Coulomb cannot be used with Coulombic interaction with Za = 1 and Zb = 1\n"},
        {pair_options(potential::COULOMB{1, 1}, integral::MAGIC{}),
         "Input error: unimplemented interaction potential Coulombic interaction with Za = 1 and Zb = 1 for "
         "MAGIC "
         "algorithm. Use a screened Coulomb potential.\n"},
        {pair_options(potential::LENZ_JENSEN{}, integral::MAGIC{}),
         "Input error: unimplemented interaction potential Lenz-Jensen Potential for MAGIC algorithm. Use a "
         "screened "
         "Coulomb potential.\n"},
        {pair_options(lj, integral::MENDENHALL_WELLER{}, cpr),
         "Input error: Screened Coulomb cannot be used with " + lj_text + "\n"},
        {pair_options(potential::WW{}), "Input error: " + ww_text + derivative_free_hint},
        {pair_options(potential::WW{}, integral::GAUSS_MEHLER{10},
                      rootfinder::CPR{2, 100, 1e3, 1e-10, 1e-12, 1e10, 1e-20, false}),
         "Input error: " + ww_text + derivative_free_hint},
        // No iteration at all: the start value and the tolerance plus one.
        {pair_options(potential::WW{}, integral::GAUSS_MEHLER{10}, rootfinder::NEWTON{0, 1e-6}),
         report("Numerical error: Newton rootfinder failed for " + ww_text + " at 100 eV with p = 1 A.",
                "Numerical error: exceeded maximum number of Newton-Raphson iterations, 0. E: 100 eV; x0: " +
                    num(p / ww_a) +
                    "; Error: 1.000001; Tolerance: 0.000001; Za: 18; Zb: 18; Ma: 40 amu; Mb: 40 "
                    "amu; a: " +
                    num(ww_a) + "; p: 1 A")},
        {pair_options(potential::MORSE{EV, 1e10, 2e-10}, integral::GAUSS_MEHLER{10},
                      rootfinder::POLYNOMIAL{1e-8}),
         "Input error: non-polynomial interaction potential used with polynomial root-finder.\n"},
        {cpr_with([](auto& c) { c.n0 = 0; }), "N0 cannot be zero.\n"},
        {cpr_with([](auto& c) { c.nmax = 1; }), "N_max cannot be smaller than N0.\n"},
        {cpr_with([](auto& c) {
             // Both limits are raised, since nmax below n0 would be refused earlier with a
             // different message.
             c.n0 = 1'000'000'000;
             c.nmax = 2'000'000'000;
         }),
         "Input error: CPR rootfinder with n0 = 1000000000 and nmax = 2000000000 needs Chebyshev "
         "interpolants above "
         "the largest supported degree 11584.\n"},
        {cpr_with([](auto& c) { c.nmax = std::size_t(-1); }),
         "Input error: CPR rootfinder with n0 = 2 and nmax = 18446744073709551615 needs Chebyshev "
         "interpolants above "
         "the largest supported degree 11584.\n"},
        {pair_options(potential::KR_C{}, integral::GAUSS_MEHLER{std::size_t{1} << 40}),
         "Input error: Gauss-Mehler scattering integral with n_points = 1099511627776 is too large; use at "
         "most "
         "16777216 points.\n"},
        // Every interval skipped as far from zero: no proxy root at all. F(a) is g(0) = -4 epsilon/Er.
        {cpr_with([](auto& c) { c.far_from_zero = 0.0; }),
         report(cpr_context,
                "Numerical error: CPR rootfinder failed to find root. x0: NaN, F(a): -0.000832, F(b): " +
                    num(g_lj(p + 3.4e-10)) + ";")},
        // The subdivision cannot start: the interval is shorter than the limit.
        {cpr_with([](auto& c) { c.interval_limit = 1.0; }),
         report("Numerical error: CPR Rootfinder failed to converge when calculating distance of closest "
                "approach for "
                "Er = 50 eV p = 1 A using " +
                    lj_text + ".",
                "Subdivision reached interval limit without converging. Consider relaxing epsilon or "
                "increasing N_max. "
                "F(a) = " +
                    num(g_lj(1e-15)) + " F(b) = " + num(g_lj(p + 3.4e-10)))},
        {pair_options(lj, integral::GAUSS_MEHLER{10}, rootfinder::POLYNOMIAL{-1}),
         report(polynomial_context,
                "Numerical error: polynomial rootfinder failed to find root with coefficients [1.0, "
                "-1.0000000000000001e-20, 0.0, 1.2852772741120002e-60, 0.0, 0.0, -1.9855020088326613e-117]")},
    };
    // One pair of atoms and one p serve the whole table, so only the options decide which refusal
    // appears. Numbers that depend on computed values go through num, the others are spelled out.
    for (const auto& c : cases)
        EXPECT_EQ(failure(projectile, target, p, c.options), c.report);
}

} // namespace
} // namespace corvane
