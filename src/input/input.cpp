/*
 * Builds the complete run input for one geometry: the text is bound to records, the material and
 * geometry are constructed and checked, and only then are the incident ions sampled. The order of
 * the steps is part of the behaviour, since it decides which refusal is reported when an input has
 * several mistakes. Draws come from generator state behind `rng`, so the order of sampling decides
 * which ions a given random stream yields.
 */
#include "input/input.h"

#include "core/console.h"
#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "target/geometry_list.h"
#include "input/input_checks.h"
#include "input/input_file.h"
#include "input/input_reader.h"
#include "core/overloaded.h"
#include "core/random.h"
#include "core/units.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <concepts>
#include <variant>

namespace corvane::input {

namespace {

// Warnings go to standard error as they are found, ahead of any refusal that follows them.
void write_warning(const std::string& warning) { write_to_stderr(warning + "\n"); }

// The context of a parse failure: the same words, wrapped at other places for 0D and the planar meshes.
template <Geometry G>
constexpr std::string_view parse_failure() {
    // Geometries not named here fall through to the one-line form, so a new type needs no change
    // to compile.
    if constexpr (std::same_as<G, Mesh0D>)
        return input_text::parse_failure_break_before_eg;
    else if constexpr (std::same_as<G, Mesh2D> || std::same_as<G, HomogeneousMesh2D>)
        return input_text::parse_failure_break_after_eg;
    else
        return input_text::parse_failure_one_line;
}

template <class Record>
Record bind(const std::string& text, std::string_view parse_failure) {
    // Only ReadFailure is turned into an Error with the parse context; other exceptions pass
    // through unchanged.
    try {
        return read_document<Record>(text, write_warning);
    } catch (const ReadFailure& failure) {
        Error error(error_text(failure.error, text));
        throw error.with_context(std::string(parse_failure));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Sampling.

// What a draw is for, for the messages.
struct Quantity {
    std::string_view name; // "E", "pos x", ...
    std::size_t species;
};

double uniform_in(double min, double max, const Quantity& what) {
    // Written as a negation so that a NaN bound is refused too, as is min equal to max.
    if (!(min < max))
        throw Error(fmt::format("Input error: uniform range of {} of incident species {} needs min below max; got "
                                "min = {}, max = {}.",
                                what.name, what.species, num(min), num(max)));
    // Finite bounds can still overflow here: min = -1e308 and max = 1e308 give an infinite width.
    // An infinite bound is caught by the same test.
    const double width = max - min;
    if (!std::isfinite(width))
        throw Error(fmt::format("Input error: uniform range of {} of incident species {} overflows: max - min is not "
                                "finite (min = {}, max = {}).",
                                what.name, what.species, num(min), num(max)));
    const double value = min + width * rng::uniform();
    // Rounding may land on max itself, which the half-open range excludes.
    return value < max ? value : std::nextafter(max, min);
}

// Box-Muller from two draws; the partner deviate is not kept.
double standard_normal() {
    // The logarithm needs a draw that is never 0, which would make the radius infinite. Separate
    // statements fix which draw feeds the radius and which the angle.
    const double radius = std::sqrt(-2.0 * std::log(rng::uniform_open_zero()));
    return radius * std::cos(2.0 * PI * rng::uniform());
}

double normal_with(double mean, double std, const Quantity& what) {
    if (!std::isfinite(std))
        throw Error(fmt::format("Input error: normal distribution of {} of incident species {} has std = {}; the "
                                "standard deviation must be finite.",
                                what.name, what.species, num(std)));
    // With std = 0 the result is the mean, yet two draws are still consumed.
    return mean + std * standard_normal();
}

// A uniform law takes one draw, a normal law two and a fixed value none, so changing the kind of
// one quantity shifts the random stream for everything sampled after it.
double draw(const Distributions& quantity, const Quantity& what) {
    return std::visit(Overloaded{
                          [&](const distributions::UNIFORM& range) { return uniform_in(range.min, range.max, what); },
                          [&](const distributions::NORMAL& law) { return normal_with(law.mean, law.std, what); },
                          [](const distributions::FIXED& fixed) { return fixed.value; },
                      },
                      quantity);
}

using AxisNames = std::array<std::string_view, 3>;
constexpr AxisNames kPosition = {"pos x", "pos y", "pos z"};
constexpr AxisNames kDirection = {"dir x", "dir y", "dir z"};

// Three draws in the order x, y, z, as written (before the length factor).
Vec3 draw_point(const std::array<Distributions, 3>& quantity, const AxisNames& names, std::size_t species) {
    // Separate statements pin the order of the draws; as function arguments their order would be
    // unspecified.
    const double x = draw(quantity[0], {names[0], species});
    const double y = draw(quantity[1], {names[1], species});
    const double z = draw(quantity[2], {names[2], species});
    return {x, y, z};
}

std::size_t total_ions(const ParticleParameters& particles) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < particles.Z.size(); ++i) {
        // Compares against the room left instead of adding first, so the sum cannot wrap. With
        // room for 2 more ions, N = 3 is refused before `total` changes. `total` therefore stays
        // within max_size, which the caller's reserve needs.
        if (particles.N[i] > std::vector<ParticleInput>().max_size() - total)
            throw Error("Input error: too many incident ions; the sum of N is beyond what can be held.");
        total += particles.N[i];
    }
    return total;
}

template <Geometry G>
std::vector<ParticleInput> sample_particles(const ParticleParameters& particles, const OutputUnits& units,
                                            const G& geometry) {
    std::vector<ParticleInput> ions;
    ions.reserve(total_ions(particles));
    for (std::size_t i = 0; i < particles.Z.size(); ++i) {
        // Runs even for a species with N = 0, whereas the checks after the `continue` are skipped
        // for it.
        check_species_atomic_number(particles, i);
        if (particles.N[i] == 0) continue;
        const double m = particles.m[i] * units.mass_factor;
        const double Ec = particles.Ec[i] * units.energy_factor;
        const double Es = particles.Es[i] * units.energy_factor;
        check_species_values(particles, i, m, Ec, Es);
        // Each ion is drawn completely (energy, position, direction) before the next. For the same
        // stream, a species appended at the end leaves the ions of the earlier ones unchanged.
        for (std::size_t ion = 0; ion < particles.N[i]; ++ion) {
            const double drawn_E = draw(particles.E[i], {"E", i});
            const double E = drawn_E * units.energy_factor;
            check_drawn_energy(particles, i, drawn_E, E);
            const Vec3 drawn_pos = draw_point(particles.pos[i], kPosition, i);
            const Vec3 pos = drawn_pos * units.length_factor;
            // One common factor scales all three components, so their ratios, and with them the
            // direction, stay the same. The vector is not normalised here.
            const Vec3 dir = draw_point(particles.dir[i], kDirection, i) * units.length_factor;
            check_ion_start({i, drawn_pos, pos, dir}, geometry, particles, units.length_factor);
            ions.push_back({m, particles.Z[i], E, Ec, Es, pos, dir, particles.interaction_index[i]});
        }
    }
    return ions;
}

} // namespace

template <Geometry G>
RunInput<G> input(const std::string& path) {
    const InputText input = read_input_text(path);
    const TopLevelInput<G> record = bind<TopLevelInput<G>>(input.text, parse_failure<G>());
    // Runs only once binding has succeeded, so a binding failure is reported first.
    refuse_cut_text(input);

    Options options = record.options;
    ParticleParameters particles = record.particle_parameters;
    const MaterialParameters material_parameters = record.material_parameters;

    // Units are converted (energy, then mass) before the geometry is built, so their messages come first.
    SpeciesLists lists = species_lists(material_parameters);
    G geometry(record.geometry_input);

    check_run_division(options);
    check_output_name(options);
    // Kept in a local because `lists` is moved into the material below, while the count is still
    // needed for the geometry check after that.
    const std::size_t species = lists.m.size();
    check_material_lengths(species, lists.Z.size(), lists.Eb.size(), lists.Es.size());
    // Comes before the entry counts of these two lists are checked, so the checks see them as this
    // call leaves them.
    widen_material(lists.Ed, lists.interaction_index, species);
    check_entries_per_species(lists.Ec.size(), species, "material_parameters.Ec");
    check_entries_per_species(lists.Ed.size(), species, "material_parameters.Ed");
    check_entries_per_species(lists.interaction_index.size(), species, "material_parameters.interaction_index");
    check_material_values(material_parameters, lists, species);
    // `lists` and `geometry` are moved from here on; later steps must go through `material` for
    // atomic numbers, interaction indices and the geometry.
    Material<G> material(std::move(lists), std::move(geometry), material_parameters.surface_binding_model,
                         material_parameters.bulk_binding_model);
    check_geometry_values(record.geometry_input, species);
    // Once the densities hold together, and so ahead of the later refusals.
    if (const auto warning = absent_species_warning(record.geometry_input, material.Z())) write_warning(*warning);

    check_transport_switches(options);
    check_model_tables(options);
    check_compatibility(options);
    check_model_parameters(options);
    check_gauss_mehler_points(options);
    check_particle_lists(particles);
    check_index_bounds(material.interaction_index(), particles.interaction_index, options.interaction_potential.size());

    // The same factors convert the sampled ions and travel on in the result for the output.
    const OutputUnits units{particle_length_unit_factor(particles.length_unit),
                            energy_unit_factor(particles.energy_unit), mass_unit_factor(particles.mass_unit)};
    if (options.use_hdf5)
        throw Error("HDF5 particle input not enabled. This program reads its incident particles from the input "
                    "file only: set use_hdf5 = false.");

    std::vector<ParticleInput> ions = sample_particles(particles, units, material.geometry());
    return RunInput<G>{std::move(options), std::move(ions), std::move(material), units, input.file};
}

// The template is defined in this source file, so other translation units link against these
// instantiations. A geometry left out of CORVANE_FOR_EACH_GEOMETRY would compile against the
// header but fail to link.
#define CORVANE_INSTANTIATE_INPUT(G, ...) template RunInput<G> input<G>(const std::string&);
CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_INPUT)

} // namespace corvane::input
