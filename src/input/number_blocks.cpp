/*
 * Scans TOML text once, skipping strings and comments, and tries a BlockReader on each array that
 * is the value of a key outside brackets and braces. A successful read of enough bytes leaves its
 * nodes in the shared vector and a Block in the list, and the text copied so far gains "[]" for
 * the array; otherwise its nodes are dropped and its text stays. Blocks are appended in text
 * order, which the binary searches in block_at and to_original depend on.
 */
#include "input/number_blocks.h"

#include "core/system_text.h"
#include "input/text_scan.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

// Depth 0 is the outermost array, so nine nested levels are read and a tenth makes the reader give
// up.
constexpr int kMaxDepth = 8;
// In bytes, the sign included.
constexpr std::size_t kLongestLiteral = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one array of numbers (possibly nested) starting at '[', or gives up.
class BlockReader {
public:
    // `start` must be the offset of a '[', and `line` and `column` its position in the text. Nodes
    // are appended to `nodes`, which may already hold those of earlier blocks.
    BlockReader(std::string_view text, std::size_t start, std::size_t line, std::size_t column,
                std::vector<NumberNode>& nodes)
        : text_(text), k_(start), start_(start), start_line_(line), start_column_(column), line_(line), nodes_(nodes) {}

    // After a failure the nodes appended so far remain, and the caller must remove them.
    bool read() { return read_array(0); }
    std::size_t end() const { return k_; }
    std::size_t line() const { return line_; }
    // On the first line the bytes since '[' are added to its character column, since what stands
    // before it may hold multi-byte characters. Later lines count from line_start_, which is set
    // by the first line break and not used before it.
    std::size_t column() const {
        return line_ == start_line_ ? start_column_ + (k_ - start_) : k_ - line_start_ + 1;
    }

private:
    bool at(char c) const { return k_ < text_.size() && text_[k_] == c; }

    void mark_begin(NumberNode& node) const {
        node.line = static_cast<std::uint32_t>(line_);
        node.column = static_cast<std::uint32_t>(column());
    }
    void mark_end(NumberNode& node) const {
        node.end_line = static_cast<std::uint32_t>(line_);
        node.end_column = static_cast<std::uint32_t>(column());
    }

    bool newline() {
        ++k_;
        ++line_;
        line_start_ = k_;
        return true;
    }

    // Blanks, line breaks and comments. A comment may hold any character the TOML reader allows there (all
    // but the control characters other than tab); since it runs to the end of its line, every position
    // marked on a line stands before it, and columns within a block can be counted in bytes.
    bool skip_blank() {
        while (k_ < text_.size()) {
            const char c = text_[k_];
            if (c == ' ' || c == '\t') {
                ++k_;
            } else if (c == '\n') {
                newline();
            } else if (c == '\r') {
                // A carriage return counts as blank only as part of a CRLF pair; the line feed is
                // then handled by the next turn of the loop.
                if (k_ + 1 >= text_.size() || text_[k_ + 1] != '\n') return false;
                ++k_;
            } else if (c == '#') {
                for (++k_; k_ < text_.size() && text_[k_] != '\n';) {
                    const auto d = static_cast<unsigned char>(text_[k_]);
                    if (d >= 0x80) {
                        const std::size_t length = utf8_sequence_length(text_, k_);
                        // A zero length stands for a malformed sequence, which gives up the whole
                        // block.
                        if (length == 0) return false;
                        k_ += length;
                        continue;
                    }
                    const bool crlf = d == '\r' && k_ + 1 < text_.size() && text_[k_ + 1] == '\n';
                    if (!crlf && d != '\t' && (d < 0x20 || d == 0x7F)) return false;
                    ++k_;
                }
            } else {
                return true;
            }
        }
        // The end of the text is no failure here: read_array then finds no ']' and read_number no
        // digit, so an unclosed array is still given up.
        return true;
    }

