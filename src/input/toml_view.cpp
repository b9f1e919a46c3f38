/*
 * Classifies and describes values, whether they come from a toml++ node or a number block, and
 * maps their positions back to the original text. Both describe and kind_word build on
 * Value::kind, so messages name either origin alike. The entry order made here decides the order
 * in which from_table reads fields and reports unknown keys.
 */
#include "input/toml_view.h"

#include "core/format.h"
#include "input/toml_quoting.h"

#include <algorithm>
#include <cmath>

namespace corvane::binding {

const Source& plain_source() {
    // Built on the first call and kept until exit, because every Value stores a pointer to its
    // Source.
    static const Source source;
    return source;
}

std::optional<TextSpan> Source::span(const toml::source_region& region) const {
    // toml++ counts lines and columns from 1, so a zero means that the node has no place in a
    // text.
    if (region.begin.line == 0 || region.begin.column == 0) return std::nullopt;
    return original({region.begin.line, region.begin.column, region.end.line, region.end.column});
}

TextSpan Source::original(TextSpan span) const {
    // Without blocks the parsed text is the original one and the span passes unchanged. Otherwise
    // both ends are mapped, each with its own line and column.
    if (blocks) {
        blocks->to_original(span.line, span.column);
        blocks->to_original(span.end_line, span.end_column);
    }
    return span;
}

Kind Value::kind() const {
    // This must come before node_ is used: an element of a number block has no node. An array cut
    // out of the text has both, and its block decides, not the empty array standing in its place.
    if (number_) {
        switch (number_->type) {
        case NumberNode::Type::integer: return Kind::integer;
        case NumberNode::Type::floating: return Kind::floating;
        case NumberNode::Type::array: return Kind::array;
        }
    }
    switch (node_->type()) {
    case toml::node_type::table: return node_->as_table()->is_inline() ? Kind::inline_table : Kind::table;
    case toml::node_type::array: {
        // toml++ also calls an inline array of inline tables an array of tables; only [[...]] sections make
        // tables that are not inline.
        const toml::array& array = *node_->as_array();
        // The first element decides: `[[points]]` gives array_of_tables, while `points = [{x =
        // 1}]` and an empty array give array.
        const bool sections = !array.empty() && array[0].is_table() && !array[0].as_table()->is_inline();
        return sections ? Kind::array_of_tables : Kind::array;
    }
    case toml::node_type::string: return Kind::string;
    case toml::node_type::integer: return Kind::integer;
    case toml::node_type::floating_point: return Kind::floating;
    case toml::node_type::boolean: return Kind::boolean;
    default: return Kind::date_time;
    }
}

namespace {

std::string float_text(double value) {
    std::string text = num(value);
    // Infinity and NaN have no point either, but must not get the suffix.
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

// The dereferences below rely on kind() and the accessors agreeing: a kind added to one needs its
// match in the other.
std::string describe(const Value& value) {
    switch (value.kind()) {
    case Kind::table:
    case Kind::inline_table: return "map";
    case Kind::array:
    case Kind::array_of_tables: return "sequence";
    case Kind::string: return "string " + quoted(*value.string());
    case Kind::integer: return "integer `" + std::to_string(*value.integer()) + "`";
    case Kind::floating: return "floating point `" + float_text(*value.floating()) + "`";
    case Kind::boolean: return *value.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::date_time: return "datetime";
    }
    return "value";
}

std::string_view kind_word(const Value& value) {
    switch (value.kind()) {
    case Kind::table:
    case Kind::inline_table: return "table";
    case Kind::array: return "array";
    case Kind::array_of_tables: return "array of tables";
    case Kind::string: return "string";
    case Kind::integer: return "integer";
    case Kind::floating: return "float";
    case Kind::boolean: return "boolean";
    case Kind::date_time: return "datetime";
    }
    return "value";
}

std::vector<Entry> entries_in_file_order(const toml::table& table) {
    std::vector<Entry> entries;
    entries.reserve(table.size());
    for (const auto& [key, value] : table) entries.push_back({&key, &value});
    // Line first, then column: 3:9 comes before 4:1. Keys at equal positions keep the table's
    // order. The entries point into the table and are valid only while it lives.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const toml::source_position& pa = a.key->source().begin;
        const toml::source_position& pb = b.key->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

} // namespace corvane::binding
