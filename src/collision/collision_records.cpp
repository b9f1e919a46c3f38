/*
 * Formats a collision geometry as multi-line text for messages such as the kernel's NaN report,
 * numbers through num.
 */
#include "collision/collision_records.h"

#include "core/format.h"

#include <fmt/format.h>

namespace corvane {

std::string to_string(const BinaryCollisionGeometry& geometry) {
    return fmt::format("Binary collision geometry. \n phi_azimuthal = {} \n p = {} \n mfp = {} \n",
                       num(geometry.phi_azimuthal), num(geometry.p), num(geometry.mfp));
}

} // namespace corvane
