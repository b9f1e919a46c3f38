#pragma once
// Collisions for the tests of the collision kernel: atoms, one-pair options, the run's report of a failure,
// and independent references (the closest approach by bisection, the angle by a fine quadrature).
#include "collision/bca.h"
#include "collision/models.h"
#include "collision/interactions.h"
#include "collision/options.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::collision_cases {

inline Particle atom(double m_amu, double Z, double E = 0.0) {
    Particle p;
    p.m = m_amu * AMU;
    p.Z = Z;
    p.E = E;
    return p;
}

inline Options pair_options(InteractionPotential potential,
                            ScatteringIntegral integral = integral::MENDENHALL_WELLER{},
                            Rootfinder rootfinder = rootfinder::DEFAULTNEWTON{}) {
    Options options;
    options.interaction_potential = {{potential}};
    options.scattering_integral = {{integral}};
    options.root_finder = {{rootfinder}};
    return options;
}

inline BinaryCollisionResult collide(const Particle& projectile, const Particle& target, double p,
                                     const Options& options) {
    const auto outcome = calculate_binary_collision(projectile, target, {0.0, p, 1e-10}, options);
    if (!outcome) throw std::runtime_error(outcome.error());
    return *outcome;
}

// The run's report of a collision that stops it.
inline std::string failure(const Particle& projectile, const Particle& target, double p,
                           const Options& options) {
    try {
        const auto outcome = calculate_binary_collision(projectile, target, {0.0, p, 1e-10}, options);
        return outcome ? "no failure" : "error value: " + outcome.error();
    } catch (const Error& e) {
        return e.report();
    }
}

inline std::string report(const std::string& context, const std::string& cause) {
    return context + "\n\nCaused by:\n" + cause + "\n";
}

// Largest root of 1 - V(r)/Er - p^2/r^2 by bisection, from far outside inwards.
inline double bisect_closest_approach(const std::function<double(double)>& V, double Er, double p) {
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
inline QuadratureRule gauss_legendre_rule(int n) {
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
inline double reference_deflection(const std::function<double(double)>& V, double Er, double p,
                                   double r0) {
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

inline ReducedCollision reduced_collision(const InteractionPotential& v, double eps, double beta) {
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

inline ReducedCase reduced_case(const InteractionPotential& v, double eps, double beta) {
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
inline std::vector<std::pair<double, double>> reduced_grid() {
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i <= 24; ++i)
        for (int j = 0; j <= 30; ++j)
            grid.emplace_back(std::pow(10.0, -3.0 + 0.25 * i), std::pow(10.0, -4.0 + j / 6.0));
    return grid;
}

} // namespace corvane::collision_cases
