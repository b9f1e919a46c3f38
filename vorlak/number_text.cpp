/*
 * Splits the scientific text into sign, digits and exponent, then rebuilds it by padding with
 * zeros or cutting the digits at the point.
 */
#include "vorlak/number_text.h"

#include <charconv>
#include <cmath>

namespace vorlak::detail {

std::string number_text(double value) {
    // NaN and infinities leave first: their text has no 'e' to stop the digit loop below.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The scientific form carries the shortest round-trip digits: [-]d[.ddd]e±XX.
    char scientific[40];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* p = scientific;
    std::string text;
    if (*p == '-') text += *p++;
    std::string digits;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = 0;
    // std::from_chars rejects a leading plus, so it is skipped; a minus is kept.
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
    // The decimal point falls after `point` digits.
    const int point = exponent + 1;
    const int n_digits = static_cast<int>(digits.size());
    if (point <= 0) {
        // 1.25e-03 has point -2, giving 0.00125.
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= n_digits) {
        // 1.5e+03 has point 4 and two digits, giving 1500.
        text += digits;
        text.append(static_cast<std::size_t>(point - n_digits), '0');
    } else {
        text.append(digits, 0, static_cast<std::size_t>(point));
        text += '.';
        text.append(digits, static_cast<std::size_t>(point));
    }
    return text;
}

} // namespace vorlak::detail
