#include "transport/electronic_loss.h"

#include "collision/interactions.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "core/overloaded.h"
#include "target/geometry_list.h"

#include <fmt/format.h>

#include <cassert>
#include <cmath>
#include <cstddef>
#include <variant>

namespace corvane {

namespace {

// The bare Coulomb potential has no screening function of its own to take the constant from.
constexpr double COULOMB_LOCAL_STOPPING_EXPONENT = 0.3;
// Every potential without a screened Coulomb core.
constexpr double OTHER_LOCAL_STOPPING_EXPONENT = 1.0;

bool uses_local_loss(const ElectronicStoppingMode& mode) {
    return std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode) ||
           std::holds_alternative<stopping::LOW_ENERGY_EQUIPARTITION>(mode);
}

// The pair's potential is needed only by the local loss, so only then can a short table stop the run.
void check_strong_pair(const Particle& particle, const StrongCollision& strong,
                       const std::vector<std::size_t>& interaction_index, const Options& options) {
    if (strong.species >= interaction_index.size())
        throw Error(fmt::format("Input error: species {} has no interaction index; the material lists {}.",
                                strong.species, interaction_index.size()));
    const std::size_t row = particle.interaction_index;
    const std::size_t column = interaction_index[strong.species];
    if (row >= options.interaction_potential.size() || column >= options.interaction_potential[row].size())
        throw Error(fmt::format("Input error: interaction_potential has no entry for interaction indices {} "
                                "and {}.",
                                row, column));
}

// The same pair's potential where the input checks have given every species an interaction index and made
// the table square over all of them.
const InteractionPotential& strong_pair_potential(const Particle& particle, const StrongCollision& strong,
                                                  const std::vector<std::size_t>& interaction_index,
                                                  const Options& options) {
    assert(strong.species < interaction_index.size());
    const std::size_t row = particle.interaction_index;
    const std::size_t column = interaction_index[strong.species];
    assert(row < options.interaction_potential.size() && column < options.interaction_potential[row].size());
    return options.interaction_potential[row][column];
}

} // namespace

// For a screened potential, the smallest decay constant of its screening function (TRIDYN has the Kr-C one).
double local_stopping_exponent(const InteractionPotential& potential) {
    return std::visit(Overloaded{
                          [](const potential::TRIDYN&) { return screening::KRC_TERMS[0].b; },
                          [](const potential::MOLIERE&) { return screening::MOLIERE_TERMS[0].b; },
                          [](const potential::KR_C&) { return screening::KRC_TERMS[0].b; },
                          [](const potential::ZBL&) { return screening::ZBL_TERMS[0].b; },
                          [](const potential::LENZ_JENSEN&) { return screening::LENZ_JENSEN_TERMS[0].b; },
                          [](const potential::COULOMB&) { return COULOMB_LOCAL_STOPPING_EXPONENT; },
                          [](const auto&) { return OTHER_LOCAL_STOPPING_EXPONENT; },
                      },
                      potential);
}

template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections, GeometryMemo<G>& memo) {
    const ElectronicStoppingMode& mode = options.electronic_stopping_mode;
    const bool local = uses_local_loss(mode);
    const bool nonlocal = !std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode);

    // One lookup of the position serves the correction factor, the species present and the densities (the
    // lookups fail alike, so the first failure is the one the separate questions would meet).
    const std::vector<double>& n = memo.densities(particle.pos);
    const double ck = memo.ck(particle.pos);
    material.electronic_stopping_cross_sections(particle, mode, ck, n.size(), cross_sections);
    const std::vector<double>& Se = cross_sections;

    double nonlocal_loss = 0.0;
    if (nonlocal) {
        const std::size_t species = Se.size() < n.size() ? Se.size() : n.size();
        double stopping_power = 0.0;
        for (std::size_t i = 0; i < species; ++i)
            stopping_power += n[i] * Se[i];
        // This step's asymptotic deflection can exceed the free path and the last one's: the flight is then
        // negative, and d S would hand the particle energy.
        const double flown = distance < 0.0 ? 0.0 : distance;
        nonlocal_loss = flown * stopping_power;
    }
    double local_loss = 0.0;
    if (local) {
        if (strong.species >= Se.size())
            throw Error(fmt::format(
                "Input error: no electronic stopping cross section for species {} at x = {} "
                "y = {} z = {}, where {} species are present. Check densities.",
                strong.species, num(particle.pos.x), num(particle.pos.y), num(particle.pos.z), Se.size()));
        const InteractionPotential& potential =
            strong_pair_potential(particle, strong, material.interaction_index(), options);
        const double a = screening_length(particle.Z, strong.Z, potential);
        const double beta = local_stopping_exponent(potential);
        local_loss = Se[strong.species] * (beta * beta) / (2.0 * PI * (a * a)) *
                     std::exp(-beta * strong.normalized_closest_approach);
    }

    if (std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode)) return local_loss;
    if (std::holds_alternative<stopping::LOW_ENERGY_EQUIPARTITION>(mode))
        return 0.5 * nonlocal_loss + 0.5 * local_loss;
    return nonlocal_loss;
}

template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections) {
    if (uses_local_loss(options.electronic_stopping_mode))
        check_strong_pair(particle, strong, material.interaction_index(), options);
    GeometryMemo<G> memo(material.geometry());
    return electronic_energy_loss(particle, distance, strong, material, options, cross_sections, memo);
}

#define CORVANE_INSTANTIATE_ELECTRONIC_LOSS(G, ...)                                                          \
    template double electronic_energy_loss<G>(const Particle&, double, const StrongCollision&,               \
                                              const Material<G>&, const Options&, std::vector<double>&);     \
    template double electronic_energy_loss<G>(const Particle&, double, const StrongCollision&,               \
                                              const Material<G>&, const Options&, std::vector<double>&,      \
                                              GeometryMemo<G>&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_ELECTRONIC_LOSS)

} // namespace corvane
