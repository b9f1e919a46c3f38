#pragma once
// Reading the TOML input document into the input records. The binding machinery itself lives in
// toml_binding.h and input_fields.h (which need the TOML library); this header is what the rest of the
// program sees.
#include "enums.h"
#include "options.h"
#include "text_span.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why reading the input failed: the message, where in the text (when known), and the keys from the root down
// to the value (outermost first).
struct ReadError {
    std::string message;
    std::optional<TextSpan> position;
    std::vector<std::string> key_path;
};

// The reading error as it travels: the first failure ends the whole reading.
class ReadFailure : public std::exception {
public:
    explicit ReadFailure(ReadError error) : error(std::move(error)) {}
    const char* what() const noexcept override { return error.message.c_str(); }
    ReadError error;
};

// The report of a reading error: with a position, the "TOML parse error at line {}, column {}" block with the
// line of `source` and carets under the offending text, then the message; without one, the message and the
// key path.
std::string error_text(const ReadError& error, std::string_view source);

// Receives each warning of the reading as it is met: one line, without its line break.
using WarningSink = std::function<void(const std::string&)>;

// Parses `text` and reads its root table as the top-level record Top (Input0D ... InputSolvarTriMesh).
// Throws ReadFailure on a syntax or binding error. Each key that no record declares is passed over with a
// warning to `warn`, once, in file order.
template <class Top>
Top read_document(std::string_view text, const WarningSink& warn = {});

// Fresh defaults of the model tables and of the per-species lists.
PairwiseTable<InteractionPotential> default_interaction_potential();
PairwiseTable<ScatteringIntegral> default_scattering_integral();
PairwiseTable<Rootfinder> default_rootfinder();
std::vector<double> default_vec_float_zero();
std::vector<std::size_t> default_vec_zero();

} // namespace corvane
