#pragma once
// The target's species bound to one geometry.
#include "enums.h"

#include <string>
#include <vector>

namespace corvane {

// The `material_parameters` table.
struct MaterialParameters {
    std::string energy_unit;
    std::string mass_unit;
    std::vector<double> Eb;
    std::vector<double> Es;
    std::vector<double> Ec;
    std::vector<double> Ed = {0.0};
    std::vector<double> Z;
    std::vector<double> m;
    std::vector<std::size_t> interaction_index = {0};
    SurfaceBindingModel surface_binding_model = surface_binding::TARGET{};
    BulkBindingModel bulk_binding_model = bulk_binding::INDIVIDUAL{};
};

} // namespace corvane
