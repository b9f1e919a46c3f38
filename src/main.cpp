// corvane [[GEOMETRY] INPUT]: reads one input file for one geometry type and runs the simulation.
#include "core/console.h"
#include "core/error.h"
#include "core/system_text.h"
#include "input/input.h"
#include "run/pool.h"
#include "run/run_loop.h"
#include "target/geometry_list.h"

#include <csignal>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace corvane;

template <Geometry G> void run(const std::string& input_file) {
    RunInput<G> run_input = input::input<G>(input_file);
    physics_loop<G>(std::move(run_input.particles), std::move(run_input.material),
                    std::move(run_input.options), run_input.units, run_input.input_file);
}

void run_geometry(std::string_view word, const std::string& input_file) {
    with_geometry(word, [&]<Geometry G>() { run<G>(input_file); });
}

void run_command_line(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (first_invalid_utf8(arg))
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
    // A closed standard output must fail the write that meets it, with its message, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The report is written here, after the run has unwound: by then every output stream has written out its
    // buffer and closed its file.
    try {
        occupy_closed_standard_descriptors();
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
