#pragma once
// What goes wrong in reading the input document, as it travels and as it is reported, and where the reading's
// warnings go.
#include "input/text_span.h"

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
// line of `source` (at most 80 characters on each side of the column, a cut marked "…") and carets under the
// offending text, then the message; without one, the message and the key path.
std::string error_text(const ReadError& error, std::string_view source);

// Receives each warning of the reading as it is met: one line, without its line break.
using WarningSink = std::function<void(const std::string&)>;

} // namespace corvane
