/*
 * Judges the simulation's input before it is used and throws an Error for what it cannot accept.
 * The length and shape checks come first in the chain: they also widen single-entry lists, and
 * later checks index lists and tables relying on them. Physical values go through judge, which
 * tests the converted number and leaves the message to refuse_value; model parameters are in SI
 * units already and go through judge_parameter. Densities that leave out material species give an
 * optional warning text instead of an error. The refuse_ functions for drawn ions test nothing
 * themselves: their caller has already found the ion unusable.
 */
#include "input/input_checks.h"

#include "core/error.h"
#include "core/format.h"
#include "target/geometry_list.h"
#include "target/mesh2d.h"
#include "core/overloaded.h"
#include "target/polygon.h"
#include "target/ring_contact.h"
#include "core/units.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

namespace corvane::input {

// ---------------------------------------------------------------------------------------------------------
// Consistency checks.

namespace {

// The limit itself is accepted: an order of 1000 passes and 1001 is refused.
constexpr std::size_t kMaxWeakCollisionOrder = 1000;

// A list of at most one index becomes one zero per species (the single entry is not kept).
void widen_indices(std::vector<std::size_t>& indices, std::size_t species) {
    // For three species both {} and {7} become {0, 0, 0}, while {1, 2} stays as it is. A list of
    // two or more entries that is still too short has to be caught by a length check afterwards.
    if (indices.size() <= 1) indices.assign(species, 0);
}

// A row is measured against its own table's row count, not against the interaction matrix. Beside
// a 2 by 2 interaction matrix a 3 by 3 table passes: rows 0 and 1 have length 3, and row 2 is not
// looked at. Once every row index of the interaction matrix has passed, the table is at least as
// large in both directions, so it can be indexed with that matrix's i and j.
template <class E>
void check_row_is_square(const PairwiseTable<E>& table, std::size_t row, std::string_view square_message,
                         std::string_view table_name) {
    // Must come before table[row] is read. A table of one row beside a two-row interaction matrix
    // passes for row 0 if that row has one entry, and stops here at row 1.
    if (row >= table.size())
        throw Error(fmt::format("Input error: {} matrix has fewer rows than the interaction matrix.", table_name));
    // The caller words this message because it differs from table to table, while the one about
    // missing rows is built from the table's name.
    if (table[row].size() != table.size()) throw Error(std::string(square_message));
}

// Tells which root finders can be paired with a potential. The tests run from the named potentials
// to a general rule, so a potential added to the variant without a line of its own falls through
// to the last return.
bool allowed(const InteractionPotential& potential, const Rootfinder& rootfinder) {
    const bool cpr = std::holds_alternative<rootfinder::CPR>(rootfinder);
    const bool polynomial = std::holds_alternative<rootfinder::POLYNOMIAL>(rootfinder);
    // Both Lennard-Jones forms take either CPR or POLYNOMIAL and nothing else.
    if (std::holds_alternative<potential::LENNARD_JONES_12_6>(potential) ||
        std::holds_alternative<potential::LENNARD_JONES_65_6>(potential))
        return cpr || polynomial;
    // MORSE is stricter than the Lennard-Jones forms: POLYNOMIAL is refused too. KRC_MORSE is a
    // separate alternative of the variant and does not match here.
    if (std::holds_alternative<potential::MORSE>(potential)) return cpr;
    if (std::holds_alternative<potential::FOUR_EIGHT>(potential)) return true;
    // Whatever is left, COULOMB and KRC_MORSE among them, works with each root finder except
    // POLYNOMIAL.
    return !polynomial;
}

// An empty list gives 0, the same as a list of zeros, so in check_index_bounds even an empty list
// asks for one row.
std::size_t largest(const std::vector<std::size_t>& values) {
    std::size_t top = 0;
    for (const std::size_t value : values) top = value > top ? value : top;
    return top;
}

} // namespace

// Zero is the only value refused for either count; no upper limit is set here.
void check_run_division(const Options& options) {
    if (options.num_threads == 0) throw Error("Input error: num_threads must be greater than zero.");
    if (options.num_chunks == 0) throw Error("Input error: num_chunks must be greater than zero.");
}

// The operating system cuts a file name at a NUL: every output file would open the same file.
void check_output_name(const Options& options) {
    // std::string stores its length, so find looks past a NUL instead of stopping there. The
    // position counts from 0: for a name of 'a', 'b', NUL, 'c' the message says 2.
    if (const std::size_t at = options.name.find('\0'); at != std::string::npos)
        throw Error(fmt::format("Input error: name holds a NUL character at position {}; output file names cannot "
                                "contain one.",
                                at));
}

// Takes the lengths of the four lists, not the lists themselves. m is the reference, so lengths 2,
// 2, 3, 2 are refused at Eb.
void check_material_lengths(std::size_t m, std::size_t Z, std::size_t Eb, std::size_t Es) {
    for (const std::size_t length : {Z, Eb, Es})
        if (length != m) throw Error("Input error: material input arrays of unequal length.");
    // Reached only when all four lengths are equal, so m == 0 means that all four lists are empty.
    // If only m were empty, the loop above would already have reported unequal lengths.
    if (m == 0) throw Error("Input error: the material has no species; m, Z, Eb and Es are empty.");
}

// Changes both lists in place. An Ed of one entry comes out with one entry per species; an Ed of
// two or more passes through untouched whatever its length, so two entries for three species are
// not noticed here.
void widen_material(std::vector<double>& Ed, std::vector<std::size_t>& interaction_index, std::size_t species) {
    widen_indices(interaction_index, species);
    if (Ed.empty())
        throw Error("Input error: material Ed is empty; give one displacement energy, or one per species.");
    if (Ed.size() == 1) Ed.assign(species, Ed.front());
}

// Every list the run reads per species must hold an entry for each of them.
void check_entries_per_species(std::size_t length, std::size_t species, std::string_view list) {
    // A longer list is accepted and its surplus entries are not reported: four entries for three
    // species pass, two are refused.
    if (length < species)
        throw Error(fmt::format("Input error: {} has {} entries but there are {} species; give one entry per species.",
                                list, length, species));
}

// Refuses combinations of switches that exclude each other. The limit on the order is tested last
// and applies whichever branch was taken.
void check_transport_switches(const Options& options) {
    if (options.high_energy_free_flight_paths) {
        if (!std::holds_alternative<stopping::INTERPOLATED>(options.electronic_stopping_mode))
            throw Error("Input error: High energy free flight paths used with low energy stoppping power. Change to "
                        "INTERPOLATED.");
        // This holds for every mean free path model, GASEOUS included, which is why the gaseous
        // test below needs to run only when the long flight paths are off.
        if (options.weak_collision_order != 0)
            throw Error("Input error: Cannot use weak collisions with free flight paths. Set weak_collision_order = 0.");
    } else if (std::holds_alternative<mfp::GASEOUS>(options.mean_free_path_model) &&
               options.weak_collision_order != 0) {
        throw Error("Input error: Cannot use weak collisions with gaseous mean free path model. Set "
                    "weak_collision_order = 0.");
    }
    // Each order adds a collision to every step; long before this limit the added impact parameters lie far
    // beyond any screening length, so no sensible run comes near it.
    if (options.weak_collision_order > kMaxWeakCollisionOrder)
        throw Error(fmt::format("Input error: weak_collision_order = {} is above the limit of {}.",
                                options.weak_collision_order, kMaxWeakCollisionOrder));
}

// Takes the interaction matrix as the reference for the other two tables. Checks that read
// scattering_integral[i][j] or root_finder[i][j] for every i and j of that matrix rely on this one
// having passed. An empty interaction matrix passes, as the loop never runs; check_index_bounds
// refuses it, because no index is below zero rows.
void check_model_tables(const Options& options) {
    const std::size_t n = options.interaction_potential.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Row i of the interaction matrix is judged before row i of the other tables, so when
        // several are wrong in the same row the interaction matrix is the one reported.
        if (options.interaction_potential[i].size() != n) throw Error("Input error: interaction matrix not square.");
        check_row_is_square(options.scattering_integral, i, "Input error: scattering intergral matrix not square.",
                            "scattering integral");
        check_row_is_square(options.root_finder, i, "Input error: rootfinder matrix not square.", "rootfinder");
    }
}

