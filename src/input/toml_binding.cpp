/*
 * Holds the parts of the binding that do not depend on a record or element type: plain readers,
 * refusal messages and the checks behind enumerations. A reader asks the Value for one type and
 * either copies out what it gets or ends in fail_at, which adds the value's position. For an
 * enumeration written as a table, variant_entry takes out the single entry, variant_from_name
 * turns its key into an index, and check_unit_parameters vets what a unit variant holds.
 */
#include "input/toml_binding.h"

namespace corvane::binding {

std::string invalid_type(const Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string Text::read(const Value& value) {
    if (const std::string* text = value.string()) return *text;
    fail_at(value, invalid_type(value, "a string"));
}

bool Flag::read(const Value& value) {
    if (const bool* flag = value.boolean()) return *flag;
    fail_at(value, invalid_type(value, "a boolean"));
}

void out_of_range(const Value& at, std::int64_t value, std::string_view expected) {
    fail_at(at, "invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(expected));
}

// check_leading_elements calls this once its test has failed, so an array that arrives here is too
// short: `[1.0]` read as a Pair gives "invalid length 1, expected a tuple of size 2".
void refuse_tuple(const Value& value, std::string_view expected) {
    if (!value.is_array()) fail_at(value, invalid_type(value, expected));
    fail_at(value, "invalid length " + std::to_string(value.size()) + ", expected " + std::string(expected));
}

namespace {

// "`A` or `B`", "one of `A`, `B`, `C`".
std::string variant_list(std::span<const std::string_view> names) {
    const std::size_t count = names.size();
    std::string list = count > 2 ? "one of " : "";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) list += count == 2 ? " or " : ", ";
        list += "`";
        list += names[i];
        list += "`";
    }
    return list;
}

} // namespace

std::size_t variant_from_name(std::span<const std::string_view> names, std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return i;
    fail("unknown variant `" + std::string(text) + "`, expected " + variant_list(names));
}

Entry variant_entry(const toml::table& table, const Source& source) {
    const Value whole(table, source);
    if (table.empty()) fail_at(whole, "wanted exactly 1 element, found 0 elements");
    if (table.size() > 1) fail_at(whole, "wanted exactly 1 element, more than 1 element");
    Entry entry{};
    // Exactly one entry is left, so the loop runs once. The pointers refer into the table, which
    // must outlive the returned Entry.
    for (const auto& [key, value] : table) entry = {&key, &value};
    return entry;
}

void check_unit_parameters(const Value& value) {
    const toml::table* parameters = value.table();
    if (!parameters) fail_at(value, "expected table, found " + std::string(kind_word(value)));
    if (!parameters->empty()) fail_at(value, "expected empty table");
}

} // namespace corvane::binding
