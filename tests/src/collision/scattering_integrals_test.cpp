#include "collision/bca.h"
#include "collision/root_finders.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "src/collision/collision_cases.h"
#include "src/collision/gauss_mehler_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace collision_cases;

// The screened potentials: closest approach from the fixed Newton iteration against bisection, and every
// integral against a direct quadrature of the scattering integral.
TEST(ScreenedCollision, ClosestApproachAndIntegralsAgreeWithDirectQuadrature) {
    const InteractionPotential screened[] = {potential::TRIDYN{}, potential::MOLIERE{}, potential::KR_C{},
                                             potential::ZBL{}, potential::LENZ_JENSEN{}};
    const struct {
        double m1, Z1, m2, Z2, E1, p;
    } collisions[] = {{28, 14, 28, 14, 1000 * EV, 0.5e-10},
                      {4, 2, 184, 74, 200 * EV, 0.05e-10},
                      {40, 18, 63.5, 29, 50000 * EV, 0.3e-10}};
    for (const auto& v : screened) {
        for (const auto& c : collisions) {
            const Particle projectile = atom(c.m1, c.Z1, c.E1);
            const Particle target = atom(c.m2, c.Z2);
            const double a = screening_length(c.Z1, c.Z2, v);
            const double Er = c.E1 * target.m / (projectile.m + target.m);
            const auto V = [&](double r) { return interaction_potential(r, a, c.Z1, c.Z2, v); };
            const double r0 = bisect_closest_approach(V, Er, c.p);
            const double theta = reference_deflection(V, Er, c.p, r0);

            const auto mw = collide(projectile, target, c.p, pair_options(v));
            EXPECT_NEAR(mw.normalized_closest_approach * a, r0, 1e-7 * r0) << to_string(v);
            EXPECT_NEAR(mw.theta, theta, 0.01 * theta) << to_string(v) << " Mendenhall-Weller";
            const auto gm = collide(projectile, target, c.p, pair_options(v, integral::GAUSS_MEHLER{400}));
            EXPECT_NEAR(gm.theta, theta, 1e-4 * theta) << to_string(v) << " Gauss-Mehler";
            const auto gl = collide(projectile, target, c.p, pair_options(v, integral::GAUSS_LEGENDRE{}));
            EXPECT_NEAR(gl.theta, theta, 0.03 * theta) << to_string(v) << " Gauss-Legendre";
            // MAGIC is a fit; the constants of KR_C, MOLIERE and ZBL track the integral (TRIDYN's are
            // another potential's).
            if (std::holds_alternative<potential::KR_C>(v) || std::holds_alternative<potential::MOLIERE>(v) ||
                std::holds_alternative<potential::ZBL>(v)) {
                const auto magic = collide(projectile, target, c.p, pair_options(v, integral::MAGIC{}));
                EXPECT_NEAR(magic.theta, theta, 0.02 * theta) << to_string(v) << " MAGIC";
            }
        }
    }
    // Kr-C Si-Si at 1 keV and 0.5 A.
    const auto krc = [](ScatteringIntegral integral) {
        return collide(atom(28, 14, 1000 * EV), atom(28, 14), 0.5e-10,
                       pair_options(potential::KR_C{}, integral))
            .theta;
    };
    EXPECT_NEAR(krc(integral::MENDENHALL_WELLER{}), 0.96999, 1e-5);
    EXPECT_NEAR(krc(integral::GAUSS_MEHLER{200}), 0.96944, 1e-5);
    EXPECT_NEAR(krc(integral::MAGIC{}), 0.96731, 1e-5);
}

// ---------------------------------------------------------------------------------------------- refinement
// of a closest approach on which a Gauss integrand turns complex

// The fixed Newton tolerance leaves this closest approach inside the turning point; Gauss-Mehler refines it
// and goes on.
TEST(GaussRefinement, CollisionOnARootInsideTheTurningPoint) {
    const Particle projectile = atom(28.0855, 14, 1457726.1121697479 * EV);
    const Particle target = atom(28.0855, 14);
    const double p = 0.0012245097707421508e-10;
    const potential::KR_C krc;
    const double a = screening_length(14, 14, krc);
    const double Er = projectile.E / 2;
    const auto V = [&](double r) { return interaction_potential(r, a, 14, 14, krc); };
    const double r0 = bisect_closest_approach(V, Er, p);
    ASSERT_LT(closest_approach(projectile, target, p, krc, rootfinder::DEFAULTNEWTON{}) * a, r0 * (1 - 1e-9));

    const auto result = collide(projectile, target, p, pair_options(krc, integral::GAUSS_MEHLER{100}));
    EXPECT_NEAR(result.normalized_closest_approach * a, r0, 4e-15 * r0);
    EXPECT_NEAR(result.theta, reference_deflection(V, Er, p, r0), 1e-5);
    EXPECT_EQ(result.asymptotic_deflection,
              a * result.normalized_closest_approach * std::sin(result.theta / 2));
}