void check_compatibility(const Options& options) {
    const auto& potentials = options.interaction_potential;
    const auto& rootfinders = options.root_finder;
    const auto& integrals = options.scattering_integral;
    // Only cells present in all three tables are compared, so this check cannot read out of range
    // even if the tables differ in size. With 3, 2 and 3 rows it looks at rows 0 and 1. A missing
    // row or cell is skipped without a message; finding those is the work of check_model_tables.
    const std::size_t rows = std::min({potentials.size(), rootfinders.size(), integrals.size()});
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t cells = std::min({potentials[i].size(), rootfinders[i].size(), integrals[i].size()});
        for (std::size_t j = 0; j < cells; ++j)
            if (!allowed(potentials[i][j], rootfinders[i][j]))
                throw Error(fmt::format("Input error: cannot use {} with {}. Try switching to a different rootfinder.",
                                        to_string(potentials[i][j]), to_string(rootfinders[i][j])));
    }
}

// With no points every collision comes out head-on, and every recoil sets off another endless chain.
void check_gauss_mehler_points(const Options& options) {
    // Indexes the scattering integral table with the interaction matrix's size, so
    // check_model_tables must have passed first. Cells beyond that size are not looked at.
    const std::size_t n = options.interaction_potential.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (const auto* gauss = std::get_if<integral::GAUSS_MEHLER>(&options.scattering_integral[i][j]);
                gauss && gauss->n_points == 0)
                throw Error(fmt::format("Input error: scattering_integral[{}][{}] is GAUSS_MEHLER with n_points = 0; "
                                        "it needs at least one point.",
                                        i, j));
}

