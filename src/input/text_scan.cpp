/*
 * Walks raw bytes without parsing TOML: LineCounter turns offsets into lines and character
 * columns, and end_of_string steps over a string so that a scan does not mistake its content for
 * syntax.
 */
#include "input/text_scan.h"

#include <algorithm>
#include <cstring>

namespace corvane {

std::size_t character_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void LineCounter::advance(std::string_view text, std::size_t to) {
    if (offset_ == 0 && text.starts_with(kByteOrderMark)) offset_ = kByteOrderMark.size();
    if (to <= offset_) return;
    const char* from = text.data() + offset_;
    const char* end = text.data() + to;
    if (const auto breaks = std::count(from, end, '\n'); breaks > 0) {
        line_ += static_cast<std::size_t>(breaks);
        from = static_cast<const char*>(::memrchr(from, '\n', static_cast<std::size_t>(end - from))) + 1;
        column_ = 1;
    }
    column_ += character_count({from, static_cast<std::size_t>(end - from)});
    offset_ = to;
}

bool opens_multi_line_string(std::string_view text, std::size_t at) {
    // Two quotes followed by anything else, or by the end of the text, are an empty one-line
    // string.
    return at + 2 < text.size() && text[at + 1] == text[at] && text[at + 2] == text[at];
}

std::size_t end_of_string(std::string_view text, std::size_t at) {
    const char quote = text[at];
    const bool escapes = quote == '"';
    if (opens_multi_line_string(text, at)) {
        const std::string_view closing = escapes ? "\"\"\"" : "'''";
        at += 3;
        while (at < text.size()) {
            if (escapes && text[at] == '\\') {
                // May step past the end after a final backslash; the loop then stops and the
                // text's size is returned.
                at += 2;
            } else if (text.substr(at, 3) == closing) {
                at += 3;
                // In """a""""" the first three quotes after the a match as closing, and the last
                // two are taken along, so they do not open a new string.
                for (int extra = 0; extra < 2 && at < text.size() && text[at] == quote; ++extra)
                    ++at;
                return at;
            } else {
                ++at;
            }
        }
        return text.size();
    }
    ++at;
    while (at < text.size() && text[at] != '\n') {
        if (text[at] == quote) return at + 1;
        // An escape in a basic string; a backslash at the end of the line escapes nothing.
        at += escapes && text[at] == '\\' && at + 1 < text.size() && text[at + 1] != '\n' ? 2 : 1;
    }
    return at;
}

} // namespace corvane
