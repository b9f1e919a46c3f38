#pragma once
// The defaults that a reading of the input records gives a field whose key is absent: fresh values each time.
#include "collision/models.h"
#include "collision/options.h"

#include <cstddef>
#include <vector>

namespace corvane {

// Fresh defaults of the model tables and of the per-species lists.
PairwiseTable<InteractionPotential> default_interaction_potential();
PairwiseTable<ScatteringIntegral> default_scattering_integral();
PairwiseTable<Rootfinder> default_rootfinder();
std::vector<double> default_vec_float_zero();
std::vector<std::size_t> default_vec_zero();

} // namespace corvane
