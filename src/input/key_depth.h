#pragma once
// The TOML reader bounds the nesting of values but not the parts of a key: a dotted key or a table header of
// some 45,000 parts overflows the stack inside it. Such a key is found in the text before it is parsed.
#include "input/text_span.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The most parts a dotted key or a table header may have: the TOML reader's own bound on the nesting of
// values, far beyond any real input and far below what overflows the stack.
inline constexpr std::size_t kMaxKeyParts = 256;

struct DeepKey {
    std::string message; // "key of 45000 parts; keys and table headers may have at most 256 parts"
    TextSpan at;         // the first part beyond the limit
};

// The first dotted key or table header of `text` with more than max_parts parts, or nothing. Dots inside
// quoted parts, strings and comments separate nothing. One pass; positions are those of `text`.
std::optional<DeepKey> find_deep_key(std::string_view text, std::size_t max_parts = kMaxKeyParts);

} // namespace corvane