// Z sets the number of species. m, E, pos and dir must match it exactly, while N, Ec, Es and
// interaction_index need only be long enough. Not a pure check: interaction_index may be replaced
// on the way.
void check_particle_lists(ParticleParameters& particles) {
    const std::size_t species = particles.Z.size();
    for (const std::size_t length : {particles.m.size(), particles.E.size(), particles.pos.size(), particles.dir.size()})
        check_equal_counts(species, length, "Input error: particle input arrays of unequal length.");
    // Tested after the equal lengths, so zero species here means that all five lists are empty, as
    // the message says.
    if (species == 0) throw Error("Input error: the particle input has no species; Z, m, E, pos and dir are empty.");
    // Has to precede the length check on interaction_index below: an index list left empty, or
    // given as one entry, is first filled up to one zero per species and then passes. Only a list
    // of two or more entries can still be too short.
    widen_indices(particles.interaction_index, species);
    check_entries_per_species(particles.N.size(), species, "particle_parameters.N");
    check_entries_per_species(particles.Ec.size(), species, "particle_parameters.Ec");
    check_entries_per_species(particles.Es.size(), species, "particle_parameters.Es");
    check_entries_per_species(particles.interaction_index.size(), species, "particle_parameters.interaction_index");
}

// Indices count from 0, so the largest must stay below the number of rows: with indices {0, 2}
// three rows are needed and two are refused. Material and particles are tested apart so that the
// message tells which list is at fault.
void check_index_bounds(const std::vector<std::size_t>& material, const std::vector<std::size_t>& particles,
                        std::size_t rows) {
    if (largest(material) >= rows)
        throw Error("Input error: interaction matrix too small for material interaction indices. If interaction\n"
                    "        matrix is not specified, interaction_indices should be a vector of as many zeroes as "
                    "there\n        are material species.");
    if (largest(particles) >= rows)
        throw Error("Input error: interaction matrix too small for particle interaction indices.");
}

// ---------------------------------------------------------------------------------------------------------
// Physical values: judged as the run uses them, after unit conversion, and shown as written.

namespace {

// What a value must be besides finite. No atom has an atomic number below 1.
enum class Bound { positive, non_negative, at_least_one, any };

// NaN and both infinities are refused first, for every bound, so the comparisons below see finite
// numbers only. Zero passes as non_negative but not as positive, and 1 itself passes as
// at_least_one.
bool acceptable(double value, Bound bound) {
    if (!std::isfinite(value)) return false;
    switch (bound) {
    case Bound::positive: return value > 0.0;
    case Bound::non_negative: return value >= 0.0;
    case Bound::at_least_one: return value >= 1.0;
    case Bound::any: return true;
    }
    // Reached only by a value that is none of the enumerators; it is refused.
    return false;
}

// Gives the closing words of a refusal and has to say the same as acceptable does for each bound,
// or the message would ask for something the test does not.
std::string_view requirement(Bound bound) {
    switch (bound) {
    case Bound::positive: return "; it must be positive and finite.";
    case Bound::non_negative: return "; it must be non-negative and finite.";
    case Bound::at_least_one: return "; it must be at least 1 and finite.";
    case Bound::any: break;
    }
    return "; it must be finite.";
}

// `describe` names the list and the entry; `unit` is how the written value reads (" in units of NM", or "").
template <class Describe>
[[noreturn]] void refuse_value(double written, double converted, Bound bound, const Describe& describe,
                               std::string_view unit) {
    // The value comes first as the user wrote it, in the user's unit, so that it can be found
    // again in the input.
    std::string message = fmt::format("Input error: {} is {}{}", describe(), num(written), unit);
    // The converted value is added only if the written one would have passed, since then the
    // conversion is what spoiled it. A written 1e-320 is positive, but times 1e-9 it underflows to
    // 0, and without the 0 in SI units the refusal would make no sense. A written -2 explains
    // itself and gets no such addition.
    if (acceptable(written, bound)) message += fmt::format(" ({} in SI units)", num(converted));
    message += requirement(bound);
    throw Error(std::move(message));
}

// The decision rests on the converted value; the written one serves only the message. describe is
// a callable, so the text naming the entry is put together only on failure and a passing value
// costs no formatting.
template <class Describe>
void judge(double written, double converted, Bound bound, const Describe& describe, std::string_view unit) {
    if (acceptable(converted, bound)) [[likely]]
        return;
    refuse_value(written, converted, bound, describe, unit);
}

std::string in_units(std::string_view unit) { return fmt::format(" in units of {}", unit); }
std::string per_cubic(std::string_view unit) { return fmt::format(" per cubic {}", unit); }

// One per-species list of the material: the written values and the converted ones the material holds.
struct SpeciesList {
    // Both lists are held by reference, so a SpeciesList must not outlive the parameters it was
    // made from. The unit is a string of its own because it is composed at run time.
    std::string_view key;
    const std::vector<double>& written;
    const std::vector<double>& converted;
    Bound bound;
    std::string unit;
};

// The layer or triangle a value of the geometry input belongs to; no kind for a value of the whole target.
struct Entry {
    std::string_view kind;
    std::size_t index = 0;

