#pragma once
// Large arrays of plain numbers (mesh coordinates, indices, per-cell densities) make up almost all of a big
// input file, and the TOML reader is slow on them. Before parsing, such an array standing as the value of a
// key is read here and cut out of the text, leaving "[]" in its place; the binding then reads the array from
// here. Anything unusual (strings, tables, hexadecimal or underscored numbers, inf/nan, dates, a number out of
// range or longer than the TOML reader allows, a control character or malformed UTF-8 in a comment) leaves
// the array in the text for the TOML reader, so the document means and reports exactly what it would
// without the cut. Positions are those of the original text, columns in characters.
#include "input/text_span.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct NumberNode {
    enum class Type : std::uint8_t { integer, floating, array };
    Type type = Type::integer;
    std::uint32_t count = 0; // array: number of elements
    std::uint32_t next = 0;  // index of the node after this one's subtree
    union {
        std::int64_t integer;
        double floating;
    };
    std::uint32_t line = 0, column = 0, end_line = 0, end_column = 0;

    TextSpan span() const { return {line, column, end_line, end_column}; }
};

struct NumberBlocks {
    std::string text;              // the text with the arrays cut out, for the TOML reader
    std::vector<NumberNode> nodes; // every block in pre-order: an array's elements follow it

    struct Block {
        std::size_t line, column; // of its "[]" in `text`
        std::uint32_t root;       // index of its array node
        // Where the text after its "]" begins, in `text` and in the original.
        std::size_t cut_line, cut_column, original_line, original_column;
    };
    std::vector<Block> blocks; // in text order

    // The block whose "[]" stands at this position of `text`, or nullptr.
    const NumberNode* block_at(std::size_t line, std::size_t column) const;
    // A position of `text` as a position of the original text.
    void to_original(std::size_t& line, std::size_t& column) const;
};

// Arrays shorter than min_length bytes stay in the text.
NumberBlocks cut_number_blocks(std::string_view text, std::size_t min_length);

} // namespace corvane
