#include "collision/bca.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "collision/interactions.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "collision/root_finders.h"
#include "src/collision/gauss_mehler_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace corvane {
namespace {

Particle atom(double m_amu, double Z, double E = 0.0) {
    Particle p;
    p.m = m_amu * AMU;
    p.Z = Z;
    p.E = E;
    return p;
}

Options pair_options(InteractionPotential potential,
                     ScatteringIntegral integral = integral::MENDENHALL_WELLER{},
                     Rootfinder rootfinder = rootfinder::DEFAULTNEWTON{}) {
    Options options;
    options.interaction_potential = {{potential}};
    options.scattering_integral = {{integral}};
    options.root_finder = {{rootfinder}};
    return options;
}

BinaryCollisionResult collide(const Particle& projectile, const Particle& target, double p,
                              const Options& options) {
    const auto outcome = calculate_binary_collision(projectile, target, {0.0, p, 1e-10}, options);
    if (!outcome) throw std::runtime_error(outcome.error());
    return *outcome;
}

// The run's report of a collision that stops it.
std::string failure(const Particle& projectile, const Particle& target, double p, const Options& options) {
    try {
        const auto outcome = calculate_binary_collision(projectile, target, {0.0, p, 1e-10}, options);
        return outcome ? "no failure" : "error value: " + outcome.error();
    } catch (const Error& e) {
        return e.report();
    }
}

std::string report(const std::string& context, const std::string& cause) {
    return context + "\n\nCaused by:\n" + cause + "\n";
}

// Largest root of 1 - V(r)/Er - p^2/r^2 by bisection, from far outside inwards.
double bisect_closest_approach(const std::function<double(double)>& V, double Er, double p) {
    const auto F = [&](double r) { return 1.0 - V(r) / Er - (p / r) * (p / r); };
    double hi = 1e-8;
    double lo = hi;
    while (F(lo) > 0.0)
        lo *= 0.99;
    hi = lo / 0.99;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (F(mid) > 0.0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

// Gauss-Legendre nodes and weights on [0, 1], by Newton's method on the Legendre polynomial.
struct QuadratureRule {
    std::vector<double> x, w;
};
QuadratureRule gauss_legendre_rule(int n) {
    QuadratureRule rule;
    for (int i = 1; i <= n; ++i) {
        long double z = std::cos(PI * (i - 0.25) / (n + 0.5));
        long double dp = 1.0L;
        for (int iteration = 0; iteration < 100; ++iteration) {
            long double p0 = 1.0L, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1.0L);
            const long double step = p1 / dp;
            z -= step;
            if (std::fabs(static_cast<double>(step)) < 1e-19) break;
        }
        rule.x.push_back(static_cast<double>(0.5L * (1.0L - z)));
        rule.w.push_back(static_cast<double>(1.0L / ((1.0L - z * z) * dp * dp)));
    }
    return rule;
}

// theta = pi - 2 (p/r0) int_0^1 du / sqrt(1 - V(r0/u)/Er - (p u/r0)^2), with u = 1 - s^2 to remove the
// endpoint singularity; 32-point Gauss-Legendre on 16 panels in s (about 1e-10 rad).
double reference_deflection(const std::function<double(double)>& V, double Er, double p, double r0) {
    static const QuadratureRule rule = gauss_legendre_rule(32);
    constexpr int panels = 16;
    long double sum = 0.0L;
    for (int panel = 0; panel < panels; ++panel)
        for (std::size_t k = 0; k < rule.x.size(); ++k) {
            const double s = (panel + rule.x[k]) / panels;
            const double u = 1.0 - s * s;
            sum +=
                rule.w[k] / panels * 2.0 * s / std::sqrt(1.0 - V(r0 / u) / Er - (p * u / r0) * (p * u / r0));
        }
    return PI - 2.0 * (p / r0) * static_cast<double>(sum);
}

// Si on Si at a given reduced energy and reduced impact parameter (COULOMB: take Za = Zb = 14).
struct ReducedCollision {
    Particle projectile, target;
    double a, p;
};

ReducedCollision reduced_collision(const InteractionPotential& v, double eps, double beta) {
    ReducedCollision c;
    c.a = screening_length(14, 14, v);
    c.target = atom(28.0855, 14);
    c.projectile = atom(28.0855, 14, eps / (c.a * REDUCED_ENERGY_FACTOR * 0.5 / 14 / 14));
    c.p = beta * c.a;
    return c;
}

// The same with its closest approach by bisection and its angle by the reference quadrature.
struct ReducedCase : ReducedCollision {
    double x0, theta;
};

ReducedCase reduced_case(const InteractionPotential& v, double eps, double beta) {
    ReducedCase c{reduced_collision(v, eps, beta), 0.0, 0.0};
    const double Er = c.projectile.E * c.target.m / (c.projectile.m + c.target.m);
    const auto V = [&](double r) { return interaction_potential(r, c.a, 14, 14, v); };
    const double r0 = bisect_closest_approach(V, Er, c.p);
    c.x0 = r0 / c.a;
    c.theta = reference_deflection(V, Er, c.p, r0);
    return c;
}

// Reduced energies 1e-3 ... 1e3 by quarter decades times reduced impact parameters 1e-4 ... 10 by sixth
// decades.
std::vector<std::pair<double, double>> reduced_grid() {
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i <= 24; ++i)
        for (int j = 0; j <= 30; ++j)
            grid.emplace_back(std::pow(10.0, -3.0 + 0.25 * i), std::pow(10.0, -4.0 + j / 6.0));
    return grid;
}

double rutherford(double Za, double Zb, double Er, double p) {
    return 2.0 * std::atan(Za * Zb * Q * Q / (8.0 * PI * EPS0 * Er * p));
}

TEST(CoulombCollision, RutherfordForEveryIntegralThatAcceptsIt) {
    const struct {
        double Za, Zb, m1, m2, E1, p;
        ScatteringIntegral integral;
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
        const double Er = c.E1 * target.m / (projectile.m + target.m);
        const auto result =
            collide(projectile, target, c.p, pair_options(potential::COULOMB{c.Za, c.Zb}, c.integral));
        const double expected = rutherford(c.Za, c.Zb, Er, c.p);
        EXPECT_NEAR(result.theta, expected, c.relative_tolerance * expected) << variant_name(c.integral);
        EXPECT_EQ(result.asymptotic_deflection, 0.0);
    }
    EXPECT_NEAR(rutherford(1, 1, 500 * EV, 1e-10), 0.0287973007, 1e-10);
}

TEST(CoulombCollision, ClosedFormClosestApproachAndHeadOnCollision) {
    const potential::COULOMB coulomb{2, 14};
    const Particle projectile = atom(4, 2, 1000 * EV);
    const Particle target = atom(28, 14);
    const double Er = projectile.E * target.m / (projectile.m + target.m);
    const double a = screening_length(0, 0, coulomb);
    // Any rootfinder: the closed form, whatever its configuration.
    const Rootfinder broken = rootfinder::CPR{0, 0, -1, -1, -1, -1, -1, false};
    const double charge_product = 2.0 * 14.0 * (Q * Q);
    for (double p : {0.0, 0.2e-10, 1e-10}) {
        const double x0 = closest_approach(projectile, target, p, coulomb, broken);
        const double r0 = x0 * a;
        EXPECT_NEAR(
            r0, bisect_closest_approach([&](double r) { return 28 * Q * Q / (4 * PI * EPS0 * r); }, Er, p),
            1e-12 * r0);
        // The exact double: the sum of the two quotients.
        const double s = PI * EPS0 * Er * p;
        const double root = std::sqrt(charge_product * charge_product + 64.0 * (s * s));
        EXPECT_EQ(x0, (charge_product / Er / PI / EPS0 * 0.125 + root / Er / PI / EPS0 * 0.125) / a);
    }
    EXPECT_NEAR(closest_approach(projectile, target, 0.0, coulomb, broken) * a,
                28 * Q * Q / (4 * PI * EPS0 * Er), 1e-25);
    for (const ScatteringIntegral& integral :
         {ScatteringIntegral{integral::GAUSS_MEHLER{50}}, ScatteringIntegral{integral::GAUSS_LEGENDRE{}}}) {
        const auto head_on = collide(projectile, target, 0.0, pair_options(coulomb, integral, broken));
        EXPECT_EQ(head_on.theta, PI);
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
            const auto result = collide(projectile, target, p, pair_options(potential::COULOMB{0, 0}, integral));
            EXPECT_EQ(result.theta, 0.0) << variant_name(integral);
            EXPECT_EQ(result.psi, 0.0);
            EXPECT_EQ(result.recoil_energy, 0.0);
            EXPECT_EQ(result.asymptotic_deflection, 0.0);
            EXPECT_EQ(result.normalized_closest_approach, 0.0);
        }
    // Like any COULOMB pair, it is refused by the integrals of the screened potentials.
    EXPECT_NE(failure(projectile, target, 1e-10, pair_options(potential::COULOMB{0, 0})).find("Screened Coulomb"),
              std::string::npos);
}

TEST(BinaryCollision, ConservesEnergyAndMomentumForUnequalMasses) {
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
        ASSERT_GT(r.theta, 0.01);
        const double E_after = c.E1 - r.recoil_energy;
        const double p_before = std::sqrt(2 * projectile.m * c.E1);
        const double p_projectile = std::sqrt(2 * projectile.m * E_after);
        const double p_recoil = std::sqrt(2 * target.m * r.recoil_energy);
        EXPECT_NEAR(p_projectile * std::cos(r.psi) + p_recoil * std::cos(r.psi_recoil), p_before,
                    1e-12 * p_before);
        EXPECT_NEAR(p_projectile * std::sin(r.psi), p_recoil * std::sin(r.psi_recoil), 1e-12 * p_before);
        EXPECT_NEAR(r.psi_recoil, (PI - r.theta) / 2, 1e-12);
    }
}

