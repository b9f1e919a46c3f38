/*
 * Evaluates interatomic potentials, their screening functions and the closest-approach functions
 * built on them, dispatching on the variant that InteractionPotential holds. A root search calls
 * the closest-approach functions with trial distances r; each is 1 - V(r)/Er - p^2/r^2 multiplied
 * by a power of r and a constant that depend on the potential, so values of different potentials
 * do not compare. Screened potentials go through screened_form, which works out its own screening
 * length; the others are written out per variant. The only state kept between calls is a
 * per-thread record of the last pair for each length formula.
 */
#include "collision/interactions.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/overloaded.h"
#include "core/per_thread.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using namespace screening;

// Fixed-table forms for the tungsten spline and krc_morse, which know their screening function and
// need no dispatch on the potential.
double phi_zbl(double x) {
    return screening_sum(ZBL_TERMS, x);
}
double phi_krc(double x) {
    return screening_sum(KRC_TERMS, x);
}

// The last pair of a thread and its length by one formula: a cascade asks for the same few pairs at every
// collision, and the powers are dear. Pairs are told apart by their bits, so the answer is always the one
// computed afresh.
template <double (*Length)(double, double)> struct PairLength {
    std::uint64_t Za_bits = 0;
    std::uint64_t Zb_bits = 0;
    double length = 0.0;
    // Needed because the zeroed bits equal those of the pair (0.0, 0.0), which would otherwise
    // match a fresh record and get length 0.
    bool valid = false;
};

// Each formula is its own template instance with its own record, so ZBL and Firsov lengths never
// evict each other. The order of the pair counts: (14, 74) after (74, 14) is computed again.
template <double (*Length)(double, double)> double last_pair_length(double Za, double Zb) {
    static_assert(ReachedWithoutFirstUseCheck<PairLength<Length>>); // asked at every collision
    PairLength<Length>& last = per_thread<PairLength<Length>>();
    const std::uint64_t a = std::bit_cast<std::uint64_t>(Za);
    const std::uint64_t b = std::bit_cast<std::uint64_t>(Zb);
    // Compared as bits, a NaN matches itself and 0.0 differs from -0.0; == on doubles would do
    // neither.
    if (!last.valid || a != last.Za_bits || b != last.Zb_bits) last = {a, b, Length(Za, Zb), true};
    return last.length;
}

// The universal (ZBL) screening length 0.88534 a0 / (Za^0.23 + Zb^0.23), m.
double compute_zbl_screening_length(double Za, double Zb) {
    return ZBL_PREFACTOR / (std::pow(Za, 0.23) + std::pow(Zb, 0.23));
}
double zbl_screening_length(double Za, double Zb) {
    return last_pair_length<compute_zbl_screening_length>(Za, Zb);
}
double pair_firsov_length(double Za, double Zb) {
    return last_pair_length<firsov_screening_length>(Za, Zb);
}

// Za Zb Q^2 / (4 pi EPS0 r)
double coulomb(double r, double Za, double Zb) {
    return Za * Zb * Q * Q / (4.0 * PI * EPS0 * r);
}

// The well's minimum is -D at r = r0, where the bracket is 1 - 2 = -1.
double morse(double r, double D, double alpha, double r0) {
    return D * (std::exp(-2.0 * alpha * (r - r0)) - 2.0 * std::exp(-alpha * (r - r0)));
}

// The tungsten pair below the spline's short-range threshold.
constexpr double WW_SHORT_RANGE_END = 1.10002200044;         // A
constexpr double WW_POLYNOMIAL_END = 2.10004200084;          // A
constexpr double WW_COULOMB_FACTOR = 1.2633556676623345e-24; // 74 * 74 * Q^2 / (4 pi EPS0), J m
// The ZBL length for Za = Zb = 74, in m, while the two thresholds above are in angstrom.
constexpr double WW_SCREENING_LENGTH = 8.704782576565604e-12;

// [[noreturn]] lets a visitor lambda declared to return double end in this call without a return
// statement.
[[noreturn]] void refuse_derivative(const InteractionPotential& potential) {
    throw Error("Input error: " + to_string(potential) +
                " does not have an implemented derivative. Try using the derivative free CPR-rootfinder.");
}
[[noreturn]] void refuse_coulomb() {
    throw Error("Coulombic potential cannot be used with rootfinder.");
}

