#include "collision/root_finders.h"

#include "collision/interactions.h"
#include "collision/particle.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "core/overloaded.h"

#include <vorlak/chebyshev.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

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

// The Newton iteration with the pair's screening length a already at hand.
Expected<double> newton_iteration(double a, double Za, double Zb, double Ma, double Mb, double E, double p,
                                  const InteractionPotential& potential, std::size_t max_iterations,
                                  double tolerance) {
    const double eps = reduced_energy_per_joule(a, Ma, Za, Mb, Zb) * E;
    const double Er = relative_energy(E, Ma, Mb);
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

std::string newton_context(const InteractionPotential& potential, double E1, double p) {
    return fmt::format("Numerical error: Newton rootfinder failed for {} at {} eV with p = {} A.",
                       to_string(potential), num(E1 / EV), num(p / ANGSTROM));
}

double newton_closest_approach(double a, const Particle& projectile, const Particle& target, double p,
                               const InteractionPotential& potential, std::size_t max_iterations,
                               double tolerance) {
    auto x0 = newton_iteration(a, projectile.Z, target.Z, projectile.m, target.m, projectile.E, p, potential,
                               max_iterations, tolerance);
    if (!x0) throw Error(x0.error()).with_context(newton_context(potential, projectile.E, p));
    return *x0;
}

} // namespace

Expected<double> newton_rootfinder(double Za, double Zb, double Ma, double Mb, double E, double p,
                                   const InteractionPotential& potential, std::size_t max_iterations,
                                   double tolerance) {
    return newton_iteration(screening_length(Za, Zb, potential), Za, Zb, Ma, Mb, E, p, potential,
                            max_iterations, tolerance);
}

// --- CPR

namespace {

// Interpolation matrices of a higher degree (more than a gigabyte each) are not built.
constexpr std::size_t MAX_CPR_DEGREE = 11584;

// Lower end of every CPR search interval, m.
constexpr double CPR_LOWER = 1e-15;

// Length L of the search interval [1e-15, p + L].
double cpr_search_length(const InteractionPotential& potential) {
    return std::visit(
        Overloaded{
            [](const potential::LENNARD_JONES_12_6& v) { return v.sigma; },
            [](const potential::LENNARD_JONES_65_6& v) { return v.sigma; },
            // Where the Morse potential crosses zero, r0 - ln 2 / alpha.
            [](const potential::MORSE& v) { return (v.alpha * v.r0 - LN_2) / v.alpha; },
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

} // namespace

double cpr_rootfinder(const Particle& projectile, const Particle& target, double p,
                      const InteractionPotential& potential, const rootfinder::CPR& parameters) {
    const double Z1 = projectile.Z;
    const double Z2 = target.Z;
    const double a = screening_length(Z1, Z2, potential);
    const double Er = relative_energy(projectile.E, projectile.m, target.m);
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

// --- polynomial

namespace {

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

} // namespace

double polynomial_rootfinder(const Particle& projectile, const Particle& target, double p,
                             const InteractionPotential& potential, double complex_threshold) {
    const double Er = relative_energy(projectile.E, projectile.m, target.m);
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

// --- the pair's rootfinder

double reduced_closest_approach(double a, const Particle& projectile, const Particle& target, double p,
                                const InteractionPotential& potential, const Rootfinder& rootfinder) {
    const double Er = relative_energy(projectile.E, projectile.m, target.m);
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

double closest_approach(const Particle& projectile, const Particle& target, double p,
                        const InteractionPotential& potential, const Rootfinder& rootfinder) {
    return reduced_closest_approach(screening_length(projectile.Z, target.Z, potential), projectile, target,
                                    p, potential, rootfinder);
}

// --- refinement

namespace {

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

} // namespace

// Newton from the value found comes within a few doubles (potentials without a derivative skip it); a bracket
// around that, or around the value found when Newton does not settle, is halved down to neighbouring doubles.
// x0 stays as it is when there is nothing to refine against (COULOMB's closed form, a function that turns NaN).
double refined_closest_approach(double x0, double a, double Z1, double Z2, double Er, double p,
                                const InteractionPotential& potential) {
    if (std::holds_alternative<potential::COULOMB>(potential)) return x0;
    const auto newton_then_bracket = [&](auto f, auto ratio) {
        const double settled = settled_newton(ratio, x0);
        return turning_point_next_to(f, std::isnan(settled) ? x0 : settled, x0);
    };
    if (is_screened_coulomb(potential)) {
        // As in the Newton iteration: the potential dispatched once and the exponentials shared.
        const ScreenedClosestApproach closest = screened_closest_approach(a, Z1, Z2, Er, p);
        return screening::with_screening_terms(potential, [&](const auto& terms) {
            const auto f = [&](double x) { return closest.value(terms, x * a / a); };
            const auto ratio = [&](double x) { return closest.newton_ratio(terms, x * a / a); };
            return newton_then_bracket(f, ratio);
        });
    }
    const auto f = [&](double x) {
        return distance_of_closest_approach_function(x * a, a, Z1, Z2, Er, p, potential);
    };
    if (!has_closest_approach_derivative(potential)) return turning_point_next_to(f, x0, x0);
    // Differentiated in r.
    const auto ratio = [&](double x) {
        const double slope = diff_distance_of_closest_approach_function(x * a, Z1, Z2, Er, p, potential);
        return f(x) / (slope * a);
    };
    return newton_then_bracket(f, ratio);
}

} // namespace corvane
