#include "collision/scattering_integrals.h"

#include "collision/interactions.h"
#include "collision/root_finders.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "core/overloaded.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <limits>

namespace corvane {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// --- Mendenhall-Weller

// Mendenhall and Weller's angle (Nucl. Instrum. Methods B 58 (1991) 11). With u = r0/r = sin t,
//     theta = pi - 2 (beta/x0) * integral over t in [0, pi/2] of cos(t) F(x0 / sin t),
//     F(x) = (1 - phi(x)/(x eps) - beta^2/x^2)^(-1/2),
// by the four-point Lobatto rule, weights (pi/4)(1, 5, 5, 1)/6: hence the -1/12 (the double written) and
// the 5. Its ends give 1 (far out) and lambda (the limit at r0); its inner nodes t = (pi/4)(1 -+ 1/sqrt 5)
// enter by their sines and cosines to four digits (0.42065 and 0.90722), each node's cosine the other's sine.
constexpr double MW_SIN_T1 = 0.4206;
constexpr double MW_COS_T1 = 0.9072;
constexpr double MW_SIN_T2 = 0.9072;
constexpr double MW_COS_T2 = 0.4206;

double mendenhall_weller(const Collision& c, const InteractionPotential& potential) {
    const double eps = reduced_energy_per_joule(c.a, c.m1, c.Z1, c.m2, c.Z2) * c.E1;
    const double beta = c.p / c.a;
    const double x0 = c.x0;
    return screening::with_screening_terms(potential, [&](const auto& terms) {
        const double dphi_x0 = screening::screening_sum_and_derivative(terms, x0).dphi;
        const double lambda = std::pow(0.5 + 0.5 * (beta * beta) / (x0 * x0) - 0.5 * dphi_x0 / eps, -0.5);
        const auto F = [&](double x) {
            return std::pow(1.0 - screening::screening_sum(terms, x) / x / eps - (beta * beta) / (x * x), -0.5);
        };
        return PI * (1.0 + -0.08333333333333333 * (beta / x0) *
                               ((1.0 + lambda) +
                                5.0 * (MW_COS_T1 * F(x0 / MW_SIN_T1) + MW_COS_T2 * F(x0 / MW_SIN_T2))));
    });
}

// --- MAGIC

// Biersack and Haggmark's MAGIC (Nucl. Instrum. Methods 174 (1980) 257): the angle in closed form from the
// closest approach and the radius of curvature there, corrected by five constants fitted to the integral of
// each screening function. All five are dimensionless: C1, C2 and C3 in units of sqrt(eps), C4 and C5 in
// units of eps. MOLIERE and ZBL take C4 > C5 like KR_C (in the other order MAGIC is up to 40 % off the
// integral for these two); TRIDYN has its own fit to the Kr-C function.
struct MagicFit {
    double C1, C2, C3, C4, C5;
};
constexpr MagicFit MAGIC_TRIDYN{1.0144, 0.235809, 0.126, 69350, 83550};
constexpr MagicFit MAGIC_MOLIERE{0.6743, 0.009611, 0.005175, 10.0, 6.314};
constexpr MagicFit MAGIC_KR_C{0.7887, 0.01166, 0.006913, 17.16, 10.79};
constexpr MagicFit MAGIC_ZBL{0.99229, 0.011615, 0.0071222, 14.813, 9.3066};

// The potential's fit; refuses a potential that has none.
const MagicFit& magic_fit(const InteractionPotential& potential) {
    if (std::holds_alternative<potential::TRIDYN>(potential)) return MAGIC_TRIDYN;
    if (std::holds_alternative<potential::MOLIERE>(potential)) return MAGIC_MOLIERE;
    if (std::holds_alternative<potential::KR_C>(potential)) return MAGIC_KR_C;
    if (std::holds_alternative<potential::ZBL>(potential)) return MAGIC_ZBL;
    throw Error("Input error: unimplemented interaction potential " + to_string(potential) +
                " for MAGIC algorithm. Use a screened Coulomb potential.");
}

double magic(const Collision& c, const InteractionPotential& potential) {
    const MagicFit& C = magic_fit(potential);
    // V(r) = k phi(r/a) / r, and the reduced energy in MAGIC's own order of operations.
    const double k = c.Z1 * c.Z2 * Q * Q * 0.25 / PI / EPS0;
    const double eps = c.Er / (k / c.a);
    const auto [phi0, dphi0] = phi_and_dphi(c.x0, potential);
    const double V0 = (k / c.r0) * phi0;
    const double dV = (k / (c.a * c.r0)) * dphi0 - V0 / c.r0;
    const double rho = -2.0 * (c.Er - V0) / dV; // radius of curvature at closest approach
    const double B = c.p / c.a;
    const double Rc = rho / c.a;
    const double sqrt_eps = std::sqrt(eps);
    const double alpha = 1.0 + C.C1 / sqrt_eps;
    const double beta = (C.C2 + sqrt_eps) / (C.C3 + sqrt_eps);
    const double gamma = (C.C4 + eps) / (C.C5 + eps);
    const double A = 2.0 * alpha * eps * std::pow(B, beta);
    const double G = gamma / (std::sqrt(1.0 + A * A) - A);
    const double delta = A * (c.x0 - B) / (1.0 + G);
    return 2.0 * std::acos((B + Rc + delta) / (c.x0 + Rc));
}

// --- the Gauss quadratures

// A Gauss quadrature gives the angle, or the node at which its integrand turned complex.
struct GaussOutcome {
    double theta;
    bool complex;
    double node;
};

// COULOMB with both charges 0 is no interaction, and its screening length (the ZBL form of the charges) is
// infinite: there is no reduced closest approach to integrate from (x0 = 0, r0 = 0 * inf). Such a pair
// deflects nothing; the quadratures, which alone serve COULOMB, give it that angle.
bool without_interaction(const InteractionPotential& potential) {
    const auto* coulomb = std::get_if<potential::COULOMB>(&potential);
    return coulomb && coulomb->Za == 0.0 && coulomb->Zb == 0.0;
}
constexpr GaussOutcome kNoDeflection{0.0, false, 0.0};

void refine_closest_approach(Collision& c, const InteractionPotential& potential) {
    c.x0 = refined_closest_approach(c.x0, c.a, c.Z1, c.Z2, c.Er, c.p, potential);
    c.r0 = c.x0 * c.a;
}

// The fixed Newton tolerance can leave the closest approach a little inside the turning point, where the
// Gauss integrand near r0 turns complex. Such a collision is taken again on the refined root; only an
// integrand that is still complex stops the run. The quadrature takes the collision by value: a copy of its
// own stays in registers across the calls of the potential.
template <class Quadrature, class Complex>
double gauss_with_refinement(Collision& c, const InteractionPotential& potential, Quadrature quadrature,
                             Complex complex_error) {
    for (bool refined = false;; refined = true) {
        const GaussOutcome outcome = quadrature(c);
        if (!outcome.complex) [[likely]]
            return outcome.theta;
        if (refined) throw complex_error(c, outcome.node);
        refine_closest_approach(c, potential);
    }
}

// --- Gauss-Legendre

// The five-point Gauss-Legendre rule on [0, 1] in x, with r = r0 / (1 - x^2), which takes the singularity at
// r0 out of the integrand. Nodes and weights as written, to six or seven digits: the exact nodes are 0.5,
// 0.5 -+ 0.26923466 and 0.5 -+ 0.45308992, the weights 64/225 and (322 -+ 13 sqrt 70)/1800 (0.28444444,
// 0.23931434 and 0.11846344); those written sum to 1.0000005.
constexpr double GAUSS_LEGENDRE_NODES[5] = {0.5, 1.0 - 0.7692345, 0.7692345, 1.0 - 0.95309, 0.95309};
constexpr double GAUSS_LEGENDRE_WEIGHTS[5] = {0.2844445, 0.2393145, 0.2393145, 0.1184635, 0.1184635};

GaussOutcome gauss_legendre(const Collision& c, const InteractionPotential& potential) {
    if (without_interaction(potential)) return kNoDeflection;
    const auto& x = GAUSS_LEGENDRE_NODES;
    const auto& w = GAUSS_LEGENDRE_WEIGHTS;
    double term[5];
    for (int i = 0; i < 5; ++i) {
        const double u = 1.0 - x[i] * x[i];
        const double V = interaction_potential(c.r0 / u, c.a, c.Z1, c.Z2, potential);
        const double s = c.p * u / c.r0;
        term[i] = x[i] * 4.0 * c.p / (c.r0 * std::sqrt(1.0 - V / c.Er - s * s));
        if (std::isnan(term[i])) return {NaN, true, x[i]};
    }
    return {PI - ((((w[0] * term[0] + w[1] * term[1]) + w[2] * term[2]) + w[3] * term[3]) + w[4] * term[4]),
            false, 0.0};
}

Error gauss_legendre_complex(const Collision& c, double node) {
    return Error(fmt::format("Numerical error: Gauss-Legendre scattering integrand complex. Likely incorrect "
                             "distance of closest approach Er = {}, r0 = {} A, p = {} A - check root-finder.",
                             num(c.Er / EV), num(c.r0 / ANGSTROM), num(c.p / ANGSTROM)))
        .with_context(fmt::format("Numerical error: NaN in Gauss-Legendre scattering integral at x = {} with "
                                  "Er = {} eV and p = {} A.",
                                  num(node), num(c.Er / EV), num(c.p / ANGSTROM)));
}

// --- Gauss-Mehler

// The node and weight lists of a Gauss-Mehler quadrature this long could not reasonably be held; the nodes
// are computed on the fly, so this bounds the work of one collision instead.
constexpr std::size_t MAX_GAUSS_MEHLER_POINTS = std::size_t{1} << 24;

// The upper bound on the points, checked where a collision uses them; the input refuses zero points.
void check_gauss_mehler_point_limit(std::size_t n) {
    if (n > MAX_GAUSS_MEHLER_POINTS)
        throw Error(
            fmt::format("Input error: Gauss-Mehler scattering integral with n_points = {} is too large; "
                        "use at most {} points.",
                        n, MAX_GAUSS_MEHLER_POINTS));
}

// Gauss-Mehler node i of n (from 1): t = (2i - 1) pi / (4n), at u = r0/r = cos t.
double gauss_mehler_node_angle(std::size_t i, double dn) {
    return ((2.0 * static_cast<double>(i) - 1.0) * 0.25 / dn) * PI;
}

// The sum as it stands, pi - sum of w (p/r0) / sqrt(1 - V/Er - (u p/r0)^2), for the potentials that have no
// difference form.
GaussOutcome plain_gauss_mehler(const Collision& c, const InteractionPotential& potential, std::size_t n) {
    const double dn = static_cast<double>(n);
    double sum = -0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double t = gauss_mehler_node_angle(i, dn);
        const double x = std::cos(t);
        const double w = (PI / dn) * std::sin(t);
        const double V = interaction_potential(c.r0 / x, c.a, c.Z1, c.Z2, potential);
        const double s = x * c.p / c.r0;
        const double term = (c.p / c.r0) / std::sqrt(1.0 - V / c.Er - s * s);
        if (std::isnan(term)) return {NaN, true, x};
        sum += w * term;
    }
    return {PI - sum, false, 0.0};
}

