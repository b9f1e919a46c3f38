/*
 * Lays out doubles by taking the shortest digits and the exponent from std::to_chars, then placing
 * the decimal point itself and filling with zeros. The list joiner is separate from this.
 */
#include "core/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace corvane {

// No terminating zero is written, so the caller must use the returned length.
std::size_t write_number(char* out, double value) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value > 0) {
            std::memcpy(out, "inf", 3);
            return 3;
        }
        std::memcpy(out, "-inf", 4);
        return 4;
    }
    // Shortest round-trip digits come from the scientific form: d[.ddd]e±XX.
    char sci[40];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* p = sci;
    char* o = out;
    // The sign is copied before the digits are looked at, which is how -0.0 keeps its own.
    if (*p == '-') *o++ = *p++;
    char digits[20];
    int n_digits = 0;
    while (*p != 'e') {
        if (*p != '.') digits[n_digits++] = *p;
        ++p;
    }
    int exponent = 0;
    // from_chars refuses a leading plus, so it is stepped over; a minus is read as part of the
    // exponent.
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, result.ptr, exponent);
    // Value = 0.d1d2...dn * 10^(exponent + 1): the decimal point falls after `point` digits.
    const int point = exponent + 1;
    // 0.00125 arrives as 1.25e-03: digits 125, point -2, so two zeros follow "0.".
    if (point <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -point; ++i) *o++ = '0';
        for (int i = 0; i < n_digits; ++i) *o++ = digits[i];
    } else if (point >= n_digits) {
        // 1500 arrives as 1.5e+03: digits 15, point 4, so two zeros are appended.
        for (int i = 0; i < n_digits; ++i) *o++ = digits[i];
        for (int i = n_digits; i < point; ++i) *o++ = '0';
    } else {
        for (int i = 0; i < point; ++i) *o++ = digits[i];
        *o++ = '.';
        for (int i = point; i < n_digits; ++i) *o++ = digits[i];
    }
    return static_cast<std::size_t>(o - out);
}

std::string num(double value) {
    char buffer[kNumberBufferSize];
    return std::string(buffer, write_number(buffer, value));
}

std::string spoken_list(std::span<const std::string> items, std::string_view last) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += i + 1 == items.size() ? last : ", ";
        list += items[i];
    }
    return list;
}

} // namespace corvane