// The tungsten pair's singularity-free function where the spline is ZBL (Za = Zb = 74).
double ww_short_range_singularity_free(double r, double Er, double p) {
    return screened_closest_approach(WW_SCREENING_LENGTH, 74.0, 74.0, Er, p)
        .singularity_free_value(ZBL_TERMS, r / WW_SCREENING_LENGTH);
}

// A form of ScreenedClosestApproach at r, for a screened potential with its own screening length (whatever
// length the caller holds).
template <class Form>
double screened_form(double r, double Za, double Zb, double Er, double p,
                     const InteractionPotential& potential, Form form) {
    const double a = screening_length(Za, Zb, potential);
    const ScreenedClosestApproach closest = screened_closest_approach(a, Za, Zb, Er, p);
    const double x = r / a;
    // The term tables differ in length (three or four entries), so form must be a generic lambda,
    // compiled once per table.
    return with_screening_terms(potential, [&](const auto& terms) { return form(closest, terms, x); });
}

} // namespace

namespace screening {
// Kept out of the unnamed namespace because the header's with_screening_terms template calls it
// from whatever source file uses it.
void refuse_screening(const InteractionPotential& potential) {
    throw Error("Input error: Screened Coulomb cannot be used with " + to_string(potential));
}
} // namespace screening

// COULOMB takes the charges stored in the variant, not the arguments. The last lambda is a
// template, so overload resolution picks it only for variants without a lambda of their own.
double screening_length(double Za, double Zb, const InteractionPotential& potential) {
    return std::visit(Overloaded{
                          [&](const potential::ZBL&) { return zbl_screening_length(Za, Zb); },
                          [&](const potential::MORSE& v) { return v.alpha; },
                          [&](const potential::COULOMB& v) { return zbl_screening_length(v.Za, v.Zb); },
                          [&](const auto&) { return pair_firsov_length(Za, Zb); },
                      },
                      potential);
}

// At x = 0 the coefficients add up to about 1 (MOLIERE: 0.35 + 0.55 + 0.1), so close to the
// nucleus the screened potential tends to the bare Coulomb one.
double phi(double x, const InteractionPotential& potential) {
    return with_screening_terms(potential, [x](const auto& terms) { return screening_sum(terms, x); });
}

// Goes through the combined sum and drops phi, which keeps the result bit for bit equal to that of
// phi_and_dphi.
double dphi(double x, const InteractionPotential& potential) {
    return with_screening_terms(
        potential, [x](const auto& terms) { return screening_sum_and_derivative(terms, x).dphi; });
}

ScreeningValues phi_and_dphi(double x, const InteractionPotential& potential) {
    return with_screening_terms(potential,
                                [x](const auto& terms) { return screening_sum_and_derivative(terms, x); });
}

double smootherstep(double t, double c) {
    // A NaN t fails both tests and comes out of the polynomial as NaN.
    if (c - 0.5 >= t) return 0.0;
    if (t >= c + 0.5) return 1.0;
    const double s = (t - c) + 0.5;
    // 6s^5 - 15s^4 + 10s^3 has zero slope and curvature at s = 0 and s = 1, so it joins the flat
    // ends smoothly. At t = c, s = 0.5 gives 0.125 * 4 = 0.5.
    return s * s * s * ((6.0 * s - 15.0) * s + 10.0);
}

double krc_morse(double r, double a, double Za, double Zb, double D, double alpha, double r0, double k,
                 double x0) {
    // The two weights mirror each other and add up to 1 within rounding. For positive k the blend
    // spans x0 - 4/k to x0 + 4/k, pure KRC below and pure Morse above: k = 8 per angstrom and x0 =
    // 2 angstrom blend from 1.5 to 2.5.
    const double w_morse = smootherstep(k * r / 8.0, k * x0 / 8.0);
    const double w_krc = smootherstep(-k * r / 8.0, -k * x0 / 8.0);
    return w_krc * Za * Zb * Q * Q / (4.0 * PI * EPS0 * r) * phi_krc(r / a) +
           w_morse * D * (std::exp(-2.0 * alpha * (r - r0)) - 2.0 * std::exp(-alpha * (r - r0)));
}

