/*
 * Turns one TOML value into a sampled quantity by trying its forms in order: a table with numeric
 * min and max, a table with numeric mean and std, then a plain number. Before either table form is
 * tried, keys outside the two laws are reported and a table with keys of both is refused. That
 * refusal leaves here with a generic name for the quantity, which a catcher that knows the list
 * and species can replace before rethrowing.
 */
#include "input/distribution_binding.h"

#include "core/format.h"

#include <fmt/format.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvane::binding {

namespace {

// Both keys of the table holding numbers; other keys are passed over.
std::optional<std::pair<double, double>> number_pair(const toml::table& table, std::string_view first,
                                                     std::string_view second, const Source& source) {
    const toml::node* a = table.get(first);
    const toml::node* b = table.get(second);
    // A missing key or a non-number gives nullopt instead of an error, so the caller can go on to
    // the next form.
    if (!a || !b) return std::nullopt;
    const auto x = Value(*a, source).number();
    const auto y = Value(*b, source).number();
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Keys other than the four of the variants are passed over, as in a record, and so warned about.
void warn_unknown_distribution_keys(std::span<const Entry> entries, const Source& source) {
    if (!source.unknown_keys) return;
    for (const Entry& entry : entries) {
        const std::string_view key = entry.key->str();
        if (key != "min" && key != "max" && key != "mean" && key != "std")
            source.unknown_keys->report(key, KeyAt{*entry.key, source}.span(), false);
    }
}

bool of_range(std::string_view key) { return key == "min" || key == "max"; }
bool of_law(std::string_view key) { return key == "mean" || key == "std"; }

// The keys of the two laws in file order, as "`min`, `max` and `mean`", when the table holds keys of both;
// otherwise empty.
std::string mixed_law_keys(std::span<const Entry> entries) {
    std::vector<std::string> keys;
    bool range = false, law = false;
    for (const Entry& entry : entries) {
        const std::string_view key = entry.key->str();
        range = range || of_range(key);
        law = law || of_law(key);
        if (of_range(key) || of_law(key)) keys.push_back(fmt::format("`{}`", key));
    }
    // One key of each law is enough: {min, std} counts as mixed though neither pair is complete.
    // {min} alone gives an empty string here and is refused later because it fits no form.
    if (!(range && law)) return {};
    return spoken_list(keys, " and ");
}

std::string mixed_laws_message(std::string_view holder, std::string_view keys) {
    return fmt::format("{} holds {}: a uniform range {{min, max}} and a normal law {{mean, std}} at once; give "
                       "one of them",
                       holder, keys);
}

} // namespace

// The base is initialised before `keys_`, so the message is built from `keys` before the move
// empties it.
MixedLaws::MixedLaws(std::string keys, std::optional<TextSpan> at)
    : ReadFailure(ReadError{mixed_laws_message("a sampled quantity", keys), at, {}}), keys_(std::move(keys)) {}

// Rebuilds the whole message from the stored keys; the position set at construction stays.
void MixedLaws::name_quantity(std::string_view list, std::size_t species) {
    error.message = mixed_laws_message(fmt::format("{} of incident species {}", list, species), keys_);
}

Distributions read_distribution(const Value& value) {
    if (const toml::table* table = value.table()) {
        const std::vector<Entry> entries = entries_in_file_order(*table);
        warn_unknown_distribution_keys(entries, value.source());
        if (std::string keys = mixed_law_keys(entries); !keys.empty()) throw MixedLaws(std::move(keys), value.span());
        if (const auto range = number_pair(*table, "min", "max", value.source()))
            return distributions::UNIFORM{range->first, range->second};
        if (const auto law = number_pair(*table, "mean", "std", value.source()))
            return distributions::NORMAL{law->first, law->second};
    } else if (const auto number = value.number()) {
        return distributions::FIXED{*number};
    }
    // Reached by a table with neither pair complete as well as by a value that is neither table
    // nor number.
    fail("data did not match any variant of untagged enum Distributions");
}

} // namespace corvane::binding
