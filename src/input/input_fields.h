/*
 * Ties TOML keys to struct members at compile time, so that generic binding code can fill each
 * input struct. Each record specialization holds a constexpr tuple whose entries join a key to a
 * value reader, a member pointer and, for optional keys, a function that makes the default.
 * read_document starts from a top-level record, and from_table works down through options,
 * material, particles and geometry to the struct variants inside them. The tables fix shape and
 * presence, while the checks in corvane::input judge the values once they are read. Inner types
 * stand before outer ones, because a specialization must be declared before anything instantiates
 * it.
 */
#pragma once
// The fields of every input record and of the parameters of every struct variant, in declaration order
// (which is also the order of the array form), with their readers and defaults.
#include "input/distribution_binding.h"
#include "target/geometry.h"
#include "target/geometry_list.h"
#include "input/input_records.h"
#include "target/material.h"
#include "collision/particle.h"
#include "input/record_defaults.h"
#include "input/toml_binding.h"

namespace corvane::binding {

// ---------------------------------------------------------------------------------------------------------
// Enumerations.

template <> struct EnumSpec<InteractionPotential> { static constexpr std::string_view name = "InteractionPotential"; };
template <> struct EnumSpec<ScatteringIntegral> { static constexpr std::string_view name = "ScatteringIntegral"; };
// The enum's name is typed again by hand in the expecting texts of its struct variants, as in
// "struct variant Rootfinder::NEWTON". The compiler does not link the two, so a rename has to
// change both.
template <> struct EnumSpec<Rootfinder> { static constexpr std::string_view name = "Rootfinder"; };
// No alternative of this enum has a parameter table below, nor has any of
// SurfaceBindingCalculation or BulkBindingModel. An alternative that gains parameters needs a
// RecordSpec of its own, like the struct variants that follow.
template <> struct EnumSpec<ElectronicStoppingMode> { static constexpr std::string_view name = "ElectronicStoppingMode"; };
template <> struct EnumSpec<MeanFreePathModel> { static constexpr std::string_view name = "MeanFreePathModel"; };
template <> struct EnumSpec<SurfaceBindingModel> { static constexpr std::string_view name = "SurfaceBindingModel"; };
// In these tables this enum occurs only as a parameter of ISOTROPIC and PLANAR, so it is read one
// level deeper than the enums that are fields of a record.
template <> struct EnumSpec<SurfaceBindingCalculation> { static constexpr std::string_view name = "SurfaceBindingCalculation"; };
template <> struct EnumSpec<BulkBindingModel> { static constexpr std::string_view name = "BulkBindingModel"; };

// Parameters of the struct variants; every one is required.
template <>
struct RecordSpec<surface_binding::ISOTROPIC> {
    static constexpr std::string_view expecting = "struct variant SurfaceBindingModel::ISOTROPIC";
    // Set for each struct variant and cleared for each record further down, so a new
    // specialization has to choose the side it belongs to.
    static constexpr bool strict_keys = true;
    // A tuple is needed even for one field, because generic code looks keys up by position. Here
    // field_index gives 0 for "calculation" and the field count, 1, for a key that is not listed;
    // `declares` in the reader relies on that difference.
    static constexpr auto fields = std::make_tuple(
        required<Enum<SurfaceBindingCalculation>>("calculation", &surface_binding::ISOTROPIC::calculation));
};

// Takes the same single key as ISOTROPIC, so an input can move between the two by changing only
// the variant's name.
template <>
struct RecordSpec<surface_binding::PLANAR> {
    static constexpr std::string_view expecting = "struct variant SurfaceBindingModel::PLANAR";
    static constexpr bool strict_keys = true;
    static constexpr auto fields = std::make_tuple(
        required<Enum<SurfaceBindingCalculation>>("calculation", &surface_binding::PLANAR::calculation));
};

template <>
struct RecordSpec<mfp::THRESHOLD> {
    static constexpr std::string_view expecting = "struct variant MeanFreePathModel::THRESHOLD";
    static constexpr bool strict_keys = true;
    // No struct variant here has a unit key beside its numbers, unlike the material, particle and
    // geometry records. The density is bound as the plain number written, and nothing in this
    // table selects a conversion.
    static constexpr auto fields = std::make_tuple(required<Double>("density", &mfp::THRESHOLD::density));
};

template <>
struct RecordSpec<potential::LENNARD_JONES_12_6> {
    using V = potential::LENNARD_JONES_12_6;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::LENNARD_JONES_12_6";
    static constexpr bool strict_keys = true;
    // Both entries are Double, so exchanging them would still compile and would silently exchange
    // the values of inputs in array form: [2.0, 0.5] now means sigma 2.0 and epsilon 0.5. Inputs
    // that name their keys would not notice.
    static constexpr auto fields =
        std::make_tuple(required<Double>("sigma", &V::sigma), required<Double>("epsilon", &V::epsilon));
};

template <>
struct RecordSpec<potential::LENNARD_JONES_65_6> {
    using V = potential::LENNARD_JONES_65_6;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::LENNARD_JONES_65_6";
    static constexpr bool strict_keys = true;
    // Same keys in the same order as LENNARD_JONES_12_6, so parameters written for one are read
    // the same way by the other, in key form and in array form.
    static constexpr auto fields =
        std::make_tuple(required<Double>("sigma", &V::sigma), required<Double>("epsilon", &V::epsilon));
};

template <>
struct RecordSpec<potential::MORSE> {
    using V = potential::MORSE;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::MORSE";
    static constexpr bool strict_keys = true;
    static constexpr auto fields = std::make_tuple(required<Double>("D", &V::D), required<Double>("alpha", &V::alpha),
                                                   required<Double>("r0", &V::r0));
};

template <>
struct RecordSpec<potential::COULOMB> {
    using V = potential::COULOMB;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::COULOMB";
    static constexpr bool strict_keys = true;
    // Za and Zb are read as numbers of their own. Nothing here ties them to the Z lists of the
    // material or the particles.
    static constexpr auto fields = std::make_tuple(required<Double>("Za", &V::Za), required<Double>("Zb", &V::Zb));
};

template <>
struct RecordSpec<potential::KRC_MORSE> {
    using V = potential::KRC_MORSE;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::KRC_MORSE";
    static constexpr bool strict_keys = true;
    // The first three entries repeat MORSE in its order, then come k and x0. In array form [D,
    // alpha, r0, k, x0], inserting a field before k would shift the meaning of the values after
    // it.
    static constexpr auto fields =
        std::make_tuple(required<Double>("D", &V::D), required<Double>("alpha", &V::alpha),
                        required<Double>("r0", &V::r0), required<Double>("k", &V::k), required<Double>("x0", &V::x0));
};

template <>
struct RecordSpec<potential::FOUR_EIGHT> {
    using V = potential::FOUR_EIGHT;
    static constexpr std::string_view expecting = "struct variant InteractionPotential::FOUR_EIGHT";
    static constexpr bool strict_keys = true;
    // alpha is the first entry here but the second in MORSE, so the position of a value in array
    // form has to be taken from the variant's own table.
    static constexpr auto fields =
        std::make_tuple(required<Double>("alpha", &V::alpha), required<Double>("beta", &V::beta));
};

template <>
struct RecordSpec<integral::GAUSS_MEHLER> {
    static constexpr std::string_view expecting = "struct variant ScatteringIntegral::GAUSS_MEHLER";
    static constexpr bool strict_keys = true;
    // Only the type of the count is fixed here; check_gauss_mehler_points judges its value once
    // the options are complete.
    static constexpr auto fields = std::make_tuple(required<USize>("n_points", &integral::GAUSS_MEHLER::n_points));
};

// Which potentials a rootfinder can work with cannot be said in this table, since it does not see
// the potential chosen. check_compatibility decides that on the finished Options.
template <>
struct RecordSpec<rootfinder::NEWTON> {
    using V = rootfinder::NEWTON;
    static constexpr std::string_view expecting = "struct variant Rootfinder::NEWTON";
    static constexpr bool strict_keys = true;
    static constexpr auto fields = std::make_tuple(required<USize>("max_iterations", &V::max_iterations),
                                                   required<Double>("tolerance", &V::tolerance));
};

template <>
struct RecordSpec<rootfinder::CPR> {
    using V = rootfinder::CPR;
    static constexpr std::string_view expecting = "struct variant Rootfinder::CPR";
    static constexpr bool strict_keys = true;
    // Entries three to seven are all Double, so a misplaced one would change array inputs without
    // a type error. Counting from one, far_from_zero is the sixth value and derivative_free, the
    // only Flag, is the eighth.
    static constexpr auto fields = std::make_tuple(
        required<USize>("n0", &V::n0), required<USize>("nmax", &V::nmax), required<Double>("epsilon", &V::epsilon),
        required<Double>("complex_threshold", &V::complex_threshold),
        required<Double>("truncation_threshold", &V::truncation_threshold),
        required<Double>("far_from_zero", &V::far_from_zero), required<Double>("interval_limit", &V::interval_limit),
        required<Flag>("derivative_free", &V::derivative_free));
};

template <>
struct RecordSpec<rootfinder::POLYNOMIAL> {
    static constexpr std::string_view expecting = "struct variant Rootfinder::POLYNOMIAL";
    static constexpr bool strict_keys = true;
    static constexpr auto fields =
        std::make_tuple(required<Double>("complex_threshold", &rootfinder::POLYNOMIAL::complex_threshold));
};

// ---------------------------------------------------------------------------------------------------------
// Records.

template <>
struct RecordSpec<Options> {
    using R = Options;
    static constexpr std::string_view expecting = "struct Options";
    static constexpr bool strict_keys = false;
    // Only the name is required, because the output file names are made from it. An options table
    // holding just a name tracks recoils but no trajectories, and runs with one thread and one
    // chunk. The lambdas for the two enum defaults spell out their return type so that they yield
    // the whole variant type, not the single alternative they construct.
    static constexpr auto fields = std::make_tuple(
        required<Text>("name", &R::name),
        defaulted<Flag>("track_trajectories", &R::track_trajectories, [] { return false; }),
        defaulted<Flag>("track_recoils", &R::track_recoils, [] { return true; }),
        defaulted<Flag>("track_recoil_trajectories", &R::track_recoil_trajectories, [] { return false; }),
        defaulted<USize>("write_buffer_size", &R::write_buffer_size, [] { return std::size_t{8192}; }),
        defaulted<USize>("weak_collision_order", &R::weak_collision_order, [] { return std::size_t{0}; }),
        defaulted<Flag>("suppress_deep_recoils", &R::suppress_deep_recoils, [] { return false; }),
        defaulted<Flag>("high_energy_free_flight_paths", &R::high_energy_free_flight_paths, [] { return false; }),
        defaulted<Enum<ElectronicStoppingMode>>("electronic_stopping_mode", &R::electronic_stopping_mode,
                                               []() -> ElectronicStoppingMode { return stopping::LOW_ENERGY_NONLOCAL{}; }),
        defaulted<Enum<MeanFreePathModel>>("mean_free_path_model", &R::mean_free_path_model,
                                          []() -> MeanFreePathModel { return mfp::LIQUID{}; }),
        defaulted<ModelTable<InteractionPotential>>("interaction_potential", &R::interaction_potential,
                                                   default_interaction_potential),
        defaulted<ModelTable<ScatteringIntegral>>("scattering_integral", &R::scattering_integral,
                                                 default_scattering_integral),
        defaulted<ModelTable<Rootfinder>>("root_finder", &R::root_finder, default_rootfinder),
        defaulted<USize>("num_threads", &R::num_threads, [] { return std::size_t{1}; }),
        defaulted<U64>("num_chunks", &R::num_chunks, [] { return std::uint64_t{1}; }),
        defaulted<Flag>("use_hdf5", &R::use_hdf5, [] { return false; }),
        defaulted<Flag>("track_displacements", &R::track_displacements, [] { return false; }),
        defaulted<Flag>("track_energy_losses", &R::track_energy_losses, [] { return false; }));
};

template <>
struct RecordSpec<MaterialParameters> {
    using R = MaterialParameters;
    static constexpr std::string_view expecting = "struct MaterialParameters";
    static constexpr bool strict_keys = false;
    // Defaults are given as functions because the tuple is constexpr, and a std::vector that owns
    // heap memory cannot be stored in a constexpr object. widen_material later stretches a single
    // Ed over the species: with three species, one value of 5 becomes 5, 5, 5.
    static constexpr auto fields = std::make_tuple(
        required<Text>("energy_unit", &R::energy_unit), required<Text>("mass_unit", &R::mass_unit),
        required<List<Double>>("Eb", &R::Eb), required<List<Double>>("Es", &R::Es),
        required<List<Double>>("Ec", &R::Ec), defaulted<List<Double>>("Ed", &R::Ed, default_vec_float_zero),
        required<List<Double>>("Z", &R::Z), required<List<Double>>("m", &R::m),
        defaulted<List<USize>>("interaction_index", &R::interaction_index, default_vec_zero),
        defaulted<Enum<SurfaceBindingModel>>("surface_binding_model", &R::surface_binding_model,
                                            []() -> SurfaceBindingModel { return surface_binding::TARGET{}; }),
        defaulted<Enum<BulkBindingModel>>("bulk_binding_model", &R::bulk_binding_model,
                                         []() -> BulkBindingModel { return bulk_binding::INDIVIDUAL{}; }));
};

template <>
struct RecordSpec<ParticleParameters> {
    using R = ParticleParameters;
    static constexpr std::string_view expecting = "struct ParticleParameters";
    static constexpr bool strict_keys = false;
    // Array order differs from the material's: here m precedes Z and Ec precedes Es, so lists
    // cannot be copied across by position. E, pos and dir are bound as distributions, so the
    // actual values exist only when an ion is drawn, and check_drawn_energy and check_ion_start
    // judge them then. The length unit belongs to the particles alone; the geometry record names
    // its own.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<Text>("energy_unit", &R::energy_unit),
        required<Text>("mass_unit", &R::mass_unit), required<List<USize>>("N", &R::N),
        required<List<Double>>("m", &R::m), required<List<Double>>("Z", &R::Z),
        required<SampledList<Dist, sampled_E>>("E", &R::E),
        required<List<Double>>("Ec", &R::Ec), required<List<Double>>("Es", &R::Es),
        required<SampledList<Triple<Dist>, sampled_pos>>("pos", &R::pos),
        required<SampledList<Triple<Dist>, sampled_dir>>("dir", &R::dir),
        defaulted<List<USize>>("interaction_index", &R::interaction_index, default_vec_zero));
};

