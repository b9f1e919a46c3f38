#pragma once
// Physical constants (SI) shared by the physics, the target and the input.

namespace corvane {

inline constexpr double Q = 1.602176634e-19;      // elementary charge, C
inline constexpr double EV = 1.602176634e-19;     // joules per electronvolt
inline constexpr double EPS0 = 8.8541878128e-12;  // vacuum permittivity, F/m
inline constexpr double AMU = 1.6605390666e-27;   // atomic mass unit, kg
inline constexpr double ANGSTROM = 1e-10;         // m
inline constexpr double A0 = 0.529177210903e-10;  // Bohr radius, m
inline constexpr double PI = 3.141592653589793;
inline constexpr double LN_2 = 0.6931471805599453;

// Products used as these exact doubles.
inline constexpr double FIRSOV_PREFACTOR = 4.6848058481242586e-11;  // 0.8853 A0, m
inline constexpr double ZBL_PREFACTOR = 4.6850175190086204e-11;     // 0.88534 A0, m
inline constexpr double REDUCED_ENERGY_FACTOR = 4.334488014869623e27; // 4 pi EPS0 / Q / Q, 1/(J m)

} // namespace corvane
