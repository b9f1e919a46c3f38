#pragma once
// What goes wrong in reading the input document, as it travels and as it is reported, and where the reading's
// warnings go.
//
// Every reader positions its own refusals at the value it reads, and gives an error coming up from below
// without a position its own position; so an error always points at the innermost value that knows where it
// stands.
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

// Ends the reading: a failure with `message`, at `position` when known.
[[noreturn]] void fail(std::string message, std::optional<TextSpan> position = std::nullopt);

// Runs `read`; an error without a position gets the position of `where` (anything with a span(), looked up only
// when there is an error), and `key` (if any) goes in front of its path.
template <class Where, class F>
decltype(auto) positioned(const Where& where, F&& read, std::string_view key = {}) {
    try {
        return read();
    } catch (ReadFailure& failure) {
        if (!failure.error.position) failure.error.position = where.span();
        if (!key.empty()) failure.error.key_path.insert(failure.error.key_path.begin(), std::string(key));
        throw;
    }
}

// The report of a reading error: with a position, the "TOML parse error at line {}, column {}" block with the
// line of `source` (at most 80 characters on each side of the column, a cut marked "…") and carets under the
// offending text, then the message; without one, the message and the key path.
std::string error_text(const ReadError& error, std::string_view source);

// Receives each warning of the reading as it is met: one line, without its line break.
using WarningSink = std::function<void(const std::string&)>;

} // namespace corvane