    // Gives texts such as "layer 2", with the index counting from 0. With an empty kind it would
    // leave a bare number, so callers test kind first.
    std::string text() const { return fmt::format("{} {}", kind, index); }
};

// The geometry input's values, converted with its length factor the way its constructor converts them.
class GeometryValues {
public:
    // The factor and both unit texts are derived from the same unit name, so a value's test and
    // its message cannot disagree about the unit. One object serves all the values of one geometry
    // input.
    explicit GeometryValues(std::string_view length_unit)
        : factor_(length_unit_factor(length_unit)), length_(in_units(length_unit)),
          density_(per_cubic(length_unit)) {}

    void length(double written, Bound bound, std::string_view key) const {
        judge(written, written * factor_, bound, [&] { return fmt::format("geometry_input.{}", key); }, length_);
    }

    // Every entry non-negative; entries beyond the material's species zero, else a collision may choose a
    // species the material does not have; a positive total, else no partner can be chosen at all and the
    // barrier is infinitely thick.
    void densities(const std::vector<double>& written, std::size_t species, Entry entry = {}) const {
        // The list is converted as a whole by the function named for it, and the entries are
        // judged on that result, since a density scales with the cube of the length unit and not
        // with the factor itself.
        const std::vector<double> converted = densities_per_cubic_metre(written, factor_);
        const auto of_species = [&](std::size_t i) {
            const std::string of_entry = entry.kind.empty() ? "" : entry.text() + ", ";
            return fmt::format("geometry_input.densities of {}species {}", of_entry, i);
        };
        // Runs before the total is formed, so that a negative entry cannot cancel a positive one:
        // {1, -1} is refused at species 1 and not as a total of 0.
        for (std::size_t i = 0; i < written.size(); ++i)
            judge(written[i], converted[i], Bound::non_negative, [&] { return of_species(i); }, density_);
        // With two species {0.5, 0.5, 0} passes and {0.5, 0.5, 0.1} is refused at species 2. A
        // list shorter than the material skips this loop and is not an error.
        for (std::size_t i = species; i < written.size(); ++i)
            if (written[i] != 0.0)
                throw Error(fmt::format("Input error: {} is {}{}, but the material has {} species; a density beyond "
                                        "them must be 0.",
                                        of_species(i), num(written[i]), density_, species));
        // All entries are non-negative by now, so a total of 0 means that every entry is 0. Finite
        // entries whose sum overflows are refused here as well.
        judge(density_total(written), density_total(converted), Bound::positive, [&] {
            return "the total of geometry_input.densities" + (entry.kind.empty() ? "" : " of " + entry.text());
        }, density_);
    }

    // The factor has no unit, so the same number is passed as written and converted, and 0 is
    // accepted.
    void correction_factor(double factor, std::string_view key, Entry entry = {}) const {
        judge(factor, factor, Bound::non_negative, [&] {
            return fmt::format("geometry_input.{}{}", key, entry.kind.empty() ? "" : " of " + entry.text());
        }, "");
    }

    // The test uses the scaled coordinates, so a finite number that overflows in the conversion is
    // refused too, while the message shows the pair as written. This has to run before ring, whose
    // geometric tests count on finite coordinates.
    void points(const std::vector<std::pair<double, double>>& written, std::string_view key) const {
        for (std::size_t k = 0; k < written.size(); ++k) {
            const auto [x, y] = written[k];
            if (!(std::isfinite(x * factor_) && std::isfinite(y * factor_)))
                throw Error(fmt::format("Input error: geometry_input.{} of point {} is ({}, {}){}; its coordinates "
                                        "must be finite.",
                                        key, k, num(x), num(y), length_));
        }
    }

    // The ring of the converted points, as the polygon holds it. Its points are named by their labels (the
    // indices a ring of indices holds), else by their positions.
    void ring(const std::vector<std::pair<double, double>>& written, std::string_view key,
              std::span<const std::size_t> labels = {}) const {
        // The scaled points are tested, not the written ones, because rounding in the conversion
        // can move a point onto a line or onto its neighbour.
        std::vector<polygon::Point2> points;
        points.reserve(written.size());
        for (const auto& [x, y] : written) points.push_back({x * factor_, y * factor_});
        // Comes before the contact test so that a ring lying on one line is reported as enclosing
        // no area, and not as edges that overlap.
        check_encloses_area(points, key);
        check_simple(points, key, labels);
    }

private:
    // A polygon whose points all lie on one line holds no point: every ion would pass it untouched. Its
    // coordinates are finite by now, so the line is decided exactly.
    static void check_encloses_area(const std::vector<polygon::Point2>& points, std::string_view key) {
        if (points.size() < 3)
            throw Error(fmt::format("Input error: geometry_input.{} has {} points; a polygon needs at least three, "
                                    "not all on one line.",
                                    key, points.size()));
        // The line is laid through the first point and the first one that differs from it. Two
        // equal points give orientation 0 with any third, so a repeated first corner would
        // otherwise make a proper ring look flat. For (0, 0), (0, 0), (1, 1), (2, 0) the line runs
        // to (1, 1), and (2, 0) lies off it.
        const polygon::Point2 first = points.front();
        const auto second = std::find_if(points.begin(), points.end(), [&](polygon::Point2 p) { return p != first; });
        // One point off the line is enough to return. If all points coincide there is no second
        // point, the loop is skipped and the ring is refused as well.
        if (second != points.end())
            for (const polygon::Point2 p : points)
                if (polygon::orientation(first, *second, p) != 0) return;
        throw Error(fmt::format("Input error: geometry_input.{} has {} points on one line, which enclose no area; a "
                                "polygon needs at least three, not all on one line.",
                                key, points.size()));
    }