Error gauss_mehler_complex(const Collision& c, double node) {
    return Error(
               fmt::format("Numerical error: Gauss-Mehler scattering integrand complex. Likely incorrect "
                           "distance of closest approach Er = {} eV r0 = {} A, p = {} A - check root-finder.",
                           num(c.Er / EV), num(c.r0 / ANGSTROM), num(c.p / ANGSTROM)))
        .with_context(
            fmt::format("Numerical error: NaN in Gauss-Mehler scattering integral at x = {} with Er "
                        "= {} eV and p = {} A.",
                        num(node), num(c.Er / EV), num(c.p / ANGSTROM)));
}

// exp(z) - 1 for z <= 0. Below -ln 2 the difference lies in (-1, -1/2] and comes out of exp as exactly as out
// of expm1, which costs more there.
double exp_minus_one(double z) {
    return z < -LN_2 ? std::exp(z) - 1.0 : std::expm1(z);
}

// Gauss-Mehler on the exact root x0 for V(r)/Er = phi(x) / (eps x), x = r/a, phi(x) = sum of c_i exp(-b_i x).
// The plain sum is pi - sum of w B / sqrt(F) with w = (pi/n) sin t, B = p/r0 and F = 1 - V/Er - (B u)^2, a
// difference of nearly equal terms next to r0. Taken term by term as its difference from its value 0 at r0,
// with d = 1 - u and y = x - x0 = x0 d/u, F = P + (B sin t)^2 with
//     P = sum of c_i exp(-b_i x0) (d - u (exp(-b_i y) - 1)) / (eps x0),
// all terms of one sign. And as the sum of w B / (B sin t) is pi, the angle is (pi/n) times the sum of
// 1 - B sin t / sqrt(F) = P / (F + B sin t sqrt(F)): the same rule on the same function, with no difference
// of nearly equal terms left and no negative angle for a repulsive potential. F_at_root, 0 on the exact
// root, is added to every F.
template <std::size_t N>
GaussOutcome difference_gauss_mehler(const Collision& c, const screening::ScreeningTerm (&terms)[N],
                                     double eps, double F_at_root, std::size_t n) {
    if (n == 0) return {PI, false, 0.0}; // no nodes: nothing subtracted from pi
    // c_i exp(-b_i x0) / (eps x0)
    double at_root[N];
    for (std::size_t k = 0; k < N; ++k)
        at_root[k] = terms[k].c * std::exp(-terms[k].b * c.x0) / (eps * c.x0);
    const double B = c.p / c.r0;
    const double dn = static_cast<double>(n);
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double t = gauss_mehler_node_angle(i, dn);
        const double u = std::cos(t);
        const double sin_t = std::sin(t);
        const double d = sin_t * sin_t / (1.0 + u);
        const double y = c.x0 * d / u;
        double P = F_at_root;
        for (std::size_t k = 0; k < N; ++k)
            P += at_root[k] * (d - u * exp_minus_one(-terms[k].b * y));
        const double Bs = B * sin_t;
        const double F = P + Bs * Bs;
        const double term = P / (F + Bs * std::sqrt(F));
        if (std::isnan(term)) return {NaN, true, u};
        sum += term;
    }
    return {PI * (sum / dn), false, 0.0};
}

