#pragma once
// Texts that come from outside the program: operating-system errors and UTF-8 checks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// "No such file or directory (os error 2, ENOENT)": text, code and name of an operating-system error.
std::string os_error_text(int error_number);

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence (overlong forms, surrogates
// and code points above U+10FFFF included), or nothing when the whole text is well formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

} // namespace corvane