TEST(BinaryCollision, EqualMassesHalveTheAngles) {
    const auto r = collide(atom(28, 14, 1000 * EV), atom(28, 14), 0.5e-10, pair_options(potential::KR_C{}));
    EXPECT_NEAR(r.psi, r.theta / 2, 1e-12);
    EXPECT_NEAR(r.psi_recoil, (PI - r.theta) / 2, 1e-12);
    const double a = screening_length(14, 14, potential::KR_C{});
    EXPECT_NEAR(r.asymptotic_deflection, a * r.normalized_closest_approach * std::sin(r.theta / 2), 1e-25);
}

TEST(BinaryCollision, GaussMehlerWithoutPointsIsHeadOn) {
    const Particle projectile = atom(4, 2, 1000 * EV);
    const Particle target = atom(28, 14);
    const auto r =
        collide(projectile, target, 1e-10, pair_options(potential::KR_C{}, integral::GAUSS_MEHLER{0}));
    EXPECT_EQ(r.theta, PI);
    EXPECT_EQ(r.psi, std::atan2(std::sin(PI), 4.0 / 28.0 + std::cos(PI)));
    EXPECT_NEAR(r.recoil_energy, 4.0 * 4 * 28 / (32.0 * 32.0) * projectile.E, 1e-12 * projectile.E);
}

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