    // A ring that crosses or runs back over itself has parts wound in opposite senses or none at all (every ion
    // would pass such a part untouched); one that touches itself splits its area. Once simple, a ring with three
    // points not on one line encloses an area.
    static void check_simple(const std::vector<polygon::Point2>& points, std::string_view key,
                             std::span<const std::size_t> labels) {
        const std::optional<polygon::RingContact> contact = polygon::find_contact(points);
        if (!contact) return;
        // The contact gives positions within the ring, while the user knows the points by their
        // index in the input. With labels {4, 7, 9, 2} the edge from position 1 to 2 is reported
        // as running from point 7 to point 9. A non-empty labels list must therefore be as long as
        // the ring.
        const auto label = [&](std::size_t position) { return labels.empty() ? position : labels[position]; };
        const auto edge = [&](polygon::RingEdge e) {
            return fmt::format("edge from point {} to point {}", label(e.from), label(e.to));
        };
        using Kind = polygon::RingContact::Kind;
        // Any kind other than crosses or touches reads as "overlaps", so a new kind of contact
        // would need a word of its own here.
        const std::string_view meets = contact->kind == Kind::crosses   ? "crosses"
                                       : contact->kind == Kind::touches ? "touches"
                                                                        : "overlaps";
        throw Error(fmt::format("Input error: geometry_input.{} is not a simple polygon: its {} {} its {}; a "
                                "polygon's edges may meet only where neighbours share a corner.",
                                key, edge(contact->first), meets, edge(contact->second)));
    }

    // Multiplies a written length to give metres. It may be negative, in which case a positive
    // written length fails a positive bound after conversion.
    double factor_;
    std::string length_;
    std::string density_;
};

constexpr std::string_view kFactor = "electronic_stopping_correction_factor";
constexpr std::string_view kFactors = "electronic_stopping_correction_factors";

// Serves the two sphere-shaped inputs, which share these field names. The radius must be positive,
// so a sphere of radius 0 is refused.
template <class SphereLike>
void check_sphere_values(const SphereLike& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    values.length(input.radius, Bound::positive, "radius");
    values.densities(input.densities, species);
    values.correction_factor(input.electronic_stopping_correction_factor, kFactor);
}

} // namespace

// Judges the first `species` entries of each list; surplus ones are not looked at. Each converted
// list must hold at least that many entries, and each written one at least one.
void check_material_values(const MaterialParameters& written, const SpeciesLists& converted, std::size_t species) {
    const std::string energy = in_units(written.energy_unit);
    const SpeciesList lists[] = {
        {"Eb", written.Eb, converted.Eb, Bound::non_negative, energy},
        {"Es", written.Es, converted.Es, Bound::non_negative, energy},
        {"Ec", written.Ec, converted.Ec, Bound::positive, energy},
        {"Ed", written.Ed, converted.Ed, Bound::non_negative, energy},
        {"Z", written.Z, converted.Z, Bound::at_least_one, ""},
        {"m", written.m, converted.m, Bound::positive, in_units(written.mass_unit)},
    };
    // The index into the written list stops at its last entry: with Ed written as {30} and three
    // species, species 2 is shown with written[0], though its converted value is converted[2]. The
    // written list must not be empty, as size() - 1 would then wrap around to a huge number and
    // the index would no longer be held back.
    for (const SpeciesList& list : lists)
        for (std::size_t i = 0; i < species; ++i)
            // A single written Ed serves every species.
            judge(list.written[std::min(i, list.written.size() - 1)], list.converted[i], list.bound,
                  [&] { return fmt::format("material_parameters.{} of species {}", list.key, i); }, list.unit);
}

void check_geometry_values(const Mesh0DInput& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    values.densities(input.densities, species);
    values.correction_factor(input.electronic_stopping_correction_factor, kFactor);
}

void check_geometry_values(const Mesh1DInput& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    // Each layer must satisfy the density rules alone: a layer whose densities are all 0 is
    // refused even if the others are filled.
    for (std::size_t layer = 0; layer < input.densities.size(); ++layer)
        values.densities(input.densities[layer], species, {"layer", layer});
    // Surplus factors are never used.
    for (std::size_t layer = 0; layer < input.layer_thicknesses.size(); ++layer)
        values.correction_factor(input.electronic_stopping_correction_factors[layer], kFactors, {"layer", layer});
}

