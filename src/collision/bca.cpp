#include "collision/bca.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "collision/interactions.h"
#include "collision/options.h"
#include "core/overloaded.h"
#include "collision/particle.h"

#include <vorlak/chebyshev.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace corvane {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The node and weight lists of a Gauss-Mehler quadrature this long could not reasonably be held; the nodes
// are computed on the fly, so this bounds the work of one collision instead.
constexpr std::size_t MAX_GAUSS_MEHLER_POINTS = std::size_t{1} << 24;
// Interpolation matrices of a higher degree (more than a gigabyte each) are not built.
constexpr std::size_t MAX_CPR_DEGREE = 11584;

// Lower end of every CPR search interval, m.
constexpr double CPR_LOWER = 1e-15;

double relative_energy(const Particle& projectile, const Particle& target) {
    return projectile.E * target.m / (projectile.m + target.m);
}

// --- Newton

struct NewtonOutcome {
    bool converged;
    double x;
    double error;
};

// x <- x - f/f' until the squared step is below the tolerance.
template <class Step>
NewtonOutcome newton_iterate(double x, std::size_t max_iterations, double tolerance, Step step) {
    double error = tolerance + 1.0;
    for (std::size_t i = 0; i < max_iterations; ++i) {
        const double x_new = x - step(x);
        error = (x_new - x) * (x_new - x);
        if (tolerance > error) return {true, x_new, error};
        x = x_new;
    }
    return {false, x, error};
}

std::string newton_context(const InteractionPotential& potential, double E1, double p) {
    return fmt::format("Numerical error: Newton rootfinder failed for {} at {} eV with p = {} A.",
                       to_string(potential), num(E1 / EV), num(p / ANGSTROM));
}

Expected<double> newton_iteration(double a, double Za, double Zb, double Ma, double Mb, double E, double p,
                                  const InteractionPotential& potential, std::size_t max_iterations,
                                  double tolerance);

double newton_closest_approach(double a, const Particle& projectile, const Particle& target, double p,
                               const InteractionPotential& potential, std::size_t max_iterations,
                               double tolerance) {
    auto x0 = newton_iteration(a, projectile.Z, target.Z, projectile.m, target.m, projectile.E, p, potential,
                               max_iterations, tolerance);
    if (!x0) throw Error(x0.error()).with_context(newton_context(potential, projectile.E, p));
    return *x0;
}

// --- CPR

// Length L of the search interval [1e-15, p + L].
double cpr_search_length(const InteractionPotential& potential) {
    return std::visit(
        Overloaded{
            [](const potential::LENNARD_JONES_12_6& v) { return v.sigma; },
            [](const potential::LENNARD_JONES_65_6& v) { return v.sigma; },
            [](const potential::MORSE& v) { return (v.alpha * v.r0 - 0.6931471805599453) / v.alpha; },
            [](const potential::WW&) { return 5e-9; },
            [](const auto&) { return 1e-9; },
        },
        potential);
}

// Weight that keeps the singularity-free function of order one over the search interval.
double cpr_weight(double r, double p, const InteractionPotential& potential) {
    return std::visit(
        Overloaded{
            [&](const potential::LENNARD_JONES_12_6& v) { return 1.0 / (1.0 + std::pow(r / v.sigma, 11)); },
            [&](const potential::LENNARD_JONES_65_6& v) { return 1.0 / (1.0 + std::pow(r / v.sigma, 6)); },
            [&](const potential::MORSE& v) { return 1.0 / (1.0 + (v.alpha * r) * (v.alpha * r)); },
            [&](const potential::WW&) { return 1.0; },
            [&](const potential::KRC_MORSE& v) { return 1.0 / (1.0 + (v.alpha * r) * (v.alpha * r)); },
            [&](const potential::FOUR_EIGHT& v) {
                const double r2 = r * r;
                const double r4 = r2 * r2;
                return 1.0 / (1.0 + r4 * r4 / v.beta);
            },
            // The screened potentials (COULOMB's function refuses every evaluation anyway).
            [&](const auto&) { return 1.0 / (1.0 + (r / p) * (r / p)); },
        },
        potential);
}

