/*
 * Pins the exact text that to_string gives for potentials, root finders and the collision
 * geometry. Each table pairs a value with its full string, so a change in wording, spacing or
 * number format fails here. The error tests for the interactions expect the same potential
 * descriptions inside their messages, so both places have to change together.
 */
#include "collision/bca.h"
#include "collision/models.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(TextForms, InteractionPotential) {
    // Inputs are in SI units while the text is in eV and angstrom: sigma = 3.4e-10 prints as 3.4
    // A, and 0.0104 * 1.602176634e-19 J as 0.0104 eV, with no rounding digits trailing. An inverse
    // length of 1e10 1/m becomes 1 1/A.
    const struct {
        InteractionPotential potential;
        const char* text;
    } cases[] = {
        {potential::TRIDYN{}, "TRIDYN-style Kr-C (Different MAGIC constants)"},
        {potential::MOLIERE{}, "Moliere Potential"},
        {potential::KR_C{}, "Kr-C Potential"},
        {potential::ZBL{}, "ZBL Potential"},
        {potential::LENZ_JENSEN{}, "Lenz-Jensen Potential"},
        {potential::LENNARD_JONES_12_6{3.4e-10, 0.0104 * 1.602176634e-19},
         "Lennard-Jones 12-6 Potential with sigma = 3.4 A, epsilon = 0.0104 eV"},
        {potential::LENNARD_JONES_65_6{1e-10, 1.602176634e-19},
         "Lennard-Jones 6.5-6 Potential with sigma = 1 A, epsilon = 1 eV"},
        {potential::MORSE{1.602176634e-19, 1e10, 2e-10},
         "Morse potential with D = 1 eV, alpha = 1 1/A, and r0 = 2 A"},
        {potential::WW{}, "W-W cubic spline interaction potential."},
        {potential::COULOMB{1.0, 74.5}, "Coulombic interaction with Za = 1 and Zb = 74.5"},
        {potential::KRC_MORSE{2 * 1.602176634e-19, 1e10, 3e-10, 2e10, 5e-10},
         "Morse potential with D = 2 eV, alpha = 1 1/A, and r0 = 3 A with short-range Kr-C with "
         "interpolation width "
         "k = 2 1/A and transition point x0 = 5 A"},
        {potential::FOUR_EIGHT{1e-10, 2e-10},
         "Inverse polynomial potential with beta/r^8 (beta = 2 A) Born repulsive term and alpha/r^4 (alpha = "
         "1 A) "
         "attractive term. Used to describe hydrogen interactions with transition metals."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_string(c.potential), c.text);
}

TEST(TextForms, Rootfinder) {
    // Small tolerances are written out in decimals, so 1e-6 reads 0.000001. Of the CPR settings
    // only the last flag shows in the text; the two entries differ in nothing else. DEFAULTNEWTON
    // prints like a NEWTON with 100 iterations and 0.001.
    const struct {
        Rootfinder rootfinder;
        const char* text;
    } cases[] = {
        {rootfinder::NEWTON{25, 1e-6},
         "Newton-Raphson Rootfinder with maximum 25 iterations and toleance = 0.000001"},
        {rootfinder::CPR{2, 100, 1e-12, 1e-12, 1e-12, 1e-9, 1e-16, true},
         "Chebyshev-Proxy Rootfinder with Secant-polishing"},
        {rootfinder::CPR{2, 100, 1e-12, 1e-12, 1e-12, 1e-9, 1e-16, false},
         "Chebyshev-Proxy Rootfinder with Newton-polishing"},
        {rootfinder::POLYNOMIAL{1e-10},
         "Frobenius Companion Matrix Polynomial Real Rootfinder with a complex tolerance of 0.0000000001"},
        {rootfinder::DEFAULTNEWTON{},
         "Newton-Raphson Rootfinder with maximum 100 iterations and toleance = 0.001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_string(c.rootfinder), c.text);
}

TEST(TextForms, BinaryCollisionGeometry) {
    // The spaces around each newline belong to the expected text.
    EXPECT_EQ(
        to_string(BinaryCollisionGeometry{0.5, 1e-10, 2e-9}),
        "Binary collision geometry. \n phi_azimuthal = 0.5 \n p = 0.0000000001 \n mfp = 0.000000002 \n");
}

} // namespace
} // namespace corvane