double tungsten_tungsten_cubic_spline(double r) {
    // The thresholds, polynomial and knots are in angstrom and eV; r comes in m, and multiplying
    // by Q turns the energies into J.
    const double x = r / 1e-10;
    if (x <= WW_SHORT_RANGE_END) return WW_COULOMB_FACTOR / r * phi_zbl(r / WW_SCREENING_LENGTH);
    if (x <= WW_POLYNOMIAL_END) {
        const double polynomial = 13896.53276380862 - 35969.12431628216 * x +
                                  37392.06756369099 * std::pow(x, 2) - 19337.48081656593 * std::pow(x, 3) +
                                  4955.16793802426 * std::pow(x, 4) - 502.64585985867 * std::pow(x, 5);
        return polynomial * Q;
    }
    // A NaN fails both range tests above and would fail each knot's test too, giving a plausible V
    // = 0 without this line.
    if (std::isnan(x)) return NaN;
    // Knot (r_k in A, A_k in eV); a knot contributes only while x <= r_k, so beyond the last one V = 0.
    static constexpr double knots[9][2] = {
        {2.46699, 14.128062593239868}, {2.604045, 15.35211507804088},  {2.7411, 26.422039306548825},
        {2.8528, 46.05205617244703},   {3.13602, -41.01619862085917},  {3.41924, 19.1604545270101},
        {3.70246, -2.096765499656263}, {3.98568, -0.2912948318493851}, {4.2689, -0.1036435865158945},
    };
    // Each cubic term reaches zero with zero slope and curvature at its knot, so dropping it there
    // leaves V smooth. At x = 4 only the last knot counts: -0.10364 * 0.2689^3 = -0.0020 eV.
    double V = 0.0;
    for (const auto& [r_k, A_k] : knots)
        if (r_k - x >= 0.0) V += (A_k * Q) * std::pow(r_k - x, 3);
    return V;
}

double interaction_potential(double r, double a, double Za, double Zb,
                             const InteractionPotential& potential) {
    return std::visit(
        Overloaded{
            [&](const potential::LENNARD_JONES_12_6& v) {
                return 4.0 * v.epsilon * (std::pow(v.sigma / r, 12) - std::pow(v.sigma / r, 6));
            },
            [&](const potential::LENNARD_JONES_65_6& v) {
                // Here epsilon is not the well depth: the minimum, at r = (13/12)^2 sigma, is only
                // about 0.118 epsilon deep.
                return 4.0 * v.epsilon * (std::pow(v.sigma / r, 6.5) - std::pow(v.sigma / r, 6));
            },
            [&](const potential::MORSE& v) { return morse(r, v.D, v.alpha, v.r0); },
            [&](const potential::WW&) { return tungsten_tungsten_cubic_spline(r); },
            [&](const potential::COULOMB& v) { return coulomb(r, v.Za, v.Zb); },
            [&](const potential::KRC_MORSE& v) {
                // Uses the caller's a for the KRC part, so a must be the pair's screening length;
                // the Morse part ignores it.
                return krc_morse(r, a, Za, Zb, v.D, v.alpha, v.r0, v.k, v.x0);
            },
            // Written with roots so that a negative coefficient gives NaN rather than a sign flip.
            [&](const potential::FOUR_EIGHT& v) {
                // Equals beta / r^8 - alpha / r^4.
                return std::pow(std::pow(v.beta, 0.125) / r, 8) - std::pow(std::pow(v.alpha, 0.25) / r, 4);
            },
            [&](const auto&) { return coulomb(r, Za, Zb) * phi(r / a, potential); },
        },
        potential);
}