    bool read_array(int depth) {
        // Node indices are stored in 32 bits, so the vector may not outgrow them.
        if (depth > kMaxDepth || nodes_.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
        // The array's node goes in before its elements to give pre-order. It is addressed by index
        // because reading the elements may reallocate the vector.
        const std::size_t index = nodes_.size();
        nodes_.emplace_back();
        nodes_[index].type = NumberNode::Type::array;
        mark_begin(nodes_[index]);
        ++k_;
        std::uint32_t count = 0;
        for (;;) {
            if (!skip_blank()) return false;
            // Checked before an element as well as after one, which admits both an empty array and
            // a trailing comma, as in [1, 2,].
            if (at(']')) break;
            if (!(at('[') ? read_array(depth + 1) : read_number())) return false;
            ++count;
            if (!skip_blank()) return false;
            if (at(',')) {
                ++k_;
                continue;
            }
            if (at(']')) break;
            return false;
        }
        ++k_;
        NumberNode& node = nodes_[index];
        node.count = count;
        node.integer = 0;
        mark_end(node);
        // An index into the whole vector, so a walk can step over a nested array. For [1, [2, 3]]
        // read into an empty vector the nodes are outer, 1, inner, 2, 3: the outer count is 2, and
        // both arrays have next 5.
        node.next = static_cast<std::uint32_t>(nodes_.size());
        return true;
    }

    // A decimal integer or float in the strict TOML form without underscores.
    bool read_number() {
        if (nodes_.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
        NumberNode node;
        mark_begin(node);
        const std::size_t start = k_;
        if (at('+') || at('-')) ++k_;
        if (k_ >= text_.size() || !is_digit(text_[k_])) return false;
        // A leading zero must stand alone: 0 and 0.5 go on, while 012 and 0x1F give up.
        if (at('0')) {
            ++k_;
            if (k_ < text_.size() && (is_digit(text_[k_]) || text_[k_] == 'x' || text_[k_] == 'o' || text_[k_] == 'b'))
                return false;
        } else {
            while (k_ < text_.size() && is_digit(text_[k_])) ++k_;
        }
        bool floating = false;
        if (at('.')) {
            ++k_;
            if (k_ >= text_.size() || !is_digit(text_[k_])) return false;
            while (k_ < text_.size() && is_digit(text_[k_])) ++k_;
            floating = true;
        }
        if (at('e') || at('E')) {
            ++k_;
            if (at('+') || at('-')) ++k_;
            if (k_ >= text_.size() || !is_digit(text_[k_])) return false;
            while (k_ < text_.size() && is_digit(text_[k_])) ++k_;
            floating = true;
        }
        // The literal must be followed by a blank, a line break, a comma, ']' or a comment. This
        // is what turns away 1_000, which stops at the underscore, and 2024-01-01, which stops at
        // the first hyphen.
        if (k_ < text_.size()) {
            const char c = text_[k_];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ',' && c != ']' && c != '#') return false;
        }
        // The TOML reader refuses literals beyond length limits of its own (about 128 characters); one longer
        // than this, well below them, is left to it.
        if (k_ - start > kLongestLiteral) return false;
        // std::from_chars accepts a leading minus but not a plus, so the plus is skipped.
        const char* first = text_.data() + start + (text_[start] == '+' ? 1 : 0);
        const char* last = text_.data() + k_;
        if (floating) {
            double value = 0.0;
            const auto [end, error] = std::from_chars(first, last, value);
            // Out of range, underflow and subnormal numbers are left to the TOML reader's own judgement.
            if (error != std::errc{} || end != last || !std::isfinite(value) ||
                (value != 0.0 && std::fabs(value) < DBL_MIN))
                return false;
            node.type = NumberNode::Type::floating;
            node.floating = value;
        } else {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            // An integer beyond 64 signed bits fails here and gives up the block instead of being
            // rounded or wrapped.
            if (error != std::errc{} || end != last) return false;
            node.type = NumberNode::Type::integer;
            node.integer = value;
        }
        mark_end(node);
        // The node is not in the vector yet, hence the one added: its subtree is itself alone.
        node.next = static_cast<std::uint32_t>(nodes_.size() + 1);
        nodes_.push_back(node);
        return true;
    }

    std::string_view text_;
    std::size_t k_;
    std::size_t start_;
    std::size_t start_line_;
    std::size_t start_column_;
    std::size_t line_;
    std::size_t line_start_ = 0;
    std::vector<NumberNode>& nodes_;
};

} // namespace