template <>
struct RecordSpec<Mesh0DInput> {
    using R = Mesh0DInput;
    static constexpr std::string_view expecting = "struct Mesh0DInput";
    static constexpr bool strict_keys = false;
    // One composition for the whole target: a flat density list with an entry per species, and a
    // single correction factor.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<List<Double>>("densities", &R::densities),
        required<Double>("electronic_stopping_correction_factor", &R::electronic_stopping_correction_factor));
};

template <>
struct RecordSpec<Mesh1DInput> {
    using R = Mesh1DInput;
    static constexpr std::string_view expecting = "struct Mesh1DInput";
    static constexpr bool strict_keys = false;
    // The outer density list holds one composition per layer, so two layers of three species are
    // written as two lists of three numbers. Nothing here compares the lengths of the lists; that
    // is left to the later checks.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit),
        required<List<Double>>("layer_thicknesses", &R::layer_thicknesses),
        required<List<List<Double>>>("densities", &R::densities),
        required<List<Double>>("electronic_stopping_correction_factors", &R::electronic_stopping_correction_factors));
};

template <>
struct RecordSpec<Mesh2DInput> {
    using R = Mesh2DInput;
    static constexpr std::string_view expecting = "struct Mesh2DInput";
    static constexpr bool strict_keys = false;
    // Triangles and boundary are integer lists and points are pairs of numbers, but this table
    // does not test whether an index fits the list it refers to. Long number arrays may be cut
    // from the text before the TOML parse, and the binding then reaches them through the blocks in
    // its Source.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<List<Triple<USize>>>("triangles", &R::triangles),
        required<List<Pair<Double>>>("points", &R::points), required<List<USize>>("boundary", &R::boundary),
        required<List<Pair<Double>>>("simulation_boundary_points", &R::simulation_boundary_points),
        required<List<List<Double>>>("densities", &R::densities),
        required<List<Double>>("electronic_stopping_correction_factors", &R::electronic_stopping_correction_factors),
        required<Double>("energy_barrier_thickness", &R::energy_barrier_thickness));
};

