/*
 * Throws the Error that ends a failed geometry selection.
 */
#include "target/geometry_list.h"

#include "core/error.h"

#include <fmt/format.h>

namespace corvane {

void refuse_unimplemented_geometry(std::string_view word) {
    // Matching is case-sensitive, so "ball" gives "Unimplemented geometry ball."
    throw Error(fmt::format("Unimplemented geometry {}.", word));
}

} // namespace corvane
