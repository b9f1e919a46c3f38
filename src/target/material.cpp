#include "target/material.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/per_thread.h"
#include "core/units.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace corvane {

namespace {

std::vector<double> scaled(const std::vector<double>& values, double factor) {
    std::vector<double> result;
    result.reserve(values.size());
    for (double value : values)
        result.push_back(value * factor);
    return result;
}

} // namespace

SpeciesLists species_lists(const MaterialParameters& parameters) {
    const double energy = energy_unit_factor(parameters.energy_unit);
    const double mass = mass_unit_factor(parameters.mass_unit);
    SpeciesLists lists;
    lists.m = scaled(parameters.m, mass);
    lists.Z = parameters.Z;
    lists.Eb = scaled(parameters.Eb, energy);
    lists.Es = scaled(parameters.Es, energy);
    lists.Ec = scaled(parameters.Ec, energy);
    lists.Ed = scaled(parameters.Ed, energy);
    lists.interaction_index = parameters.interaction_index;
    return lists;
}

} // namespace corvane

namespace corvane::material_detail {

double weighted_sum(const std::vector<double>& concentrations, const std::vector<double>& values) {
    const std::size_t n = concentrations.size() < values.size() ? concentrations.size() : values.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += concentrations[i] * values[i];
    return sum;
}

std::size_t species_for_draw(const std::vector<double>& concentrations, double draw) {
    double running = 0.0;
    for (std::size_t i = 0; i < concentrations.size(); ++i) {
        running += concentrations[i];
        if (draw < running)
            return i;
    }
    throw Error("Input error: method choose() operation failed to choose a valid species. Check densities.");
}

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

double surface_binding_energy(const SurfaceBindingModel& model, double particle_Es,
                              const std::vector<double>& concentrations, const std::vector<double>& Es) {
    const double target = weighted_sum(concentrations, Es);
    switch (calculation_of(model)) {
    case SurfaceCalculation::individual:
        return particle_Es;
    case SurfaceCalculation::target:
        return particle_Es == 0.0 ? 0.0 : target;
    case SurfaceCalculation::average: {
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

namespace {

// The numbers of the electronic stopping formulas, SI unless a unit is named.

// Lindhard-Scharff low-energy stopping (Phys. Rev. 124 (1961) 128): 1.212 eV A^2 for the energy in eV and the
// projectile mass in amu, here in J m^2.
constexpr double LINDHARD_SCHARFF = 1.941838080408e-39;
constexpr double SEVEN_SIXTHS = 1.1666666666666667; // the exponent of Za
constexpr double TWO_THIRDS = 0.6666666666666666;   // the exponent of Za and Zb under the power 3/2
// Bethe high-energy stopping: 4 pi (e^2 / (4 pi eps0))^2 / (m_e c^2), J m^2.
constexpr double BETHE = 8.169657497439047e-42;
constexpr double TWO_ELECTRON_MASSES = 1.8218767403e-30;        // kg
constexpr double SPEED_OF_LIGHT = 299792458.0;                  // m/s
constexpr double SPEED_OF_LIGHT_SQUARED = 8.987551787368176e16; // m^2/s^2

// Mean excitation energy per target electron, eV: a two-branch fit in the target's atomic number.
double mean_excitation_per_electron(double Zb) {
    return Zb < 13.0 ? 12.0 + 7.0 / Zb : 9.76 + 58.5 * std::pow(Zb, -1.19);
}

// The B of ln(x + 1 + B / x) in the Bethe term (x = 2 m_e v^2 / I): at low speed it makes the Bethe term large,
// so that the interpolation follows Lindhard-Scharff there. Dimensionless.
double bethe_log_B(double Za, double Zb) { return Zb < 3.0 ? 100.0 * Za / Zb : 5.0; }

std::uint64_t bits_of(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The parts of the cross sections that depend on the projectile's atomic number and the target species only,
// for the last pair of the thread: a particle keeps its Z for its whole life, so a step rarely needs new ones.
// Each is the leading part of the full expression, evaluated in the same order, so that the doubles are those
// of the expression written out.
struct SpeciesStoppingFactors {
    std::uint64_t Za_bits = 0;
    std::vector<std::uint64_t> Zb_bits;
    std::vector<double> lindhard_prefix; // LINDHARD_SCHARFF Za^(7/6) Zb / (Zb^(2/3) + Za^(2/3))^1.5
    std::vector<double> excitation;      // mean excitation energy I, J
    std::vector<double> bethe_B;
    std::vector<double> bethe_prefix;    // BETHE Zb Za^2
    bool valid = false;

    bool matches(double Za, const std::vector<double>& Z, std::size_t n) const {
        if (!valid || bits_of(Za) != Za_bits || Zb_bits.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (bits_of(Z[i]) != Zb_bits[i]) return false;
        return true;
    }

    void compute(double Za, const std::vector<double>& Z, std::size_t n) {
        const double Za_7_6 = std::pow(Za, SEVEN_SIXTHS);
        const double Za_2_3 = std::pow(Za, TWO_THIRDS);
        valid = false; // until every list is whole again
        Za_bits = bits_of(Za);
        Zb_bits.resize(n);
        lindhard_prefix.resize(n);
        excitation.resize(n);
        bethe_B.resize(n);
        bethe_prefix.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double Zb = Z[i];
            Zb_bits[i] = bits_of(Zb);
            lindhard_prefix[i] = LINDHARD_SCHARFF * Za_7_6 * Zb / std::pow(std::pow(Zb, TWO_THIRDS) + Za_2_3, 1.5);
            excitation[i] = mean_excitation_per_electron(Zb) * Zb * EV;
            bethe_B[i] = bethe_log_B(Za, Zb);
            bethe_prefix[i] = BETHE * Zb * (Za * Za);
        }
        valid = true;
    }
};

const SpeciesStoppingFactors& species_stopping_factors(double Za, const std::vector<double>& Z, std::size_t n) {
    SpeciesStoppingFactors& factors = per_thread<SpeciesStoppingFactors>();
    if (!factors.matches(Za, Z, n)) factors.compute(Za, Z, n);
    return factors;
}

} // namespace

void electronic_stopping_cross_sections(double Ma, double Za, double E, double ck, const ElectronicStoppingMode& mode,
                                        const std::vector<double>& Z, std::size_t n, std::vector<double>& out) {
    out.resize(n);
    const SpeciesStoppingFactors& factors = species_stopping_factors(Za, Z, n);
    // sqrt of the energy in eV over the mass in amu
    const double s = std::sqrt(E / EV / Ma * AMU);
    if (!std::holds_alternative<stopping::INTERPOLATED>(mode)) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ck * (factors.lindhard_prefix[i] * s);
        return;
    }
    // The speed over c, from the kinetic energy over the rest energy.
    const double beta = std::sqrt(1.0 - std::pow(1.0 + E / Ma / SPEED_OF_LIGHT_SQUARED, -2.0));
    const double v = SPEED_OF_LIGHT * beta;
    for (std::size_t i = 0; i < n; ++i) {
        const double S_LS = factors.lindhard_prefix[i] * s;
        const double x = TWO_ELECTRON_MASSES * (v * v) / factors.excitation[i]; // 2 m_e v^2 / I
        const double S_high =
            factors.bethe_prefix[i] / (beta * beta) * std::log(x + 1.0 + factors.bethe_B[i] / x);
        // The harmonic blend of the two (Biersack and Haggmark, Nucl. Instrum. Methods 174 (1980) 257), the
        // correction factor on the low-energy side.
        out[i] = 1.0 / (1.0 / S_high + ck / S_LS);
    }
}

} // namespace corvane::material_detail
