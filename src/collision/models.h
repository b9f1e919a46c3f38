/*
 * Makes each model choice a type of its own inside a closed std::variant, so that picking a model
 * also fixes which parameters exist. Code elsewhere branches on the alternative held with
 * std::visit or std::get_if and reads the payload from it. Comparing two variants compares the
 * alternative first and then its payload, while variant_name recovers the input name from the type
 * alone. The structs only carry data: no range is checked here, so the code that uses a value has
 * to do it.
 */
#pragma once
// The model enumerations of a run and the sampled quantities of the particle input. Each variant is a small
// struct (its payload, if any) carrying its input name; an enumeration is a std::variant of them, in
// declaration order.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

namespace potential {
// An alternative without fields compares equal to any other value of its type, so for these the
// variant's == only asks whether both sides hold the same alternative.
struct TRIDYN { static constexpr std::string_view name = "TRIDYN"; bool operator==(const TRIDYN&) const = default; };
struct MOLIERE { static constexpr std::string_view name = "MOLIERE"; bool operator==(const MOLIERE&) const = default; };
struct KR_C { static constexpr std::string_view name = "KR_C"; bool operator==(const KR_C&) const = default; };
struct ZBL { static constexpr std::string_view name = "ZBL"; bool operator==(const ZBL&) const = default; };
struct LENZ_JENSEN { static constexpr std::string_view name = "LENZ_JENSEN"; bool operator==(const LENZ_JENSEN&) const = default; };
// polynomial_rootfinder solves this one in u = r^2, which gives a polynomial of degree 6. sigma
// also sets the CPR search interval, which ends at p + sigma.
struct LENNARD_JONES_12_6 {
    static constexpr std::string_view name = "LENNARD_JONES_12_6";
    // Payload fields have no default values: brace them in declaration order, since a plain
    // declaration leaves them indeterminate.
    double sigma;   // m
    double epsilon; // J
    bool operator==(const LENNARD_JONES_12_6&) const = default;
};
// The half power is why polynomial_rootfinder takes u = sqrt(r) here: 6.5 becomes 13, the degree
// of its polynomial, and a negative root has to be rejected.
struct LENNARD_JONES_65_6 {
    static constexpr std::string_view name = "LENNARD_JONES_65_6";
    // In m, with epsilon in J, as for the 12-6 form.
    double sigma;
    double epsilon;
    bool operator==(const LENNARD_JONES_65_6&) const = default;
};
// The potential crosses zero at r0 - ln 2 / alpha, which the CPR search adds to p for its upper
// end. With alpha = 1e10 1/m and r0 = 2e-10 m that is about 1.31e-10 m. alpha must not be zero
// there, as it is a divisor.
struct MORSE {
    static constexpr std::string_view name = "MORSE";
    double D;     // J
    double alpha; // 1/m
    double r0;    // m
    bool operator==(const MORSE&) const = default;
};
struct WW { static constexpr std::string_view name = "WW"; bool operator==(const WW&) const = default; };
// Solved in closed form by reduced_closest_approach, so the configured rootfinder is not consulted
// for it.
struct COULOMB {
    static constexpr std::string_view name = "COULOMB";
    double Za;
    double Zb;
    bool operator==(const COULOMB&) const = default;
};
struct KRC_MORSE {
    static constexpr std::string_view name = "KRC_MORSE";
    // D, alpha and r0 have the units of MORSE, and both go through the same text helper.
    double D;
    double alpha;
    double r0;
    double k;  // 1/m
    double x0; // m
    bool operator==(const KRC_MORSE&) const = default;
};
// polynomial_rootfinder solves this in u = (r / A)^2, scaling alpha by 1e-40 and beta by 1e-80 to
// turn m^4 and m^8 into powers of an angstrom.
struct FOUR_EIGHT {
    static constexpr std::string_view name = "FOUR_EIGHT";
    double alpha; // J m^4
    double beta;  // J m^8
    bool operator==(const FOUR_EIGHT&) const = default;
};
} // namespace potential

using InteractionPotential =
    std::variant<potential::TRIDYN, potential::MOLIERE, potential::KR_C, potential::ZBL, potential::LENZ_JENSEN,
                 potential::LENNARD_JONES_12_6, potential::LENNARD_JONES_65_6, potential::MORSE, potential::WW,
                 potential::COULOMB, potential::KRC_MORSE, potential::FOUR_EIGHT>;

