#pragma once
// Numbers in messages and output files: the shortest decimal that reads back as the same double, laid out
// positionally, never with an exponent (1e23 -> "1" and 23 zeros, -0.0 -> "-0", NaN -> "NaN").
#include <cstddef>
#include <string>

namespace corvane {

// Longest text: 5e-324 has "0." and 324 digits after the point, plus a sign.
inline constexpr std::size_t kNumberBufferSize = 400;

// Writes the number to out (at least kNumberBufferSize bytes); returns the length.
std::size_t write_number(char* out, double value);

std::string num(double value);

} // namespace corvane
