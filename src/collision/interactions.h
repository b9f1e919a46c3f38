#pragma once
// Interatomic potentials, screening functions and the functions whose root is the distance of closest
// approach. All pure: no state, no allocation. Refused variants throw corvane::Error.
//
// Symbols: r distance (m), a screening length (m), Za/Zb atomic numbers of the moving and the target atom,
// Er relative energy (J), p impact parameter (m).
#include "collision/enums.h"

#include <cmath>
#include <cstddef>

namespace corvane {

// Screening length of the pair, m (for MORSE: its alpha, used by the callers in place of a length).
double screening_length(double Za, double Zb, const InteractionPotential& potential);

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

// Stops the run: `potential` has no screening function.
[[noreturn]] void refuse_screening(const InteractionPotential& potential);

// Applies `op` to the term table of a screened potential; refuses every other potential.
template <class Op> auto with_screening_terms(const InteractionPotential& potential, Op op) {
    using Result = decltype(op(KRC_TERMS));
    switch (potential.index()) {
    case 0: // TRIDYN
    case 2: // KR_C
        return op(KRC_TERMS);
    case 1: // MOLIERE
        return op(MOLIERE_TERMS);
    case 3: // ZBL
        return op(ZBL_TERMS);
    case 4: // LENZ_JENSEN
        return op(LENZ_JENSEN_TERMS);
    default:
        refuse_screening(potential);
        return Result{};
    }
}

} // namespace screening

// The five screened Coulomb potentials (TRIDYN, MOLIERE, KR_C, ZBL, LENZ_JENSEN).
inline bool is_screened_coulomb(const InteractionPotential& potential) {
    return potential.index() <= 4;
}

// Whether diff_distance_of_closest_approach_function accepts the potential.
inline bool has_closest_approach_derivative(const InteractionPotential& potential) {
    return is_screened_coulomb(potential) ||
           std::holds_alternative<potential::LENNARD_JONES_12_6>(potential) ||
           std::holds_alternative<potential::LENNARD_JONES_65_6>(potential) ||
           std::holds_alternative<potential::MORSE>(potential);
}

} // namespace corvane
