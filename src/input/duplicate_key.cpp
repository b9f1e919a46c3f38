#include "input/duplicate_key.h"

#include "input/text_scan.h"
#include "input/toml_quoting.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct KeyPart {
    std::string name; // as the key means it: quotes and escapes undone
    TextSpan at;
};

// A key-value pair or a table header.
struct Statement {
    bool header = false;
    std::size_t offset = 0;         // of a header's '['
    std::size_t line = 0;           // where a key-value's value begins
    std::size_t column = 0;
    std::vector<std::string> table; // a key-value's table, by its keys from the root
    std::vector<KeyPart> key;
};

// Reads the key-value pairs and headers of a text that the TOML reader accepted up to one line, and keeps those
// that stand on that line. Values are passed over but for the keys of their inline tables. Past the line, or
// at anything it does not understand, it stops.
class StatementScanner {
public:
    StatementScanner(std::string_view text, std::size_t line) : text_(text), wanted_(line) {}

    std::vector<Statement> scan() {
        if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
        for (;;) {
            skip_space();
            if (at_ >= text_.size() || line_ > wanted_) break;
            if (!(peek() == '[' ? read_header() : read_key_value(header_, 0))) break;
        }
        return std::move(kept_);
    }

private:
    // Nesting beyond the TOML reader's own limit is not met in text that it accepted.
    static constexpr int kMaxDepth = 300;

    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
    bool at_end() const { return at_ >= text_.size(); }

    // One byte on; columns count characters.
    void step() {
        const auto c = static_cast<unsigned char>(text_[at_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }

    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') step();
    }

    // Blanks, line breaks and comments.
    void skip_space() {
        while (!at_end()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                step();
            } else if (c == '#') {
                while (!at_end() && peek() != '\n') step();
            } else {
                return;
            }
        }
    }

    void keep(Statement statement, std::size_t line) {
        if (line == wanted_) kept_.push_back(std::move(statement));
    }

    bool read_hex(int digits, std::uint32_t& code) {
        code = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = peek();
            std::uint32_t digit;
            if (is_digit(c))
                digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
            code = code * 16 + digit;
            step();
        }
        return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
    }

    bool read_escape(std::string& out) {
        step(); // the backslash
        const char c = peek();
        if (at_end()) return false;
        step();
        switch (c) {
        case 'b': out += '\b'; return true;
        case 't': out += '\t'; return true;
        case 'n': out += '\n'; return true;
        case 'f': out += '\f'; return true;
        case 'r': out += '\r'; return true;
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case 'u':
        case 'U': {
            std::uint32_t code;
            if (!read_hex(c == 'u' ? 4 : 8, code)) return false;
            append_utf8(out, code);
            return true;
        }
        default: return false;
        }
    }

    // A one-line string at its opening quote, with its meaning (escapes undone in a basic string).
    bool read_line_string(std::string& out) {
        const char quote = peek();
        step();
        for (;;) {
            if (at_end() || peek() == '\n') return false;
            const char c = peek();
            if (c == quote) {
                step();
                return true;
            }
            if (quote == '"' && c == '\\') {
                if (!read_escape(out)) return false;
            } else {
                out += c;
                step();
            }
        }
    }

    // Any string value: one-line or multi-line, basic or literal.
    bool skip_string() {
        const char quote = peek();
        if (peek(1) != quote || peek(2) != quote) {
            std::string ignored;
            return read_line_string(ignored);
        }
        for (int i = 0; i < 3; ++i) step();
        while (!at_end()) {
            if (quote == '"' && peek() == '\\') {
                step();
                if (!at_end()) step();
            } else if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                for (int i = 0; i < 3; ++i) step();
                for (int extra = 0; extra < 2 && peek() == quote; ++extra) step();
                return true;
            } else {
                step();
            }
        }
        return false;
    }

    // A dotted key: its parts with their places.
    bool read_key(std::vector<KeyPart>& key) {
        for (;;) {
            skip_blanks();
            KeyPart part;
            part.at.line = line_;
            part.at.column = column_;
            if (peek() == '"' || peek() == '\'') {
                if (!read_line_string(part.name)) return false;
            } else {
                const std::size_t from = at_;
                while (is_bare_key_character(peek())) step();
                if (at_ == from) return false;
                part.name = text_.substr(from, at_ - from);
            }
            part.at.end_line = line_;
            part.at.end_column = column_;
            key.push_back(std::move(part));
            skip_blanks();
            if (peek() != '.') return true;
            step();
        }
    }

    // A value other than a string, array or inline table: up to its end. A date and a time may stand apart.
    bool skip_scalar() {
        const std::size_t from = at_;
        for (;;) {
            while (!at_end()) {
                const char c = peek();
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#')
                    break;
                step();
            }
            const std::string_view token = text_.substr(from, at_ - from);
            const bool date = token.size() == 10 && token[4] == '-' && token[7] == '-';
            if (!(date && peek() == ' ' && is_digit(peek(1)))) break;
            step();
        }
        return at_ > from;
    }

    bool read_value(const std::vector<std::string>& path, int depth) {
        if (depth > kMaxDepth) return false;
        const char c = peek();
        if (c == '"' || c == '\'') return skip_string();
        if (c == '{') {
            step();
            skip_space();
            while (peek() != '}') {
                if (!read_key_value(path, depth + 1)) return false;
                skip_space();
                if (peek() == ',') {
                    step();
                    skip_space();
                } else if (peek() != '}') {
                    return false;
                }
            }
            step();
            return true;
        }
        if (c == '[') {
            step();
            for (;;) {
                skip_space();
                if (peek() == ']') break;
                // The tables of an array stand under the array's key.
                if (!read_value(path, depth + 1)) return false;
                skip_space();
                if (peek() == ',')
                    step();
                else if (peek() != ']')
                    return false;
            }
            step();
            return true;
        }
        return skip_scalar();
    }

    bool read_key_value(const std::vector<std::string>& table, int depth) {
        Statement statement;
        statement.table = table;
        if (!read_key(statement.key)) return false;
        skip_blanks();
        if (peek() != '=') return false;
        step();
        skip_blanks();
        statement.line = line_;
        statement.column = column_;
        std::vector<std::string> path = table;
        for (const KeyPart& part : statement.key) path.push_back(part.name);
        keep(std::move(statement), line_);
        return read_value(path, depth);
    }

    bool read_header() {
        Statement statement;
        statement.header = true;
        statement.offset = at_;
        const std::size_t line = line_;
        step();
        const bool array = peek() == '[';
        if (array) step();
        if (!read_key(statement.key)) return false;
        for (int i = 0; i < (array ? 2 : 1); ++i) {
            if (peek() != ']') return false;
            step();
        }
        header_.clear();
        for (const KeyPart& part : statement.key) header_.push_back(part.name);
        keep(std::move(statement), line);
        return true;
    }

    std::string_view text_;
    std::size_t wanted_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    std::vector<std::string> header_; // the table that the key-values of the top level go into
    std::vector<Statement> kept_;
};

