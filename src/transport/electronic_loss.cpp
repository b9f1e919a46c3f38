#include "transport/electronic_loss.h"

#include "collision/interactions.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "target/sphere.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <variant>

namespace corvane {

double local_stopping_exponent(const InteractionPotential& potential) {
    switch (potential.index()) {
    case 0:
        return 0.278544; // TRIDYN (the Kr-C screening function)
    case 1:
        return 0.3; // MOLIERE
    case 2:
        return 0.278544; // KR_C
    case 3:
        return 0.20162; // ZBL
    case 4:
        return 0.206; // LENZ_JENSEN
    case 9:
        return 0.3; // COULOMB
    default:
        return 1.0;
    }
}

template <Geometry G>
double electronic_energy_loss(const Particle& particle, double distance, const StrongCollision& strong,
                              const Material<G>& material, const Options& options,
                              std::vector<double>& cross_sections, GeometryMemo<G>& memo) {
    const ElectronicStoppingMode& mode = options.electronic_stopping_mode;
    const bool local = std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode) ||
                       std::holds_alternative<stopping::LOW_ENERGY_EQUIPARTITION>(mode);
    const bool nonlocal = !std::holds_alternative<stopping::LOW_ENERGY_LOCAL>(mode);

    // The pair's potential is needed only by the local loss, so only then can a short table stop the run.
    const InteractionPotential* potential = nullptr;
    if (local) {
        if (strong.species >= material.interaction_index.size())
            throw Error(
                fmt::format("Input error: species {} has no interaction index; the material lists {}.",
                            strong.species, material.interaction_index.size()));
        const std::size_t row = particle.interaction_index;
        const std::size_t column = material.interaction_index[strong.species];
        if (row >= options.interaction_potential.size() ||
            column >= options.interaction_potential[row].size())
            throw Error(
                fmt::format("Input error: interaction_potential has no entry for interaction indices {} "
                            "and {}.",
                            row, column));
        potential = &options.interaction_potential[row][column];
    }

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
        const double a = screening_length(particle.Z, strong.Z, *potential);
        const double beta = local_stopping_exponent(*potential);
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
    GeometryMemo<G> memo(material.geometry);
    return electronic_energy_loss(particle, distance, strong, material, options, cross_sections, memo);
}

#define CORVANE_INSTANTIATE_ELECTRONIC_LOSS(G)                                                               \
    template double electronic_energy_loss<G>(const Particle&, double, const StrongCollision&,               \
                                              const Material<G>&, const Options&, std::vector<double>&);     \
    template double electronic_energy_loss<G>(const Particle&, double, const StrongCollision&,               \
                                              const Material<G>&, const Options&, std::vector<double>&,      \
                                              GeometryMemo<G>&);

CORVANE_INSTANTIATE_ELECTRONIC_LOSS(Mesh0D)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(Mesh1D)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(Mesh2D)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(HomogeneousMesh2D)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(Sphere)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(SolvarBall)
CORVANE_INSTANTIATE_ELECTRONIC_LOSS(SolvarTriMesh)

} // namespace corvane
