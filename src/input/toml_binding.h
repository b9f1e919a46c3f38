#pragma once
// Binding parsed TOML values to the input records: one generic mechanism driven by a declared list of fields
// per record (RecordSpec) and a name per enumeration (EnumSpec). The declarations themselves are in
// input_fields.h. What is generic over the record, enumeration or element type, and what runs once per number
// of a large mesh, is inline here.
#include "input/read_error.h"
#include "input/text_span.h"
#include "input/toml_view.h"

#include <toml++/toml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::binding {

[[noreturn]] inline void fail_at(const Value& value, std::string message) { fail(std::move(message), value.span()); }

// Runs `read`; an error without a position gets the position of `value`.
template <class F>
decltype(auto) within(const Value& value, F&& read) {
    return positioned(value, std::forward<F>(read));
}

// ---------------------------------------------------------------------------------------------------------
// Readers of the plain field types. Each has `value_type` and `static value_type read(const Value&)`.

// The names that "expected {}" gives the numeric types: one table for all of them.
namespace type_name {
inline constexpr std::string_view double_ = "a double";
inline constexpr std::string_view usize = "an unsigned size";
inline constexpr std::string_view u64 = "an unsigned 64-bit integer";
inline constexpr std::string_view u32 = "an unsigned 32-bit integer";
} // namespace type_name

std::string invalid_type(const Value& value, std::string_view expected);

struct Text {
    using value_type = std::string;
    static std::string read(const Value& value);
};

struct Flag {
    using value_type = bool;
    static bool read(const Value& value);
};

// Read once per number of a mesh: inline.
struct Double {
    using value_type = double;
    static double read(const Value& value) {
        if (const auto number = value.number()) return *number;
        fail_at(value, invalid_type(value, type_name::double_));
    }
};

[[noreturn]] void out_of_range(const Value& at, std::int64_t value, std::string_view expected);

template <class T, std::uint64_t Max, const std::string_view& Name>
struct Unsigned {
    using value_type = T;
    static T read(const Value& at) {
        const auto number = at.integer();
        if (!number) fail_at(at, invalid_type(at, Name));
        const std::int64_t value = *number;
        // The sign first: a negative value must not wrap round into a huge unsigned one.
        if (value < 0 || static_cast<std::uint64_t>(value) > Max) out_of_range(at, value, Name);
        return static_cast<T>(value);
    }
};

using USize = Unsigned<std::size_t, std::numeric_limits<std::size_t>::max(), type_name::usize>;
using U64 = Unsigned<std::uint64_t, std::numeric_limits<std::uint64_t>::max(), type_name::u64>;
using U32 = Unsigned<std::uint32_t, std::numeric_limits<std::uint32_t>::max(), type_name::u32>;

template <class Element>
struct List {
    using value_type = std::vector<typename Element::value_type>;
    static value_type read(const Value& value) {
        return read_each(value, [](const Value& element, std::size_t) { return Element::read(element); });
    }
    // The list, each element read by `read_element(element, its index)`.
    template <class ReadElement>
    static value_type read_each(const Value& value, ReadElement read_element) {
        return within(value, [&] {
            if (!value.is_array()) fail_at(value, invalid_type(value, "a sequence"));
            value_type list;
            list.reserve(value.size());
            value.for_each([&](const Value& element) { list.push_back(read_element(element, list.size())); });
            return list;
        });
    }
};

// The refusal of a value that is not an array of at least the elements a tuple takes.
[[noreturn]] void refuse_tuple(const Value& value, std::string_view expected);

// A tuple is the first `count` elements of an array of at least `count`; further elements are passed over
// unread. Checked once per point of a mesh: the check inline, its refusal not.
inline void check_leading_elements(const Value& value, std::size_t count, std::string_view expected) {
    if (!value.is_array() || value.size() < count) refuse_tuple(value, expected);
}

template <class Element>
struct Pair {
    using value_type = std::pair<typename Element::value_type, typename Element::value_type>;
    static value_type read(const Value& value) {
        return within(value, [&] {
            check_leading_elements(value, 2, "a tuple of size 2");
            auto first = Element::read(value[0]);
            return value_type{std::move(first), Element::read(value[1])};
        });
    }
};

template <class Element, const std::string_view& Expected>
struct Three {
    using value_type = std::array<typename Element::value_type, 3>;
    static value_type read(const Value& value) {
        return within(value, [&] {
            check_leading_elements(value, 3, Expected);
            auto x = Element::read(value[0]);
            auto y = Element::read(value[1]);
            return value_type{std::move(x), std::move(y), Element::read(value[2])};
        });
    }
};