namespace integral {
struct MENDENHALL_WELLER { static constexpr std::string_view name = "MENDENHALL_WELLER"; bool operator==(const MENDENHALL_WELLER&) const = default; };
struct MAGIC { static constexpr std::string_view name = "MAGIC"; bool operator==(const MAGIC&) const = default; };
// The point count takes part in ==, so two values with different n_points are different integrals.
struct GAUSS_MEHLER {
    static constexpr std::string_view name = "GAUSS_MEHLER";
    std::size_t n_points;
    bool operator==(const GAUSS_MEHLER&) const = default;
};
struct GAUSS_LEGENDRE { static constexpr std::string_view name = "GAUSS_LEGENDRE"; bool operator==(const GAUSS_LEGENDRE&) const = default; };
} // namespace integral

using ScatteringIntegral =
    std::variant<integral::MENDENHALL_WELLER, integral::MAGIC, integral::GAUSS_MEHLER, integral::GAUSS_LEGENDRE>;

namespace rootfinder {
// Screened potentials reach these settings only at negative relative energy; otherwise
// reduced_closest_approach runs Newton with its own limits of 100 and 1e-6.
struct NEWTON {
    static constexpr std::string_view name = "NEWTON";
    // Zero makes the search fail at once, because the loop that could converge never runs.
    std::size_t max_iterations;
    // Compared with the squared step in r / a, not the step itself: 1e-3 accepts a step below
    // about 0.032. The comparison is strict, so 0 never converges.
    double tolerance;
    bool operator==(const NEWTON&) const = default;
};
struct CPR {
    static constexpr std::string_view name = "CPR";
    // Must be above zero and no larger than nmax. Doubling from n0 also decides the largest
    // interpolant: n0 = 2 and nmax = 100 go 2, 4, 8, 16 and end at degree 32, which cpr_rootfinder
    // checks against its limit.
    std::size_t n0;
    std::size_t nmax;
    // Serves twice, as the accuracy of the proxy search and as the tolerance of the polishing.
    double epsilon;
    double complex_threshold;
    double truncation_threshold;
    double far_from_zero;
    double interval_limit;
    bool derivative_free; // polish with secant steps instead of Newton steps
    bool operator==(const CPR&) const = default;
};
// Fits only the two Lennard-Jones forms and FOUR_EIGHT; polynomial_rootfinder throws for any other
// potential it is given.
struct POLYNOMIAL {
    static constexpr std::string_view name = "POLYNOMIAL";
    double complex_threshold;
    bool operator==(const POLYNOMIAL&) const = default;
};
// NEWTON with max_iterations 100 and tolerance 1e-3.
struct DEFAULTNEWTON { static constexpr std::string_view name = "DEFAULTNEWTON"; bool operator==(const DEFAULTNEWTON&) const = default; };
} // namespace rootfinder

using Rootfinder = std::variant<rootfinder::NEWTON, rootfinder::CPR, rootfinder::POLYNOMIAL, rootfinder::DEFAULTNEWTON>;

namespace stopping {
struct INTERPOLATED { static constexpr std::string_view name = "INTERPOLATED"; bool operator==(const INTERPOLATED&) const = default; };
struct LOW_ENERGY_LOCAL { static constexpr std::string_view name = "LOW_ENERGY_LOCAL"; bool operator==(const LOW_ENERGY_LOCAL&) const = default; };
struct LOW_ENERGY_NONLOCAL { static constexpr std::string_view name = "LOW_ENERGY_NONLOCAL"; bool operator==(const LOW_ENERGY_NONLOCAL&) const = default; };
struct LOW_ENERGY_EQUIPARTITION { static constexpr std::string_view name = "LOW_ENERGY_EQUIPARTITION"; bool operator==(const LOW_ENERGY_EQUIPARTITION&) const = default; };
} // namespace stopping

using ElectronicStoppingMode = std::variant<stopping::INTERPOLATED, stopping::LOW_ENERGY_LOCAL,
                                            stopping::LOW_ENERGY_NONLOCAL, stopping::LOW_ENERGY_EQUIPARTITION>;

