#pragma once
// Texts that come from outside the program: operating-system errors and UTF-8 checks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// "No such file or directory (os error 2, ENOENT)": text, code and name of an operating-system error.
std::string os_error_text(int error_number);

// Length of the well-formed UTF-8 sequence that begins at `at` (1 to 4 bytes), or 0 when none does: overlong
// forms, surrogates, code points above U+10FFFF and a sequence cut short by the end of the text are not
// well formed.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or nothing when the whole
// text is well formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// Offset of the first control character that TOML forbids everywhere, comments included: below U+0020 but
// tab, line feed and carriage return, and U+007F; or nothing. Bytes of multi-byte sequences are never one.
std::optional<std::size_t> first_forbidden_control(std::string_view text);

// Checks UTF-8 as the bytes of a stream arrive, so that a stream that is not text is refused at its first
// bad byte; a sequence may be split between two pieces.
class Utf8Check {
public:
    // Checks what `text` (everything read so far) holds beyond what was checked before: the offset of the
    // first bad byte, or nothing. A sequence begun at the end waits for the next piece.
    std::optional<std::size_t> next(std::string_view text);
    // At the end of the stream: the offset of a sequence left unfinished, or nothing.
    std::optional<std::size_t> finish(std::string_view text) const;

private:
    std::size_t checked_ = 0;
};

} // namespace corvane
