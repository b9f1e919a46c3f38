/*
 * Computes the material's per-species quantities: unit factors, concentration-weighted sums, the
 * species a random draw selects, surface binding energies and electronic stopping cross sections.
 * The functions keep no state and work on lists in which one index means the same species
 * throughout. The surface binding energy first reduces the model variant to one of three rules,
 * then applies that rule to the particle's own value and the weighted sum over the target.
 * Failures in choosing or looking up a species are thrown as Error.
 */
#include "material.h"

#include "error.h"
#include "units.h"

#include <cmath>
#include <fmt/format.h>

namespace corvane::material_detail {

UnitFactors unit_factors(const MaterialParameters& parameters) {
    const double energy = energy_unit_factor(parameters.energy_unit);
    const double mass = mass_unit_factor(parameters.mass_unit);
    return {energy, mass};
}

std::vector<double> scaled(const std::vector<double>& values, double factor) {
    std::vector<double> result;
    result.reserve(values.size());
    for (double value : values)
        result.push_back(value * factor);
    return result;
}

// Entries beyond the shorter list are ignored, so lists of unequal length never read out of
// bounds; an empty list gives 0.
double weighted_sum(const std::vector<double>& concentrations, const std::vector<double>& values) {
    const std::size_t n = concentrations.size() < values.size() ? concentrations.size() : values.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += concentrations[i] * values[i];
    return sum;
}

// Walks the running sum until it exceeds the draw. With concentrations {0.25, 0, 0.75} a draw of
// 0.25 gives index 2: the comparison is strict, so a species of zero concentration is not chosen.
// A draw at or above the total, or an empty list, throws.
std::size_t species_for_draw(const std::vector<double>& concentrations, double draw) {
    double running = 0.0;
    for (std::size_t i = 0; i < concentrations.size(); ++i) {
        running += concentrations[i];
        if (draw < running)
            return i;
    }
    throw Error("Input error: method choose() operation failed to choose a valid species. Check densities.");
}

// The species index comes from the geometry's densities, whose length is independent of the
// material's lists, so it must be checked before it indexes them.
void check_species_in_lists(std::size_t species, std::size_t shortest_list) {
    if (species >= shortest_list) [[unlikely]]
        throw Error(fmt::format("Input error: species {} chosen from the geometry's densities has no entry in the "
                                "material's lists, which hold {} species. Check densities.",
                                species, shortest_list));
}

namespace {

enum class SurfaceCalculation { individual, target, average };

SurfaceCalculation calculation_of(const SurfaceBindingCalculation& calculation) {
    if (std::holds_alternative<surface_binding_calculation::INDIVIDUAL>(calculation))
        return SurfaceCalculation::individual;
    if (std::holds_alternative<surface_binding_calculation::TARGET>(calculation))
        return SurfaceCalculation::target;
    return SurfaceCalculation::average;
}

// ISOTROPIC and PLANAR carry their own calculation, which the other overload resolves; the
// remaining variants name the rule themselves.
SurfaceCalculation calculation_of(const SurfaceBindingModel& model) {
    if (const auto* isotropic = std::get_if<surface_binding::ISOTROPIC>(&model))
        return calculation_of(isotropic->calculation);
    if (const auto* planar = std::get_if<surface_binding::PLANAR>(&model))
        return calculation_of(planar->calculation);
    if (std::holds_alternative<surface_binding::INDIVIDUAL>(model))
        return SurfaceCalculation::individual;
    if (std::holds_alternative<surface_binding::TARGET>(model))
        return SurfaceCalculation::target;
    return SurfaceCalculation::average;
}

} // namespace

// With concentrations {0.5, 0.5} and Es {4, 8} the target value is 6; a particle of Es 2 gets 2, 6
// or 4 for individual, target or average. A particle whose own Es is zero gets zero under every
// rule.
double surface_binding_energy(const SurfaceBindingModel& model, double particle_Es,
                              const std::vector<double>& concentrations, const std::vector<double>& Es) {
    const double target = weighted_sum(concentrations, Es);
    switch (calculation_of(model)) {
    case SurfaceCalculation::individual:
        return particle_Es;
    case SurfaceCalculation::target:
        return particle_Es == 0.0 ? 0.0 : target;
    case SurfaceCalculation::average: {
        // This sum is unweighted, so the zero test asks whether the list holds any binding at all,
        // not whether the species present here do.
        double all = 0.0;
        for (double value : Es)
            all += value;
        if (particle_Es == 0.0 || all == 0.0)
            return 0.0;
        return 0.5 * (particle_Es + target);
    }
    }
    return particle_Es;
}

// Refills `out` with one value per target species, in the order of Z; n must not exceed Z's
// length. E is in J and Ma in kg.
void electronic_stopping_cross_sections(double Ma, double Za, double E, double ck, const ElectronicStoppingMode& mode,
                                        const std::vector<double>& Z, std::size_t n, std::vector<double>& out) {
    out.clear();
    // Relativistic speed from the kinetic energy: gamma = 1 + E / (Ma c^2) and beta^2 = 1 - 1 /
    // gamma^2.
    const double beta = std::sqrt(1.0 - std::pow(1.0 + E / Ma / 8.987551787368176e16, -2.0));
    const double v = 299792458.0 * beta;
    const double Za_7_6 = std::pow(Za, 1.1666666666666667);
    const double Za_2_3 = std::pow(Za, 0.6666666666666666);
    // sqrt of the energy in eV over the mass in amu
    const double s = std::sqrt(E / 1.602176634e-19 / Ma * 1.6605390666e-27);
    const bool interpolated = std::holds_alternative<stopping::INTERPOLATED>(mode);

    for (std::size_t i = 0; i < n; ++i) {
        const double Zb = Z[i];
        // Lindhard-Scharff; the constant is 1.212 eV A^2 in J m^2.
        const double S_LS =
            1.941838080408e-39 * Za_7_6 * Zb / std::pow(std::pow(Zb, 0.6666666666666666) + Za_2_3, 1.5) * s;
        if (!interpolated) {
            out.push_back(ck * S_LS);
            continue;
        }
        // Mean excitation energy per unit of atomic number, in eV: Zb = 10 gives 12.7, hence I =
        // 127 eV.
        const double I0 = Zb < 13.0 ? 12.0 + 7.0 / Zb : 9.76 + 58.5 * std::pow(Zb, -1.19);
        const double I = I0 * Zb * 1.602176634e-19; // mean excitation energy, J
        // B / x, together with the 1 in the logarithm below, keeps its argument above 1, so S_high
        // stays positive at low speed, where x alone would make the logarithm negative.
        const double B = Zb < 3.0 ? 100.0 * Za / Zb : 5.0;
        const double x = 1.8218767403e-30 * (v * v) / I; // 2 m_e v^2 / I
        // Bethe; the constant is 4 pi (e^2 / (4 pi eps0))^2 / (m_e c^2).
        const double S_high = 8.169657497439047e-42 * Zb * (Za * Za) / (beta * beta) * std::log(x + 1.0 + B / x);
        out.push_back(1.0 / (1.0 / S_high + ck / S_LS));
    }
}

} // namespace corvane::material_detail
