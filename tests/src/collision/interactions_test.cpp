/*
 * Checks the pair potentials, their screening lengths and screening functions, the
 * closest-approach functions a root finder works on, and the errors they raise. Expected values
 * come from closed formulas, central differences or the plain potential, and elsewhere from pinned
 * numbers. The closest-approach checks build on the potential checks, since they assemble their
 * expectation from interaction_potential and screening_length. Equality without tolerance marks
 * results that must stay the same to the last bit, so reordering arithmetic in the tested code can
 * fail a test. The tests share only constants and one helper, so they can run in any order.
 */
#include "core/consts.h"
#include "core/error.h"
#include "collision/interactions.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace corvane {
namespace {

// A quiet NaN passes through arithmetic without raising anything, and it compares unequal even to
// itself, so results are tested with std::isnan rather than EXPECT_EQ.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const InteractionPotential SCREENED[] = {potential::TRIDYN{}, potential::MOLIERE{}, potential::KR_C{},
                                         potential::ZBL{}, potential::LENZ_JENSEN{}};

// The error has a part growing as h^2 and a rounding part growing as 1/h, so h must suit the scale
// of x: about 1e-5 for a reduced distance near 1, but 1e-16 for a distance in metres near 1e-10.
double central_difference(const std::function<double(double)>& f, double x, double h) {
    return (f(x + h) - f(x - h)) / (2.0 * h);
}

TEST(ScreeningLength, KnownPairs) {
    // For Z = 1 the powers of Z are 1 and only the prefactor shows: KR_C gives 0.8853 a0 (1 +
    // 1)^(-2/3) = 0.8853 * 5.2918e-11 * 0.62996 = 2.951e-11 m, and ZBL gives 0.88534 a0 / (1 + 1)
    // = 2.3425e-11 m.
    EXPECT_EQ(screening_length(74, 74, potential::ZBL{}), 8.704782576565604e-12);
    EXPECT_EQ(screening_length(1, 1, potential::KR_C{}), 2.9512427513611786e-11);
    EXPECT_EQ(screening_length(1, 1, potential::ZBL{}), 2.3425087595043102e-11);
    // MORSE hands back its own alpha, an inverse length in 1/m, so r/a has no meaning as a reduced
    // distance for this potential.
    EXPECT_EQ(screening_length(1, 1, potential::MORSE{1e-19, 1.5e10, 2e-10}), 1.5e10);
    // COULOMB takes the ZBL form of its own charges, not of the arguments.
    EXPECT_EQ(screening_length(5, 9, potential::COULOMB{74, 74}), 8.704782576565604e-12);
    // The Firsov form serves every other potential: 0.8853 a0 (sqrt Za + sqrt Zb)^(-2/3).
    for (const InteractionPotential& v :
         {InteractionPotential{potential::LENNARD_JONES_12_6{3e-10, 1e-21}},
          InteractionPotential{potential::WW{}}, InteractionPotential{potential::TRIDYN{}}})
        EXPECT_NEAR(screening_length(14, 14, v), 0.8853 * A0 * std::pow(2 * std::sqrt(14.0), -2.0 / 3.0),
                    1e-24);
}

TEST(ScreeningFunction, UnityAtZeroAndDerivativeMatchesDifference) {
    for (const auto& v : SCREENED) {
        // The published Lenz-Jensen coefficients 0.01018, 0.2433 and 0.7466 add up to 1.00008, so
        // phi(0) misses 1 by more than rounding.
        const double expected_at_zero = std::holds_alternative<potential::LENZ_JENSEN>(v) ? 1.00008 : 1.0;
        EXPECT_NEAR(phi(0.0, v), expected_at_zero, 1e-15) << to_string(v);
        for (double x : {0.01, 0.5, 3.0, 20.0}) {
            const auto f = [&](double y) { return phi(y, v); };
            EXPECT_NEAR(dphi(x, v), central_difference(f, x, 1e-5), 1e-9) << to_string(v) << " at " << x;
            // The combined call must agree bit for bit with the two single ones, so that a caller
            // can switch between them without changing a result.
            const auto both = phi_and_dphi(x, v);
            EXPECT_EQ(both.phi, phi(x, v));
            EXPECT_EQ(both.dphi, dphi(x, v));
        }
    }
}