// COULOMB as the screening function phi = 1.
constexpr screening::ScreeningTerm UNSCREENED[] = {{1.0, 0.0}};

GaussOutcome gauss_mehler(const Collision& c, const InteractionPotential& potential, std::size_t n) {
    if (without_interaction(potential)) return kNoDeflection;
    if (is_screened_coulomb(potential)) {
        const ScreenedClosestApproach closest = screened_closest_approach(c.a, c.Z1, c.Z2, c.Er, c.p);
        return screening::with_screening_terms(potential, [&](const auto& terms) {
            // The refinement leaves the function at r0 not negative, at round-off, and the difference form
            // takes the root as exact. A negative value (a root the refinement found nothing to refine
            // against) is kept, so that the integrand turns complex next to it as the plain one does; it is
            // the function at r0 as the refinement evaluates it, since one double off can be negative.
            const double F_at_root = closest.value(terms, c.r0 / c.a) / c.x0;
            return difference_gauss_mehler(c, terms, closest.eps, F_at_root >= 0.0 ? 0.0 : F_at_root, n);
        });
    }
    if (const auto* coulomb = std::get_if<potential::COULOMB>(&potential)) {
        // Its closed-form root needs no refinement.
        const double eps = reduced_energy(c.Er, c.a, coulomb->Za, coulomb->Zb);
        return difference_gauss_mehler(c, UNSCREENED, eps, 0.0, n);
    }
    return plain_gauss_mehler(c, potential, n);
}

