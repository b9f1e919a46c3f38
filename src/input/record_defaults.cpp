/*
 * Builds each default anew on every call: the two lists hold a single zero, and the tables are
 * built from one value-initialised model each.
 */
#include "input/record_defaults.h"

namespace corvane {

PairwiseTable<InteractionPotential> default_interaction_potential() { return {{potential::KR_C{}}}; }
PairwiseTable<ScatteringIntegral> default_scattering_integral() { return {{integral::MENDENHALL_WELLER{}}}; }
PairwiseTable<Rootfinder> default_rootfinder() { return {{rootfinder::DEFAULTNEWTON{}}}; }
std::vector<double> default_vec_float_zero() { return {0.0}; }
std::vector<std::size_t> default_vec_zero() { return {0}; }

} // namespace corvane