DuplicateKey duplicate(std::vector<std::string> table, const std::vector<KeyPart>& key, std::size_t part) {
    for (std::size_t i = 0; i < part; ++i) table.push_back(key[i].name);
    std::string where = "document root";
    if (!table.empty()) {
        where = "table `" + table_path_text(table) + "`";
    }
    return {"duplicate key `" + key_text(key[part].name) + "` in " + where, key[part].at};
}

// The first part of a header that does not name a table open to it in what the text defined before, or
// else its last part (a table defined a second time).
std::optional<DuplicateKey> duplicate_in_header(std::string_view text, const Statement& header) {
    toml::table before;
    try {
        before = toml::parse(text.substr(0, header.offset));
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
    const toml::table* parent = &before;
    for (std::size_t i = 0; i < header.key.size(); ++i) {
        const toml::node* node = parent->get(header.key[i].name);
        if (!node) return std::nullopt;
        if (i + 1 == header.key.size()) break;
        if (const toml::table* table = node->as_table(); table && !table->is_inline()) {
            parent = table;
            continue;
        }
        // Sections under [[...]] go into the array's last table.
        const toml::array* array = node->as_array();
        if (array && !array->empty() && array->back().is_table() && !array->back().as_table()->is_inline()) {
            parent = array->back().as_table();
            continue;
        }
        return duplicate({}, header.key, i);
    }
    return duplicate({}, header.key, header.key.size() - 1);
}

bool starts_at(const TextSpan& span, std::size_t line, std::size_t column) {
    return span.line == line && span.column == column;
}

} // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text, std::string_view reader_message,
                                               std::size_t line, std::size_t column) {
    const bool redefinition = std::ranges::any_of(kRedefinitionWords, [&](std::string_view words) {
        return reader_message.find(words) != std::string_view::npos;
    });
    if (!redefinition) return std::nullopt;
    const std::vector<Statement> statements = StatementScanner(text, line).scan();
    // A header stands alone on its line.
    for (const Statement& statement : statements)
        if (statement.header) return duplicate_in_header(text, statement);
    for (const Statement& statement : statements) {
        // A key written twice is refused at its value, a key that is already a value at the part that names it.
        if (statement.line == line && statement.column == column)
            return duplicate(statement.table, statement.key, statement.key.size() - 1);
        for (std::size_t i = 0; i < statement.key.size(); ++i)
            if (starts_at(statement.key[i].at, line, column)) return duplicate(statement.table, statement.key, i);
    }
    return std::nullopt;
}

} // namespace corvane