// Gauss-Mehler's first node lies pi^2 / (32 n^2) from the turning point (3e-7 for n = 1000), far inside the
// Newton tolerance: a root that errs outwards by less than that gives no NaN but puts the node beside the
// singularity and the angle far off; and the difference form takes the root as exact. Its root is therefore
// always refined first.
double gauss_mehler_on_refined_root(Collision& c, const InteractionPotential& potential, std::size_t n) {
    check_gauss_mehler_point_limit(n);
    refine_closest_approach(c, potential);
    const Collision at = c; // a copy of its own stays in registers across the calls of the potential
    const GaussOutcome outcome = gauss_mehler(at, potential, n);
    if (outcome.complex) throw gauss_mehler_complex(c, outcome.node);
    return outcome.theta;
}

} // namespace

double deflection_angle(Collision& c, const InteractionPotential& potential,
                        const ScatteringIntegral& integral) {
    return std::visit(
        Overloaded{
            [&](const integral::MENDENHALL_WELLER&) { return mendenhall_weller(c, potential); },
            [&](const integral::MAGIC&) { return magic(c, potential); },
            [&](const integral::GAUSS_MEHLER& v) {
                return gauss_mehler_on_refined_root(c, potential, v.n_points);
            },
            [&](const integral::GAUSS_LEGENDRE&) {
                return gauss_with_refinement(
                    c, potential, [&](const Collision at) { return gauss_legendre(at, potential); },
                    gauss_legendre_complex);
            },
        },
        integral);
}

} // namespace corvane