namespace mfp {
struct LIQUID { static constexpr std::string_view name = "LIQUID"; bool operator==(const LIQUID&) const = default; };
struct GASEOUS { static constexpr std::string_view name = "GASEOUS"; bool operator==(const GASEOUS&) const = default; };
struct THRESHOLD {
    static constexpr std::string_view name = "THRESHOLD";
    double density; // 1/m^3
    bool operator==(const THRESHOLD&) const = default;
};
} // namespace mfp

using MeanFreePathModel = std::variant<mfp::LIQUID, mfp::GASEOUS, mfp::THRESHOLD>;

namespace surface_binding_calculation {
// INDIVIDUAL, TARGET and AVERAGE occur again in the binding namespaces below. They are unrelated
// types with equal name strings, so a name identifies a model only together with its variant.
struct INDIVIDUAL { static constexpr std::string_view name = "INDIVIDUAL"; bool operator==(const INDIVIDUAL&) const = default; };
struct TARGET { static constexpr std::string_view name = "TARGET"; bool operator==(const TARGET&) const = default; };
struct AVERAGE { static constexpr std::string_view name = "AVERAGE"; bool operator==(const AVERAGE&) const = default; };
} // namespace surface_binding_calculation

using SurfaceBindingCalculation =
    std::variant<surface_binding_calculation::INDIVIDUAL, surface_binding_calculation::TARGET,
                 surface_binding_calculation::AVERAGE>;

namespace surface_binding {
struct ISOTROPIC {
    static constexpr std::string_view name = "ISOTROPIC";
    // A variant inside a variant: == compares this choice too, but variant_name of the outer value
    // gives just "ISOTROPIC".
    SurfaceBindingCalculation calculation;
    bool operator==(const ISOTROPIC&) const = default;
};
struct PLANAR {
    static constexpr std::string_view name = "PLANAR";
    SurfaceBindingCalculation calculation;
    bool operator==(const PLANAR&) const = default;
};
struct TARGET { static constexpr std::string_view name = "TARGET"; bool operator==(const TARGET&) const = default; };
struct INDIVIDUAL { static constexpr std::string_view name = "INDIVIDUAL"; bool operator==(const INDIVIDUAL&) const = default; };
struct AVERAGE { static constexpr std::string_view name = "AVERAGE"; bool operator==(const AVERAGE&) const = default; };
} // namespace surface_binding

using SurfaceBindingModel = std::variant<surface_binding::ISOTROPIC, surface_binding::PLANAR, surface_binding::TARGET,
                                         surface_binding::INDIVIDUAL, surface_binding::AVERAGE>;

namespace bulk_binding {
struct INDIVIDUAL { static constexpr std::string_view name = "INDIVIDUAL"; bool operator==(const INDIVIDUAL&) const = default; };
struct AVERAGE { static constexpr std::string_view name = "AVERAGE"; bool operator==(const AVERAGE&) const = default; };
} // namespace bulk_binding

using BulkBindingModel = std::variant<bulk_binding::INDIVIDUAL, bulk_binding::AVERAGE>;

// A sampled quantity of the particle input.
namespace distributions {
// min comes before max in brace initialisation, and nothing here enforces that order.
struct UNIFORM {
    static constexpr std::string_view name = "UNIFORM";
    double min;
    double max;
    bool operator==(const UNIFORM&) const = default;
};
struct NORMAL {
    static constexpr std::string_view name = "NORMAL";
    double mean;
    double std;
    bool operator==(const NORMAL&) const = default;
};
struct FIXED {
    static constexpr std::string_view name = "FIXED";
    double value;
    bool operator==(const FIXED&) const = default;
};
} // namespace distributions

using Distributions = std::variant<distributions::UNIFORM, distributions::NORMAL, distributions::FIXED>;

// Name of the variant a value holds, as written in the input.
template <typename Variant>
std::string_view variant_name(const Variant& value) {
    // decay_t strips the const reference so that ::name can be looked up on the type. The view
    // refers to a string literal and so outlives the value passed in; a variant holding ZBL gives
    // "ZBL".
    return std::visit([](const auto& v) { return std::decay_t<decltype(v)>::name; }, value);
}

// Text forms printed inside messages.
std::string to_string(const InteractionPotential& potential);
std::string to_string(const Rootfinder& rootfinder);

} // namespace corvane