// Over the whole range no collision stops. Gauss-Mehler always comes back with the exact root and an angle
// within the quadrature's own error of the reference; Gauss-Legendre either keeps its Newton root, doubles
// and all, or comes back refined in the same way.
TEST(GaussRefinement, SweepOfReducedEnergiesAndImpactParameters) {
    struct {
        ScatteringIntegral integral;
        double tolerance; // rad, on the exact root
        bool always_refined;
        int refined = 0;
    } cases[] = {{integral::GAUSS_MEHLER{100}, 5e-6, true},
                 {integral::GAUSS_MEHLER{1000}, 5e-9, true},
                 {integral::GAUSS_LEGENDRE{}, 5e-4, false}};
    for (const InteractionPotential& v :
         {InteractionPotential{potential::KR_C{}}, InteractionPotential{potential::ZBL{}},
          InteractionPotential{potential::MOLIERE{}}}) {
        for (const auto& [eps, beta] : reduced_grid()) {
            const ReducedCase c = reduced_case(v, eps, beta);
            const double newton_x0 =
                closest_approach(c.projectile, c.target, c.p, v, rootfinder::DEFAULTNEWTON{});
            for (auto& integral : cases) {
                const std::string where = to_string(v) + " " + std::string(variant_name(integral.integral)) +
                                          " eps " + num(eps) + " beta " + num(beta);
                try {
                    const auto r = calculate_binary_collision(c.projectile, c.target, {0.0, c.p, 1e-10},
                                                              pair_options(v, integral.integral));
                    ASSERT_TRUE(r) << where;
                    if (!integral.always_refined && r->normalized_closest_approach == newton_x0) continue;
                    ++integral.refined;
                    EXPECT_NEAR(r->normalized_closest_approach, c.x0, 4e-15 * c.x0) << where;
                    EXPECT_NEAR(r->theta, c.theta, integral.tolerance) << where;
                } catch (const Error& e) {
                    ADD_FAILURE() << where << ": " << e.report();
                }
            }
        }
    }
    // Gauss-Legendre, whose nodes stay farther from r0, needs the refinement on none of these.
    EXPECT_EQ(cases[2].refined, 0);
}

// Newton roots that err outwards by less than the first node's distance from the turning point: without the
// refinement these gave 0.1518358, -4.64e-6 and 0.0397889, with no NaN to show it. The angles are the exact
// integral (a 40-digit reference), to seven digits.
TEST(GaussRefinement, GaussMehlerOnARootBesideTheFirstNodeGivesTheExactAngle) {
    const struct {
        InteractionPotential potential;
        double eps, beta;
        std::size_t n;
        double exact, tolerance;
    } cases[] = {
        {potential::ZBL{}, 10, 0.46, 1000, 0.1702818, 5e-9},
        {potential::KR_C{}, 1000, 10, 1000, 3.037572e-6, 5e-9},
        {potential::ZBL{}, 75, 0.05, 100, 0.2610035, 3e-6},
    };
    for (const auto& c : cases) {
        const ReducedCase r = reduced_case(c.potential, c.eps, c.beta);
        // The test's own quadrature agrees with the seven digits given.
        ASSERT_NEAR(r.theta, c.exact, 1e-6 * c.exact) << to_string(c.potential);
        const auto gm =
            collide(r.projectile, r.target, r.p, pair_options(c.potential, integral::GAUSS_MEHLER{c.n}));
        EXPECT_NEAR(gm.normalized_closest_approach, r.x0, 4e-15 * r.x0) << to_string(c.potential);
        EXPECT_NEAR(gm.theta, r.theta, c.tolerance) << to_string(c.potential) << " eps " << c.eps;
    }
}

