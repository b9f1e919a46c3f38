#pragma once
// Values as the readers see them: a node of the TOML reader's document, or an element of a number block that
// was cut out of the text before parsing (number_blocks.h). Positions are those of the original text.
//
// The accessors are inline: they are asked once per number of a large mesh.
#include "input/number_blocks.h"
#include "input/text_span.h"
#include "input/unknown_keys.h"

#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::binding {

enum class Kind { table, inline_table, array, array_of_tables, string, integer, floating, boolean, date_time };

inline bool is_array(Kind kind) { return kind == Kind::array || kind == Kind::array_of_tables; }
inline bool is_table(Kind kind) { return kind == Kind::table || kind == Kind::inline_table; }

// The document being read: its number blocks (none when the text was parsed as it stands) and where unknown
// keys go (nowhere when nobody asks).
struct Source {
    const NumberBlocks* blocks = nullptr;
    UnknownKeys* unknown_keys = nullptr;
    std::optional<TextSpan> span(const toml::source_region& region) const;
    // A place in the text the TOML reader parsed, as a place in the original text.
    TextSpan original(TextSpan span) const;
};

// A text parsed as it stands, with no one told of unknown keys.
const Source& plain_source();

class Value {
public:
    // A node of the document; an array cut out of the text reads from its number block.
    Value(const toml::node& node, const Source& source) : node_(&node), source_(&source) {
        if (source.blocks && node.is_array() && node.as_array()->empty()) {
            const toml::source_position& at = node.source().begin;
            number_ = source.blocks->block_at(at.line, at.column);
        }
    }
    Value(const NumberNode& number, const Source& source) : number_(&number), source_(&source) {}

    Kind kind() const;
    const Source& source() const { return *source_; }
    std::optional<TextSpan> span() const { return number_ ? number_->span() : source_->span(node_->source()); }

    const toml::table* table() const { return number_ ? nullptr : node_->as_table(); }
    const std::string* string() const {
        if (number_) return nullptr;
        const auto* text = node_->as_string();
        return text ? &text->get() : nullptr;
    }
    const bool* boolean() const {
        if (number_) return nullptr;
        const auto* flag = node_->as_boolean();
        return flag ? &flag->get() : nullptr;
    }
    std::optional<std::int64_t> integer() const {
        if (number_) return number_->type == NumberNode::Type::integer ? std::optional(number_->integer) : std::nullopt;
        const auto* value = node_->as_integer();
        return value ? std::optional(value->get()) : std::nullopt;
    }
    std::optional<double> floating() const {
        if (number_) return number_->type == NumberNode::Type::floating ? std::optional(number_->floating) : std::nullopt;
        const auto* value = node_->as_floating_point();
        return value ? std::optional(value->get()) : std::nullopt;
    }
    // An integer or a float, as a double (an integer to the nearest double).
    std::optional<double> number() const {
        if (const auto value = floating()) return value;
        if (const auto value = integer()) return static_cast<double>(*value);
        return std::nullopt;
    }

    bool is_array() const { return number_ ? number_->type == NumberNode::Type::array : node_->is_array(); }
    std::size_t size() const { return number_ ? number_->count : node_->as_array()->size(); }
    // Element `index` of an array (index < size()).
    Value operator[](std::size_t index) const {
        if (!number_) return Value((*node_->as_array())[index], *source_);
        const std::vector<NumberNode>& nodes = source_->blocks->nodes;
        std::size_t element = static_cast<std::size_t>(number_ - nodes.data()) + 1;
        for (std::size_t i = 0; i < index; ++i) element = nodes[element].next;
        return Value(nodes[element], *source_);
    }
    template <class F>
    void for_each(F&& visit) const {
        if (number_) {
            const std::vector<NumberNode>& nodes = source_->blocks->nodes;
            std::size_t element = static_cast<std::size_t>(number_ - nodes.data()) + 1;
            for (std::uint32_t i = 0; i < number_->count; ++i) {
                visit(Value(nodes[element], *source_));
                element = nodes[element].next;
            }
        } else {
            for (const toml::node& element : *node_->as_array()) visit(Value(element, *source_));
        }
    }

private:
    const toml::node* node_ = nullptr;
    const NumberNode* number_ = nullptr;
    const Source* source_;
};

// A key of a table, for positions.
struct KeyAt {
    const toml::key& key;
    const Source& source;
    std::optional<TextSpan> span() const { return source.span(key.source()); }
};

// "integer `5`", "string \"x\"", "map", "sequence", ... as the "invalid type" messages describe a value.
std::string describe(const Value& value);

// "integer", "array of tables", ... as "expected table, found {}" names a kind.
std::string_view kind_word(const Value& value);

// The entries of a table in the order in which their keys stand in the file (toml++ keeps them sorted).
struct Entry {
    const toml::key* key;
    const toml::node* value;
};
std::vector<Entry> entries_in_file_order(const toml::table& table);

} // namespace corvane::binding
