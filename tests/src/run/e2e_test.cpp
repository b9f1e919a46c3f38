// Runs the built program as a process, each run in a fresh directory of its own.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts the built program as a child process in a fresh working directory and judges it by its
// exit status, its console output and the files it leaves. fixed_input and adapted_example build
// the TOML text, write_input puts it in the working directory, and run forks, executes the program
// there and returns an Outcome. The lists are then read back as text, cut by lines_of and
// fields_of, and traced to the incident ions through the mass in their first field. Parameterized
// tests repeat this with one and with four worker threads. The later tests reach failures the
// system provides: a file size limit, a small tmpfs, a broken pipe and closed standard
// descriptors.
struct Outcome {
    // The exit code, or 1000 plus the signal number when a signal ended the process; -1 lasts only
    // until run fills it in.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as "", just like an empty one. Where a test has to tell the
// two apart it asks fs::exists or files_in_work as well.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b", and an empty text gives no
// lines at all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The marker makes a last line that was cut off visible to the callers: "12.5" without
            // its line feed becomes "12.5<no line feed>", which no longer matches the number or
            // row patterns.
            lines.push_back(text.substr(start) + "<no line feed>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Keeps empty fields, so a missing value still counts as a column: "1,,2" gives three fields, and
// an empty line gives one empty field.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(',', start);
        // For the last field end is npos, and end - start is then far larger than what is left;
        // substr cuts it to the rest of the line.
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

// The seven lists of a run without its summary, which the tests look at separately.
const char* const kLists[] = {"reflected.output",    "sputtered.output",       "deposited.output",
                              "trajectories.output", "trajectory_data.output", "displacements.output",
                              "energy_loss.output"};

// Each list with the number of fields on its lines.
const std::map<std::string, std::size_t> kColumns = {
    {"reflected.output", 10},   {"sputtered.output", 13},      {"deposited.output", 6},
    {"trajectories.output", 6}, {"trajectory_data.output", 1}, {"displacements.output", 9},
    {"energy_loss.output", 7}};

// How the program is started besides its arguments.
struct Start {
    std::vector<int> closed;                 // standard descriptors it starts without
    rlim_t file_size_limit = RLIM_INFINITY; // bytes per file; a write beyond fails with EFBIG
};

// Gives each test its own directory tree. The captured console output lies in root_ and the
// program works in root_/work, so the captures never show up in files_in_work.
class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane_e2e_XXXXXX").string();
        // mkdtemp replaces the X's within the string itself, so pattern holds the real name
        // afterwards. A fatal failure here keeps the test body from running.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "work";
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the program in dir_ with the given arguments (after the program's own path).
    Outcome run(const std::vector<std::string>& args, const Start& start = {}) const {
        // Both paths are absolute or resolved before the child changes directory, and each call of
        // run truncates them, so a test may call run repeatedly and sees just the latest output.
        const std::string out_path = (root_ / "stdout").string(), err_path = (root_ / "stderr").string();
        std::vector<std::string> all = {CORVANE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        // execv wants pointers to writable characters and a null at the end. The pointers refer to
        // the strings in all, which must not grow or change from here on. Everything is built
        // before the fork, so the child has little to do but system calls.
        std::vector<char*> argv;
        for (auto& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string work = dir_.string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // From here to execv the child must not return into the test code; each failure leaves
            // through _exit, which skips the exit handlers and the stream buffers inherited from
            // the test process. No test expects status 127, so a failed start shows up as a failed
            // test.
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0)
                ::_exit(127);
            ::close(out);
            ::close(err);
            // Closed after the redirection: the capture file for 1 or 2 already exists and simply
            // stays empty, so the parent can read it in the usual way.
            for (const int fd : start.closed)
                ::close(fd);
            // A write beyond the limit raises SIGXFSZ, whose default action ends the process. An
            // ignored signal stays ignored across execv, so the program gets EFBIG from the write
            // instead. The limit holds for the two captures as well.
            if (start.file_size_limit != RLIM_INFINITY) {
                rlimit limit{};
                ::signal(SIGXFSZ, SIG_IGN); // stays ignored in the program
                // The current values are read first so that only the soft limit changes and the
                // hard limit is passed back as it was.
                if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
                limit.rlim_cur = start.file_size_limit;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        Outcome outcome;
        int wait_status = 0;
        // waitpid may be interrupted by a signal before the child ends; only that case is tried
        // again.
        while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        // An exit code is at most 255, so the two ranges cannot meet: exit 101 gives 101, while an
        // end by SIGSEGV, signal 11, gives 1011. The captures are read after this wait, when the
        // program has finished writing.
        outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1000 + WTERMSIG(wait_status);
        outcome.out = read_file(out_path);
        outcome.err = read_file(err_path);
        return outcome;
    }

    // Directory iteration has no fixed order, so the names are sorted; an expected list must be
    // given in sorted order too. Directories and links directly in dir_ count as names, but
    // nothing below them is listed.
    std::vector<std::string> files_in_work() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the program starts. An existing file of that name is overwritten.
    void write_input(const std::string& file, const std::string& text) const {
        std::ofstream(dir_ / file) << text;
    }
    // Holds for runs named "run_" in the working directory itself; the program puts the name
    // directly before the suffix, as in run_summary.output.
    std::string list(const std::string& suffix) const { return read_file(dir_ / ("run_" + suffix)); }

    fs::path root_;
    fs::path dir_;
};

// ---- a fixed 0D input: one ion per species, each known by its mass (40 + i amu) and its energy
// -----------------

struct Ion {
    double mass_amu;
    double energy_ev;
};

// Writes each ion as a species of its own with N = 1, started at (-1, i, 0), onto a target of one
// material species. The exact spelling matters to other tests, which search this text:
// std::to_string writes 1000 as 1000.000000, and the y coordinate is a bare integer.
std::string fixed_input(const std::vector<Ion>& ions, std::uint64_t num_chunks, std::size_t num_threads,
                        const std::string& name = "run_", const std::string& extra_options = "") {
    std::string N, m, Z, E, Ec, Es, pos, dir;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        // Empty before the first entry and a comma before the others, so the arrays have no
        // trailing comma.
        const char* sep = i ? ", " : "";
        N += sep + std::string("1");
        m += sep + std::to_string(ions[i].mass_amu);
        Z += sep + std::string("18");
        E += sep + std::to_string(ions[i].energy_ev);
        Ec += sep + std::string("1.0");
        Es += sep + std::string("0.0");
        // The species index as y coordinate is a second mark of the ion: written_ions compares it
        // with the index taken from the mass.
        pos += sep + std::string("[-1.0, ") + std::to_string(i) + ", 0.0]";
        dir += sep + std::string("[0.9999, 0.01, 0.0]");
    }
    std::ostringstream text;
    // extra_options stands before the next table header and so still belongs to [options]. The
    // caller gives it as whole TOML lines.
    text << "[options]\nname = \"" << name << "\"\nnum_chunks = " << num_chunks
         << "\nnum_threads = " << num_threads << "\ntrack_trajectories = true\n"
         << extra_options
         << "\n[material_parameters]\nenergy_unit = \"EV\"\nmass_unit = \"AMU\"\nEb = [0.0]\nEs = [3.52]\n"
            "Ec = [1.0]\nZ = [29]\nm = [63.546]\n"
            "\n[particle_parameters]\nlength_unit = \"ANGSTROM\"\nenergy_unit = \"EV\"\nmass_unit = \"AMU\"\n"
         << "N = [" << N << "]\nm = [" << m << "]\nZ = [" << Z << "]\nE = [" << E << "]\nEc = [" << Ec
         << "]\nEs = [" << Es << "]\npos = [" << pos << "]\ndir = [" << dir << "]\n"
         << "\n[geometry_input]\nlength_unit = \"ANGSTROM\"\ndensities = [0.0847]\n"
            "electronic_stopping_correction_factor = 1.0\n";
    return text.str();
}

// Masses 40 to 49 and energies 1000 to 1900 eV in steps of 100, so no two ions share either value.
std::vector<Ion> ten_ions() {
    std::vector<Ion> ions;
    for (int i = 0; i < 10; ++i)
        ions.push_back({40.0 + i, 1000.0 + 100 * i});
    return ions;
}

// Index of the incident ion (mass 40 + i) that a line of the reflected, deposited or trajectories list names.
int ion_of(const std::string& line) {
    const double mass = std::stod(fields_of(line)[0]);
    // Rounds to the nearest whole mass and then asks that the mass really is that number. 43 gives
    // 3; the copper mass 63.546 rounds to 64, gives 24, is off by 0.454 and so ends as -1.
    const int i = static_cast<int>(std::lround(mass)) - 40;
    return std::abs(mass - (40 + i)) < 1e-9 && i >= 0 && i < 10 ? i : -1;
}

// The incident ions written, in file order: from reflected and deposited together, and from the first
// trajectory point of every particle that has one (checking that point against the ion's start).
struct Written {
    // Ion indices in the order of the lines in the files, not sorted; -1 in the first two stands
    // for a line whose mass is none of the ten.
    std::vector<int> reflected, deposited, trajectories;
};

// Takes the lists of a run named "run_" in dir. Its checks are non-fatal, so a wrong starting
// point is reported and the rest is still collected.
Written written_ions(const fs::path& dir, const std::vector<Ion>& ions) {
    auto list = [&](const std::string& suffix) { return read_file(dir / ("run_" + suffix)); };
    Written w;
    for (const auto& line : lines_of(list("reflected.output")))
        w.reflected.push_back(ion_of(line));
    for (const auto& line : lines_of(list("deposited.output")))
        w.deposited.push_back(ion_of(line));
    const auto counts = lines_of(list("trajectory_data.output"));
    const auto points = lines_of(list("trajectories.output"));
    // Index of the first point of the current particle. The points of the particles follow one
    // another without a separator, so the counts alone tell where one begins: counts 3, 0 and 2
    // put the first points at 0 and 3 and end at 5.
    std::size_t at = 0;
    for (const auto& count_line : counts) {
        const std::size_t count = std::stoul(count_line);
        // A particle without points has no first line to look at, and counts that promise more
        // than the file holds must not lead past its end; the sum check after the loop reports
        // that case.
        if (count > 0 && at < points.size()) {
            const int i = ion_of(points[at]);
            if (i >= 0) {
                const auto f = fields_of(points[at]);
                // The energies used are whole numbers of eV, so the first point must give back the
                // exact value. The position is compared as text, which also pins its format: ion 3
                // must read -1,3,0.
                EXPECT_EQ(std::stod(f[2]), ions[i].energy_ev) << points[at];
                EXPECT_EQ(f[3] + "," + f[4] + "," + f[5], "-1," + std::to_string(i) + ",0") << points[at];
                w.trajectories.push_back(i);
            }
        }
        at += count;
    }
    EXPECT_EQ(at, points.size()) << "trajectory_data counts add up to the trajectory lines";
    return w;
}

std::vector<int> first(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

// Each list must be ascending by itself, and the two together must hold each index from 0 to n - 1
// exactly once. Reflected 0, 2 and deposited 1 pass for n = 3; a repeated ion, a lost one or a -1
// fails the comparison.
bool ascending_and_disjoint_cover(const Written& w, int n) {
    std::vector<int> all = w.reflected;
    all.insert(all.end(), w.deposited.begin(), w.deposited.end());
    std::sort(all.begin(), all.end());
    return std::is_sorted(w.reflected.begin(), w.reflected.end()) &&
           std::is_sorted(w.deposited.begin(), w.deposited.end()) && all == first(n);
}

// The parameter is the number of worker threads; the expected files are the same for each value,
// and only the console line with the number differs.
class FixedRun : public Run, public ::testing::WithParamInterface<std::size_t> {};

// Which ions are reflected is left open, as it depends on the simulation. What must hold is that
// batches and threads do not disturb the input order within a list.
TEST_P(FixedRun, TenIonsInThreeChunksKeepInputOrder) {
    const auto ions = ten_ions();
    write_input("in.toml", fixed_input(ions, 3, GetParam()));
    const Outcome o = run({"0D", "in.toml"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Processing 10 ions...\nInitializing with " + std::to_string(GetParam()) +
                         " threads...\nFinished!\n");
    const Written w = written_ions(dir_, ions);
    EXPECT_TRUE(ascending_and_disjoint_cover(w, 10));
    EXPECT_EQ(w.trajectories, first(10));
}

TEST_P(FixedRun, AFailingLastBatchOfOneLeavesTheFirstThreeBatches) {
    // Chunk size 10 / 3 = 3: batches of 3, 3, 3 and 1; only the last ion fails.
    auto ions = ten_ions();
    // A negative energy lets the input be read and the run begin; the ion is refused when its own
    // batch is worked on. This makes the place of the failure selectable.
    ions[9].energy_ev = -1;
    write_input("in.toml", fixed_input(ions, 3, GetParam()));
    const Outcome o = run({"0D", "in.toml"});
    EXPECT_EQ(o.status, 101);
    EXPECT_NE(o.err.find("Input error: incident energy -1; must be greater than zero."), std::string::npos)
        << o.err;
    EXPECT_EQ(o.out.find("Finished!"), std::string::npos);
    const Written w = written_ions(dir_, ions);
    // Nine ions, 0 to 8, are the three whole batches before the failing one, and their lines must
    // have reached the files although the run ends with an error.
    EXPECT_TRUE(ascending_and_disjoint_cover(w, 9));
    EXPECT_EQ(w.trajectories, first(9));
    EXPECT_EQ(list("summary.output"), "");
}

// Ions 6 and 8 are valid but share the batch of the failing ion 7, so nothing of them may be
// written either: a batch goes to the files whole or not at all.
TEST_P(FixedRun, AFailureInTheThirdBatchKeepsExactlyTheFirstTwo) {
    auto ions = ten_ions();
    ions.resize(9);
    ions[7].energy_ev = -1; // batches 0-2, 3-5, 6-8
    write_input("in.toml", fixed_input(ions, 3, GetParam()));
    const Outcome o = run({"0D", "in.toml"});
    EXPECT_EQ(o.status, 101);
    EXPECT_NE(o.err.find("Input error: incident energy -1; must be greater than zero."), std::string::npos)
        << o.err;
    EXPECT_EQ(o.out,
              "Processing 9 ions...\nInitializing with " + std::to_string(GetParam()) + " threads...\n");
    const Written w = written_ions(dir_, ions);
    EXPECT_TRUE(ascending_and_disjoint_cover(w, 6));
    EXPECT_EQ(w.trajectories, first(6));
    EXPECT_EQ(list("summary.output"), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, FixedRun, ::testing::Values(1, 4));

// 5 / 3 gives a chunk size of 1, and so five batches rather than the three asked for. The four
// ions before the failing one must all be there.
TEST_F(Run, FiveIonsInThreeChunksAreFiveBatches) {
    auto ions = ten_ions();
    ions.resize(5);
    ions[4].energy_ev = -1; // chunk size 1: the fifth batch alone fails
    write_input("in.toml", fixed_input(ions, 3, 4));
    const Outcome o = run({"0D", "in.toml"});
    EXPECT_EQ(o.status, 101);
    EXPECT_TRUE(ascending_and_disjoint_cover(written_ions(dir_, ions), 4));
}

// ---- refusals before any file exists
// ------------------------------------------------------------------------

TEST_F(Run, RefusalsLeaveNoFile) {
    // Two ions in three chunks: 2 / 3 is 0, the chunk size that the first case expects to be
    // refused.
    write_input("two.toml", fixed_input({{40, 1000}, {41, 1000}}, 3, 1));
    write_input("ok.toml", fixed_input({{40, 1000}}, 1, 1));
    // An input named as the run's summary: opening that for writing would truncate the input.
    const std::string own_summary = fixed_input({{40, 1000}}, 1, 1, "o_");
    write_input("o_summary.output", own_summary);
    const std::vector<std::string> inputs = {"o_summary.output", "ok.toml", "two.toml"};
    // message only has to occur somewhere in standard error, while out must match in full. The
    // cases with a "Processing" line are refused after the input has been read, the others before.
    // The case with four arguments has both faults, too many arguments and a malformed one, and
    // expects the Unicode message.
    const struct {
        std::vector<std::string> args;
        std::string message;
        std::string out;
    } cases[] = {
        {{"0D", "two.toml"},
         "Input error: chunk size == 0 - reduce num_chunks or increase particle count.\n",
         "Processing 2 ions...\n"},
        {{"sphere", "missing.toml"}, "Unimplemented geometry sphere.\n", ""},
        {{"", "ok.toml"}, "Unimplemented geometry .\n", ""},
        {{"0D", "ok.toml", "extra"},
         "Too many command line arguments. Corvane accepts 0 (use 'input.toml') 1 (<input file name>) or 2 "
         "(<geometry type> <input file name>)\n",
         ""},
        {{"0D", "\xff.toml"}, "not valid Unicode", ""},
        {{"0D", "ok.toml", "extra", "\xed\xa0\x80"}, "not valid Unicode", ""},
        // It read 512 MiB of NUL bytes before.
        {{"0D", "/dev/zero"}, "saw '\\u0000'\n", ""},
        {{"0D", "o_summary.output"},
         "Input error: output file o_summary.output is the input file; give the run another name.\n",
         "Processing 1 ions...\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 101) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(files_in_work(), inputs) << c.message;
    }
    // The names alone would not show a truncated file, so the content of the input that bears the
    // summary's name is compared too.
    EXPECT_EQ(read_file(dir_ / "o_summary.output"), own_summary);
    // A file that is not there (a name in well-formed UTF-8 among them): its own message, nothing created.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"0D", "missing.toml"}, std::vector<std::string>{"missing.toml"},
          std::vector<std::string>{"0D", "gr\xc3\xbcn \xf0\x9f\x98\x80.toml"}, std::vector<std::string>{}}) {
        // With no arguments the program looks for input.toml, which this test never writes, so
        // that start belongs to the missing files as well.
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 101);
        EXPECT_FALSE(o.err.empty());
        EXPECT_EQ(o.err.find("Unicode"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(files_in_work(), inputs);
    }
}

// ---- output failures
// ----------------------------------------------------------------------------------------

TEST_F(Run, OutputFailuresStopTheRun) {
    const std::string no_space = "No space left on device";
    const struct {
        std::string name;
        std::string extra_options;
        std::string prepare; // a file of the run that is made a directory, or a link to /dev/full
        bool to_dev_full;
        std::string message;
    } cases[] = {
        {"missing/run_", "", "", false,
         "Could not open output file missing/run_reflected.output.\n\nCaused by:\nNo such file or directory"},
        {"run_", "", "run_deposited.output", false,
         "Could not open output file run_deposited.output.\n\nCaused by:\nIs a directory"},
        {"run_", "", "run_summary.output", false,
         "Could not open output file run_summary.output.\n\nCaused by:\nIs a directory"},
        // With a buffer the write error surfaces at the flush.
        {"run_", "", "run_deposited.output", true,
         "Output error: could not write to run_deposited.output.: " + no_space},
        {"run_", "write_buffer_size = 0\n", "run_deposited.output", true,
         "Output error: could not write to run_deposited.output.: " + no_space},
        {"run_", "", "run_summary.output", true,
         "Output error: could not write to run_summary.output.: " + no_space},
    };
    // The directory is emptied first so that files of the previous case cannot pass for files of
    // this one. Removing the link to /dev/full removes the link and not the device.
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove_all(entry.path());
        write_input("in.toml", fixed_input(ten_ions(), 2, 1, c.name, c.extra_options));
        if (!c.prepare.empty()) {
            // /dev/full can be opened but fails writes with ENOSPC, so it tests the writing; a
            // directory cannot be opened for writing, so it tests the opening.
            if (c.to_dev_full)
                fs::create_symlink("/dev/full", dir_ / c.prepare);
            else
                fs::create_directory(dir_ / c.prepare);
        }
        const Outcome o = run({"0D", "in.toml"});
        EXPECT_EQ(o.status, 101) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << o.err;
        EXPECT_EQ(o.out.find("Finished!"), std::string::npos) << c.message;
        // When one file cannot be opened, the others must not be left behind: with
        // run_summary.output as a directory, just that and in.toml remain. With /dev/full the
        // opening succeeds, so files are expected and this check does not apply.
        if (!c.to_dev_full) { // no file of the run was made
            std::vector<std::string> kept = {"in.toml"};
            if (!c.prepare.empty()) kept.push_back(c.prepare);
            EXPECT_EQ(files_in_work(), kept) << c.message;
        }
    }
}

// 400 ions with every list switched on, written as full/run_*: far more than 64 KiB.
std::string filling_input() {
    std::string text = fixed_input({{40, 1000}}, 4, 4, "full/run_",
                                   "track_displacements = true\ntrack_energy_losses = true\n");
    // Seven is the length of "N = [1]". If fixed_input ever spelled it differently, find would
    // give npos and replace would throw instead of letting a run of one ion pass for a full disk.
    text.replace(text.find("N = [1]"), 7, "N = [400]");
    return text;
}

// What a run stopped by a full disk leaves: a message that names the list that met it, every list ending at a
// whole line of its own number of fields, and an empty summary.
void expect_whole_lines(const Outcome& o, const fs::path& folder, const std::string& os_error) {
    EXPECT_EQ(o.status, 101);
    const std::string head = "Output error: could not write to full/run_";
    const std::size_t at = o.err.find(head);
    ASSERT_NE(at, std::string::npos) << o.err;
    // The name of the list lies between head and ".: ". From "full/run_deposited.output.: File too
    // large" the part taken is deposited.output, which must be a key of kColumns; a message that
    // names the summary would fail.
    const std::size_t end = o.err.find(".: ", at);
    EXPECT_TRUE(kColumns.contains(o.err.substr(at + head.size(), end - at - head.size()))) << o.err;
    // The 4 counts ".: " and the closing line feed, so the system's text must match to the end of
    // its line.
    EXPECT_EQ(o.err.substr(end, os_error.size() + 4), ".: " + os_error + "\n") << o.err;
    std::size_t lines = 0;
    for (const auto& [suffix, count] : kColumns) {
        const std::string text = read_file(folder / ("run_" + suffix));
        EXPECT_TRUE(text.empty() || text.back() == '\n') << suffix;
        for (const auto& line : lines_of(text)) {
            ASSERT_EQ(fields_of(line).size(), count) << suffix << ": " << line;
            ++lines;
        }
    }
    // Empty lists would pass the checks above; this makes sure that a good part of the output was
    // written before the disk was full.
    EXPECT_GT(lines, 100u);
    EXPECT_EQ(read_file(folder / "run_summary.output"), "");
}

// The limit counts for each file separately, so whichever list first passes 20000 bytes stops the
// run, whatever the size of the others.
TEST_F(Run, AFileSizeLimitLeavesWholeLines) {
    fs::create_directory(dir_ / "full");
    write_input("in.toml", filling_input());
    expect_whole_lines(run({"0D", "in.toml"}, {.file_size_limit = 20000}), dir_ / "full",
                       "File too large (os error 27, EFBIG)");
}

// A tmpfs of 64 KiB, mounted in a mount namespace of the test's own (which needs the privilege to make one).
TEST_F(Run, AFullDiskLeavesWholeLines) {
    const fs::path full = dir_ / "full";
    fs::create_directory(full);
    // unshare moves the test process itself into a new mount namespace, and the program started by
    // run inherits it. Making all mounts private first keeps the tmpfs from spreading to the
    // namespace the process came from.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    // Detaches the tmpfs when the test body is left, also by a failed assertion. This comes before
    // TearDown, whose remove_all could not delete a directory that is still a mount point.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{full};
    // The input lies beside the mounted folder, not in it, so the 64 KiB are left to the output.
    write_input("in.toml", filling_input());
    expect_whole_lines(run({"0D", "in.toml"}), full, "No space left on device (os error 28, ENOSPC)");
}

TEST_F(Run, APoolThatCannotBeBuiltLeavesEmptyFiles) {
    // Asks for 2^40 threads, far more than a system can start, so building the pool fails after
    // the output files have been opened.
    write_input("in.toml", fixed_input(ten_ions(), 2, std::size_t(1) << 40));
    const Outcome o = run({"0D", "in.toml"});
    EXPECT_EQ(o.status, 101);
    EXPECT_NE(o.err.find("Could not start the worker threads."), std::string::npos) << o.err;
    for (const char* suffix : kLists)
        EXPECT_EQ(list(suffix), "") << suffix;
    // list gives "" for a missing file too, so the presence of the summary is asked for by itself.
    EXPECT_TRUE(fs::exists(dir_ / "run_summary.output"));
}

// ---- every geometry, from the bundled examples
// ----------------------------------------------------------------

struct Example {
    const char* geometry;
    const char* file;
};

// GoogleTest finds this function by its parameter type and uses it to show the parameter in its
// messages, in place of a dump of the struct's bytes.
void PrintTo(const Example& example, std::ostream* os) {
    *os << example.geometry;
}

const Example kExamples[] = {
    {"0D", "argon_on_copper_0d.toml"},
    {"1D", "helium_on_tungsten_1d.toml"},
    {"2D", "boron_into_silicon_2d.toml"},
    {"HOMOGENEOUS2D", "hydrogen_on_nickel_homogeneous2d.toml"},
    {"SPHERE", "argon_on_gold_sphere.toml"},
    {"BALL", "argon_on_gold_ball.toml"},
    {"TRIMESH", "helium_on_tungsten_trimesh.toml"},
};

// The example with a run name of ours, tracking switched on, at most 12 ions per species and the given
// threads.
struct AdaptedExample {
    std::string text;
    // The numbers after the cut to 12, since the test compares them with what the program reports.
    std::vector<std::int64_t> N; // ions per incident species
    std::vector<double> m;       // their masses, in the particle input's mass unit
};

AdaptedExample adapted_example(const std::string& file, std::size_t threads) {
    toml::table doc = toml::parse_file(std::string(CORVANE_EXAMPLES) + "/" + file);
    toml::table& options = *doc["options"].as_table();
    options.insert_or_assign("name", "run_");
    options.insert_or_assign("num_threads", static_cast<std::int64_t>(threads));
    // Three chunks need at least three ions in total, otherwise the chunk size is 0 and the input
    // is refused.
    options.insert_or_assign("num_chunks", 3);
    options.insert_or_assign("track_trajectories", true);
    options.insert_or_assign("track_recoil_trajectories", true);
    options.insert_or_assign("track_displacements", true);
    options.insert_or_assign("track_energy_losses", true);
    AdaptedExample adapted;
    for (auto& count : *doc["particle_parameters"]["N"].as_array()) {
        // A reference into the parsed document, so the assignment changes what is written out
        // below: 1000 becomes 12, while 5 stays 5.
        std::int64_t& n = count.as_integer()->get();
        n = std::min<std::int64_t>(n, 12);
        adapted.N.push_back(n);
    }
    for (auto& mass : *doc["particle_parameters"]["m"].as_array())
        adapted.m.push_back(mass.value_or(0.0));
    // The text is the document as toml++ prints it, not the example's own spelling; comments are
    // gone and arrays have blanks inside their brackets. A test that edits this text must search
    // for that form.
    std::ostringstream text;
    text << doc;
    adapted.text = text.str();
    return adapted;
}

class ExampleRun : public Run, public ::testing::WithParamInterface<std::tuple<Example, std::size_t>> {};

TEST_P(ExampleRun, CompletesWithWellFormedFiles) {
    const auto [example, threads] = GetParam();
    const AdaptedExample adapted = adapted_example(example.file, threads);
    write_input("in.toml", adapted.text);
    // The start value is a 64-bit zero because accumulate sums in the type of its start value.
    const std::int64_t total = std::accumulate(adapted.N.begin(), adapted.N.end(), std::int64_t{0});
    const Outcome o = run({example.geometry, "in.toml"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "Processing " + std::to_string(total) + " ions...\nInitializing with " +
                         std::to_string(threads) + " threads...\nFinished!\n");

    // Admits plain decimals, NaN and the infinities, but no exponent, no leading plus and no bare
    // point: -0.25 passes, while 1e-9 and .5 fail.
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?|NaN|-?inf)");
    for (const auto& [suffix, count] : kColumns) {
        ASSERT_TRUE(fs::exists(dir_ / ("run_" + suffix))) << suffix;
        for (const auto& line : lines_of(list(suffix))) {
            const auto fields = fields_of(line);
            ASSERT_EQ(fields.size(), count) << suffix << ": " << line;
            for (const auto& field : fields)
                ASSERT_TRUE(std::regex_match(field, number)) << suffix << ": " << line;
        }
    }
    EXPECT_FALSE(list("trajectories.output").empty());

    // The summary agrees with the lists: per mass, its counts are the lines of reflected, sputtered and
    // deposited.
    std::map<std::string, std::array<std::size_t, 3>> from_lists;
    const char* const counted[] = {"reflected.output", "sputtered.output", "deposited.output"};
    for (int k = 0; k < 3; ++k)
        for (const auto& line : lines_of(list(counted[k])))
            ++from_lists[fields_of(line)[0]][k];
    const auto summary = lines_of(list("summary.output"));
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary[0], "mass, reflected, sputtered, deposited");
    // A row ends with a comma, as in "39.948, 10, 3, 2,"; the header does not.
    const std::regex row(R"((-?[0-9]+(?:\.[0-9]+)?), ([0-9]+), ([0-9]+), ([0-9]+),)");
    std::vector<std::size_t> incident_of_species(adapted.m.size(), 0);
    for (std::size_t i = 1; i < summary.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(summary[i], m, row)) << summary[i];
        const std::array<std::size_t, 3> counts = {std::stoul(m[2]), std::stoul(m[3]), std::stoul(m[4])};
        // Looking up a mass that no list contains creates three zeros, so a summary row of zeros
        // agrees with the lists. Erasing the entry afterwards leaves just the masses that had no
        // row, which the check after the loop reports.
        EXPECT_EQ(counts, from_lists[m[1]]) << summary[i];
        from_lists.erase(m[1]);
        // Masses come back from one multiplication and one division: equal to within rounding.
        const double mass = std::stod(m[1]);
        // Finds the incident species by mass within a relative 1e-12. Only reflected and deposited
        // are added, as sputtered atoms come from the target: 5 reflected, 7 deposited and 3
        // sputtered count as 12 ions.
        for (std::size_t s = 0; s < adapted.m.size(); ++s)
            if (std::abs(mass - adapted.m[s]) <= 1e-12 * std::abs(adapted.m[s]))
                incident_of_species[s] += counts[0] + counts[2];
    }
    EXPECT_TRUE(from_lists.empty()) << "every mass of the lists has its summary row";
    // Every incident ion is either reflected or deposited.
    for (std::size_t s = 0; s < adapted.m.size(); ++s)
        EXPECT_EQ(incident_of_species[s], static_cast<std::size_t>(adapted.N[s])) << "species " << s;
}

INSTANTIATE_TEST_SUITE_P(Geometries, ExampleRun,
                         ::testing::Combine(::testing::ValuesIn(kExamples), ::testing::Values(1, 4)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite; this gives names such as 0D_4threads.
                             return std::string(std::get<0>(info.param).geometry) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "threads";
                         });

// ---- examples of common studies (oblique incidence, a compound target), checked like those above
// ---------------------------------------------------

const Example kStudyExamples[] = {
    {"0D", "argon_on_silicon_60deg_0d.toml"},
    {"0D", "argon_on_silicon_dioxide_0d.toml"},
};

INSTANTIATE_TEST_SUITE_P(Studies, ExampleRun,
                         ::testing::Combine(::testing::ValuesIn(kStudyExamples), ::testing::Values(1, 4)),
                         [](const auto& info) {
                             // Both studies are 0D, so the geometry would give the same name
                             // twice. The file name is used instead, cut at the point, which a
                             // test name may not contain: argon_on_silicon_60deg_0d_1threads.
                             const std::string file = std::get<0>(info.param).file;
                             return file.substr(0, file.find('.')) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "threads";
                         });

TEST_F(Run, WithoutAGeometryWordTheInputIsReadAs2D) {
    // No argument reads input.toml; one argument is always the file name, also when it is a geometry word.
    for (const std::string file : {"input.toml", "SPHERE"}) {
        // Without this the summary of the first start would still be there and the second would
        // seem to have written one.
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove_all(entry.path());
        write_input(file, adapted_example("boron_into_silicon_2d.toml", 1).text);
        const Outcome o =
            run(file == "input.toml" ? std::vector<std::string>{} : std::vector<std::string>{file});
        EXPECT_EQ(o.status, 0) << file << ": " << o.err;
        EXPECT_TRUE(fs::exists(dir_ / "run_summary.output")) << file;
    }
}

// ---- inputs that ran to a wrong result, a hang or a lost file
// -------------------------------------------------------

TEST_F(Run, NonsenseInputsStopBeforeAnyFile) {
    const std::string ok = fixed_input({{40, 1000}}, 1, 1);
    // One part and then 44999 times ".a" make the 45000 parts that the message must state.
    std::string deep_key = "a";
    for (int part = 1; part < 45000; ++part)
        deep_key += ".a";
    // Changes the first occurrence of from in a copy of ok. A pattern that no longer occurs makes
    // replace throw, so a case cannot run on the unchanged, valid input by mistake.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = ok;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string what;
        std::string text;
        std::string message;
    } cases[] = {
        // Counted as reflected with its full energy, exit 0.
        {"start outside", with("pos = [[-1.0, 0, 0.0]]", "pos = [[-50.0, 0, 0.0]]"),
         "Input error: an ion of incident species 0 starts at (-50, 0, 0), outside the simulation region"},
        // The closest-approach search never ended.
        {"ion Z of 0", with("Z = [18]", "Z = [0]"),
         "Input error: particle_parameters.Z of incident species 0 is 0; it must be at least 1 and finite."},
        // These three failed mid-run or turned NaN, after the files existed.
        {"density beyond the species", with("densities = [0.0847]", "densities = [0.0847, 0.02]"),
         "Input error: geometry_input.densities of species 1 is 0.02 per cubic ANGSTROM, but the material has 1 "
         "species; a density beyond them must be 0."},
        {"zero total density", with("densities = [0.0847]", "densities = [0.0]"),
         "Input error: the total of geometry_input.densities is 0 per cubic ANGSTROM; it must be positive and "
         "finite."},
        {"infinite energy", with("E = [1000.000000]", "E = [inf]"),
         "Input error: particle_parameters.E of an ion of incident species 0 is inf in units of EV; it must be "
         "finite."},
        // Every file opened "run" and overwrote the others.
        {"NUL in the name", with("name = \"run_\"", "name = \"run\\u0000_\""),
         "Input error: name holds a NUL character at position 3; output file names cannot contain one."},
        // The TOML reader's stack overflowed: SIGSEGV.
        {"a very deep key", with("[options]\n", "[options]\n" + deep_key + " = 1\n"),
         "key of 45000 parts; keys and table headers may have at most 256 parts"},
    };
    // Standard output must stay empty here: these inputs have to be refused even before the number
    // of ions is announced.
    for (const auto& c : cases) {
        write_input("in.toml", c.text);
        const Outcome o = run({"0D", "in.toml"});
        EXPECT_EQ(o.status, 101) << c.what;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.what;
        EXPECT_EQ(files_in_work(), std::vector<std::string>{"in.toml"}) << c.what;
    }
}

// ---- inputs that run, as written
// ------------------------------------------------------------------------------------

TEST_F(Run, AMaterialSpeciesWithoutADensityIsWarnedAboutAndTakesNoPart) {
    std::string text = adapted_example("argon_on_silicon_dioxide_0d.toml", 1).text;
    const std::string both = "densities = [ 0.02205, 0.0441 ]";
    // The spelling, blanks included, is that of toml++; when it differs, the assertion shows the
    // whole text instead of an exception from replace.
    ASSERT_NE(text.find(both), std::string::npos) << text;
    text.replace(text.find(both), both.size(), "densities = [ 0.02205 ]");
    write_input("in.toml", text);
    const Outcome o = run({"0D", "in.toml"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Compared in full, so the warning must be the only thing on standard error. Species are
    // counted from 0: species 1 is the second, oxygen.
    EXPECT_EQ(o.err, "Input warning: geometry_input.densities has 1 entry for the 2 species of the material; "
                     "species 1 (Z = 8) takes no part.\n");
    EXPECT_TRUE(o.out.starts_with("Processing 12 ions...\n")) << o.out;
    // Silicon alone: no oxygen is ever met, and so none is sputtered.
    for (const auto& line : lines_of(list("sputtered.output"))) EXPECT_EQ(fields_of(line)[1], "14") << line;
}

// Both charges of the pair are 0, so the Coulomb potential between ion and atom vanishes and there
// is nothing to deflect the ion.
TEST_F(Run, ACoulombPairWithoutChargesDoesNotInteract) {
    // The first collision turned NaN, after the files existed.
    write_input("in.toml", fixed_input(ten_ions(), 1, 1, "run_",
                                       "interaction_potential = [[{COULOMB = {Za = 0.0, Zb = 0.0}}]]\n"
                                       "scattering_integral = [[{GAUSS_MEHLER = {n_points = 10}}]]\n"));
    const Outcome o = run({"0D", "in.toml"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Slowed by electronic stopping alone, each ion comes to rest on its line of incidence from (-1, i, 0) along
    // (0.9999, 0.01, 0), and sets no atom in motion.
    const auto deposited = lines_of(list("deposited.output"));
    // Ten lines mean that each ion was stopped in the target and none came back out.
    EXPECT_EQ(deposited.size(), 10u);
    for (const auto& line : deposited) {
        const auto f = fields_of(line);
        const double x = std::stod(f[2]), y = std::stod(f[3]), z = std::stod(f[4]);
        EXPECT_GT(x, 0.0) << line;
        // y minus the ion's index is its sideways travel from the start, which must be the depth
        // travelled times the slope of its direction. At x = 99 that is 100 * 0.01 / 0.9999, about
        // 1.0001.
        EXPECT_NEAR(y - ion_of(line), (x + 1.0) * (0.01 / 0.9999), 1e-9) << line;
        EXPECT_EQ(z, 0.0) << line;
    }
    EXPECT_EQ(list("sputtered.output"), "");
}

// Starts the program itself instead of through run, because standard output has to be a pipe
// without a reader rather than a file.
TEST_F(Run, AClosedStandardOutputIsAWriteError) {
    write_input("in.toml", fixed_input(ten_ions(), 1, 1));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]); // nobody will read: the first console line meets a closed pipe
    const std::string err_path = (root_ / "stderr").string(), work = dir_.string();
    // execv takes pointers to non-const characters, so the arguments are held in strings that may
    // be written to and that live until the child has replaced itself.
    std::string exe = CORVANE_EXE, geometry = "0D", file = "in.toml";
    char* argv[] = {exe.data(), geometry.data(), file.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL); // as a shell leaves it, whatever the test runner does
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(pipe_ends[1], 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // With the default action of SIGPIPE a write to the pipe would end the program by a signal. It
    // has to deal with the signal itself, see the failed write and exit in the normal way.
    ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    EXPECT_EQ(WEXITSTATUS(wait_status), 101);
    const std::string err = read_file(err_path);
    EXPECT_TRUE(err.starts_with("Output error: could not write to standard output: ")) << err;
    EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
}

// A descriptor among 0, 1 and 2 that the program starts without is never handed to an output file: a failing
// run's reports (one per failing ion, from eight threads) stay out of the lists, and a closed standard output is
// still refused.
TEST_F(Run, ClosedStandardDescriptorsNeverBecomeOutputFiles) {
    // Sixteen ions in a single chunk, each with an energy that is refused, so several threads can
    // report failures at about the same time.
    write_input("in.toml", fixed_input(std::vector<Ion>(16, Ion{40, -1}), 1, 8));
    const std::string announced = "Processing 16 ions...\nInitializing with 8 threads...\n";
    const struct {
        std::vector<int> closed;
        std::string out;
        std::string err;
        // Whether the run gets as far as opening its output. With standard output closed, the very
        // first console line fails, and nothing may have been created by then.
        bool files_made;
    } cases[] = {
        {{2}, announced, "", true},
        {{0, 2}, announced, "", true},
        {{1}, "", "Output error: could not write to standard output: Bad file descriptor (os error 9, EBADF)\n",
         false},
        {{0, 1, 2}, "", "", false},
    };
    for (const auto& c : cases) {
        const std::string closed = ::testing::PrintToString(c.closed);
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "in.toml") fs::remove_all(entry.path());
        // open hands out the lowest free descriptor. Started without 2, a program that took no
        // care would get 2 for one of its own files, and the error reports would land in that
        // file.
        const Outcome o = run({"0D", "in.toml"}, {.closed = c.closed});
        EXPECT_EQ(o.status, 101) << closed;
        EXPECT_EQ(o.out, c.out) << closed;
        EXPECT_EQ(o.err, c.err) << closed;
        // Nine are the input, the seven lists and the summary; one is the input alone.
        EXPECT_EQ(files_in_work().size(), c.files_made ? 9u : 1u) << closed;
        // The failing batch is the only one, so the output files must be empty. Text in one of
        // them would be a report or console line that went to the wrong descriptor.
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "in.toml")
                EXPECT_EQ(read_file(entry.path()), "") << closed << " " << entry.path().filename();
    }
}

} // namespace
