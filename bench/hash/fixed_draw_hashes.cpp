// fixed_draw_hashes MANIFEST: runs every setup of the manifest (lines "GEOMETRY input-file", paths relative to
// the manifest, "#" starts a comment) on one thread whose generator starts from a fixed state, and prints one
// line per setup with a hash of each output file. Two builds that print the same lines gave the same results
// bit for bit; a line that differs names the setup and the file that changed.
#include "core/error.h"
#include "core/random.h"
#include "input/input.h"
#include "run/output.h"
#include "run/run_loop.h"
#include "target/geometry_list.h"

#include "../quiet_stdout.h"

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

namespace {

using namespace corvane;
namespace fs = std::filesystem;

// FNV-1a, 64 bits: enough to tell two outputs apart, and the same on every machine.
std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The calling thread's generator from one fixed state, never reseeded during a setup.
void fix_draws() {
    std::uint64_t x = 0x5eed5eed5eed5eedull;
    for (auto& word : rng::thread_state().generator.s) {
        x += 0x9e3779b97f4a7c15ull; // splitmix64
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        word = z ^ (z >> 31);
    }
    rng::thread_state().generator.draws_until_reseed = std::numeric_limits<std::uint64_t>::max();
}

template <Geometry G> void run(const std::string& input_file, const std::string& name) {
    fix_draws();
    RunInput<G> in = input::input<G>(input_file);
    in.options.num_threads = 1; // every draw from the one fixed generator, in input order
    in.options.name = name;
    QuietStdout quiet;
    physics_loop<G>(std::move(in.particles), std::move(in.material), std::move(in.options), in.units);
}

void run_geometry(const std::string& word, const std::string& input_file, const std::string& name) {
    with_geometry(word, [&]<Geometry G>() { run<G>(input_file, name); });
}

// One line: the setup, then the hash of each output file, or the first line of the failure's message.
std::string hash_setup(const std::string& word, const fs::path& input, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string name = (folder / "run_").string();
    std::string line = fmt::format("{} {}", word, input.filename().string());
    try {
        run_geometry(word, input.string(), name);
    } catch (const std::exception& error) {
        std::string report = report_exception(error);
        while (!report.empty() && report.back() == '\n')
            report.pop_back();
        for (char& c : report)
            if (c == '\n') c = '|';
        return line + " failed: " + report;
    }
    for (const char* output : kOutputSuffixes)
        line += fmt::format(" {:016x}", fnv1a(file_bytes(name + output)));
    return line;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fixed_draw_hashes MANIFEST\n";
        return 2;
    }
    const fs::path manifest = fs::absolute(argv[1]);
    const fs::path folder = fs::temp_directory_path() / fmt::format("corvane_hashes_{}", ::getpid());
    std::ifstream in(manifest);
    if (!in) {
        std::cerr << "cannot read " << manifest << "\n";
        return 2;
    }
    std::string text;
    while (std::getline(in, text)) {
        text = text.substr(0, text.find('#'));
        std::istringstream fields(text);
        std::string word, file;
        if (!(fields >> word >> file)) continue;
        std::cout << hash_setup(word, manifest.parent_path() / file, folder) << std::endl;
    }
    fs::remove_all(folder);
    return 0;
}