// Relies on the mesh having been constructed from the same input, since the indices in boundary
// are used here without a test of their own. Both point lists are tested before either ring is
// built from them.
void check_geometry_values(const Mesh2DInput& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    values.points(input.points, "points");
    values.points(input.simulation_boundary_points, "simulation_boundary_points");
    // The constructor has checked the indices.
    std::vector<std::pair<double, double>> boundary;
    boundary.reserve(input.boundary.size());
    // Resolves the indices into coordinates in the order of the ring, as written and not yet
    // scaled; ring applies the factor itself.
    for (const std::size_t index : input.boundary) boundary.push_back(input.points[index]);
    // The indices go along as labels, so a message names points as input.points numbers them. The
    // simulation boundary lists its points directly, where position and number are the same.
    values.ring(boundary, "boundary", input.boundary);
    values.ring(input.simulation_boundary_points, "simulation_boundary_points");
    for (std::size_t triangle = 0; triangle < input.densities.size(); ++triangle)
        values.densities(input.densities[triangle], species, {"triangle", triangle});
    // Counted by triangles and not by factors, so there must be at least one factor per triangle;
    // further ones are not judged.
    for (std::size_t triangle = 0; triangle < input.triangles.size(); ++triangle)
        values.correction_factor(input.electronic_stopping_correction_factors[triangle], kFactors,
                                 {"triangle", triangle});
    values.length(input.energy_barrier_thickness, Bound::non_negative, "energy_barrier_thickness");
}

void check_geometry_values(const HomogeneousMesh2DInput& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    values.points(input.points, "points");
    values.points(input.simulation_boundary_points, "simulation_boundary_points");
    // Here the points themselves are the outline of the material, in the order written, so their
    // order matters: the four corners of a square listed crosswise are refused as crossing edges.
    values.ring(input.points, "points");
    values.ring(input.simulation_boundary_points, "simulation_boundary_points");
    values.densities(input.densities, species);
    values.correction_factor(input.electronic_stopping_correction_factor, kFactor);
}

void check_geometry_values(const SphereInput& input, std::size_t species) { check_sphere_values(input, species); }
void check_geometry_values(const SolvarBallInput& input, std::size_t species) { check_sphere_values(input, species); }

void check_geometry_values(const SolvarTriMeshInput& input, std::size_t species) {
    const GeometryValues values(input.length_unit);
    values.densities(input.densities, species);
    values.correction_factor(input.electronic_stopping_correction_factor, kFactor);
}

// ---------------------------------------------------------------------------------------------------------
// Species that the densities leave out: the shorter of a density list and the material's lists decides how many
// species take part, so a material species without a density is never met.

namespace {

// "1 (Z = 8) takes", "1 (Z = 8) and 2 (Z = 7) take", ...: the species from `first` on.
std::string absent_species_list(const std::vector<double>& Z, std::size_t first) {
    // The caller makes sure that `first` is below Z.size(), so the list holds at least one species
    // and the verb chosen below fits.
    std::vector<std::string> species;
    for (std::size_t i = first; i < Z.size(); ++i)
        species.push_back(fmt::format("{} (Z = {})", i, num(Z[i])));
    return spoken_list(species, " and ") + (species.size() == 1 ? " takes" : " take");
}

// With densities for two species and Z of 14, 8 and 7, n is 2 and the text says that the list has
// 2 entries for the 3 species and that species 2 (Z = 7) takes no part. A list as long as the
// material's or longer gives no warning.
std::optional<std::string> absent_species(const std::vector<double>& densities, const std::vector<double>& Z,
                                          Entry entry) {
    const std::size_t n = densities.size();
    if (n >= Z.size()) return std::nullopt;
    return fmt::format("Input warning: geometry_input.densities{} has {} {} for the {} species of the material; "
                       "species {} no part.",
                       entry.kind.empty() ? "" : " of " + entry.text(), n, n == 1 ? "entry" : "entries", Z.size(),
                       absent_species_list(Z, n));
}

// The first list of a layered or meshed target that is short; each would say the same.
std::optional<std::string> first_absent_species(const std::vector<std::vector<double>>& lists,
                                                const std::vector<double>& Z, std::string_view kind) {
    // Stops at the first short list, so a mesh of thousands of triangles yields one warning, which
    // names the triangle it was found in. No short list, or no list at all, gives nullopt.
    for (std::size_t k = 0; k < lists.size(); ++k)
        if (auto warning = absent_species(lists[k], Z, {kind, k})) return warning;
    return std::nullopt;
}

} // namespace

std::optional<std::string> absent_species_warning(const std::vector<double>& densities, const std::vector<double>& Z) {
    return absent_species(densities, Z, {});
}
std::optional<std::string> absent_species_warning(const Mesh1DInput& input, const std::vector<double>& Z) {
    return first_absent_species(input.densities, Z, "layer");
}
std::optional<std::string> absent_species_warning(const Mesh2DInput& input, const std::vector<double>& Z) {
    return first_absent_species(input.densities, Z, "triangle");
}

// ---------------------------------------------------------------------------------------------------------
// Model parameters: the tables are in SI units and judged as written.