template <>
struct RecordSpec<HomogeneousMesh2DInput> {
    using R = HomogeneousMesh2DInput;
    static constexpr std::string_view expecting = "struct HomogeneousMesh2DInput";
    static constexpr bool strict_keys = false;
    // densities is a flat list here but a list of lists in Mesh2DInput, under the same key, so an
    // input moved between the two must change its shape as well as drop or add keys.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<List<Pair<Double>>>("points", &R::points),
        required<List<Pair<Double>>>("simulation_boundary_points", &R::simulation_boundary_points),
        required<List<Double>>("densities", &R::densities),
        required<Double>("electronic_stopping_correction_factor", &R::electronic_stopping_correction_factor));
};

// The sphere and the ball take the same keys; only their names differ.
template <class R>
constexpr auto sphere_fields() {
    // A key added here appears in both records at once. Since no other geometry record declares
    // "radius", geometries_declaring answers that key with the words of both.
    return std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<Double>("radius", &R::radius),
        required<List<Double>>("densities", &R::densities),
        required<Double>("electronic_stopping_correction_factor", &R::electronic_stopping_correction_factor));
}

template <>
struct RecordSpec<SphereInput> {
    static constexpr std::string_view expecting = "struct SphereInput";
    static constexpr bool strict_keys = false;
    static constexpr auto fields = sphere_fields<SphereInput>();
};

