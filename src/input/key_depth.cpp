#include "input/key_depth.h"

#include "input/text_scan.h"
#include "input/toml_quoting.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvane {

namespace {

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
            } else if (c == '"' || c == '\'') {
                // A one-line string is a quoted part; a multi-line one is a value and ends the key.
                const bool value = opens_multi_line_string(text_, at);
                const std::size_t end = end_of_string(text_, at);
                if (value ? end_key() : part(at, end)) return found_;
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

    std::string_view text_;
    std::size_t max_parts_;
    std::size_t parts_ = 0;  // of the key being read
    bool after_dot_ = false; // a dot follows its last part
    Found found_{};
};

// Line and column (from 1, in characters, the byte order mark not counted) of a range of bytes on one line.
TextSpan span_of(std::string_view text, std::size_t offset, std::size_t size) {
    LineCounter counter;
    counter.advance(text, offset);
    const std::size_t line = counter.line();
    const std::size_t column = counter.column();
    counter.advance(text, offset + size);
    return {line, column, line, counter.column()};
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
