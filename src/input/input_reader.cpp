#include "input/input_reader.h"

#include "core/format.h"
#include "input/duplicate_key.h"
#include "input/input_fields.h"
#include "input/key_depth.h"
#include "target/geometry_list.h"

#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

template <class R>
bool declares(std::string_view key) {
    return binding::field_index<R>(key) != binding::field_count<R>;
}

// The geometry words whose input record declares `key`, as "SPHERE or BALL"; empty when none does.
std::string geometries_declaring(std::string_view key) {
#define CORVANE_DECLARED_IN(G, word, ...) {word, declares<G::Input>(key)},
    const std::pair<std::string_view, bool> words[] = {CORVANE_FOR_EACH_GEOMETRY(CORVANE_DECLARED_IN)};
#undef CORVANE_DECLARED_IN
    std::vector<std::string> fitting;
    for (const auto& [word, declared] : words)
        if (declared) fitting.emplace_back(word);
    return spoken_list(fitting, " or ");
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

#define CORVANE_INSTANTIATE_READER(G, word, Top)                                                             \
    template Top read_document<Top>(std::string_view, const WarningSink&);

CORVANE_FOR_EACH_GEOMETRY(CORVANE_INSTANTIATE_READER)

} // namespace corvane
