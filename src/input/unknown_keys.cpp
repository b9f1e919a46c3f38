/*
 * Words the warning for a key that is read past and hands it to the sink, naming the table by the
 * path that the live Step objects have built up.
 */
#include "input/unknown_keys.h"

#include "input/toml_quoting.h"

#include <fmt/format.h>

namespace corvane::binding {

void UnknownKeys::report(std::string_view key, std::optional<TextSpan> at, bool in_geometry_input) const {
    if (!sink_) return;
    // With `mesh` and `options` on the path this gives "[mesh.options]".
    const std::string table = path_.empty() ? "document root" : fmt::format("[{}]", table_path_text(path_));
    std::string warning = "Input warning: unknown key `" + key_text(key) + "` in " + table;
    if (at) warning += " at line " + std::to_string(at->line);
    warning += " is ignored";
    const std::string fits = in_geometry_input ? geometries_declaring_(key) : std::string();
    if (!fits.empty()) warning += "; it fits the geometry input of " + fits;
    sink_(warning + ".");
}

} // namespace corvane::binding
