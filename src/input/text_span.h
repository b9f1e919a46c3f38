#pragma once
// Where something stands in the input text: shared by the reading and by the scans of the text made before
// the TOML reader sees it.
#include <cstddef>

namespace corvane {

// A range of the input text: 1-based line and column (columns count characters, not bytes); the end is
// exclusive.
struct TextSpan {
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t end_line = 0;
    std::size_t end_column = 0;
};

} // namespace corvane
