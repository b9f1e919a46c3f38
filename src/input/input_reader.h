#pragma once
// Reading the TOML input document into the input records. The binding machinery itself lives in
// toml_view.h, toml_binding.h, distribution_binding.h and input_fields.h (which need the TOML library); this
// header is what the rest of the program sees.
#include "input/read_error.h"

#include <string_view>

namespace corvane {

// Parses `text` and reads its root table as the top-level record Top (Input0D ... InputSolvarTriMesh).
// Throws ReadFailure on a syntax or binding error. Each key that no record declares is passed over with a
// warning to `warn`, once, in file order.
template <class Top>
Top read_document(std::string_view text, const WarningSink& warn = {});

} // namespace corvane