// Largest degree of the interpolants that a search with these parameters may build.
std::size_t largest_cpr_degree(std::size_t n0, std::size_t nmax) {
    const std::size_t stop = (nmax / 2 + 3) / 4; // doubling stops once N >= stop (4 N >= floor(nmax / 2))
    std::size_t N = n0;
    while (N < stop)
        N *= 2;
    return N > std::numeric_limits<std::size_t>::max() / 2 ? std::numeric_limits<std::size_t>::max() : 2 * N;
}

Error cpr_memory_error(const rootfinder::CPR& parameters) {
    return Error(
        fmt::format("Input error: CPR rootfinder with n0 = {} and nmax = {} ran out of memory for its "
                    "Chebyshev interpolants.",
                    parameters.n0, parameters.nmax));
}

// --- polynomial

// The coefficient format of the polynomial failure: a whole number gets ".0", a magnitude below 1e-4 or from
// 1e16 up is written with an exponent ("1e16", "-1.0000000000000001e-20").
std::string coefficient_text(double value) {
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && value != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        char buffer[40];
        const char* end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        const char* e = buffer;
        while (*e != 'e')
            ++e;
        std::string text(static_cast<const char*>(buffer), e);
        text += 'e';
        const char* digits = e + 1;
        if (*digits == '-')
            text += *digits++;
        else if (*digits == '+')
            ++digits;
        while (digits + 1 < end && *digits == '0')
            ++digits;
        text.append(digits, end);
        return text;
    }
    std::string text = num(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string coefficient_list_text(const std::vector<double>& coefficients) {
    std::string text = "[";
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        if (i > 0) text += ", ";
        text += coefficient_text(coefficients[i]);
    }
    return text + "]";
}

// --- integrals

// Everything an integral needs of one collision.
struct Collision {
    double m1, Z1, E1;
    double m2, Z2;
    double p;
    double a;  // screening length
    double Er; // relative energy
    double x0; // r0 / a
    double r0;
};

double mendenhall_weller(const Collision& c, const InteractionPotential& potential) {
    if (!is_screened_coulomb(potential)) screening::refuse_screening(potential);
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
                               ((1.0 + lambda) + 5.0 * (0.9072 * F(x0 / 0.4206) + 0.4206 * F(x0 / 0.9072))));
    });
}

struct MagicConstants {
    double C1, C2, C3, C4, C5;
};