// Each closest-approach function is the defining expression 1 - V/Er - p^2/r^2 times a factor positive for r
// > 0.
TEST(ClosestApproachFunction, IsTheDefiningEquationTimesAPositiveFactor) {
    const double Za = 14, Zb = 29, Er = 250 * EV, p = 0.7e-10;
    // Multiplying by the factor clears the steepest power of 1/r without moving a root or flipping
    // a sign. For Lennard-Jones 12-6, (r/sigma)^12 turns the repulsive (sigma/r)^12 into a
    // constant and p^2/r^2 into p^2 r^10/sigma^12. A changed factor in the tested function has to
    // be changed here too.
    const struct {
        InteractionPotential potential;
        std::function<double(double r, double a)> factor;
    } cases[] = {
        {potential::KR_C{}, [](double r, double a) { return r / a; }},
        {potential::MOLIERE{}, [](double r, double a) { return r / a; }},
        {potential::ZBL{}, [](double r, double a) { return r / a; }},
        {potential::LENNARD_JONES_12_6{2.5e-10, 0.3 * EV},
         [](double r, double) { return std::pow(r / 2.5e-10, 12); }},
        {potential::LENNARD_JONES_65_6{2.5e-10, 0.3 * EV},
         [](double r, double) { return std::pow(r / 2.5e-10, 6.5); }},
        {potential::MORSE{5 * EV, 1.4e10, 2.2e-10},
         [](double r, double) { return (1.4e10 * r) * (1.4e10 * r); }},
        {potential::KRC_MORSE{5 * EV, 1.4e10, 2.2e-10, 2e10, 1.5e-10},
         [](double r, double) { return (1.4e10 * r) * (1.4e10 * r); }},
        {potential::FOUR_EIGHT{2e-58, 3e-96}, [](double r, double) { return std::pow(r, 8) / 3e-96; }},
        {potential::WW{}, [](double r, double) { return (r / 1e-10) * (r / 1e-10); }},
    };
    for (const auto& c : cases) {
        const double a = screening_length(Za, Zb, c.potential);
        for (double r : {0.3e-10, 1.2e-10, 2.9e-10, 5e-10}) {
            // Of the four distances only 0.3e-10 is skipped. The next, 1.2e-10, already lies
            // beyond the end of the inner piece near 1.10002e-10, so the full form is compared
            // from there outwards.
            if (std::holds_alternative<potential::WW>(c.potential) && r < 1.11e-10)
                continue; // reduced form there
            const double V = interaction_potential(r, a, Za, Zb, c.potential);
            const double expected = (1.0 - V / Er - p * p / (r * r)) * c.factor(r, a);
            const double f = distance_of_closest_approach_function(r, a, Za, Zb, Er, p, c.potential);
            // Near a root the expected value cancels to almost nothing, so the factor, which is
            // the size of the term 1 after multiplication, is added to the scale. A fixed
            // tolerance would not do: for FOUR_EIGHT the factor at 1e-10 m is about 3e15.
            EXPECT_NEAR(f, expected, 1e-9 * (std::fabs(expected) + c.factor(r, a)))
                << to_string(c.potential) << r;
            const double g =
                distance_of_closest_approach_function_singularity_free(r, a, Za, Zb, Er, p, c.potential);
            // After one factor r/a the impact term is still p^2/(a r), which grows without bound
            // as r goes to 0. The second r/a makes it the constant p^2/a^2. For the other
            // potentials both functions must return the same value.
            const double g_expected = is_screened_coulomb(c.potential) ? f * (r / a) : f;
            EXPECT_NEAR(g, g_expected, 1e-12 * std::fabs(g_expected)) << to_string(c.potential) << r;
        }
    }
}

TEST(ClosestApproachFunction, FourEightValuesAroundItsRoot) {
    const potential::FOUR_EIGHT v{2e-58, 3e-96};
    // At r = 1e-10, V = 3e-16 - 2e-18 = 2.98e-16 J, so V/Er = 186.25 and 1 - 186.25 - 0.25 =
    // -185.5; times r^8/beta = 3.333e15 this is -6.183e17. At 2e-10 the bracket is 1 - 0.6543 -
    // 0.0625 = 0.2832 and the factor 8.533e17, giving +2.417e17. The change of sign puts the root
    // between the two distances.
    const double f1 = distance_of_closest_approach_function(1e-10, 0, 1, 1, 1.6e-18, 0.5e-10, v);
    const double f2 = distance_of_closest_approach_function(2e-10, 0, 1, 1, 1.6e-18, 0.5e-10, v);
    EXPECT_NEAR(f1, -6.1833e17, 0.0001e17);
    EXPECT_NEAR(f2, 2.4167e17, 0.0001e17);
    // A negative coefficient is no potential: NaN rather than a sign flip.
    EXPECT_TRUE(std::isnan(interaction_potential(1e-10, 0, 1, 1, potential::FOUR_EIGHT{-2e-58, 3e-96})));
    EXPECT_TRUE(std::isnan(interaction_potential(1e-10, 0, 1, 1, potential::FOUR_EIGHT{2e-58, -3e-96})));
}

