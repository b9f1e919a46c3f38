#include "input/input_reader.h"

#include "input/duplicate_key.h"
#include "core/format.h"
#include "input/input_fields.h"
#include "input/key_depth.h"
#include "input/toml_quoting.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace binding {

Kind Value::kind() const {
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

std::optional<TextSpan> Source::span(const toml::source_region& region) const {
    if (region.begin.line == 0 || region.begin.column == 0) return std::nullopt;
    return original({region.begin.line, region.begin.column, region.end.line, region.end.column});
}

TextSpan Source::original(TextSpan span) const {
    if (blocks) {
        blocks->to_original(span.line, span.column);
        blocks->to_original(span.end_line, span.end_column);
    }
    return span;
}

namespace {

template <class R>
bool declares(std::string_view key) {
    return field_index<R>(key) != field_count<R>;
}

// The geometry words whose input record declares `key`, as "SPHERE or BALL"; empty when none does.
std::string geometries_declaring(std::string_view key) {
    const std::pair<std::string_view, bool> words[] = {
        {"0D", declares<Mesh0DInput>(key)},
        {"1D", declares<Mesh1DInput>(key)},
        {"2D", declares<Mesh2DInput>(key)},
        {"HOMOGENEOUS2D", declares<HomogeneousMesh2DInput>(key)},
        {"SPHERE", declares<SphereInput>(key)},
        {"BALL", declares<SolvarBallInput>(key)},
        {"TRIMESH", declares<SolvarTriMeshInput>(key)},
    };
    std::vector<std::string_view> fitting;
    for (const auto& [word, declared] : words)
        if (declared) fitting.push_back(word);
    std::string list;
    for (std::size_t i = 0; i < fitting.size(); ++i) {
        if (i > 0) list += i + 1 == fitting.size() ? " or " : ", ";
        list += fitting[i];
    }
    return list;
}

} // namespace

void UnknownKeys::report(std::string_view key, std::optional<TextSpan> at, bool in_geometry_input) const {
    if (!sink_) return;
    std::string table = "document root";
    if (!path_.empty()) {
        table = "[" + table_path_text(path_) + "]";
    }
    std::string warning = "Input warning: unknown key `" + key_text(key) + "` in " + table;
    if (at) warning += " at line " + std::to_string(at->line);
    warning += " is ignored";
    const std::string fits = in_geometry_input ? geometries_declaring(key) : std::string();
    if (!fits.empty()) warning += "; it fits the geometry input of " + fits;
    sink_(warning + ".");
}

namespace {

std::string float_text(double value) {
    std::string text = num(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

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

void fail(std::string message, std::optional<TextSpan> position) {
    throw ReadFailure(ReadError{std::move(message), position, {}});
}

std::string invalid_type(const Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

void out_of_range(const Value& at, std::int64_t value, std::string_view expected) {
    fail_at(at, "invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(expected));
}

std::vector<Entry> entries_in_file_order(const toml::table& table) {
    std::vector<Entry> entries;
    entries.reserve(table.size());
    for (const auto& [key, value] : table) entries.push_back({&key, &value});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const toml::source_position& pa = a.key->source().begin;
        const toml::source_position& pb = b.key->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

namespace {

// Both keys of the table holding numbers; other keys are passed over.
std::optional<std::pair<double, double>> number_pair(const toml::table& table, std::string_view first,
                                                     std::string_view second, const Source& source) {
    const toml::node* a = table.get(first);
    const toml::node* b = table.get(second);
    if (!a || !b) return std::nullopt;
    const auto x = Value(*a, source).number();
    const auto y = Value(*b, source).number();
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Keys other than the four of the variants are passed over, as in a record, and so warned about.
void warn_unknown_distribution_keys(const toml::table& table, const Source& source) {
    if (!source.unknown_keys) return;
    for (const Entry& entry : entries_in_file_order(table)) {
        const std::string_view key = entry.key->str();
        if (key != "min" && key != "max" && key != "mean" && key != "std")
            source.unknown_keys->report(key, KeyAt{*entry.key, source}.span(), false);
    }
}

bool of_range(std::string_view key) { return key == "min" || key == "max"; }
bool of_law(std::string_view key) { return key == "mean" || key == "std"; }

// The keys of the two laws in file order, as "`min`, `max` and `mean`", when the table holds keys of both;
// otherwise empty.
std::string mixed_law_keys(const toml::table& table) {
    std::vector<std::string_view> keys;
    bool range = false, law = false;
    for (const Entry& entry : entries_in_file_order(table)) {
        const std::string_view key = entry.key->str();
        range = range || of_range(key);
        law = law || of_law(key);
        if (of_range(key) || of_law(key)) keys.push_back(key);
    }
    if (!(range && law)) return {};
    std::string list;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += i + 1 == keys.size() ? " and " : ", ";
        list += "`" + std::string(keys[i]) + "`";
    }
    return list;
}

std::string mixed_laws_message(std::string_view holder, std::string_view keys) {
    return fmt::format("{} holds {}: a uniform range {{min, max}} and a normal law {{mean, std}} at once; give "
                       "one of them",
                       holder, keys);
}

} // namespace

MixedLaws::MixedLaws(std::string keys, std::optional<TextSpan> at)
    : ReadFailure(ReadError{mixed_laws_message("a sampled quantity", keys), at, {}}), keys_(std::move(keys)) {}

void MixedLaws::name_quantity(std::string_view list, std::size_t species) {
    error.message = mixed_laws_message(fmt::format("{} of incident species {}", list, species), keys_);
}

Distributions read_distribution(const Value& value) {
    if (const toml::table* table = value.table()) {
        warn_unknown_distribution_keys(*table, value.source());
        if (std::string keys = mixed_law_keys(*table); !keys.empty()) throw MixedLaws(std::move(keys), value.span());
        if (const auto range = number_pair(*table, "min", "max", value.source()))
            return distributions::UNIFORM{range->first, range->second};
        if (const auto law = number_pair(*table, "mean", "std", value.source()))
            return distributions::NORMAL{law->first, law->second};
    } else if (const auto number = value.number()) {
        return distributions::FIXED{*number};
    }
    fail("data did not match any variant of untagged enum Distributions");
}

} // namespace binding

// Shorter arrays are left to the TOML reader: the cut pays off only for the bulk of a large file.
constexpr std::size_t kMinimumCutLength = 256;

template <class Top>
Top read_document(std::string_view text, const WarningSink& warn) {
    const NumberBlocks blocks = cut_number_blocks(text, kMinimumCutLength);
    binding::UnknownKeys unknown_keys(warn);
    const binding::Source source{&blocks, &unknown_keys};
    // Found in what the TOML reader will see: the cut arrays hold no keys.
    if (const auto deep = find_deep_key(blocks.text))
        throw ReadFailure(ReadError{deep->message, source.original(deep->at), {}});
    toml::table root;
    try {
        root = toml::parse(std::string_view(blocks.text));
    } catch (const toml::parse_error& failure) {
        const toml::source_position& at = failure.source().begin;
        if (const auto duplicate = find_duplicate_key(blocks.text, failure.description(), at.line, at.column))
            throw ReadFailure(ReadError{duplicate->message, source.original(duplicate->at), {}});
        // The reader's other syntax messages (integers beyond 64 bits, ...) keep its words.
        throw ReadFailure(ReadError{std::string(failure.description()), source.span(failure.source()), {}});
    }
    // The root is read by key form only: it is always a table, and its span (the whole file) is no position.
    return binding::from_table<Top>(root, source);
}

template Input0D read_document<Input0D>(std::string_view, const WarningSink&);
template Input1D read_document<Input1D>(std::string_view, const WarningSink&);
template Input2D read_document<Input2D>(std::string_view, const WarningSink&);
template InputHomogeneous2D read_document<InputHomogeneous2D>(std::string_view, const WarningSink&);
template InputSphere read_document<InputSphere>(std::string_view, const WarningSink&);
template InputSolvarBall read_document<InputSolvarBall>(std::string_view, const WarningSink&);
template InputSolvarTriMesh read_document<InputSolvarTriMesh>(std::string_view, const WarningSink&);

} // namespace corvane