double magic(const Collision& c, const InteractionPotential& potential) {
    // The published fits; MOLIERE and ZBL take C4 > C5 like KR_C (in the other order MAGIC is up to 40 %
    // off the integral for these two).
    MagicConstants C;
    if (std::holds_alternative<potential::TRIDYN>(potential))
        C = {1.0144, 0.235809, 0.126, 69350, 83550};
    else if (std::holds_alternative<potential::MOLIERE>(potential))
        C = {0.6743, 0.009611, 0.005175, 10.0, 6.314};
    else if (std::holds_alternative<potential::KR_C>(potential))
        C = {0.7887, 0.01166, 0.006913, 17.16, 10.79};
    else if (std::holds_alternative<potential::ZBL>(potential))
        C = {0.99229, 0.011615, 0.0071222, 14.813, 9.3066};
    else
        throw Error("Input error: unimplemented interaction potential " + to_string(potential) +
                    " for MAGIC algorithm. Use a screened Coulomb potential.");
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

GaussOutcome gauss_legendre(const Collision& c, const InteractionPotential& potential) {
    if (without_interaction(potential)) return kNoDeflection;
    const double x[5] = {0.5, 1.0 - 0.7692345, 0.7692345, 1.0 - 0.95309, 0.95309};
    const double w[5] = {0.2844445, 0.2393145, 0.2393145, 0.1184635, 0.1184635};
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

// A step this small relative to x is down to the last few doubles.
constexpr double FEW_DOUBLES = 0x1p-50;

// Newton from x until its step is down to a few doubles; NaN when it leaves (0, inf) or does not settle.
// `ratio` is f / f' at a point.
template <class Ratio> double settled_newton(Ratio ratio, double x) {
    for (int i = 0; i < 64; ++i) {
        const double next = x - ratio(x);
        if (!(next > 0.0 && next < INF)) return NaN;
        if (std::fabs(next - x) <= FEW_DOUBLES * x) return next;
        x = next;
    }
    return NaN;
}

// Brackets the turning point next to start: lo < hi with f(lo) < 0 <= f(hi), walking away from start in
// doubling steps. False when f turns NaN or no sign change lies on that side.
template <class F> bool bracket_turning_point(F f, double start, double& lo, double& hi) {
    const double f_start = f(start);
    if (std::isnan(f_start)) return false;
    const bool outwards = f_start < 0.0;
    // At least the smallest double, so that the walk moves from a start too small for a relative step.
    double step = std::max(FEW_DOUBLES * start, std::numeric_limits<double>::denorm_min());
    lo = hi = start;
    for (;;) {
        const double x = outwards ? start + step : std::fmax(start - step, 0.0);
        const double value = f(x);
        if (!(x < INF) || std::isnan(value)) return false;
        const bool negative = value < 0.0;
        if (negative != outwards) { // the sign has changed
            (outwards ? hi : lo) = x;
            return true;
        }
        if (x == 0.0) return false;
        (outwards ? lo : hi) = x;
        step *= 2.0;
    }
}

// The smallest double of (lo, hi] at which f is not negative, by halving.
template <class F> double close_bracket(F f, double lo, double hi) {
    for (;;) {
        const double mid = lo + (hi - lo) / 2.0;
        if (!(mid > lo && mid < hi)) return hi;
        const double value = f(mid);
        if (std::isnan(value)) return hi;
        (value < 0.0 ? lo : hi) = mid;
    }
}

// The smallest double next to start at which f is not negative; fallback when f gives no bracket there.
template <class F> double turning_point_next_to(F f, double start, double fallback) {
    double lo, hi;
    if (!bracket_turning_point(f, start, lo, hi)) return fallback;
    return close_bracket(f, lo, hi);
}

// The reduced closest approach to the last double: the smallest x at which the closest-approach function is
// not negative, so that the integrand's square root is real from r0 outwards. Newton from the value found
// comes within a few doubles (potentials without a derivative skip it); a bracket around that, or around the
// value found when Newton does not settle, is halved down to neighbouring doubles. x0 stays as it is when
// there is nothing to refine against (COULOMB's closed form, a function that turns NaN).
double refined_closest_approach(const Collision& c, const InteractionPotential& potential) {
    if (std::holds_alternative<potential::COULOMB>(potential)) return c.x0;
    const double a = c.a;
    const auto newton_then_bracket = [&](auto f, auto ratio) {
        const double settled = settled_newton(ratio, c.x0);
        return turning_point_next_to(f, std::isnan(settled) ? c.x0 : settled, c.x0);
    };
    if (is_screened_coulomb(potential)) {
        // As in the Newton iteration: the potential dispatched once and the exponentials shared.
        const ScreenedClosestApproach closest = screened_closest_approach(a, c.Z1, c.Z2, c.Er, c.p);
        return screening::with_screening_terms(potential, [&](const auto& terms) {
            const auto f = [&](double x) { return closest.value(terms, x * a / a); };
            const auto ratio = [&](double x) { return closest.newton_ratio(terms, x * a / a); };
            return newton_then_bracket(f, ratio);
        });
    }
    const auto f = [&](double x) {
        return distance_of_closest_approach_function(x * a, a, c.Z1, c.Z2, c.Er, c.p, potential);
    };
    if (!has_closest_approach_derivative(potential)) return turning_point_next_to(f, c.x0, c.x0);
    // Differentiated in r.
    const auto ratio = [&](double x) {
        const double slope =
            diff_distance_of_closest_approach_function(x * a, c.Z1, c.Z2, c.Er, c.p, potential);
        return f(x) / (slope * a);
    };
    return newton_then_bracket(f, ratio);
}

void refine_closest_approach(Collision& c, const InteractionPotential& potential) {
    c.x0 = refined_closest_approach(c, potential);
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

// exp(z) - 1 for z <= 0. Below -ln 2 the difference lies in (-1, -1/2] and comes out of exp as exactly as out
// of expm1, which costs more there.
double exp_minus_one(double z) {
    return z < -0.6931471805599453 ? std::exp(z) - 1.0 : std::expm1(z);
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
        const double eps = screened_closest_approach(c.a, coulomb->Za, coulomb->Zb, c.Er, c.p).eps;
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

// --- closest approach

Expected<double> newton_rootfinder(double Za, double Zb, double Ma, double Mb, double E, double p,
                                   const InteractionPotential& potential, std::size_t max_iterations,
                                   double tolerance) {
    return newton_iteration(screening_length(Za, Zb, potential), Za, Zb, Ma, Mb, E, p, potential,
                            max_iterations, tolerance);
}

namespace {

// The Newton iteration with the pair's screening length a already at hand.
Expected<double> newton_iteration(double a, double Za, double Zb, double Ma, double Mb, double E, double p,
                                  const InteractionPotential& potential, std::size_t max_iterations,
                                  double tolerance) {
    const double eps = reduced_energy_per_joule(a, Ma, Za, Mb, Zb) * E;
    const double Er = Mb * E / (Ma + Mb);
    double x = p / a;
    if (eps > 5.0) {
        // Start from the unscreened Coulomb solution in reduced units.
        const double half_inverse = 0.5 / eps;
        x = std::sqrt(x * x + half_inverse * half_inverse) + half_inverse;
    }
    NewtonOutcome outcome;
    if (is_screened_coulomb(potential)) {
        // For these potentials a is also the functions' own screening length, so the doubles equal the
        // general functions'. The potential is dispatched once, not at every iteration.
        const ScreenedClosestApproach closest = screened_closest_approach(a, Za, Zb, Er, p);
        outcome = screening::with_screening_terms(potential, [&](const auto& terms) {
            return newton_iterate(x, max_iterations, tolerance,
                                  [&](double xi) { return closest.newton_ratio(terms, xi * a / a); });
        });
    } else {
        outcome = newton_iterate(x, max_iterations, tolerance, [&](double xi) {
            const double f = distance_of_closest_approach_function(xi * a, a, Za, Zb, Er, p, potential);
            const double df = diff_distance_of_closest_approach_function(xi * a, Za, Zb, Er, p, potential);
            return f / df;
        });
    }
    if (outcome.converged) return outcome.x;
    return Expected<double>::failure(
        fmt::format("Numerical error: exceeded maximum number of Newton-Raphson iterations, {}. E: {} eV; "
                    "x0: {}; Error: {}; Tolerance: {}; Za: {}; Zb: {}; Ma: {} amu; Mb: {} amu; a: {}; p: {} A",
                    max_iterations, num(E / EV), num(outcome.x), num(outcome.error), num(tolerance), num(Za),
                    num(Zb), num(Ma / AMU), num(Mb / AMU), num(a), num(p / ANGSTROM)));
}

// Closest approach with the pair's screening length a already at hand.
double reduced_closest_approach(double a, const Particle& projectile, const Particle& target, double p,
                                const InteractionPotential& potential, const Rootfinder& rootfinder) {
    const double Er = relative_energy(projectile, target);
    if (const auto* coulomb = std::get_if<potential::COULOMB>(&potential)) {
        const double charge_product = coulomb->Za * coulomb->Zb * (Q * Q);
        const double pi_eps0_Er_p = PI * EPS0 * Er * p;
        const double root = std::sqrt(charge_product * charge_product + 64.0 * (pi_eps0_Er_p * pi_eps0_Er_p));
        const double r0 = charge_product / Er / PI / EPS0 * 0.125 + root / Er / PI / EPS0 * 0.125;
        return r0 / a;
    }
    // Screened potentials consult the configured rootfinder only at negative relative energies, the others
    // always (a NaN energy consults none).
    const double threshold = is_screened_coulomb(potential) ? 0.0 : INF;
    if (threshold > Er) {
        return std::visit(
            Overloaded{
                [&](const rootfinder::NEWTON& v) {
                    return newton_closest_approach(a, projectile, target, p, potential, v.max_iterations,
                                                   v.tolerance);
                },
                [&](const rootfinder::DEFAULTNEWTON&) {
                    return newton_closest_approach(a, projectile, target, p, potential, 100, 0.001);
                },
                [&](const rootfinder::CPR& v) { return cpr_rootfinder(projectile, target, p, potential, v); },
                [&](const rootfinder::POLYNOMIAL& v) {
                    return polynomial_rootfinder(projectile, target, p, potential, v.complex_threshold);
                },
            },
            rootfinder);
    }
    return newton_closest_approach(a, projectile, target, p, potential, 100, 1e-6);
}

} // namespace

double closest_approach(const Particle& projectile, const Particle& target, double p,
                        const InteractionPotential& potential, const Rootfinder& rootfinder) {
    return reduced_closest_approach(screening_length(projectile.Z, target.Z, potential), projectile, target,
                                    p, potential, rootfinder);
}

double cpr_rootfinder(const Particle& projectile, const Particle& target, double p,
                      const InteractionPotential& potential, const rootfinder::CPR& parameters) {
    const double Z1 = projectile.Z;
    const double Z2 = target.Z;
    const double a = screening_length(Z1, Z2, potential);
    const double Er = relative_energy(projectile, target);
    const double upper = p + cpr_search_length(potential);

    const auto g = [&](double r) {
        return distance_of_closest_approach_function_singularity_free(r, a, Z1, Z2, Er, p, potential) *
               cpr_weight(r, p, potential);
    };
    const auto f = [&](double r) {
        return distance_of_closest_approach_function(r, a, Z1, Z2, Er, p, potential);
    };
    const auto df = [&](double r) {
        return diff_distance_of_closest_approach_function(r, Z1, Z2, Er, p, potential);
    };

    // Parameters the library refuses get its own message; sizes it could not hold get ours.
    const bool library_accepts = parameters.n0 > 0 && parameters.nmax >= parameters.n0 &&
                                 parameters.complex_threshold >= 0.0 &&
                                 parameters.truncation_threshold >= 0.0 && parameters.interval_limit >= 0.0 &&
                                 parameters.far_from_zero >= 0.0;
    if (library_accepts && largest_cpr_degree(parameters.n0, parameters.nmax) > MAX_CPR_DEGREE)
        throw Error(
            fmt::format("Input error: CPR rootfinder with n0 = {} and nmax = {} needs Chebyshev interpolants "
                        "above the largest supported degree {}.",
                        parameters.n0, parameters.nmax, MAX_CPR_DEGREE));

    std::vector<double> proxy_roots;
    try {
        proxy_roots =
            vorlak::find_roots(g, {{CPR_LOWER, upper}}, parameters.n0, parameters.epsilon, parameters.nmax,
                               parameters.complex_threshold, parameters.truncation_threshold,
                               parameters.interval_limit, parameters.far_from_zero);
    } catch (const vorlak::ArgumentError& error) {
        throw Error(error.what());
    } catch (const vorlak::Error&) {
        throw Error(
            fmt::format("Subdivision reached interval limit without converging. Consider relaxing epsilon or "
                        "increasing N_max. F(a) = {} F(b) = {}",
                        num(g(CPR_LOWER)), num(g(upper))))
            .with_context(
                fmt::format("Numerical error: CPR Rootfinder failed to converge when calculating distance of "
                            "closest approach for Er = {} eV p = {} A using {}.",
                            num(Er / EV), num(p / ANGSTROM), to_string(potential)));
    } catch (const std::bad_alloc&) {
        throw cpr_memory_error(parameters);
    } catch (const std::length_error&) {
        throw cpr_memory_error(parameters);
    }

    bool found = false;
    double r0 = NaN;
    for (const double proxy : proxy_roots) {
        double r;
        try {
            r = parameters.derivative_free ? vorlak::secant_polish(f, proxy, parameters.epsilon)
                                           : vorlak::newton_polish(f, df, proxy, parameters.epsilon);
        } catch (const vorlak::Error&) {
            continue; // a root that does not polish is dropped
        }
        if (r <= upper && r >= CPR_LOWER && std::fabs((r - proxy) / r) < 1.0 && (!found || r > r0)) {
            r0 = r;
            found = true;
        }
    }
    const double x0 = r0 / a;
    if (!found)
        throw Error(
            fmt::format("Numerical error: CPR rootfinder failed to find root. x0: {}, F(a): {}, F(b): {};",
                        num(x0), num(g(0.0)), num(g(upper))))
            .with_context(fmt::format("Numerical error: CPR rootfinder failed for {} at {} eV with p = {} A.",
                                      to_string(potential), num(projectile.E / EV), num(p / ANGSTROM)));
    return x0;
}

double polynomial_rootfinder(const Particle& projectile, const Particle& target, double p,
                             const InteractionPotential& potential, double complex_threshold) {
    const double Er = relative_energy(projectile, target);
    std::vector<double> coefficients;
    double (*closest_distance)(double u) = nullptr;
    if (const auto* lj = std::get_if<potential::LENNARD_JONES_12_6>(&potential)) {
        const double epsilon = lj->epsilon / EV;
        const double Er_eV = Er / EV;
        coefficients = {1.0,
                        -(p * p),
                        0.0,
                        4.0 * epsilon * std::pow(lj->sigma, 6) / Er_eV,
                        0.0,
                        0.0,
                        -4.0 * epsilon * std::pow(lj->sigma, 12) / Er_eV};
        closest_distance = [](double u) { return std::sqrt(u); }; // u = r^2
    } else if (const auto* lj = std::get_if<potential::LENNARD_JONES_65_6>(&potential)) {
        const double epsilon = lj->epsilon / EV;
        const double Er_eV = Er / EV;
        coefficients.assign(14, 0.0);
        coefficients[0] = 1.0;
        coefficients[4] = -(p * p);
        coefficients[12] = 4.0 * epsilon * std::pow(lj->sigma, 6) / Er_eV;
        coefficients[13] = -4.0 * epsilon * std::pow(lj->sigma, 6.5) / Er_eV;
        // u = sqrt(r): a negative root is no distance at all.
        closest_distance = [](double u) { return u < 0.0 ? NaN : u * u; };
    } else if (const auto* four_eight = std::get_if<potential::FOUR_EIGHT>(&potential)) {
        const double p_angstrom = p / 1e-10;
        coefficients = {1.0, -(p_angstrom * p_angstrom), four_eight->alpha / (Er * 1.0000000000000001e-40),
                        0.0, -four_eight->beta / (Er * 1.0000000000000003e-80)};
        closest_distance = [](double u) { return std::sqrt(u) * 1e-10; }; // u = (r / A)^2
    } else {
        throw Error("Input error: non-polynomial interaction potential used with polynomial root-finder.");
    }

    const std::vector<double> roots = vorlak::companion_matrix_real_roots(coefficients, complex_threshold);
    bool found = false;
    double largest = NaN;
    for (const double u : roots)
        if (!std::isnan(u) && (!found || u > largest)) {
            largest = u;
            found = true;
        }
    const double r0 = found ? closest_distance(largest) : NaN;
    if (std::isnan(r0))
        throw Error("Numerical error: polynomial rootfinder failed to find root with coefficients " +
                    coefficient_list_text(coefficients))
            .with_context(
                fmt::format("Numerical error: Polynomial rootfinder failed for {} at {} eV with p = {} A.",
                            to_string(potential), num(projectile.E / EV), num(p / ANGSTROM)));
    return r0 / screening_length(projectile.Z, target.Z, potential);
}

// --- the collision

Expected<BinaryCollisionResult> calculate_binary_collision(const Particle& projectile, const Particle& target,
                                                           const BinaryCollisionGeometry& geometry,
                                                           const Options& options) {
    const std::size_t i = projectile.interaction_index;
    const std::size_t j = target.interaction_index;
    const InteractionPotential& potential = options.interaction_potential[i][j];
    const ScatteringIntegral& integral = options.scattering_integral[i][j];

    Collision c;
    c.m1 = projectile.m;
    c.Z1 = projectile.Z;
    c.E1 = projectile.E;
    c.m2 = target.m;
    c.Z2 = target.Z;
    c.p = geometry.p;
    c.a = screening_length(c.Z1, c.Z2, potential);
    c.x0 =
        reduced_closest_approach(c.a, projectile, target, geometry.p, potential, options.root_finder[i][j]);
    c.Er = relative_energy(projectile, target);
    c.r0 = c.x0 * c.a;

    const double theta = std::visit(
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
    if (std::isnan(theta))
        return Expected<BinaryCollisionResult>::failure(
            fmt::format("Numerical error: CoM deflection angle is NaN for {}. Check input parameters.",
                        to_string(geometry)));

    const double sin_theta = std::sin(theta);
    const double cos_theta = std::cos(theta);
    const double sin_half = std::sin(theta / 2.0);
    BinaryCollisionResult result;
    result.theta = theta;
    result.psi = std::atan2(sin_theta, c.m1 / c.m2 + cos_theta);
    result.psi_recoil = std::atan2(sin_theta, 1.0 - cos_theta);
    result.recoil_energy =
        (c.m1 * c.m2 * 4.0 / ((c.m1 + c.m2) * (c.m1 + c.m2))) * c.E1 * (sin_half * sin_half);
    result.asymptotic_deflection =
        std::holds_alternative<potential::COULOMB>(potential) ? 0.0 : c.a * c.x0 * sin_half;
    result.normalized_closest_approach = c.x0;
    return result;
}

} // namespace corvane
