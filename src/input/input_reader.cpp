#include "input/input_reader.h"

#include "input/duplicate_key.h"
#include "input/input_fields.h"
#include "input/key_depth.h"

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