template <>
struct RecordSpec<SolvarBallInput> {
    static constexpr std::string_view expecting = "struct SolvarBallInput";
    static constexpr bool strict_keys = false;
    static constexpr auto fields = sphere_fields<SolvarBallInput>();
};

template <>
struct RecordSpec<SolvarTriMeshInput> {
    using R = SolvarTriMeshInput;
    static constexpr std::string_view expecting = "struct SolvarTriMeshInput";
    static constexpr bool strict_keys = false;
    // The indices are read as U32, whereas the triangles of Mesh2DInput are USize, so the two
    // lists are not interchangeable in type.
    static constexpr auto fields = std::make_tuple(
        required<Text>("length_unit", &R::length_unit), required<List<Double>>("densities", &R::densities),
        required<Double>("electronic_stopping_correction_factor", &R::electronic_stopping_correction_factor),
        required<List<Array3<Double>>>("vertices", &R::vertices),
        required<List<Array3<U32>>>("indices", &R::indices));
};

// The variadic part swallows the list's remaining arguments, since only G is needed. inline is
// there because a full specialization of a variable template is an ordinary definition, repeated
// in each source file that includes this header.
#define CORVANE_GEOMETRY_INPUT(G, ...) template <> inline constexpr bool is_geometry_input<G::Input> = true;
CORVANE_FOR_EACH_GEOMETRY(CORVANE_GEOMETRY_INPUT)
#undef CORVANE_GEOMETRY_INPUT