namespace {

// The cell of a table whose model a parameter belongs to.
struct ModelCell {
    // The views do not own their text, so a cell is meant to be used while the names it was built
    // from still exist.
    std::string_view table;
    std::size_t i, j;
    std::string_view variant;
};

// The counterpart of judge for values that need no conversion: one number is both tested and
// shown, and the message places it by table, row, column and model name.
void judge_parameter(const ModelCell& cell, std::string_view parameter, double value, Bound bound) {
    if (acceptable(value, bound)) return;
    throw Error(fmt::format("Input error: {}[{}][{}] is {} with {} = {}{}", cell.table, cell.i, cell.j, cell.variant,
                            parameter, num(value), requirement(bound)));
}

// Lengths that the potential divides by or scales with must be positive; a well depth or a charge may be zero
// (no interaction) but not negative (an attracting core, whose scattering integral turns complex); a negative
// FOUR_EIGHT coefficient gives no potential at all. The distance r0 of a Morse well's minimum is a length too:
// a negative one is no well between two atoms, and the root finder fails on it.
void check_potential_parameters(const InteractionPotential& potential, const ModelCell& cell) {
    const auto judge_one = [&](std::string_view parameter, double value, Bound bound) {
        judge_parameter(cell, parameter, value, bound);
    };
    // The last, generic handler takes each alternative that has no handler of its own and accepts
    // it unjudged. A potential added with parameters therefore compiles without complaint and
    // needs a handler here to have them tested. Bound::any, as for x0, still refuses NaN and
    // infinity.
    std::visit(Overloaded{
                   [&](const potential::LENNARD_JONES_12_6& v) {
                       judge_one("sigma", v.sigma, Bound::positive);
                       judge_one("epsilon", v.epsilon, Bound::positive);
                   },
                   [&](const potential::LENNARD_JONES_65_6& v) {
                       judge_one("sigma", v.sigma, Bound::positive);
                       judge_one("epsilon", v.epsilon, Bound::positive);
                   },
                   [&](const potential::MORSE& v) {
                       judge_one("D", v.D, Bound::non_negative);
                       judge_one("alpha", v.alpha, Bound::positive);
                       judge_one("r0", v.r0, Bound::non_negative);
                   },
                   [&](const potential::COULOMB& v) {
                       judge_one("Za", v.Za, Bound::non_negative);
                       judge_one("Zb", v.Zb, Bound::non_negative);
                   },
                   [&](const potential::KRC_MORSE& v) {
                       judge_one("D", v.D, Bound::non_negative);
                       judge_one("alpha", v.alpha, Bound::positive);
                       judge_one("r0", v.r0, Bound::non_negative);
                       judge_one("k", v.k, Bound::positive);
                       judge_one("x0", v.x0, Bound::any);
                   },
                   [&](const potential::FOUR_EIGHT& v) {
                       judge_one("alpha", v.alpha, Bound::non_negative);
                       judge_one("beta", v.beta, Bound::positive);
                   },
                   [](const auto&) {},
               },
               potential);
}

} // namespace

// Walks both tables with the interaction matrix's size, so check_model_tables must have passed.
// Every cell is judged by itself: [0][1] and [1][0] are separate entries, and neither stands in
// for the other.
void check_model_parameters(const Options& options) {
    const std::size_t n = options.interaction_potential.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const InteractionPotential& potential = options.interaction_potential[i][j];
            check_potential_parameters(potential, {"interaction_potential", i, j, variant_name(potential)});
            // Among the root finders only POLYNOMIAL has a parameter judged here; get_if gives
            // null for the others and the cell is passed over.
            if (const auto* polynomial = std::get_if<rootfinder::POLYNOMIAL>(&options.root_finder[i][j]))
                judge_parameter({"root_finder", i, j, rootfinder::POLYNOMIAL::name}, "complex_threshold",
                                polynomial->complex_threshold, Bound::non_negative);
        }
}

// ---------------------------------------------------------------------------------------------------------
// The incident ions: their fixed values, and the refusals of their drawn energies and of where they start.

