#pragma once
// Unit words of the input and their factors to SI units. A text that is not one of its kind's words is read as a
// number (the factor itself); a text that is neither stops the run with the kind's message.
#include <string_view>

namespace corvane {

// Metres per unit, for the `length_unit` of the geometry input records.
double length_unit_factor(std::string_view unit);
// Metres per unit, for the `length_unit` of the particle input (its message is laid out on two lines).
double particle_length_unit_factor(std::string_view unit);
// Joules per unit ("EV", "KEV", "MEV", "J" or a number).
double energy_unit_factor(std::string_view unit);
// Kilograms per unit ("AMU", "KG" or a number).
double mass_unit_factor(std::string_view unit);

} // namespace corvane
