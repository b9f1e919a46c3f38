#pragma once
// Sampled quantities: the first of UNIFORM {min, max}, NORMAL {mean, std}, FIXED (a number) that fits.
// The refusal carries no position: it takes that of the array holding the value. A table with keys of both
// laws is refused at the table, since either reading would drop what the other keys say.
#include "collision/models.h"
#include "input/read_error.h"
#include "input/text_span.h"
#include "input/toml_binding.h"
#include "input/toml_view.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::binding {

Distributions read_distribution(const Value& value);

struct Dist {
    using value_type = Distributions;
    static Distributions read(const Value& value) { return read_distribution(value); }
};

// The refusal of a table that mixes the two laws; `keys` are its keys of the laws, as "`min`, `max` and
// `mean`". A list of the particle input gives it the list's name and the species.
class MixedLaws : public ReadFailure {
public:
    MixedLaws(std::string keys, std::optional<TextSpan> at);
    void name_quantity(std::string_view list, std::size_t species);

private:
    std::string keys_;
};

// A per-species list of the particle input's sampled quantities, `Element` being Dist or a triple of them;
// `Name` is the list as its refusals name it ("particle_parameters.E").
template <class Element, const std::string_view& Name>
struct SampledList {
    using value_type = std::vector<typename Element::value_type>;
    static value_type read(const Value& value) {
        return List<Element>::read_each(value, [](const Value& element, std::size_t species) {
            try {
                return Element::read(element);
            } catch (MixedLaws& mixed) {
                mixed.name_quantity(Name, species);
                throw;
            }
        });
    }
};

inline constexpr std::string_view sampled_E = "particle_parameters.E";
inline constexpr std::string_view sampled_pos = "particle_parameters.pos";
inline constexpr std::string_view sampled_dir = "particle_parameters.dir";

} // namespace corvane::binding
