#pragma once
// The target's species bound to one geometry.
#include "collision/models.h"
#include "target/geometry.h"
#include "collision/particle.h"
#include "core/random.h"
#include "core/vec3.h"

#include <cstddef>
#include <string>
#include <utility>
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

// The lists of the material's species (index = species), in SI units.
struct SpeciesLists {
    std::vector<double> m;  // kg
    std::vector<double> Z;
    std::vector<double> Eb; // J
    std::vector<double> Es; // J
    std::vector<double> Ec; // J
    std::vector<double> Ed; // J
    std::vector<std::size_t> interaction_index;
};

// The table's lists as they are written, converted to SI units. The energy unit is read before the mass unit, so
// its message wins.
SpeciesLists species_lists(const MaterialParameters& parameters);

namespace material_detail {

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

// Built complete and read-only from then on: every worker thread reads the one material at once. Each thread
// keeps the stopping factors of its last projectile and species (thread-local, in material.cpp), which spares
// work and never changes an answer.
template <Geometry G>
class Material {
public:
    Material(SpeciesLists species, G geometry, SurfaceBindingModel surface_binding_model,
             BulkBindingModel bulk_binding_model)
        : species_(std::move(species)),
          geometry_(std::move(geometry)),
          surface_binding_model_(std::move(surface_binding_model)),
          bulk_binding_model_(std::move(bulk_binding_model)) {}
    // The table's lists as written, and the geometry of the input. Units are converted (energy, then mass) before
    // the geometry is built, so their messages come first.
    Material(const MaterialParameters& parameters, const typename G::Input& geometry_input)
        : Material(species_lists(parameters), geometry_input, parameters) {}

    const std::vector<double>& m() const { return species_.m; }   // kg
    const std::vector<double>& Z() const { return species_.Z; }
    const std::vector<double>& Eb() const { return species_.Eb; } // J
    const std::vector<double>& Es() const { return species_.Es; } // J
    const std::vector<double>& Ec() const { return species_.Ec; } // J
    const std::vector<double>& Ed() const { return species_.Ed; } // J
    const std::vector<std::size_t>& interaction_index() const { return species_.interaction_index; }
    const G& geometry() const { return geometry_; }
    const SurfaceBindingModel& surface_binding_model() const { return surface_binding_model_; }
    // Read by no step: recoils lose the concentration-weighted Eb whichever model is chosen.
    const BulkBindingModel& bulk_binding_model() const { return bulk_binding_model_; }

    double total_number_density(Vec3 p) const { return density_total(geometry_.get_densities(p)); }
    double average_bulk_binding_energy(Vec3 p) const {
        return average_bulk_binding_energy_from(geometry_.get_concentrations(p));
    }
    // The same from the concentrations at the point, when the caller has them already.
    double average_bulk_binding_energy_from(const std::vector<double>& concentrations) const {
        return material_detail::weighted_sum(concentrations, species_.Eb);
    }
    double average_mass(Vec3 p) const {
        return material_detail::weighted_sum(geometry_.get_concentrations(p), species_.m);
    }
    double average_Z(Vec3 p) const {
        return material_detail::weighted_sum(geometry_.get_concentrations(p), species_.Z);
    }

    // Draws a collision partner's species by the local concentrations (one draw, made before the lookup).
    SpeciesChoice choose(Vec3 p) const {
        const double draw = rng::uniform();
        return choose(draw, geometry_.get_concentrations(p));
    }
    // The same for a draw already made and the concentrations at the point.
    SpeciesChoice choose(double draw, const std::vector<double>& concentrations) const {
        const std::size_t k = material_detail::species_for_draw(concentrations, draw);
        material_detail::check_species_in_lists(k, shortest_species_list());
        const SpeciesLists& s = species_;
        return {k, s.Z[k], s.m[k], s.Ec[k], s.Es[k], s.Ed[k], s.interaction_index[k]};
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
        const double ck = geometry_.get_ck(particle.pos);
        const std::size_t species_here = geometry_.get_densities(particle.pos).size();
        electronic_stopping_cross_sections(particle, mode, ck, species_here, out);
    }
    // The same with the correction factor and the number of species at the particle's position at hand.
    void electronic_stopping_cross_sections(const Particle& particle, const ElectronicStoppingMode& mode, double ck,
                                            std::size_t species_here, std::vector<double>& out) const {
        const std::size_t n = species_here < species_.Z.size() ? species_here : species_.Z.size();
        material_detail::electronic_stopping_cross_sections(particle.m, particle.Z, particle.E, ck, mode,
                                                              species_.Z, n, out);
    }

    double surface_binding_energy(const Particle& particle, Vec3 p) const {
        return surface_binding_energy_from(particle, geometry_.get_concentrations(p));
    }
    double surface_binding_energy_from(const Particle& particle, const std::vector<double>& concentrations) const {
        return material_detail::surface_binding_energy(surface_binding_model_, particle.Es, concentrations,
                                                        species_.Es);
    }

private:
    Material(SpeciesLists species, const typename G::Input& geometry_input, const MaterialParameters& parameters)
        : Material(std::move(species), G(geometry_input), parameters.surface_binding_model,
                   parameters.bulk_binding_model) {}

    std::size_t shortest_species_list() const {
        std::size_t n = species_.Z.size();
        for (std::size_t size : {species_.m.size(), species_.Ec.size(), species_.Es.size(), species_.Ed.size(),
                                 species_.interaction_index.size()})
            n = size < n ? size : n;
        return n;
    }

    SpeciesLists species_;
    G geometry_;
    SurfaceBindingModel surface_binding_model_;
    BulkBindingModel bulk_binding_model_;
};

} // namespace corvane