// Copies the text in pieces, from the end of one cut array to the start of the next. `original`
// counts positions in the source and `cut` in the shortened text; both are only moved forward.
NumberBlocks cut_number_blocks(std::string_view text, std::size_t min_length) {
    NumberBlocks out;
    LineCounter original;
    LineCounter cut;
    std::size_t copied = 0; // bytes of `text` already in out.text
    int brackets = 0;
    int braces = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            i = end_of_string(text, i);
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            int& depth = (c == '[' || c == ']') ? brackets : braces;
            // Held at zero for a stray closing bracket, so malformed text cannot drive the depth
            // negative.
            depth += (c == '[' || c == '{') ? 1 : (depth > 0 ? -1 : 0);
            ++i;
        } else if (c == '=' && brackets == 0 && braces == 0) {
            // The value of a key of a table section: a candidate when it is an array.
            ++i;
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
            // The scan resumes just past the '=', so a string or comment after it is still skipped
            // as such.
            if (j >= text.size() || text[j] != '[') continue;
            original.advance(text, j);
            const std::size_t mark = out.nodes.size();
            BlockReader reader(text, j, original.line(), original.column(), out.nodes);
            if (!reader.read() || reader.end() - j < min_length) {
                // Drops what the attempt appended. Since `i` still stands before the '[', the scan
                // then walks through the array itself, and the bracket count keeps an '=' of an
                // inline table inside it from starting a block.
                out.nodes.resize(mark);
                continue;
            }
            out.text.append(text.substr(copied, j - copied));
            // Counted before "[]" is appended, so this is the position of its '['.
            cut.advance(out.text, out.text.size());
            NumberBlocks::Block block{};
            block.line = cut.line();
            block.column = cut.column();
            // The array's own node was the first one appended, so it sits at the mark.
            block.root = static_cast<std::uint32_t>(mark);
            block.cut_line = block.line;
            block.cut_column = block.column + 2;
            block.original_line = reader.line();
            block.original_column = reader.column();
            out.blocks.push_back(block);
            out.text += "[]";
            copied = reader.end();
            i = reader.end();
        } else {
            ++i;
        }
    }
    if (out.blocks.empty()) {
        out.text.assign(text);
        return out;
    }
    out.text.append(text.substr(copied));
    return out;
}

// Needs an exact match with the position of the '['. An array that was left in the text, such as a
// short or empty one, gives nullptr.
const NumberNode* NumberBlocks::block_at(std::size_t line, std::size_t column) const {
    const auto it = std::lower_bound(blocks.begin(), blocks.end(), std::pair{line, column},
                                     [](const Block& b, const std::pair<std::size_t, std::size_t>& p) {
                                         return b.line != p.first ? b.line < p.first : b.column < p.second;
                                     });
    if (it == blocks.end() || it->line != line || it->column != column) return nullptr;
    return &nodes[it->root];
}

// Only the last block before the position matters, because its stored pair of positions already
// includes the shift of the earlier ones.
void NumberBlocks::to_original(std::size_t& line, std::size_t& column) const {
    // Relative to the last block whose "[]" ends at or before the position; before the first, unchanged.
    const auto it = std::upper_bound(blocks.begin(), blocks.end(), std::pair{line, column},
                                     [](const std::pair<std::size_t, std::size_t>& p, const Block& b) {
                                         return p.first != b.cut_line ? p.first < b.cut_line : p.second < b.cut_column;
                                     });
    if (it == blocks.begin()) return;
    const Block& block = *(it - 1);
    // On the line where the block ended the column shifts too. In `a = [1, 2, 3] # x` the "[]"
    // ends before column 7 and the array before column 14, so the '#' at column 8 of the cut text
    // maps to 8 - 7 + 14 = 15.
    if (line == block.cut_line) {
        column = column - block.cut_column + block.original_column;
        line = block.original_line;
    } else {
        line = line - block.cut_line + block.original_line;
    }
}

} // namespace corvane