// f' of the screened potentials is taken with respect to x = r/a, of the others with respect to r.
TEST(ClosestApproachFunction, DerivativesMatchCentralDifferences) {
    const double Za = 18, Zb = 18, Er = 120 * EV, p = 0.9e-10;
    for (const auto& v : SCREENED) {
        // The derivative function takes no a and has to find the length itself, so the comparison
        // holds only while it arrives at the same value as this call.
        const double a = screening_length(Za, Zb, v);
        const auto f = [&](double x) {
            return distance_of_closest_approach_function(x * a, a, Za, Zb, Er, p, v);
        };
        for (double x : {0.5, 3.0, 8.0})
            EXPECT_NEAR(diff_distance_of_closest_approach_function(x * a, Za, Zb, Er, p, v),
                        central_difference(f, x, 1e-6), 1e-6)
                << to_string(v);
    }
    const InteractionPotential unscreened[] = {potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV},
                                               potential::LENNARD_JONES_65_6{3.4e-10, 0.0104 * EV},
                                               potential::MORSE{0.8e-19, 1.5e10, 2.5e-10}};
    for (const auto& v : unscreened) {
        const auto f = [&](double r) {
            // Zero is passed for a because these three forms do not use it; a stray r/a would turn
            // the result infinite.
            return distance_of_closest_approach_function(r, 0, Za, Zb, Er, p, v);
        };
        for (double r : {1e-10, 2e-10, 4e-10}) {
            // The step is in metres, a millionth of the smallest r tested. A step of 1e-6 as in
            // the reduced variable would be thousands of times larger than r itself.
            const double expected = central_difference(f, r, 1e-16);
            EXPECT_NEAR(diff_distance_of_closest_approach_function(r, Za, Zb, Er, p, v), expected,
                        1e-6 * std::fabs(expected))
                << to_string(v) << " at " << r;
        }
    }
    // By hand: f = (alpha r)^2 (1 - V/Er) - (alpha p)^2, with V/Er = 0.3552 and V'/Er = -1.208e10
    // at r = 1e-10. Then f' = 2 alpha^2 r * 0.6448 + 2.25 * 1.208e10 = 2.90e10 + 2.72e10 =
    // 5.62e10.
    EXPECT_NEAR(diff_distance_of_closest_approach_function(1e-10, 1, 1, 1.6e-17, 1e-10,
                                                           potential::MORSE{0.8e-19, 1.5e10, 2.5e-10}),
                5.62e10, 0.01e10);
}

TEST(ClosestApproachFunction, DerivativeIsOfferedExactlyWhereItIsAccepted) {
    const InteractionPotential every[] = {potential::TRIDYN{},
                                          potential::MOLIERE{},
                                          potential::KR_C{},
                                          potential::ZBL{},
                                          potential::LENZ_JENSEN{},
                                          potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * EV},
                                          potential::LENNARD_JONES_65_6{3.4e-10, 0.0104 * EV},
                                          potential::MORSE{0.8e-19, 1.5e10, 2.5e-10},
                                          potential::WW{},
                                          potential::COULOMB{1, 2},
                                          potential::KRC_MORSE{EV, 1e10, 1e-10, 1e10, 1e-10},
                                          potential::FOUR_EIGHT{2e-58, 3e-96}};
    // Breaks the build when InteractionPotential gains an alternative that this list lacks. It
    // compares counts only, so each entry must be a different alternative.
    static_assert(std::size(every) == std::variant_size_v<InteractionPotential>);
    for (const auto& v : every) {
        // Acceptance is found by trying the call, then compared with the predicate, so the two
        // must be changed together. Only Error counts as a refusal; another exception type fails
        // the test.
        bool accepted = true;
        try {
            diff_distance_of_closest_approach_function(1e-10, 18, 18, 100 * EV, 1e-10, v);
        } catch (const Error&) {
            accepted = false;
        }
        EXPECT_EQ(has_closest_approach_derivative(v), accepted) << to_string(v);
    }
}

