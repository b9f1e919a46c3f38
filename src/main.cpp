// corvane [[GEOMETRY] INPUT]: reads one input file for one geometry type and runs the simulation.
#include "error.h"
#include "input.h"
#include "mesh2d.h"
#include "physics.h"
#include "pool.h"
#include "solvar.h"
#include "sphere.h"

#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace corvane;

template <Geometry G> void run(const std::string& input_file) {
    RunInput<G> run_input = input::input<G>(input_file);
    physics_loop<G>(std::move(run_input.particles), std::move(run_input.material),
                    std::move(run_input.options), run_input.units);
}

void run_geometry(std::string_view word, const std::string& input_file) {
    if (word == "0D") return run<Mesh0D>(input_file);
    if (word == "1D") return run<Mesh1D>(input_file);
    if (word == "2D") return run<Mesh2D>(input_file);
    if (word == "HOMOGENEOUS2D") return run<HomogeneousMesh2D>(input_file);
    if (word == "SPHERE") return run<Sphere>(input_file);
    if (word == "BALL") return run<SolvarBall>(input_file);
    if (word == "TRIMESH") return run<SolvarTriMesh>(input_file);
    throw Error(fmt::format("Unimplemented geometry {}.", word));
}

// What a lead byte of well-formed UTF-8 begins: the length of its sequence and the range that the second byte
// must fall in, which shuts out overlong forms, surrogates and code points above U+10FFFF. Length 0: not a
// lead byte.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead lead_of(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool is_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const Lead lead = lead_of(*p);
        if (lead.length == 0 || end - p < lead.length) return false;
        if (lead.length > 1) {
            if (p[1] < lead.low || p[1] > lead.high) return false;
            for (int i = 2; i < lead.length; ++i)
                if ((p[i] & 0xC0) != 0x80) return false;
        }
        p += lead.length;
    }
    return true;
}

void run_command_line(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (!is_utf8(arg))
            throw Error(fmt::format("Input error: command line argument {} is not valid Unicode text.", i));
        args.push_back(std::move(arg));
    }
    switch (args.size()) {
    case 0:
    case 1:
        return run<Mesh2D>("input.toml");
    case 2:
        return run<Mesh2D>(args[1]);
    case 3:
        return run_geometry(args[1], args[2]);
    default:
        throw Error(
            "Too many command line arguments. Corvane accepts 0 (use 'input.toml') 1 (<input file name>) "
            "or 2 (<geometry type> <input file name>)");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The report is written here, after the run has unwound: by then every output stream has written out its
    // buffer and closed its file.
    try {
        run_command_line(argc, argv);
        return 0;
    } catch (const BatchFailed&) {
        return 101; // the failing tasks have reported themselves
    } catch (const std::exception& error) {
        std::string report;
        try {
            report = report_exception(error);
        } catch (...) {
            report = "Memory error: out of memory.\n";
        }
        write_to_stderr(report);
        return 101;
    } catch (...) {
        write_to_stderr("Unknown failure.\n");
        return 101;
    }
}