TEST(GaussRefinement, RootFarInsideTheTurningPointIsRefinedForBothIntegrals) {
    // One Newton step of the wrong kind (a derivative in r, a step in r/a) leaves r0 near p = 1 A, far inside
    // the turning point at 1.9273127214 A.
    const potential::LENNARD_JONES_12_6 lj{3.4e-10, 0.0104 * EV};
    const Rootfinder loose = rootfinder::NEWTON{1, 1e300};
    const Particle projectile = atom(40, 18, 100 * EV);
    const Particle target = atom(40, 18);
    const double p = 1e-10, Er = 50 * EV;
    const double a = screening_length(18, 18, lj);
    ASSERT_LT(closest_approach(projectile, target, p, lj, loose) * a, 1.5e-10);
    const auto V = [&](double r) { return interaction_potential(r, a, 18, 18, lj); };
    const double r0 = bisect_closest_approach(V, Er, p);
    EXPECT_NEAR(r0, 1.9273127214e-10, 1e-19);
    const double theta = reference_deflection(V, Er, p, r0);
    const struct {
        ScatteringIntegral integral;
        double tolerance;
    } cases[] = {{integral::GAUSS_MEHLER{10}, 1e-3}, {integral::GAUSS_LEGENDRE{}, 1e-3}};
    for (const auto& c : cases) {
        const auto result = collide(projectile, target, p, pair_options(lj, c.integral, loose));
        EXPECT_NEAR(result.normalized_closest_approach * a, r0, 4e-15 * r0) << variant_name(c.integral);
        EXPECT_NEAR(result.theta, theta, c.tolerance) << variant_name(c.integral);
    }
}

TEST(GaussRefinement, IntegrandStillComplexOnTheRefinedRootStopsTheRun) {
    // A negative alpha makes the four-eight potential NaN at every distance, while its closest-approach
    // function and polynomial stay real: the root is refined (by bracketing: this potential has no
    // derivative) and the integrand is still complex at the first node.
    const potential::FOUR_EIGHT four_eight{-2e-58, 3e-96};
    const Particle projectile = atom(40, 18, 3.2e-18);
    const Particle target = atom(40, 18);
    const double p = 0.5e-10, Er = 1.6e-18;
    const auto F = [&](double r) {
        const double r4 = r * r * r * r;
        return 1.0 - (3e-96 / (r4 * r4) + 2e-58 / r4) / Er - (p / r) * (p / r);
    };
    double lo = 1e-11, hi = 1e-9;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (F(mid) > 0.0 ? hi : lo) = mid;
    }
    const std::string gm =
        failure(projectile, target, p,
                pair_options(four_eight, integral::GAUSS_MEHLER{10}, rootfinder::POLYNOMIAL{1e-8}));
    const std::string gm_head =
        "Numerical error: NaN in Gauss-Mehler scattering integral at x = " + num(std::cos(0.025 * PI)) +
        " with Er = " + num(Er / EV) +
        " eV and p = 0.5 A.\n\nCaused by:\nNumerical error: Gauss-Mehler scattering "
        "integrand complex. Likely incorrect distance of closest approach Er = " +
        num(Er / EV) + " eV r0 = ";
    ASSERT_EQ(gm.rfind(gm_head, 0), 0u) << gm;
    EXPECT_NEAR(std::stod(gm.substr(gm_head.size())) * ANGSTROM, hi, 4e-15 * hi) << gm;
    EXPECT_EQ(gm.substr(gm.find(" A, p = ")), " A, p = 0.5 A - check root-finder.\n");

    const std::string gl =
        failure(projectile, target, p,
                pair_options(four_eight, integral::GAUSS_LEGENDRE{}, rootfinder::POLYNOMIAL{1e-8}));
    const std::string gl_head =
        "Numerical error: NaN in Gauss-Legendre scattering integral at x = 0.5 with Er = " + num(Er / EV) +
        " eV and p = 0.5 A.\n\nCaused by:\nNumerical error: Gauss-Legendre scattering integrand complex. "
        "Likely "
        "incorrect distance of closest approach Er = " +
        num(Er / EV) + ", r0 = ";
    ASSERT_EQ(gl.rfind(gl_head, 0), 0u) << gl;
    EXPECT_NEAR(std::stod(gl.substr(gl_head.size())) * ANGSTROM, hi, 4e-15 * hi) << gl;
}

