#pragma once
// The target's species bound to one geometry.
#include "collision/enums.h"
#include "target/geometry.h"
#include "collision/particle.h"
#include "core/random.h"
#include "core/vec3.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// The `material_parameters` table.
struct MaterialParameters {
    std::string energy_unit;
    std::string mass_unit;
    std::vector<double> Eb;
    std::vector<double> Es;
    std::vector<double> Ec;
    std::vector<double> Ed = {0.0};
    std::vector<double> Z;
    std::vector<double> m;
    std::vector<std::size_t> interaction_index = {0};
    SurfaceBindingModel surface_binding_model = surface_binding::TARGET{};
    BulkBindingModel bulk_binding_model = bulk_binding::INDIVIDUAL{};
};

// The species drawn as a collision partner, with its data.
struct SpeciesChoice {
    std::size_t species;
    double Z;
    double m;  // kg
    double Ec; // J
    double Es; // J
    double Ed; // J
    std::size_t interaction_index;
};

namespace material_detail {

struct UnitFactors {
    double energy;
    double mass;
};
// The energy unit is read before the mass unit, so its message wins.
UnitFactors unit_factors(const MaterialParameters& parameters);
std::vector<double> scaled(const std::vector<double>& values, double factor);

// Sum of c_i * values_i over the species both lists hold, from zero.
double weighted_sum(const std::vector<double>& concentrations, const std::vector<double>& values);
// First species whose running concentration sum exceeds the draw; stops the run when none does.
std::size_t species_for_draw(const std::vector<double>& concentrations, double draw);
// Stops the run when a chosen species has no entry in one of the material's lists.
void check_species_in_lists(std::size_t species, std::size_t shortest_list);

double surface_binding_energy(const SurfaceBindingModel& model, double particle_Es,
                              const std::vector<double>& concentrations, const std::vector<double>& Es);

// Electronic stopping cross sections (J m^2) of a projectile (mass Ma kg, atomic number Za, energy E J) against
// the first n species of Z, written to out (resized to n; reuses its capacity).
void electronic_stopping_cross_sections(double Ma, double Za, double E, double ck, const ElectronicStoppingMode& mode,
                                        const std::vector<double>& Z, std::size_t n, std::vector<double>& out);

} // namespace material_detail

template <Geometry G>
struct Material {
    std::vector<double> m;  // kg
    std::vector<double> Z;
    std::vector<double> Eb; // J
    std::vector<double> Es; // J
    std::vector<double> Ec; // J
    std::vector<double> Ed; // J
    std::vector<std::size_t> interaction_index;
    G geometry;
    SurfaceBindingModel surface_binding_model;
    BulkBindingModel bulk_binding_model; // kept for the record: recoils always lose the weighted Eb

    // Units are converted (energy, then mass) before the geometry is built, so their messages come first.
    Material(const MaterialParameters& parameters, const typename G::Input& geometry_input)
        : Material(parameters, geometry_input, material_detail::unit_factors(parameters)) {}

    double total_number_density(Vec3 p) const { return density_total(geometry.get_densities(p)); }
    double average_bulk_binding_energy(Vec3 p) const {
        return average_bulk_binding_energy_from(geometry.get_concentrations(p));
    }
    // The same from the concentrations at the point, when the caller has them already.
    double average_bulk_binding_energy_from(const std::vector<double>& concentrations) const {
        return material_detail::weighted_sum(concentrations, Eb);
    }
    double average_mass(Vec3 p) const { return material_detail::weighted_sum(geometry.get_concentrations(p), m); }
    double average_Z(Vec3 p) const { return material_detail::weighted_sum(geometry.get_concentrations(p), Z); }

    // Draws a collision partner's species by the local concentrations (one draw, made before the lookup).
    SpeciesChoice choose(Vec3 p) const {
        const double draw = rng::uniform();
        return choose(draw, geometry.get_concentrations(p));
    }
    // The same for a draw already made and the concentrations at the point.
    SpeciesChoice choose(double draw, const std::vector<double>& concentrations) const {
        const std::size_t k = material_detail::species_for_draw(concentrations, draw);
        material_detail::check_species_in_lists(k, shortest_species_list());
        return {k, Z[k], m[k], Ec[k], Es[k], Ed[k], interaction_index[k]};
    }

    // One cross section (J m^2) per species present at the particle's position, in species order.
    std::vector<double> electronic_stopping_cross_sections(const Particle& particle,
                                                           const ElectronicStoppingMode& mode) const {
        std::vector<double> out;
        electronic_stopping_cross_sections(particle, mode, out);
        return out;
    }
    // The same into a caller's buffer, which keeps its capacity from step to step.
    void electronic_stopping_cross_sections(const Particle& particle, const ElectronicStoppingMode& mode,
                                            std::vector<double>& out) const {
        const double ck = geometry.get_ck(particle.pos);
        const std::size_t species_here = geometry.get_densities(particle.pos).size();
        electronic_stopping_cross_sections(particle, mode, ck, species_here, out);
    }
    // The same with the correction factor and the number of species at the particle's position at hand.
    void electronic_stopping_cross_sections(const Particle& particle, const ElectronicStoppingMode& mode, double ck,
                                            std::size_t species_here, std::vector<double>& out) const {
        const std::size_t n = species_here < Z.size() ? species_here : Z.size();
        material_detail::electronic_stopping_cross_sections(particle.m, particle.Z, particle.E, ck, mode, Z, n, out);
    }

    double surface_binding_energy(const Particle& particle, Vec3 p) const {
        return surface_binding_energy_from(particle, geometry.get_concentrations(p));
    }
    double surface_binding_energy_from(const Particle& particle, const std::vector<double>& concentrations) const {
        return material_detail::surface_binding_energy(surface_binding_model, particle.Es, concentrations, Es);
    }

private:
    Material(const MaterialParameters& parameters, const typename G::Input& geometry_input,
             material_detail::UnitFactors factors)
        : m(material_detail::scaled(parameters.m, factors.mass)),
          Z(parameters.Z),
          Eb(material_detail::scaled(parameters.Eb, factors.energy)),
          Es(material_detail::scaled(parameters.Es, factors.energy)),
          Ec(material_detail::scaled(parameters.Ec, factors.energy)),
          Ed(material_detail::scaled(parameters.Ed, factors.energy)),
          interaction_index(parameters.interaction_index),
          geometry(geometry_input),
          surface_binding_model(parameters.surface_binding_model),
          bulk_binding_model(parameters.bulk_binding_model) {}

    std::size_t shortest_species_list() const {
        std::size_t n = Z.size();
        for (std::size_t size : {m.size(), Ec.size(), Es.size(), Ed.size(), interaction_index.size()})
            n = size < n ? size : n;
        return n;
    }
};

} // namespace corvane