inline constexpr std::string_view tuple_of_three = "a tuple of size 3";
inline constexpr std::string_view array_of_three = "an array of length 3";
template <class Element>
using Triple = Three<Element, tuple_of_three>;
template <class Element>
using Array3 = Three<Element, array_of_three>;

// ---------------------------------------------------------------------------------------------------------
// Records: a declared list of fields read by key (a table) or by position (an array).

struct NoDefault {};

template <class R, class Reader, class M, class Default>
struct Field {
    static_assert(std::is_same_v<typename Reader::value_type, M>, "field reader does not fit the member");
    using reader = Reader;
    std::string_view key;
    M R::*member;
    Default make_default;
    static constexpr bool required = std::is_same_v<Default, NoDefault>;
};

template <class Reader, class R, class M>
constexpr Field<R, Reader, M, NoDefault> required(std::string_view key, M R::*member) {
    return {key, member, {}};
}

template <class Reader, class R, class M, class Default>
constexpr Field<R, Reader, M, Default> defaulted(std::string_view key, M R::*member, Default make_default) {
    return {key, member, make_default};
}

// Specialised for every record and for the parameters of every struct variant (input_fields.h):
//   expecting: "struct Options", "struct variant Rootfinder::NEWTON", ...
//   strict_keys: a key that no field declares is refused (variant parameters) rather than passed over;
//   fields: std::tuple of Field, in declaration order.
template <class R>
struct RecordSpec;

// Set for the geometry input records (input_fields.h): a key unknown to one of them may be another's.
template <class R>
inline constexpr bool is_geometry_input = false;

template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::decay_t<decltype(RecordSpec<R>::fields)>>;

// Calls visit(field) for the field at a run-time index.
template <class R, class Visit>
void visit_field(std::size_t index, Visit&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == index ? (visit(std::get<I>(RecordSpec<R>::fields)), 0) : 0), ...);
    }(std::make_index_sequence<field_count<R>>{});
}

template <class R>
std::size_t field_index(std::string_view key) {
    std::size_t index = field_count<R>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(RecordSpec<R>::fields).key == key ? (index = I, true) : false) || ...);
    }(std::make_index_sequence<field_count<R>>{});
    return index;
}

template <class R>
std::string field_key_list() {
    std::string list;
    std::apply([&](const auto&... field) { ((list += (list.empty() ? "" : ", "), list += field.key), ...); },
               RecordSpec<R>::fields);
    return list;
}

template <class R>
std::string_view first_required_key() {
    std::string_view key;
    std::apply([&](const auto&... field) { ((key.empty() && field.required ? (key = field.key, 0) : 0), ...); },
               RecordSpec<R>::fields);
    return key;
}

template <class R>
std::string array_expecting() {
    constexpr std::size_t count = field_count<R>;
    return std::string(RecordSpec<R>::expecting) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

template <class R>
void check_payload_keys(const std::vector<Entry>& entries, const Source& source) {
    std::string unexpected;
    std::optional<TextSpan> first;
    for (const Entry& entry : entries) {
        if (field_index<R>(entry.key->str()) != field_count<R>) continue;
        if (!first) first = KeyAt{*entry.key, source}.span();
        if (!unexpected.empty()) unexpected += ", ";
        unexpected += entry.key->str();
    }
    if (!unexpected.empty())
        fail("unexpected keys in table: " + unexpected + ", available keys: " + field_key_list<R>(), first);
}

template <class R, class F>
void read_into(R& record, const F& field, const Value& value) {
    record.*(field.member) = F::reader::read(value);
}

template <class R, class F>
void settle(R& record, const F& field) {
    if constexpr (F::required)
        fail("missing field `" + std::string(field.key) + "`");
    else
        record.*(field.member) = field.make_default();
}

template <class R>
R from_table(const toml::table& table, const Source& source = plain_source()) {
    const std::vector<Entry> entries = entries_in_file_order(table);
    if constexpr (RecordSpec<R>::strict_keys) check_payload_keys<R>(entries, source);
    R record{};
    std::array<bool, field_count<R>> given{};
    for (const Entry& entry : entries) {
        const std::string_view key = entry.key->str();
        const std::size_t index = field_index<R>(key);
        if (index == field_count<R>) {
            if (source.unknown_keys)
                source.unknown_keys->report(key, KeyAt{*entry.key, source}.span(), is_geometry_input<R>);
            continue;
        }
        if (given[index]) fail("duplicate field `" + std::string(key) + "`", KeyAt{*entry.key, source}.span());
        const Value value(*entry.value, source);
        const UnknownKeys::Step step(source.unknown_keys, key);
        positioned(
            value, [&] { visit_field<R>(index, [&](const auto& field) { read_into(record, field, value); }); }, key);
        given[index] = true;
    }
    for (std::size_t index = 0; index < field_count<R>; ++index)
        if (!given[index]) visit_field<R>(index, [&](const auto& field) { settle(record, field); });
    return record;
}

template <class R>
R from_array(const Value& array) {
    R record{};
    const std::size_t size = array.size();
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if (index < size)
                        read_into(record, field, array[index]);
                    else if constexpr (std::decay_t<decltype(field)>::required)
                        fail("invalid length " + std::to_string(index) + ", expected " + array_expecting<R>());
                    else
                        record.*(field.member) = field.make_default();
                    ++index;
                }(),
                ...);
        },
        RecordSpec<R>::fields);
    return record;
}

