/*
 * Turns a chosen interaction potential or rootfinder into the sentence printed inside messages.
 * Each to_string hands its variant to std::visit, which calls the overload for the alternative
 * held, and that overload formats the payload. The Morse and Lennard-Jones payloads are in SI
 * units, so energies are divided by EV and lengths by ANGSTROM on the way out. Nothing is kept
 * between calls.
 */
#include "collision/models.h"

#include "core/consts.h"
#include "core/format.h"

#include <fmt/format.h>

namespace corvane {

namespace {

// alpha is an inverse length, so it is multiplied where r0 is divided: 1.5e10 1/m times 1e-10 m
// gives 1.5 1/A. MORSE and KRC_MORSE share this text, so a change of wording shows in both.
std::string morse_text(double D, double alpha, double r0) {
    return fmt::format("Morse potential with D = {} eV, alpha = {} 1/A, and r0 = {} A", num(D / EV),
                       num(alpha * ANGSTROM), num(r0 / ANGSTROM));
}

// There is no catch-all overload, so a new alternative of InteractionPotential does not compile
// until it gets a text here.
struct PotentialText {
    std::string operator()(const potential::TRIDYN&) const {
        return "TRIDYN-style Kr-C (Different MAGIC constants)";
    }
    std::string operator()(const potential::MOLIERE&) const { return "Moliere Potential"; }
    std::string operator()(const potential::KR_C&) const { return "Kr-C Potential"; }
    std::string operator()(const potential::ZBL&) const { return "ZBL Potential"; }
    std::string operator()(const potential::LENZ_JENSEN&) const { return "Lenz-Jensen Potential"; }
    std::string operator()(const potential::LENNARD_JONES_12_6& v) const {
        return fmt::format("Lennard-Jones 12-6 Potential with sigma = {} A, epsilon = {} eV",
                           num(v.sigma / ANGSTROM), num(v.epsilon / EV));
    }
    std::string operator()(const potential::LENNARD_JONES_65_6& v) const {
        return fmt::format("Lennard-Jones 6.5-6 Potential with sigma = {} A, epsilon = {} eV",
                           num(v.sigma / ANGSTROM), num(v.epsilon / EV));
    }
    std::string operator()(const potential::MORSE& v) const { return morse_text(v.D, v.alpha, v.r0); }
    std::string operator()(const potential::WW&) const { return "W-W cubic spline interaction potential."; }
    // Za and Zb come from the potential's own payload, which reduced_closest_approach also uses
    // for the charge product instead of the particles' Z.
    std::string operator()(const potential::COULOMB& v) const {
        return fmt::format("Coulombic interaction with Za = {} and Zb = {}", num(v.Za), num(v.Zb));
    }
    std::string operator()(const potential::KRC_MORSE& v) const {
        return morse_text(v.D, v.alpha, v.r0) + fmt::format(" with short-range Kr-C with interpolation width "
                                                            "k = {} 1/A and transition point x0 = {} A",
                                                            num(v.k * ANGSTROM), num(v.x0 / ANGSTROM));
    }
    std::string operator()(const potential::FOUR_EIGHT& v) const {
        return fmt::format(
            "Inverse polynomial potential with beta/r^8 (beta = {} A) Born repulsive term and "
            "alpha/r^4 (alpha = {} A) attractive term. Used to describe hydrogen interactions with "
            "transition metals.",
            num(v.beta / ANGSTROM), num(v.alpha / ANGSTROM));
    }
};

struct RootfinderText {
    std::string operator()(const rootfinder::NEWTON& v) const {
        return fmt::format("Newton-Raphson Rootfinder with maximum {} iterations and toleance = {}",
                           v.max_iterations, num(v.tolerance));
    }
    // Only the polishing choice is printed; cpr_rootfinder reads the same flag to pick
    // secant_polish or newton_polish.
    std::string operator()(const rootfinder::CPR& v) const {
        return fmt::format("Chebyshev-Proxy Rootfinder with {}-polishing",
                           v.derivative_free ? "Secant" : "Newton");
    }
    std::string operator()(const rootfinder::POLYNOMIAL& v) const {
        return fmt::format(
            "Frobenius Companion Matrix Polynomial Real Rootfinder with a complex tolerance of {}",
            num(v.complex_threshold));
    }
    // The variant has no payload, so 100 and 0.001 are written out here; they must match what
    // reduced_closest_approach passes for DEFAULTNEWTON.
    std::string operator()(const rootfinder::DEFAULTNEWTON&) const {
        return fmt::format("Newton-Raphson Rootfinder with maximum 100 iterations and toleance = {}",
                           num(0.001));
    }
};

} // namespace

std::string to_string(const InteractionPotential& potential) {
    return std::visit(PotentialText{}, potential);
}

std::string to_string(const Rootfinder& rootfinder) {
    return std::visit(RootfinderText{}, rootfinder);
}

} // namespace corvane