namespace {

// How far the simulation region reaches, for the message on an ion that starts beyond it; lengths in the
// particle input's unit (factor u), as distances so that a negative unit reads the same.
std::string barrier_reach(double barrier, double u) {
    // The barrier is in metres, and dividing by u brings it back to the user's unit: a barrier of
    // 2e-10 m with u = 1e-10 reads 20. u must not be 0.
    return fmt::format("ten energy-barrier thicknesses ({})", num(std::abs(10.0 * barrier / u)));
}
std::string region_reach(const Mesh0D& g, double u) {
    return "which reaches " + barrier_reach(g.composition.energy_barrier_thickness, u) + " in front of the surface";
}
// A layered target has a barrier of its own on each side, so the two reaches are worked out
// separately and can differ.
std::string region_reach(const Mesh1D& g, double u) {
    return fmt::format("which reaches ten energy-barrier thicknesses in front of the surface ({}) and behind the last "
                       "layer ({})",
                       num(std::abs(10.0 * g.top_energy_barrier_thickness / u)),
                       num(std::abs(10.0 * g.bottom_energy_barrier_thickness / u)));
}
// The region is a polygon the user wrote, so pointing to its key says enough and the length factor
// goes unused. The constraint keeps this template to the two meshes; a geometry without a matching
// region_reach fails to compile and does not get a wrong text.
template <class G>
    requires std::same_as<G, Mesh2D> || std::same_as<G, HomogeneousMesh2D>
std::string region_reach(const G&, double) {
    return "the polygon of geometry_input.simulation_boundary_points";
}
template <class G>
    requires std::same_as<G, Sphere> || std::same_as<G, SolvarBall>
std::string region_reach(const G& g, double u) {
    return fmt::format("which reaches {} beyond the surface of the sphere of radius {}",
                       barrier_reach(g.composition.energy_barrier_thickness, u), num(std::abs(g.radius / u)));
}
// The corners are positions, so they keep their sign and can be compared with the starting point
// in the same message; only the barrier's reach is given as a distance.
std::string region_reach(const SolvarTriMesh& g, double u) {
    const Vec3 a = g.bounding_box.min / u, b = g.bounding_box.max / u;
    return fmt::format("which holds the points nearer than {} to the bounding box of the mesh, between the corners "
                       "({}, {}, {}) and ({}, {}, {}), so that it is rounded at the box's edges and corners",
                       barrier_reach(g.composition.energy_barrier_thickness, u), num(a.x), num(a.y), num(a.z),
                       num(b.x), num(b.y), num(b.z));
}

} // namespace

namespace {

// Returns the callable that judge expects as describe. The index and the view are captured by
// value, since the callable outlives this call; the text behind key must live as long, which the
// string literals passed below do.
auto incident(std::string_view key, std::size_t i) {
    return [i, key] { return fmt::format("particle_parameters.{} of incident species {}", key, i); };
}

} // namespace

// Z has no unit, so the written number is tested directly and this check needs none of the
// converted values.
void check_species_atomic_number(const ParticleParameters& particles, std::size_t i) {
    judge(particles.Z[i], particles.Z[i], Bound::at_least_one, incident("Z", i), "");
}

// m, Ec and Es are the converted values of species i, while the lists in particles still hold the
// written ones. Passing a written value in their place would put the test and the message in the
// wrong unit.
void check_species_values(const ParticleParameters& particles, std::size_t i, double m, double Ec, double Es) {
    const std::string energy = in_units(particles.energy_unit);
    judge(particles.m[i], m, Bound::positive, incident("m", i), in_units(particles.mass_unit));
    judge(particles.Ec[i], Ec, Bound::positive, incident("Ec", i), energy);
    judge(particles.Es[i], Es, Bound::non_negative, incident("Es", i), energy);
}

// Throws without testing anything, so it is to be called only for an energy already found
// unusable. Bound::any makes the message ask for a finite value, and the SI value is added only if
// the drawn energy itself was finite.
void refuse_drawn_energy(const ParticleParameters& particles, std::size_t species, double drawn, double converted) {
    refuse_value(drawn, converted, Bound::any,
                 [species] { return fmt::format("particle_parameters.E of an ion of incident species {}", species); },
                 in_units(particles.energy_unit));
}

// Shows the position in metres, unlike refuse_start_outside, which shows the drawn position in the
// user's unit.
void refuse_start_position(const IonStart& ion) {
    const Vec3 pos = ion.pos;
    throw Error(fmt::format("Input error: starting position ({}, {}, {}) m of an ion of incident species {} is not "
                            "finite.",
                            num(pos.x), num(pos.y), num(pos.z), ion.species));
}

// A direction is scaled by its length, which gives nothing usable if that length is 0, NaN or
// infinite. Finite components can still lead here, since their squares may overflow.
void refuse_start_direction(const IonStart& ion) {
    const Vec3 dir = ion.dir;
    throw Error(fmt::format("Input error: direction ({}, {}, {}) of an ion of incident species {} has a length that "
                            "is zero or not finite.",
                            num(dir.x), num(dir.y), num(dir.z), ion.species));
}

// length_factor must belong to particles.length_unit: region_reach divides by it, and the message
// states that unit for the starting point and the reach alike. With another factor the two could
// not be compared.
template <Geometry G>
void refuse_start_outside(const IonStart& ion, const G& geometry, const ParticleParameters& particles,
                          double length_factor) {
    const Vec3 pos = ion.drawn_pos;
    throw Error(fmt::format("Input error: an ion of incident species {} starts at ({}, {}, {}), outside the "
                            "simulation region, {}; lengths are in units of {}. Start the ions nearer the target.",
                            ion.species, num(pos.x), num(pos.y), num(pos.z), region_reach(geometry, length_factor),
                            particles.length_unit));
}

// The template is defined in this source file, so other files can link only against the versions
// instantiated here. The macro uses the geometry type and ignores the further arguments the list
// hands it.
#define CORVANE_INSTANTIATE_START_REFUSAL(G, ...)                                                            \
    template void refuse_start_outside(const IonStart&, const G&, const ParticleParameters&, double);

// A geometry added to this list also needs a region_reach, because instantiating the refusal calls
// it.
CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_START_REFUSAL)

} // namespace corvane::input