// The factor clears the pole of V: (r/sigma)^12 for LENNARD_JONES_12_6, where V times it is 4
// epsilon (1 - X^6), (alpha r)^2 for MORSE and r^8 / beta for FOUR_EIGHT. Changing a factor here
// means changing the matching derivative below.
double distance_of_closest_approach_function(double r, double a, double Za, double Zb, double Er, double p,
                                             const InteractionPotential& potential) {
    return std::visit(
        Overloaded{
            [&](const potential::LENNARD_JONES_12_6& v) {
                const double X = r / v.sigma;
                return std::pow(X, 12) - (4.0 * v.epsilon / Er) * (1.0 - std::pow(X, 6)) -
                       p * p * std::pow(r, 10) / std::pow(v.sigma, 12);
            },
            [&](const potential::LENNARD_JONES_65_6& v) {
                const double X = r / v.sigma;
                return std::pow(X, 6.5) - (4.0 * v.epsilon / Er) * (1.0 - std::pow(X, 0.5)) -
                       (p / v.sigma) * (p / v.sigma) * std::pow(X, 4.5);
            },
            [&](const potential::MORSE& v) {
                const double ar = v.alpha * r;
                return ar * ar - ar * ar * morse(r, v.D, v.alpha, v.r0) / Er - (v.alpha * p) * (v.alpha * p);
            },
            [&](const potential::WW&) {
                const double x = r / 1e-10;
                // This branch is scaled by (r / WW_SCREENING_LENGTH)^2 and the next by r^2 in
                // angstrom, so the value steps at the threshold though both solve the same
                // equation.
                if (x <= WW_SHORT_RANGE_END) return ww_short_range_singularity_free(r, Er, p);
                return x * x - x * x * tungsten_tungsten_cubic_spline(r) / Er - p * p / (1e-10 * 1e-10);
            },
            [&](const potential::COULOMB&) -> double { refuse_coulomb(); },
            [&](const potential::KRC_MORSE& v) {
                const double ar = v.alpha * r;
                return ar * ar - ar * ar * krc_morse(r, a, Za, Zb, v.D, v.alpha, v.r0, v.k, v.x0) / Er -
                       (v.alpha * p) * (v.alpha * p);
            },
            [&](const potential::FOUR_EIGHT& v) {
                return std::pow(r, 8) / v.beta - (1.0 - v.alpha * std::pow(r, 4) / v.beta) / Er -
                       p * p * std::pow(r, 6) / v.beta;
            },
            // The screened Coulomb potentials.
            [&](const auto&) {
                // The argument a is not used here; X is r over the potential's own length.
                return screened_form(
                    r, Za, Zb, Er, p, potential,
                    [](const auto& closest, const auto& terms, double x) { return closest.value(terms, x); });
            },
        },
        potential);
}

double diff_distance_of_closest_approach_function(double r, double Za, double Zb, double Er, double p,
                                                  const InteractionPotential& potential) {
    // Handled before the visit, which then needs formulas for three variants only. The derivative
    // is per unit of r / a, so f / f' is a step in units of a, not in m.
    if (is_screened_coulomb(potential))
        return screened_form(
            r, Za, Zb, Er, p, potential,
            [](const auto& closest, const auto& terms, double x) { return closest.derivative(terms, x); });
    return std::visit(
        Overloaded{
            [&](const potential::LENNARD_JONES_12_6& v) {
                const double X = r / v.sigma;
                return 12.0 * std::pow(X, 11) / v.sigma + (24.0 * v.epsilon / Er) * std::pow(X, 5) / v.sigma -
                       10.0 * p * p * std::pow(r, 9) / std::pow(v.sigma, 12);
            },
            [&](const potential::LENNARD_JONES_65_6& v) {
                const double X = r / v.sigma;
                // From the term 4 epsilon / Er * X^0.5; it grows without bound as r goes to 0, so
                // r must be positive.
                return 6.5 * std::pow(X, 5.5) / v.sigma +
                       (2.0 * v.epsilon / Er) * std::pow(r * v.sigma, -0.5) -
                       4.5 * (p / v.sigma) * (p / v.sigma) * std::pow(X, 3.5) / v.sigma;
            },
            [&](const potential::MORSE& v) {
                const double u = v.alpha * (r - v.r0);
                const double alpha2 = v.alpha * v.alpha;
                // The product rule on r^2 V(r), with exp(-2u) taken out of all four terms.
                return 2.0 * alpha2 * r -
                       2.0 * alpha2 * v.D * r * std::exp(-2.0 * u) *
                           (v.alpha * r * std::exp(u) - 2.0 * std::exp(u) - v.alpha * r + 1.0) / Er;
            },
            [&](const auto&) -> double { refuse_derivative(potential); },
        },
        potential);
}

double distance_of_closest_approach_function_singularity_free(double r, double a, double Za, double Zb,
                                                              double Er, double p,
                                                              const InteractionPotential& potential) {
    // Stops at once, since a NaN makes ordered comparisons false and could steer a root search
    // without any sign of trouble.
    if (std::isnan(r))
        throw Error("Numerical error: r is NaN in distance of closest approach function. Check Rootfinder.");
    if (is_screened_coulomb(potential))
        return screened_form(r, Za, Zb, Er, p, potential,
                             [](const auto& closest, const auto& terms, double x) {
                                 return closest.singularity_free_value(terms, x);
                             });
    // The other forms already carry a power of r that clears the pole, so they serve unchanged;
    // COULOMB is still refused there.
    return distance_of_closest_approach_function(r, a, Za, Zb, Er, p, potential);
}

} // namespace corvane