// ---------------------------------------------------------------------------------------------- Gauss-Mehler
// next to the closest approach

// The table comes from gauss_mehler_reference.py: tanh-sinh quadrature at 60 digits on a bisected root,
// checked there against Rutherford and against a Gauss-Legendre quadrature of the integrand as it stands at
// 200 digits. With 1000 points the angle is the exact sum of the rule to round-off, and so within 1e-8 or
// 5e-14 rad of the integral wherever the rule itself is; at eps >= 3000 and beta <= 0.003 the rule's own
// error is up to 1.1e-8 (KR_C, ZBL).
TEST(GaussMehler, ThousandPointsAgreeWithTheFortyDigitReference) {
    namespace reference = gauss_mehler_reference;
    const struct {
        InteractionPotential potential;
        std::span<const reference::Angle> angles;
    } tables[] = {{potential::KR_C{}, reference::KR_C},
                  {potential::ZBL{}, reference::ZBL},
                  {potential::MOLIERE{}, reference::MOLIERE}};
    for (const auto& [v, angles] : tables) {
        for (const reference::Angle& angle : angles) {
            const ReducedCollision c = reduced_collision(v, angle.eps, angle.beta);
            const double theta =
                collide(c.projectile, c.target, c.p, pair_options(v, integral::GAUSS_MEHLER{1000})).theta;
            const std::string where = to_string(v) + " eps " + num(angle.eps) + " beta " + num(angle.beta);
            EXPECT_NEAR(theta, angle.gauss_mehler_1000, std::max(1e-13 * angle.gauss_mehler_1000, 1e-16))
                << where;
            const double rule_error = std::fabs(angle.gauss_mehler_1000 - angle.theta);
            EXPECT_NEAR(theta, angle.theta, std::max({1e-8 * angle.theta, 5e-14, 1.001 * rule_error}))
                << where;
        }
    }
}

// Far out the angle is far below the round-off of pi (1e-124 rad for KR_C at eps = 1, beta = 1000); with pi
// less the sum it came out as small negative angles (down to -7.4e-13 here).
TEST(GaussMehler, NoNegativeAngleOutToBetaThousand) {
    for (const InteractionPotential& v :
         {InteractionPotential{potential::TRIDYN{}}, InteractionPotential{potential::MOLIERE{}},
          InteractionPotential{potential::KR_C{}}, InteractionPotential{potential::ZBL{}},
          InteractionPotential{potential::LENZ_JENSEN{}}, InteractionPotential{potential::COULOMB{14, 14}}}) {
        for (const double eps : {1e-3, 0.1, 10.0, 1000.0, 1e4})
            for (int k = 0; k <= 17; ++k) // beta from 20 to 1000
                for (const std::size_t n : {10, 100, 1000}) {
                    const double beta = 20.0 * std::pow(50.0, k / 17.0);
                    const ReducedCollision c = reduced_collision(v, eps, beta);
                    const Options options = pair_options(v, integral::GAUSS_MEHLER{n});
                    const double theta = collide(c.projectile, c.target, c.p, options).theta;
                    EXPECT_GE(theta, 0.0) << to_string(v) << " eps " << eps << " beta " << beta << " n " << n;
                }
    }
}

// MAGIC is a fit to the integral; each of its three fitted potentials is held to the same bounds over the
// whole range (C4 and C5 of MOLIERE and ZBL the other way round put these two up to 40 % off, about 1 % in
// the median).
TEST(Magic, FollowsTheIntegralForEachFittedPotential) {
    for (const InteractionPotential& v :
         {InteractionPotential{potential::KR_C{}}, InteractionPotential{potential::MOLIERE{}},
          InteractionPotential{potential::ZBL{}}}) {
        std::vector<double> errors;
        for (const auto& [eps, beta] : reduced_grid()) {
            const ReducedCase c = reduced_case(v, eps, beta);
            const double theta =
                collide(c.projectile, c.target, c.p, pair_options(v, integral::MAGIC{})).theta;
            errors.push_back(std::fabs(theta - c.theta) / c.theta);
        }
        std::sort(errors.begin(), errors.end());
        EXPECT_LT(errors.back(), 0.2) << to_string(v);
        EXPECT_LT(errors[errors.size() / 2], 0.005) << to_string(v);
    }
}

} // namespace
} // namespace corvane
