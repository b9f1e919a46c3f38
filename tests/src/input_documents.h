#pragma once
// A small valid 0D input document in its parts, and input files made of such documents, for the tests of
// reading and binding the input.
#include "core/error.h"
#include "input/input.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace corvane::testing {

// The three records every document needs besides its geometry; each test removes or breaks one part.
inline const std::string kOptions = "[options]\nname = \"run\"\n";
inline const std::string kMaterial = R"([material_parameters]
energy_unit = "EV"
mass_unit = "AMU"
Eb = [0.0]
Es = [3.52]
Ec = [1.0]
Z = [29]
m = [63.546]
)";
inline const std::string kParticles = R"([particle_parameters]
length_unit = "ANGSTROM"
energy_unit = "EV"
mass_unit = "AMU"
N = [10]
m = [39.948]
Z = [18]
E = [1000.0]
Ec = [1.0]
Es = [0.0]
pos = [[-1.0, 0.0, 0.0]]
dir = [[0.9999, 0.01, 0.0]]
)";
inline const std::string kMesh0D = R"([geometry_input]
length_unit = "ANGSTROM"
densities = [0.0847]
electronic_stopping_correction_factor = 1.0
)";

inline std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture lacks " + from);
    return text.replace(at, from.size(), to);
}

// A file of its own in a fresh directory, removed on leaving.
class TempFile {
public:
    explicit TempFile(const std::string& content) {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane_reader_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
        directory_ = pattern;
        path_ = (directory_ / "input.toml").string();
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove_all(directory_); }
    const std::string& path() const { return path_; }
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::string path_;
};

// The report of input assembly refusing the file at `path` for 0D, or "" when it assembles.
inline std::string refusal_of_file(const std::string& path) {
    try {
        input::input<Mesh0D>(path);
    } catch (const Error& error) {
        return error.report();
    }
    return "";
}

} // namespace corvane::testing
