#include "input/read_error.h"

#include "input/text_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

// Line `number` (from 1) of the text, without its line break; empty past the end.
std::string_view line_of(std::string_view text, std::size_t number) {
    std::size_t start = 0;
    for (std::size_t line = 1; line < number; ++line) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) return {};
        start = newline + 1;
    }
    std::string_view line = text.substr(start);
    line = line.substr(0, line.find('\n'));
    if (start == 0 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    // No control character reaches the terminal (a carriage return before the line feed among them); the
    // carets still count the columns up to it.
    const auto control = std::find_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
    });
    return line.substr(0, static_cast<std::size_t>(control - line.begin()));
}

// Characters of the line shown on each side of the column: a key of a million parts is one line of megabytes.
constexpr std::size_t kExcerptReach = 80;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026, one character wide

// Byte offset of character `index` (from 0) of UTF-8 text; its size when the text is shorter.
std::size_t offset_of_character(std::string_view text, std::size_t index) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && index-- == 0) return at;
    return text.size();
}

// The part of a line shown under the error, cut on character boundaries, where the column stands in it (from
// 1, in its characters), and how many carets fit from there (up to the ellipsis of a cut).
struct Excerpt {
    std::string text;
    std::size_t column;
    std::size_t caret_room;
};

Excerpt excerpt_of(std::string_view line, std::size_t column) {
    const std::size_t count = character_count(line);
    const std::size_t at = column > 0 ? column - 1 : 0;
    const std::size_t first = std::min(at > kExcerptReach ? at - kExcerptReach : 0, count);
    const std::size_t last = std::max(first, std::min(count, at + 1 + kExcerptReach));
    const std::size_t from = offset_of_character(line, first);
    const std::size_t to = from + offset_of_character(line.substr(from), last - first);
    Excerpt excerpt{std::string(first > 0 ? kEllipsis : ""), column - first + (first > 0 ? 1 : 0),
                    std::numeric_limits<std::size_t>::max()};
    excerpt.text += line.substr(from, to - from);
    if (last < count) {
        excerpt.text += kEllipsis;
        excerpt.caret_room = last - at + 1;
    }
    return excerpt;
}

} // namespace

void fail(std::string message, std::optional<TextSpan> position) {
    throw ReadFailure(ReadError{std::move(message), position, {}});
}

std::string error_text(const ReadError& error, std::string_view source) {
    if (!error.position) {
        std::string text = error.message;
        if (!error.key_path.empty()) {
            text += "\nin `";
            for (std::size_t i = 0; i < error.key_path.size(); ++i) text += (i ? "." : "") + error.key_path[i];
            text += "`";
        }
        return text;
    }
    const TextSpan& at = *error.position;
    const std::string_view line = line_of(source, at.line);
    // Carets under the offending text on its first line; at least one.
    std::size_t carets = 1;
    if (at.end_line == at.line && at.end_column > at.column)
        carets = at.end_column - at.column;
    else if (at.end_line > at.line && character_count(line) + 1 > at.column)
        carets = character_count(line) + 1 - at.column;
    const Excerpt excerpt = excerpt_of(line, at.column);
    carets = std::min(carets, excerpt.caret_room);
    const std::string number = std::to_string(at.line);
    const std::string gutter(number.size() + 1, ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}", at.line, at.column, gutter,
                       number, excerpt.text, gutter, std::string(excerpt.column, ' '), std::string(carets, '^'),
                       error.message);
}

} // namespace corvane
