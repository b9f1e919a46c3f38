#pragma once
// Interatomic potentials, screening functions and the functions whose root is the distance of closest
// approach. None allocates, and each gives the same doubles for the same arguments: the screening lengths
// keep the last pair of each thread (core/per_thread.h), a cache that returns what a fresh computation would.
// Refused variants throw corvane::Error.
//
// Symbols: r distance (m), a screening length (m), Za/Zb atomic numbers of the moving and the target atom,
// Er relative energy (J), p impact parameter (m).
#include "collision/models.h"
#include "core/consts.h"

#include <cmath>
#include <cstddef>
#include <variant>

namespace corvane {

// Screening length of the pair, m (for MORSE: its alpha, used by the callers in place of a length).
double screening_length(double Za, double Zb, const InteractionPotential& potential);

// Firsov's screening length 0.8853 a0 (sqrt Za + sqrt Zb)^(-2/3), m, computed afresh (screening_length
// gives the same doubles from its cache).
inline double firsov_screening_length(double Za, double Zb) {
    return FIRSOV_PREFACTOR * std::pow(std::sqrt(Za) + std::sqrt(Zb), -0.6666666666666666);
}

// Relative (centre-of-mass) energy of an atom of energy E1 and mass m1 on one of mass m2 at rest, J.
inline double relative_energy(double E1, double m1, double m2) {
    return E1 * m2 / (m1 + m2);
}

// Reduced energy of a pair at relative energy Er, eps = Er a 4 pi EPS0 / (Za Zb Q^2).
inline double reduced_energy(double Er, double a, double Za, double Zb) {
    return Er * a * REDUCED_ENERGY_FACTOR / Za / Zb;
}

// The reduced energy per joule of the moving atom's energy E1 (mass m1, at rest m2): eps = E1 times this.
// In this order of operations it is a double of its own, not reduced_energy of E1 m2 / (m1 + m2).
inline double reduced_energy_per_joule(double a, double m1, double Z1, double m2, double Z2) {
    return a * REDUCED_ENERGY_FACTOR * m2 / (m1 + m2) / Z1 / Z2;
}

// Screening function and its derivative; only the five screened Coulomb potentials have one.
double phi(double x, const InteractionPotential& potential);
double dphi(double x, const InteractionPotential& potential);
// Both at once, sharing the exponentials: the same doubles as phi(x) and dphi(x).
struct ScreeningValues {
    double phi;
    double dphi;
};
ScreeningValues phi_and_dphi(double x, const InteractionPotential& potential);

// V(r), J.
double interaction_potential(double r, double a, double Za, double Zb, const InteractionPotential& potential);
double tungsten_tungsten_cubic_spline(double r);
double krc_morse(double r, double a, double Za, double Zb, double D, double alpha, double r0, double k,
                 double x0);
// Blending weight: 0 for t <= c - 0.5, 1 for t >= c + 0.5, smooth in between.
double smootherstep(double t, double c);

// f(r), root at the distance of closest approach (reduced form x - phi/eps - beta^2/x for screened
// potentials).
double distance_of_closest_approach_function(double r, double a, double Za, double Zb, double Er, double p,
                                             const InteractionPotential& potential);
// f'(r): with respect to x = r/a for the screened potentials, to r for the others.
double diff_distance_of_closest_approach_function(double r, double Za, double Zb, double Er, double p,
                                                  const InteractionPotential& potential);
// g(r), the same roots without a pole at r = 0.
double distance_of_closest_approach_function_singularity_free(double r, double a, double Za, double Zb,
                                                              double Er, double p,
                                                              const InteractionPotential& potential);

// The screening functions' terms, for callers that evaluate one function many times (a rootfinder's
// iterations) and so dispatch on the potential once.
namespace screening {

// Screening functions phi(x) = sum of c_i exp(-b_i x), summed in this order.
struct ScreeningTerm {
    double c;
    double b;
};
inline constexpr ScreeningTerm KRC_TERMS[] = {{0.190945, 0.278544}, {0.473674, 0.637174}, {0.335381, 1.919249}};
inline constexpr ScreeningTerm MOLIERE_TERMS[] = {{0.35, 0.3}, {0.55, 1.2}, {0.1, 6.0}};
inline constexpr ScreeningTerm ZBL_TERMS[] = {
    {0.02817, 0.20162}, {0.28022, 0.4029}, {0.50986, 0.94229}, {0.18175, 3.1998}};
inline constexpr ScreeningTerm LENZ_JENSEN_TERMS[] = {{0.01018, 0.206}, {0.2433, 0.3876}, {0.7466, 1.038}};

template <std::size_t N> inline double screening_sum(const ScreeningTerm (&terms)[N], double x) {
    double e[N];
    for (std::size_t i = 0; i < N; ++i)
        e[i] = std::exp(-terms[i].b * x);
    double sum = 0.0;
    for (std::size_t i = 0; i < N; ++i)
        sum += terms[i].c * e[i];
    return sum;
}

// The derivative term by term; each product c_i * b_i is a double of its own (MOLIERE's third is
// 0.6000000000000001). phi comes along from the same exponentials.
template <std::size_t N>
inline ScreeningValues screening_sum_and_derivative(const ScreeningTerm (&terms)[N], double x) {
    // The exponentials first, so that little has to be kept across the calls.
    double e[N];
    for (std::size_t i = 0; i < N; ++i)
        e[i] = std::exp(-terms[i].b * x);
    double sum = 0.0;
    double derivative = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        sum += terms[i].c * e[i];
        derivative += (terms[i].c * terms[i].b) * e[i];
    }
    return {sum, -derivative};
}

// Stops the run: `potential` has no screening function ("Screened Coulomb cannot be used with ...").
[[noreturn]] void refuse_screening(const InteractionPotential& potential);

// Applies `op` to the term table of a screened potential; refuses every other potential. Tested by type
// alternative by alternative, which compiles to a comparison of the index (std::visit of this variant would
// be a call through a table).
template <class Op> auto with_screening_terms(const InteractionPotential& potential, Op op) {
    using std::holds_alternative;
    // TRIDYN screens as KR_C does; the two differ only in their MAGIC fit.
    if (holds_alternative<potential::KR_C>(potential) || holds_alternative<potential::TRIDYN>(potential))
        return op(KRC_TERMS);
    if (holds_alternative<potential::MOLIERE>(potential)) return op(MOLIERE_TERMS);
    if (holds_alternative<potential::ZBL>(potential)) return op(ZBL_TERMS);
    if (holds_alternative<potential::LENZ_JENSEN>(potential)) return op(LENZ_JENSEN_TERMS);
    refuse_screening(potential);
}

} // namespace screening

