/*
 * Turns a unit text into a factor in a fixed order: the table of its kind, then a number, then an
 * Error. The public functions differ only in the table and the message they hand to the shared
 * lookup. A number is returned as written, so zero, negative, infinite and NaN factors reach the
 * caller.
 */
#include "core/units.h"

#include "core/error.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace corvane {
namespace {

// One table row. Words are compared byte for byte, so "nm" does not match "NM"; it is then tried
// as a number and refused.
struct UnitWord {
    std::string_view word;
    double factor;
};

constexpr UnitWord kLengthWords[] = {{"ANGSTROM", 1e-10}, {"NM", 1e-9}, {"MICRON", 1e-6},
                                     {"MM", 1e-3},        {"CM", 1e-2}, {"M", 1.0}};
// MEV is the double product of the electronvolt and 1e6, one ulp below 1.602176634e-13.
constexpr UnitWord kEnergyWords[] = {
    {"EV", 1.602176634e-19}, {"KEV", 1.602176634e-16}, {"MEV", 1.6021766339999998e-13}, {"J", 1.0}};
constexpr UnitWord kMassWords[] = {{"AMU", 1.6605390666e-27}, {"KG", 1.0}};

// A plain range test does not depend on the locale and takes negative char values, which
// std::isdigit does not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `text` is folded, and only its ASCII letters, so `lower_word` must already be in lower
// case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i])
            return false;
    }
    return true;
}

// Digits with at most one point and at least one digit, then an optional exponent; nothing else.
bool is_decimal(std::string_view text) {
    // "5.", ".5" and "1e-9" pass; ".", "1e" and "1.2.3" do not. A second point ends the loop and
    // then fails the test for an exponent letter.
    std::size_t i = 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i]))
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // Tested before the exponent, so "e5" and ".e5" are refused for want of a digit in front.
    if (digits == 0)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Stops "1e" and "1e+", whose exponent has no digits; the loop below would let them through.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!is_digit(text[i]))
            return false;
    return true;
}

// The number a unit text names, or nothing. The grammar is checked here in full, so the conversion below
// only ever sees a well-formed decimal (no blanks, hex or partial reads).
std::optional<double> read_number(std::string_view text) {
    // The sign is taken off for the checks only; strtod later gets the whole text and applies the
    // sign itself.
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // These words must be tried before the decimal grammar, which would refuse them. Any mix of
    // case passes, so "-INF" gives minus infinity.
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(body, "nan"))
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    if (!is_decimal(body))
        return std::nullopt;
    // strtod rounds correctly and gives +-inf or 0 beyond the range of a double, as wanted.
    const std::string digits(text);
    // strtod needs a terminated string, which a string_view does not promise; hence the copy.
    return std::strtod(digits.c_str(), nullptr);
}

double unit_factor(std::string_view unit, const UnitWord* words, std::size_t count, std::string_view message_head,
                   std::string_view message_tail) {
    for (std::size_t i = 0; i < count; ++i)
        if (unit == words[i].word)
            return words[i].factor;
    if (const std::optional<double> number = read_number(unit))
        return *number;
    // The text reads head, unit, tail, colon, reason. Empty text gets a reason of its own because
    // the quoted unit would show nothing.
    std::string message;
    message.append(message_head).append(unit).append(message_tail).append(": ");
    message.append(unit.empty() ? "cannot read a number from empty text" : "invalid number");
    throw Error(std::move(message));
}

// Takes the table by reference to deduce its length, so the count passed on cannot disagree with
// the table.
template <std::size_t N>
double unit_factor(std::string_view unit, const UnitWord (&words)[N], std::string_view head, std::string_view tail) {
    return unit_factor(unit, words, N, head, tail);
}

} // namespace

double length_unit_factor(std::string_view unit) {
    return unit_factor(unit, kLengthWords, "Input errror: could nor parse length unit ",
                       ". Use a valid float or one of ANGSTROM, NM, MICRON, CM, MM, M");
}

double particle_length_unit_factor(std::string_view unit) {
    return unit_factor(unit, kLengthWords, "Input errror: could nor parse length unit ",
                       ". Use a valid float or one of\n                    ANGSTROM, NM, MICRON, CM, MM, M");
}

double energy_unit_factor(std::string_view unit) {
    return unit_factor(unit, kEnergyWords, "Input errror: could nor parse energy unit ",
                       ". Use a valid float or one of EV, J, KEV, MEV");
}

double mass_unit_factor(std::string_view unit) {
    return unit_factor(unit, kMassWords, "Input errror: could nor parse mass unit ", ". Use a valid float or one of AMU, KG");
}

} // namespace corvane
