#pragma once
// The TOML reader refuses a key written twice in one table (also as a value and then as a table) in words of
// its own, at the value or at the table header. This finds the key itself in the text, so that the refusal
// can name it and the table in which it was written twice.
#include "input/text_span.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct DuplicateKey {
    std::string message; // "duplicate key `name` in table `options`", "duplicate key `a` in document root"
    TextSpan at;         // the key in the text
};

// The TOML reader's own English words for a redefinition, by which its refusals are told from its other
// syntax errors. They belong to no interface of the reader; a test holds them to its wording.
inline constexpr std::array<std::string_view, 2> kRedefinitionWords = {"cannot redefine existing ",
                                                                       "cannot insert '"};

// `reader_message` and (line, column) are the TOML reader's refusal of `text`; nothing when it is not a
// redefinition or the key cannot be told.
std::optional<DuplicateKey> find_duplicate_key(std::string_view text, std::string_view reader_message,
                                               std::size_t line, std::size_t column);

} // namespace corvane
