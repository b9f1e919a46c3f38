#include "input/key_depth.h"

#include "input/toml_quoting.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Counts the parts of each run of key parts joined by dots. Outside strings and comments such a run of more
// than two parts can only be a key (a float has one dot), so the scan needs no grammar beyond the tokens.
class KeyPartCounter {
public:
    KeyPartCounter(std::string_view text, std::size_t max_parts) : text_(text), max_parts_(max_parts) {}

    // Offset and size of the first part beyond the limit, with the number of parts of its key.
    struct Found {
        std::size_t offset, size, parts;
    };

    std::optional<Found> scan() {
        std::size_t at = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        while (at < text_.size()) {
            const char c = text_[at];
            if (c == ' ' || c == '\t') { // blanks may stand around the dots
                ++at;
            } else if (c == '.') {
                if (parts_ > 0 && !after_dot_)
                    after_dot_ = true;
                else if (end_key())
                    return found_;
                ++at;
            } else if (c == '#') {
                if (end_key()) return found_;
                at = std::min(text_.find('\n', at), text_.size());
            } else if ((c == '"' || c == '\'') && opens_multi_line_string(at)) {
                if (end_key()) return found_;
                at = after_multi_line_string(at);
            } else if (c == '"' || c == '\'') {
                const std::size_t end = after_line_string(at);
                if (part(at, end)) return found_;
                at = end;
            } else if (is_bare_key_character(c)) {
                std::size_t end = at;
                while (end < text_.size() && is_bare_key_character(text_[end])) ++end;
                if (part(at, end)) return found_;
                at = end;
            } else {
                if (end_key()) return found_;
                ++at;
            }
        }
        if (end_key()) return found_;
        return std::nullopt;
    }

private:
    // A part from `from` to `to`; true when it begins another key and the one before was too deep.
    bool part(std::size_t from, std::size_t to) {
        if (!after_dot_ && end_key()) return true;
        after_dot_ = false;
        if (++parts_ == max_parts_ + 1) found_ = {from, to - from, 0};
        return false;
    }

    // The key read so far ends here; true when it was too deep.
    bool end_key() {
        const bool deep = parts_ > max_parts_;
        if (deep) found_.parts = parts_;
        parts_ = 0;
        after_dot_ = false;
        return deep;
    }

    bool opens_multi_line_string(std::size_t at) const {
        return at + 2 < text_.size() && text_[at + 1] == text_[at] && text_[at + 2] == text_[at];
    }

    // A one-line string: to its closing quote, or to the end of its line when it has none.
    std::size_t after_line_string(std::size_t at) const {
        const char quote = text_[at++];
        while (at < text_.size() && text_[at] != '\n') {
            if (text_[at] == quote) return at + 1;
            // An escape in a basic string; a backslash at the end of the line escapes nothing.
            at += quote == '"' && text_[at] == '\\' && at + 1 < text_.size() && text_[at + 1] != '\n' ? 2 : 1;
        }
        return at;
    }

    // A multi-line string: past its closing quotes, of which up to two more belong to its content.
    std::size_t after_multi_line_string(std::size_t at) const {
        const char quote = text_[at];
        const std::string_view closing = quote == '"' ? "\"\"\"" : "'''";
        at += 3;
        while (at < text_.size()) {
            if (quote == '"' && text_[at] == '\\') {
                at += 2;
            } else if (text_.substr(at, 3) == closing) {
                at += 3;
                for (int extra = 0; extra < 2 && at < text_.size() && text_[at] == quote; ++extra) ++at;
                return at;
            } else {
                ++at;
            }
        }
        return text_.size();
    }

    std::string_view text_;
    std::size_t max_parts_;
    std::size_t parts_ = 0;  // of the key being read
    bool after_dot_ = false; // a dot follows its last part
    Found found_{};
};

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Line and column (from 1, in characters, the byte order mark not counted) of a range of bytes of `text`.
TextSpan span_of(std::string_view text, std::size_t offset, std::size_t size) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = before.substr(line_start);
    if (line_start == 0 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    const auto line_number = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = 1 + characters(line);
    return {line_number, column, line_number, column + characters(text.substr(offset, size))};
}

} // namespace

std::optional<DeepKey> find_deep_key(std::string_view text, std::size_t max_parts) {
    // A key of more parts needs at least as many dots; most texts have far fewer.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) < max_parts) return std::nullopt;
    const auto found = KeyPartCounter(text, max_parts).scan();
    if (!found) return std::nullopt;
    return DeepKey{fmt::format("key of {} parts; keys and table headers may have at most {} parts",
                               found->parts, max_parts),
                   span_of(text, found->offset, found->size)};
}

} // namespace corvane
