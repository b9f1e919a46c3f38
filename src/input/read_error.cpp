#include "input/read_error.h"

#include "input/text_scan.h"

#include <fmt/format.h>

#include <algorithm>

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

} // namespace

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
    const std::string number = std::to_string(at.line);
    const std::string gutter(number.size() + 1, ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}", at.line, at.column, gutter,
                       number, line, gutter, std::string(at.column, ' '), std::string(carets, '^'), error.message);
}

} // namespace corvane
