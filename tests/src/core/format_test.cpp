/*
 * Pins down the text num gives for a double: positional digits without an exponent, just enough of
 * them to identify the value, and fixed words for NaN and the infinities.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

TEST(NumberFormat, ShortestPositional) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1e21, "1000000000000000000000"},
        {1e23, "100000000000000000000000"},
        {1e-7, "0.0000001"},
        {0.001, "0.001"},
        {1e-10, "0.0000000001"},
        {123.456, "123.456"},
        {-1.5e-3, "-0.0015"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
        {4.6848058481242586e-11, "0.000000000046848058481242586"},
    };
    // Zeros pad the shortest digits out to the decimal point, so 1e23 prints as a 1 and 23 zeros
    // although the stored double is slightly smaller.
    for (const auto& c : cases) EXPECT_EQ(num(c.value), c.text) << c.text;
}

// The smallest subnormal takes "0.", 323 zeros and a 5, 326 characters; the most negative finite
// double takes a sign and 309 digits.
TEST(NumberFormat, ExtremesFitTheBuffer) {
    EXPECT_EQ(num(5e-324).size(), 2 + 323 + 1);
    EXPECT_EQ(num(-std::numeric_limits<double>::max()).size(), 1 + 309);
}

} // namespace
} // namespace corvane
