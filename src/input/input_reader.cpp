#include "input/input_reader.h"

#include "input/duplicate_key.h"
#include "input/input_fields.h"
#include "input/key_depth.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace corvane {

namespace binding {

std::string invalid_type(const Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

void out_of_range(const Value& at, std::int64_t value, std::string_view expected) {
    fail_at(at, "invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(expected));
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

namespace {

template <class R>
bool declares(std::string_view key) {
    return binding::field_index<R>(key) != binding::field_count<R>;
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

// Shorter arrays are left to the TOML reader: the cut pays off only for the bulk of a large file.
constexpr std::size_t kMinimumCutLength = 256;

} // namespace

template <class Top>
Top read_document(std::string_view text, const WarningSink& warn) {
    const NumberBlocks blocks = cut_number_blocks(text, kMinimumCutLength);
    binding::UnknownKeys unknown_keys(warn, geometries_declaring);
    const binding::Source source{&blocks, &unknown_keys};
    // Found in what the TOML reader will see: the cut arrays hold no keys.
    if (const auto deep = find_deep_key(blocks.text)) fail(deep->message, source.original(deep->at));
    toml::table root;
    try {
        root = toml::parse(std::string_view(blocks.text));
    } catch (const toml::parse_error& failure) {
        const toml::source_position& at = failure.source().begin;
        if (const auto duplicate = find_duplicate_key(blocks.text, failure.description(), at.line, at.column))
            fail(duplicate->message, source.original(duplicate->at));
        // The reader's other syntax messages (integers beyond 64 bits, ...) keep its words.
        fail(std::string(failure.description()), source.span(failure.source()));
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
