#pragma once
// Numbers in messages and output files: the shortest decimal that reads back as the same double, laid out
// positionally, never with an exponent (1e23 -> "1" and 23 zeros, -0.0 -> "-0", NaN -> "NaN"). And lists in
// messages, as a sentence says them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Longest text: 5e-324 has "0." and 324 digits after the point, plus a sign.
inline constexpr std::size_t kNumberBufferSize = 400;

// Writes the number to out (at least kNumberBufferSize bytes); returns the length.
std::size_t write_number(char* out, double value);

std::string num(double value);

// "a", "a<last>b", "a, b<last>c": `last` (" and ", " or ") goes before the last item.
std::string spoken_list(std::span<const std::string> items, std::string_view last);

} // namespace corvane