TEST(TungstenSpline, PiecesMeetWhereTheyShould) {
    const double ww_zbl_end = 1.10002200044e-10;
    const double polynomial_end = 2.10004200084e-10;
    // The two distances are about 1e-23 m apart, so the difference of 0.26 eV between the pinned
    // values comes from the change of formula, not from the slope.
    EXPECT_NEAR(tungsten_tungsten_cubic_spline(ww_zbl_end) / EV, 281.770, 0.001);
    EXPECT_NEAR(tungsten_tungsten_cubic_spline(1.1000220004401e-10) / EV, 282.030, 0.001);
    // Below the threshold it is ZBL of two tungsten atoms whatever the arguments of the caller.
    const double r = 0.8e-10;
    EXPECT_NEAR(tungsten_tungsten_cubic_spline(r),
                interaction_potential(r, 8.704782576565604e-12, 74, 74, potential::ZBL{}),
                1e-12 * tungsten_tungsten_cubic_spline(r));
    EXPECT_EQ(interaction_potential(r, 1.0, 1, 1, potential::WW{}), tungsten_tungsten_cubic_spline(r));
    // At this second junction the pieces agree to 1e-8 eV, unlike the first one, where a small
    // step is pinned.
    const double below = tungsten_tungsten_cubic_spline(polynomial_end);
    const double above = tungsten_tungsten_cubic_spline(2.1000420008401e-10);
    EXPECT_NEAR(below / EV, above / EV, 1e-8);
    // From this distance on the potential is exactly zero, not merely small, hence the comparison
    // without tolerance.
    EXPECT_EQ(tungsten_tungsten_cubic_spline(4.2689e-10), 0.0);
    EXPECT_EQ(tungsten_tungsten_cubic_spline(7e-10), 0.0);
    EXPECT_GT(tungsten_tungsten_cubic_spline(4.2e-10), -1.0); // the tail is tiny but present
    // Every ordered comparison with NaN is false, so a chain of range checks could fall through to
    // the zero of the far range and hide the bad distance.
    EXPECT_TRUE(std::isnan(tungsten_tungsten_cubic_spline(NaN)));
}

TEST(KrcMorse, BlendsKrcIntoMorse) {
    const double k = 1e10, x0 = 3e-10, D = 2 * EV, alpha = 1.2e10, r0 = 2.8e-10;
    const double Za = 1, Zb = 74;
    const double a = screening_length(Za, Zb, potential::KR_C{});
    const auto morse = [&](double r) {
        return interaction_potential(r, a, Za, Zb, potential::MORSE{D, alpha, r0});
    };
    const auto krc = [&](double r) { return interaction_potential(r, a, Za, Zb, potential::KR_C{}); };
    const auto blend = [&](double r) { return krc_morse(r, a, Za, Zb, D, alpha, r0, k, x0); };
    // The arguments are 0.125 and 0.375, so t = 0.125 - 0.375 + 0.5 = 0.25 and 6t^5 - 15t^4 +
    // 10t^3 = 0.00586 - 0.05859 + 0.15625 = 0.103515625. At 5e-10, t = 0.75 gives the complement,
    // 0.896484375.
    EXPECT_NEAR(smootherstep(k * 1e-10 / 8, k * x0 / 8), 0.103515625, 1e-12);
    EXPECT_NEAR(smootherstep(k * 5e-10 / 8, k * x0 / 8), 0.896484375, 1e-12);
    for (double r : {1e-10, 3e-10, 5e-10}) {
        const double w = smootherstep(k * r / 8, k * x0 / 8);
        // Negating both arguments replaces t by 1 - t, which gives the weight of the Kr-C part;
        // the two weights must add up to 1.
        EXPECT_NEAR(smootherstep(-k * r / 8, -k * x0 / 8), 1.0 - w, 1e-12);
        EXPECT_NEAR(blend(r), (1 - w) * krc(r) + w * morse(r), 1e-12 * std::fabs(krc(r)));
    }
    // Inside the blend, the exact double of the written form.
    for (double r : {2e-10, 3.5e-10}) {
        const double w_morse = smootherstep(k * r / 8, k * x0 / 8);
        // The Kr-C weight comes from its own call and not from 1 - w_morse, because the two can
        // differ in the last bit and the comparison below allows no difference.
        const double w_krc = smootherstep(-k * r / 8, -k * x0 / 8);
        EXPECT_EQ(blend(r),
                  w_krc * Za * Zb * Q * Q / (4 * PI * EPS0 * r) * phi(r / a, potential::KR_C{}) +
                      w_morse * D * (std::exp(-2 * alpha * (r - r0)) - 2 * std::exp(-alpha * (r - r0))));
    }
    // The blend spans x0 - 4/k to x0 + 4/k, here -1e-10 to 7e-10 m. The lower edge is a negative
    // distance, which is only a formula value, but equality there shows that the Morse weight is
    // exactly 0 and the Kr-C weight exactly 1. At the upper edge the roles are reversed.
    EXPECT_EQ(blend(x0 - 4e-10 - 1e-12), krc(x0 - 4e-10 - 1e-12));
    EXPECT_EQ(blend(x0 + 4e-10), morse(x0 + 4e-10));
    EXPECT_EQ(interaction_potential(5e-10, a, Za, Zb, potential::KRC_MORSE{D, alpha, r0, k, x0}),
              blend(5e-10));
}