template <class R>
R from_value(const Value& value) {
    return within(value, [&]() -> R {
        const Kind kind = value.kind();
        if (is_table(kind)) return from_table<R>(*value.table(), value.source());
        if (is_array(kind)) return from_array<R>(value);
        // A date-time reads as a table whose one entry no record declares.
        if (kind == Kind::date_time) fail("missing field `" + std::string(first_required_key<R>()) + "`");
        fail_at(value, invalid_type(value, RecordSpec<R>::expecting));
    });
}

// A record read as a field (or a list element) of another.
template <class R>
struct Record {
    using value_type = R;
    static R read(const Value& value) { return from_value<R>(value); }
};

// ---------------------------------------------------------------------------------------------------------
// Enumerations: a string names a unit variant; a table of one entry names the variant by its key and holds
// its parameters (an empty table for a unit variant).

// Specialised for every enumeration: `name`, as in "struct variant {name}::{variant}".
template <class E>
struct EnumSpec;

template <class V>
inline constexpr bool is_unit_variant = std::is_empty_v<V>;

// The names of an enumeration's variants, and which of them are unit variants, by index.
template <class E>
inline constexpr auto variant_names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, E>::name...};
}(std::make_index_sequence<std::variant_size_v<E>>{});

template <class E>
inline constexpr auto unit_variants = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, sizeof...(I)>{is_unit_variant<std::variant_alternative_t<I, E>>...};
}(std::make_index_sequence<std::variant_size_v<E>>{});

// The index of the variant named exactly `text`; the refusal carries no position (the caller has it).
std::size_t variant_from_name(std::span<const std::string_view> names, std::string_view text);

// The one entry of a table that names a variant; a table of more or fewer is refused at the table.
Entry variant_entry(const toml::table& table, const Source& source);

// The parameters of a unit variant: an empty table.
void check_unit_parameters(const Value& value);

template <class E>
E unit_variant(std::size_t index) {
    E value;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using V = std::variant_alternative_t<I, E>;
                if constexpr (is_unit_variant<V>)
                    if (I == index) value = V{};
            }(),
            ...);
    }(std::make_index_sequence<std::variant_size_v<E>>{});
    return value;
}

template <class E>
E struct_variant(std::size_t index, const Value& parameters) {
    E value;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using V = std::variant_alternative_t<I, E>;
                if constexpr (!is_unit_variant<V>)
                    if (I == index) value = from_value<V>(parameters);
            }(),
            ...);
    }(std::make_index_sequence<std::variant_size_v<E>>{});
    return value;
}

template <class E>
E enum_from_table(const toml::table& table, const Source& source = plain_source()) {
    const Entry entry = variant_entry(table, source);
    const std::string_view name = entry.key->str();
    const Value value(*entry.value, source);
    const std::size_t index =
        positioned(KeyAt{*entry.key, source}, [&] { return variant_from_name(variant_names<E>, name); });
    if (unit_variants<E>[index]) {
        check_unit_parameters(value);
        return unit_variant<E>(index);
    }
    return positioned(value, [&] { return struct_variant<E>(index, value); }, name);
}

template <class E>
E enum_from_value(const Value& value) {
    return within(value, [&]() -> E {
        if (const toml::table* table = value.table()) return enum_from_table<E>(*table, value.source());
        if (const std::string* text = value.string()) {
            const std::size_t index = within(value, [&] { return variant_from_name(variant_names<E>, *text); });
            if (!unit_variants<E>[index]) fail_at(value, "invalid type: unit variant, expected struct variant");
            return unit_variant<E>(index);
        }
        fail_at(value, "wanted string or table");
    });
}

template <class E>
struct Enum {
    using value_type = E;
    static E read(const Value& value) { return enum_from_value<E>(value); }
};

// A pairwise model table: rows of enumeration values, any shape.
template <class E>
using ModelTable = List<List<Enum<E>>>;

} // namespace corvane::binding
