#pragma once
// Keys that no record declares are read past, but each is reported as the reading meets it, with the path of
// its table; a key of another geometry's input record says which geometry words it fits.
#include "input/read_error.h"
#include "input/text_span.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::binding {

class UnknownKeys {
public:
    // The geometry words whose input record declares a key, as "SPHERE or BALL"; empty when none does.
    using GeometriesDeclaring = std::string (*)(std::string_view key);

    UnknownKeys(const WarningSink& sink, GeometriesDeclaring geometries_declaring)
        : sink_(sink), geometries_declaring_(geometries_declaring) {}
    void report(std::string_view key, std::optional<TextSpan> at, bool in_geometry_input) const;

    // The key of a record's field while its value is read.
    class Step {
    public:
        Step(UnknownKeys* keys, std::string_view key) : keys_(keys) {
            if (keys_) keys_->path_.push_back(key);
        }
        ~Step() {
            if (keys_) keys_->path_.pop_back();
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        UnknownKeys* keys_;
    };

private:
    const WarningSink& sink_;
    GeometriesDeclaring geometries_declaring_;
    std::vector<std::string_view> path_; // keys from the root down to the table being read
};

} // namespace corvane::binding