TEST(Interactions, Refusals) {
    const potential::LENNARD_JONES_12_6 lj{3.4e-10, 0.0104 * EV};
    // Each case is a call that must throw and the full text of its report without the closing
    // newline. The wording is compared exactly, so editing a message means editing its entry here.
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { phi(1.0, lj); }, "Input error: Screened Coulomb cannot be used with Lennard-Jones 12-6 "
                                "Potential with sigma = 3.4 A, epsilon "
                                "= 0.0104 eV"},
        {[] { dphi(1.0, potential::WW{}); },
         "Input error: Screened Coulomb cannot be used with W-W cubic spline interaction potential."},
        {[] { diff_distance_of_closest_approach_function(1e-10, 1, 1, EV, 0, potential::WW{}); },
         "Input error: W-W cubic spline interaction potential. does not have an implemented derivative. Try "
         "using "
         "the derivative free CPR-rootfinder."},
        {[] {
             diff_distance_of_closest_approach_function(1e-10, 1, 1, EV, 0, potential::COULOMB{1, 2});
         },
         "Input error: Coulombic interaction with Za = 1 and Zb = 2 does not have an implemented derivative. "
         "Try "
         "using the derivative free CPR-rootfinder."},
        {[] {
             // Lengths are printed in angstrom and without an exponent, so a coefficient of 1
             // appears as 10000000000.
             diff_distance_of_closest_approach_function(1e-10, 1, 1, EV, 0, potential::FOUR_EIGHT{1, 1});
         },
         "Input error: Inverse polynomial potential with beta/r^8 (beta = 10000000000 A) Born repulsive term "
         "and "
         "alpha/r^4 (alpha = 10000000000 A) attractive term. Used to describe hydrogen interactions with "
         "transition "
         "metals. does not have an implemented derivative. Try using the derivative free CPR-rootfinder."},
        {[] {
             diff_distance_of_closest_approach_function(1e-10, 1, 1, EV, 0,
                                                        potential::KRC_MORSE{EV, 1e10, 1e-10, 1e10, 1e-10});
         },
         "Input error: Morse potential with D = 1 eV, alpha = 1 1/A, and r0 = 1 A with short-range Kr-C with "
         "interpolation width k = 1 1/A and transition point x0 = 1 A does not have an implemented "
         "derivative. Try "
         "using the derivative free CPR-rootfinder."},
        {[] {
             // This report carries no "Input error: " prefix, unlike the refusals of the
             // derivative above, and both closest-approach functions must use the same words.
             distance_of_closest_approach_function(1e-10, 1, 1, 1, EV, 0, potential::COULOMB{1, 1});
         },
         "Coulombic potential cannot be used with rootfinder."},
        {[] {
             distance_of_closest_approach_function_singularity_free(1e-10, 1, 1, 1, EV, 0,
                                                                    potential::COULOMB{1, 1});
         },
         "Coulombic potential cannot be used with rootfinder."},
        // The NaN check comes first, even for COULOMB.
        {[] {
             distance_of_closest_approach_function_singularity_free(NaN, 1, 1, 1, EV, 0,
                                                                    potential::COULOMB{1, 1});
         },
         "Numerical error: r is NaN in distance of closest approach function. Check Rootfinder."},
    };
    // The report ends in a newline, which is added here once instead of in each table entry.
    for (const auto& c : cases)
        EXPECT_EQ(testing::error_report(c.call), std::string(c.message) + "\n");
    // The plain function lets NaN through.
    EXPECT_TRUE(std::isnan(distance_of_closest_approach_function(NaN, 1, 1, 1, EV, 0, lj)));
    EXPECT_TRUE(std::isnan(distance_of_closest_approach_function(NaN, 1, 1, 1, EV, 0, potential::KR_C{})));
}

} // namespace
} // namespace corvane
