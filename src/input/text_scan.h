#pragma once
// What the scans of the input text made before the TOML reader sees it share: the byte order mark, positions
// counted as the reader counts them, and where a string ends.
#include <cstddef>
#include <string_view>

namespace corvane {

// The TOML reader does not count a byte order mark at the start of the text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Characters of UTF-8 text: every byte but the continuation bytes begins one.
std::size_t character_count(std::string_view text);

// Line and character column of increasing byte offsets of a text (which may grow between calls), counted as
// the bytes go by: a long line costs its length once, however many positions are asked for on it.
class LineCounter {
  public:
    void advance(std::string_view text, std::size_t to);
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

  private:
    std::size_t offset_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

// Whether the string that starts at `at` is a multi-line one (three quotes).
bool opens_multi_line_string(std::string_view text, std::size_t at);

// End of the string that starts at `at` (one of the four TOML forms): past its closing quotes, of which up to
// two more belong to a multi-line string's content. An unterminated one ends where the TOML reader will
// refuse it: a one-line string at its line break, a multi-line one at the end of the text.
std::size_t end_of_string(std::string_view text, std::size_t at);

} // namespace corvane