TEST(BinaryCollision, NaNDeflectionIsReturnedNotThrown) {
    // One Newton step accepted whatever its size leaves x0 far inside the true turning point.
    const Particle projectile = atom(28, 14, -1000 * EV);
    const BinaryCollisionGeometry geometry{0.5, 0.5e-10, 2e-9};
    const auto outcome = calculate_binary_collision(
        projectile, atom(28, 14), geometry,
        pair_options(potential::KR_C{}, integral::MENDENHALL_WELLER{}, rootfinder::NEWTON{1, 1e300}));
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
    const rootfinder::CPR cpr{2, 100, 1e-10, 1e-10, 1e-12, 1e10, 1e-20, true};
    const auto cpr_with = [&](auto change) {
        rootfinder::CPR changed = cpr;
        change(changed);
        return pair_options(lj, integral::GAUSS_MEHLER{10}, changed);
    };
    const std::string derivative_free_hint =
        " does not have an implemented derivative. Try using the derivative free CPR-rootfinder.\n";
    const std::string ww_text = "W-W cubic spline interaction potential.";
    const double ww_a = screening_length(18, 18, potential::WW{});
    const std::string cpr_context =
        "Numerical error: CPR rootfinder failed for " + lj_text + " at 100 eV with p = 1 A.";
    // The weighted function that the CPR search sees.
    const auto g_lj = [&](double r) {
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
    for (const auto& c : cases)
        EXPECT_EQ(failure(projectile, target, p, c.options), c.report);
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