// The five screened Coulomb potentials, those that screening::with_screening_terms accepts.
inline bool is_screened_coulomb(const InteractionPotential& v) {
    using std::holds_alternative;
    return holds_alternative<potential::TRIDYN>(v) || holds_alternative<potential::MOLIERE>(v) ||
           holds_alternative<potential::KR_C>(v) || holds_alternative<potential::ZBL>(v) ||
           holds_alternative<potential::LENZ_JENSEN>(v);
}

// The reduced closest-approach function of a screened potential, f(X) = X - phi(X)/eps - beta^2/X at X = r/a,
// for the reduced energy eps and the reduced impact parameter beta = p/a of a pair with screening length a:
// the one form behind the general functions above (with the potential's own screening length) and the
// rootfinders, which dispatch on the potential once and evaluate it many times.
struct ScreenedClosestApproach {
    double eps;
    double beta;

    template <std::size_t N> double value(const screening::ScreeningTerm (&terms)[N], double X) const {
        return value_at(X, screening::screening_sum(terms, X));
    }
    // df/dX.
    template <std::size_t N> double derivative(const screening::ScreeningTerm (&terms)[N], double X) const {
        return derivative_at(X, screening::screening_sum_and_derivative(terms, X).dphi);
    }
    // X f(X): the same roots without the pole at X = 0.
    template <std::size_t N>
    double singularity_free_value(const screening::ScreeningTerm (&terms)[N], double X) const {
        return X * X - X * screening::screening_sum(terms, X) / eps - beta * beta;
    }
    // f / f', the two sharing the screening exponentials.
    template <std::size_t N> double newton_ratio(const screening::ScreeningTerm (&terms)[N], double X) const {
        const ScreeningValues s = screening::screening_sum_and_derivative(terms, X);
        return value_at(X, s.phi) / derivative_at(X, s.dphi);
    }

private:
    double value_at(double X, double phi_X) const { return X - phi_X / eps - beta * beta / X; }
    double derivative_at(double X, double dphi_X) const { return 1.0 - dphi_X / eps + beta * beta / (X * X); }
};

// The function of the pair (Za, Zb) at relative energy Er and impact parameter p, for screening length a.
inline ScreenedClosestApproach screened_closest_approach(double a, double Za, double Zb, double Er,
                                                         double p) {
    return {reduced_energy(Er, a, Za, Zb), p / a};
}

// Whether diff_distance_of_closest_approach_function accepts the potential.
inline bool has_closest_approach_derivative(const InteractionPotential& potential) {
    return is_screened_coulomb(potential) ||
           std::holds_alternative<potential::LENNARD_JONES_12_6>(potential) ||
           std::holds_alternative<potential::LENNARD_JONES_65_6>(potential) ||
           std::holds_alternative<potential::MORSE>(potential);
}

} // namespace corvane