// The seven top-level records: the same four tables, differing in the geometry record.
template <class Top>
constexpr auto top_level_fields() {
    using Geometry = decltype(Top::geometry_input);
    // The geometry record is taken from the type of the member itself, so a top-level struct
    // cannot be paired with the wrong table. All four tables are required, even where every field
    // inside one could be defaulted.
    return std::make_tuple(required<Record<Options>>("options", &Top::options),
                           required<Record<MaterialParameters>>("material_parameters", &Top::material_parameters),
                           required<Record<ParticleParameters>>("particle_parameters", &Top::particle_parameters),
                           required<Record<Geometry>>("geometry_input", &Top::geometry_input));
}

// #Top turns the argument into text exactly as the geometry list spells it, and the adjacent
// literals join into one, so this expecting text follows a rename by itself, unlike those written
// by hand above.
#define CORVANE_TOP_LEVEL_SPEC(G, word, Top)                                                                  \
    template <>                                                                                               \
    struct RecordSpec<Top> {                                                                                  \
        static constexpr std::string_view expecting = "struct " #Top;                                        \
        static constexpr bool strict_keys = false;                                                            \
        static constexpr auto fields = top_level_fields<Top>();                                               \
    };
// Each expansion builds its tuple on the spot, so this line has to stay below top_level_fields and
// the record tables it refers to. A geometry added to the list needs its input record's RecordSpec
// above here, and the reader instantiates read_document from the same list.
CORVANE_FOR_EACH_GEOMETRY(CORVANE_TOP_LEVEL_SPEC)
#undef CORVANE_TOP_LEVEL_SPEC

} // namespace corvane::binding
