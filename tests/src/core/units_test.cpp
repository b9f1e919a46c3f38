/*
 * Checks how the text of a unit becomes a factor to metres, joules or kilograms. A known word
 * gives a fixed double, other text is read as a number, and text that is neither raises an error
 * carrying the text, the words allowed for that kind and the cause. The tests share no state;
 * refusals are caught by a helper that returns the error's message for comparison.
 */
#include "core/units.h"

#include "core/error.h"

#include "src/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace corvane {
namespace {

// EXPECT_EQ compares the doubles without a tolerance, so a factor that is off by one rounding step
// fails.
TEST(UnitWords, FactorsAreExactDoubles) {
    const struct {
        double (*factor)(std::string_view);
        const char* word;
        double expected;
    } cases[] = {
        {length_unit_factor, "ANGSTROM", 1e-10}, {length_unit_factor, "NM", 1e-9},
        {length_unit_factor, "MICRON", 1e-6},    {length_unit_factor, "MM", 1e-3},
        {length_unit_factor, "CM", 1e-2},        {length_unit_factor, "M", 1.0},
        {particle_length_unit_factor, "NM", 1e-9},
        {energy_unit_factor, "EV", 1.602176634e-19}, {energy_unit_factor, "KEV", 1.602176634e-16},
        {energy_unit_factor, "J", 1.0},              {mass_unit_factor, "AMU", 1.6605390666e-27},
        {mass_unit_factor, "KG", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.factor(c.word), c.expected) << c.word;
}

TEST(UnitWords, MevIsTheProductOfTheElectronvoltAndAMillion) {
    const double electronvolt = 1.602176634e-19;
    EXPECT_EQ(energy_unit_factor("MEV"), electronvolt * 1e6);
    // Multiplying rounds once more, so the product is a different double from the one nearest to
    // 1.602176634e-13. Writing that literal into the unit table would change results in their last
    // bits.
    EXPECT_NE(energy_unit_factor("MEV"), 1.602176634e-13);
}

// No range is enforced at this stage: zero, negative and infinite factors pass. A number too large
// for a double becomes an infinity of its sign (`-1e400` gives -inf) and one too small becomes 0.
TEST(UnitWords, NumbersAreFactorsWhateverTheirValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1e-10", 1e-10}, {"-2", -2.0},   {"0", 0.0},       {"+1.5", 1.5},     {".5", 0.5},
        {"5.", 5.0},      {"1E3", 1e3},   {"2e+2", 200.0},  {"007", 7.0},      {"inf", inf},
        {"-Infinity", -inf}, {"+INF", inf}, {"1e400", inf}, {"-1e400", -inf},  {"1e-400", 0.0},
        {"0.1", 0.1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(length_unit_factor(c.text), c.expected) << c.text;
    EXPECT_EQ(length_unit_factor("ANGSTROM"), length_unit_factor("1e-10"));
    // NaN compares unequal to itself, so these texts cannot stand in the table above.
    for (const char* nan_text : {"nan", "NaN", "-nan", "+NAN"})
        EXPECT_TRUE(std::isnan(energy_unit_factor(nan_text))) << nan_text;
}

TEST(UnitWords, TextsThatAreNeitherWordNorNumberAreRefused) {
    const std::string head = "Input errror: could nor parse length unit ";
    const std::string tail = ". Use a valid float or one of ANGSTROM, NM, MICRON, CM, MM, M: ";
    // Some of these, such as `0x10`, `nan(1)` and ` 1`, are forms strtod would take; here the
    // whole text must be a plain decimal number, with no blanks around it.
    for (const char* text : {"angstrom", " NM", "NM ", "1e", "0x10", ".", "1.2.3", "e5", "1e+", "+", "-",
                             "nan(1)", "infin", "1_0", "1,5", "1 ", " 1", "1e5.0", "inf1", "++1"}) {
        const std::string message = testing::error_message([&] { length_unit_factor(text); });
        EXPECT_EQ(message.rfind(head + text + tail, 0), 0u) << text << " -> " << message;
        // Strictly longer, because the cause must still follow the list of words.
        EXPECT_GT(message.size(), (head + text + tail).size()) << text;
    }
}

TEST(UnitWords, EachKindHasItsOwnMessageAndEmptyTextIsToldApart) {
    const std::string invalid = testing::error_message([] { energy_unit_factor("ev"); });
    const std::string empty = testing::error_message([] { energy_unit_factor(""); });
    EXPECT_EQ(invalid, "Input errror: could nor parse energy unit ev. Use a valid float or one of EV, J, KEV, MEV: "
                       "invalid number");
    EXPECT_EQ(empty, "Input errror: could nor parse energy unit . Use a valid float or one of EV, J, KEV, MEV: "
                     "cannot read a number from empty text");
    EXPECT_EQ(testing::error_message([] { mass_unit_factor("amu"); }),
              "Input errror: could nor parse mass unit amu. Use a valid float or one of AMU, KG: invalid number");
    EXPECT_EQ(testing::error_message([] { length_unit_factor(""); }),
              "Input errror: could nor parse length unit . Use a valid float or one of ANGSTROM, NM, MICRON, CM, MM, "
              "M: cannot read a number from empty text");
    // The line break and the indentation after it are part of this message, unlike that of the
    // other length unit.
    EXPECT_EQ(testing::error_message([] { particle_length_unit_factor("nm"); }),
              "Input errror: could nor parse length unit nm. Use a valid float or one of\n"
              "                    ANGSTROM, NM, MICRON, CM, MM, M: invalid number");
    // Words of one kind are not words of another.
    EXPECT_NE(testing::error_message([] { mass_unit_factor("EV"); }), "no error");
    EXPECT_NE(testing::error_message([] { energy_unit_factor("M"); }), "no error");
}

} // namespace
} // namespace corvane
