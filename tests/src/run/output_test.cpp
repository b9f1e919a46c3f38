/*
 * Writes particles through the output code into a fresh temporary folder per test and compares the
 * resulting files as whole texts. Two builders make finished particles, an ion and a target atom,
 * whose flags and energies decide which lists get a line. Tests open streams from options_, hand
 * particles to output_lists or to a summary, and read a list back only after a flush or after the
 * streams are released, because lines can wait in a buffer. Failures are provoked with real
 * obstacles such as folders, permissions, /dev/full and a file size limit. The last tests check
 * that leaving out particles no output needs changes no file.
 */
#include "run/output.h"

#include "core/consts.h"
#include "core/error.h"
#include "core/format.h"
#include "input/input.h"
#include "collision/options.h"
#include "target/material.h"
#include "collision/particle.h"
#include "core/random.h"
#include "transport/transport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The seven list files without summary.output, which is read separately. Several tests join or
// check the files through this array, so a list left out here would drop out of their comparisons.
const char* const kListSuffixes[] = {"reflected.output",    "sputtered.output",       "deposited.output",
                                     "trajectories.output", "trajectory_data.output", "displacements.output",
                                     "energy_loss.output"};

class OutputFiles : public ::testing::Test {
  protected:
    // mkdtemp replaces the six X characters inside the string itself, so dir_ may be taken from
    // pattern only after the call. A fatal failure here makes the framework skip the test body.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane_output_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The name is a prefix to which each suffix is appended as it stands, which gives
        // run_reflected.output and so on.
        options_.name = (dir_ / "run_").string();
    }
    // remove_all deletes symbolic links without following them, so the links to /dev/null and
    // /dev/full that some tests create leave their targets alone.
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const std::string& suffix) const { return text_of(options_.name + suffix); }
    // Gives an empty string both for an empty file and for one that cannot be opened. A test that
    // needs to know whether a file is there has to use exists.
    static std::string text_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& suffix) const { return fs::exists(options_.name + suffix); }

    fs::path dir_;
    Options options_;
};

// Units AMU, ANGSTROM and EV; the values 1.008, 1.362 and 1.177 come back only by dividing (multiplying by
// the reciprocal of the factor gives another double).
const OutputUnits kUnits{ANGSTROM, EV, AMU};

// The argument sets both flags: true makes a reflected ion, false a stopped one that counts as
// deposited. A reflected line carries energy and direction, a deposited line only mass, Z,
// position and collision count.
Particle incident(bool left) {
    Particle p;
    p.incident = true;
    p.left = left;
    p.stopped = !left;
    p.m = 4 * AMU;
    p.Z = 2;
    p.E = 1000 * EV;
    p.pos = {0, 1.5 * ANGSTROM, -2 * ANGSTROM};
    p.dir = {-0.6, 0.8, 0};
    p.collision_count = 12;
    return p;
}

// Both energies are given in EV. Their comparison decides the displacement line: 10 against 2
// gives one, 2 against 2 gives none.
Particle recoil(bool left, double energy_origin, double Ed) {
    Particle p;
    p.left = left;
    p.stopped = !left;
    p.m = 1.008 * AMU;
    p.Z = 1;
    p.E = 1.362 * EV;
    p.Ed = Ed * EV;
    p.energy_origin = energy_origin * EV;
    // The product -0.0 * ANGSTROM keeps its sign, so the expected lines contain "-0" and pin how a
    // negative zero is printed.
    p.pos = {1.177 * ANGSTROM, -0.0 * ANGSTROM, 3 * ANGSTROM};
    p.dir = {0, 0, -1};
    p.pos_origin = {0.5 * ANGSTROM, 0, 2 * ANGSTROM};
    p.collision_count = 0;
    // With energy losses switched on, a line made from this entry would break the exact comparison
    // of energy_loss.output, which expects the ion's line alone.
    p.energy_losses.push_back({0, 0, p.pos_origin.x, p.pos_origin.y, p.pos_origin.z}); // never written
    return p;
}

// Four particles, one for each combination of ion or atom and leaving or stopped, go through with
// every switch on. Each file is then compared whole, which catches an extra line as well as a
// wrong column.
TEST_F(OutputFiles, EveryListGetsItsColumns) {
    options_.track_displacements = true;
    options_.track_energy_losses = true;
    Particle reflected = incident(true);
    reflected.track_trajectories = true;
    // A point holds energy, x, y and z. The writer puts the particle's mass and Z in front, so the
    // second point becomes 4,2,1.362,1.177,0,-1.
    reflected.trajectory = {{1000 * EV, 0, 0, 0}, {1.362 * EV, 1.177 * ANGSTROM, 0, -1 * ANGSTROM}};
    // Two energies followed by a position, so the line reads 4,2, then 2,0.5, then 1.177,0,0.
    reflected.energy_losses = {{2 * EV, 0.5 * EV, 1.177 * ANGSTROM, 0, 0}};
    Particle sputtered = recoil(true, 10, 2); // born above its displacement energy
    sputtered.track_trajectories = true;      // but no point recorded
    {
        OutputListStreams streams = open_output_files(options_).lists;
        // Checked before anything is written: opening alone has to create all the lists, even
        // those that may stay empty.
        for (const char* suffix : kListSuffixes)
            EXPECT_TRUE(exists(suffix)) << suffix;
        output_lists(streams, std::move(reflected), options_, kUnits);
        output_lists(streams, incident(false), options_, kUnits);
        output_lists(streams, std::move(sputtered), options_, kUnits);
        output_lists(streams, recoil(false, 2, 2), options_, kUnits); // born at exactly Ed: nothing
        output_list_flush(streams);
    }
    EXPECT_EQ(read("reflected.output"), "4,2,1000,0,1.5,-2,-0.6,0.8,0,12\n");
    EXPECT_EQ(read("deposited.output"), "4,2,0,1.5,-2,12\n");
    EXPECT_EQ(read("sputtered.output"), "1.008,1,1.362,1.177,-0,3,0,0,-1,0,0.5,0,2\n");
    EXPECT_EQ(read("displacements.output"), "1.008,1,10,0.5,0,2,1.177,-0,3\n");
    // One count line for each particle that records its trajectory: 2 for the ion's two points, 0
    // for the sputtered atom without a point. The stopped particles do not record and add no line.
    EXPECT_EQ(read("trajectory_data.output"), "2\n0\n");
    EXPECT_EQ(read("trajectories.output"), "4,2,1000,0,0,0\n4,2,1.362,1.177,0,-1\n");
    EXPECT_EQ(read("energy_loss.output"), "4,2,2,0.5,1.177,0,0\n");
}

// The first ion is written with the switches as Options sets them. The displacement switch is
// turned on only for the atom, after the files are open, so output_lists has to read the options
// on each call.
TEST_F(OutputFiles, SwitchesOffWriteOnlyTheThreeMainLists) {
    Particle p = recoil(true, 10, 2);
    p.energy_origin = std::numeric_limits<double>::quiet_NaN();
    {
        OutputListStreams streams = open_output_files(options_).lists;
        output_lists(streams, incident(true), options_, kUnits);
        options_.track_displacements = true; // a NaN birth energy is not above Ed either
        output_lists(streams, std::move(p), options_, kUnits);
    }
    EXPECT_EQ(read("reflected.output"), "4,2,1000,0,1.5,-2,-0.6,0.8,0,12\n");
    EXPECT_FALSE(read("sputtered.output").empty());
    // deposited.output is empty merely because neither particle stopped. The other four belong to
    // features that are off or, for displacements, have nothing to report.
    for (const char* suffix : {"deposited.output", "trajectories.output", "trajectory_data.output",
                               "displacements.output", "energy_loss.output"})
        EXPECT_EQ(read(suffix), "") << suffix;
}

TEST_F(OutputFiles, ContentDoesNotDependOnTheBufferSize) {
    // Each call opens the same names again, and opening empties them. Otherwise the text of the
    // previous buffer size would still be in front and the comparison with the reference would
    // fail.
    auto write_run = [&](std::size_t buffer_size) {
        options_.write_buffer_size = buffer_size;
        options_.track_energy_losses = true;
        {
            OutputListStreams streams = open_output_files(options_).lists;
            // The remainders vary the mix: every third ion is reflected, each has 1 to 5
            // trajectory points and 0 to 3 energy losses. Lines of different lengths therefore
            // meet the buffer limits at different places.
            for (int i = 0; i < 50; ++i) {
                Particle p = incident(i % 3 == 0);
                p.track_trajectories = true;
                for (int k = 0; k <= i % 5; ++k)
                    p.trajectory.push_back({k * EV, k * ANGSTROM, 0.1 * k, 1.0 / 3});
                for (int k = 0; k < i % 4; ++k)
                    p.energy_losses.push_back({0.1 * k, k * EV, 0, 0, 1e-9});
                output_lists(streams, std::move(p), options_, kUnits);
                // Flushes after i = 19 and i = 39, so the last ten particles reach the files only
                // when the streams are released. Both ways out are covered in one run.
                if (i % 20 == 19) output_list_flush(streams);
            }
        } // the rest goes out on release
        std::string all;
        for (const char* suffix : kListSuffixes)
            all += std::string(suffix) + ":" + read(suffix);
        return all;
    };
    const std::string reference = write_run(8192);
    // Guards the test itself: with little text the small buffers would hardly ever fill and equal
    // results would prove nothing.
    EXPECT_GT(reference.size(), 8000u);
    // With 0 or 1 no line fits, so each goes straight to the file. 7 and 64 lie around the length
    // of a line, and 100000 holds everything until a flush or the release.
    for (std::size_t size : {0, 1, 7, 64, 100000})
        EXPECT_EQ(write_run(size), reference) << "buffer " << size;
}

TEST_F(OutputFiles, AnEmptyNameWritesIntoTheWorkingDirectory) {
    const fs::path here = fs::current_path();
    // The working directory belongs to the whole process, so it has to be put back before TearDown
    // deletes this folder and before other tests run.
    fs::current_path(dir_);
    options_.name = "";
    { OutputStreams files = open_output_files(options_); }
    fs::current_path(here);
    for (const char* suffix : kListSuffixes)
        EXPECT_TRUE(fs::exists(dir_ / suffix)) << suffix;
    EXPECT_TRUE(fs::exists(dir_ / "summary.output"));
}

// A file that cannot be opened stops the opening before any file is emptied: an earlier run's files stay byte
// for byte, and no file that this run created is left behind.
TEST_F(OutputFiles, AFileThatCannotBeOpenedLeavesEveryFileAsItWas) {
    const long name_max = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    // The longest suffix used below has 22 characters. A limit above 30 keeps the length computed
    // for the overlong name positive.
    ASSERT_GT(name_max, 30);
    enum class Block { directory, read_only, too_long, missing_folder };
    const std::string is_a_directory = "Is a directory (os error 21, EISDIR)";
    const struct {
        const char* what;
        Block block;
        std::string suffix; // of the file that cannot be opened
        std::string cause;
    } cases[] = {
        {"a directory as the fifth file", Block::directory, "trajectory_data.output", is_a_directory},
        {"a directory as the summary", Block::directory, "summary.output", is_a_directory},
        {"a read-only fifth file", Block::read_only, "trajectory_data.output",
         "Permission denied (os error 13, EACCES)"},
        {"a name too long for the fifth file", Block::too_long, "trajectory_data.output",
         "File name too long (os error 36, ENAMETOOLONG)"},
        {"a missing folder", Block::missing_folder, "reflected.output",
         "No such file or directory (os error 2, ENOENT)"},
    };
    // Every entry of the folder with what it holds.
    const auto folder = [&] {
        // The map sorts by file name, so two snapshots compare equal whatever order the directory
        // iterator delivers.
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir_))
            entries[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : text_of(entry.path());
        return entries;
    };
    for (const auto& c : cases)
        for (const bool earlier_run : {true, false}) {
            if (c.block == Block::read_only && ::geteuid() == 0) continue; // root writes a read-only file
            const std::string what = std::string(c.what) + (earlier_run ? " after an earlier run" : "");
            // Each case starts from an empty folder, so the blocking entry of the previous case
            // cannot affect it.
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            // The overlong base makes exactly one name too long. With a limit of 255 it has 256 -
            // 22 = 234 characters: trajectory_data.output brings it to 256, while
            // displacements.output, the next longest, ends at 254 and still fits.
            const std::string base = c.block == Block::too_long
                                         ? std::string(name_max + 1 - c.suffix.size(), 'n')
                                     : c.block == Block::missing_folder ? "missing/run_"
                                                                        : "run_";
            options_.name = (dir_ / base).string();
            // Fills every other output file with text that would be lost if opening truncated it
            // too early. In the missing-folder case these writes create nothing, so both rounds
            // start from an empty folder.
            if (earlier_run)
                for (const std::string suffix : kOutputSuffixes)
                    if (suffix != c.suffix)
                        std::ofstream(options_.name + suffix) << "earlier " << suffix << "\n";
            if (c.block == Block::directory) fs::create_directory(options_.name + c.suffix);
            if (c.block == Block::read_only) {
                std::ofstream(options_.name + c.suffix) << "kept\n";
                // Reading stays allowed, because the snapshot has to take in the text "kept" as
                // well.
                fs::permissions(options_.name + c.suffix, fs::perms::owner_read);
            }
            // Taken after the obstacle is in place, so the comparison at the end covers the
            // obstacle, the earlier files and any new file left behind.
            const auto before = folder();
            try {
                open_output_files(options_);
                ADD_FAILURE() << what << ": opened";
            } catch (const Error& error) {
                // The report puts the context with the file name first and the system's cause
                // below it. Comparing it whole also pins which file is blamed.
                EXPECT_EQ(error.report(), "Could not open output file " + options_.name + c.suffix +
                                              ".\n\nCaused by:\n" + c.cause + "\n")
                    << what;
            }
            EXPECT_EQ(folder(), before) << what;
        }
}

TEST_F(OutputFiles, AnOutputFileThatIsTheInputIsRefusedBeforeAnyIsOpened) {
    const std::string input = (dir_ / "input.toml").string();
    std::ofstream(input) << "[options]\n";
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    // Device and inode together identify the file itself, whatever name leads to it. This is what
    // lets links be recognised below.
    const FileIdentity identity{status.st_dev, status.st_ino};
    // Turns the outcome into a string: the message of the refusal, or an empty string when the
    // names are accepted.
    const auto refusal = [&] {
        try {
            refuse_output_over_input(options_, identity);
        } catch (const Error& error) {
            return error.message();
        }
        return std::string();
    };
    // Names that reach no file yet, a FIFO and a link to another file are no concern.
    EXPECT_EQ(refusal(), "");
    // Opening a FIFO normally blocks until another process takes the other end, so a check that
    // opened its candidates could hang here.
    ASSERT_EQ(::mkfifo((options_.name + "reflected.output").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", options_.name + "sputtered.output");
    EXPECT_EQ(refusal(), "");
    // A symbolic link to the input is the input, and so is a hard link; the first in creation order is named.
    const auto message = [&](const std::string& suffix) {
        return "Input error: output file " + options_.name + suffix +
               " is the input file; give the run another name.";
    };
    fs::create_symlink(input, options_.name + "summary.output");
    EXPECT_EQ(refusal(), message("summary.output"));
    // Both links now reach the input. energy_loss.output is created before the summary, so the
    // message moves from summary.output to this file.
    fs::create_hard_link(input, options_.name + "energy_loss.output");
    EXPECT_EQ(refusal(), message("energy_loss.output"));
    // The text read through the hard link is the input's own, so this shows that the input was not
    // emptied. The loop below shows that the refusal created no other file.
    EXPECT_EQ(read("energy_loss.output"), "[options]\n");
    for (const char* suffix :
         {"deposited.output", "trajectories.output", "trajectory_data.output", "displacements.output"})
        EXPECT_FALSE(exists(suffix)) << suffix;
}

TEST_F(OutputFiles, WriteFailuresNameTheFile) {
    const auto failure = [&](const std::string& suffix) {
        return "Output error: could not write to " + options_.name + suffix +
               ".: No space left on device (os error 28, ENOSPC)";
    };
    // /dev/full can be opened like a file but answers every write with ENOSPC, so the failure
    // comes at the write and not at the opening.
    fs::create_symlink("/dev/full", options_.name + "reflected.output");
    fs::create_symlink("/dev/full", options_.name + "summary.output");
    // A line that does not fit the buffer goes straight to the file; with the default buffer it waits there
    // and the flush fails.
    for (const std::size_t buffer_size : {8, 8192}) {
        // The ion's line has 32 bytes. With 8 it bypasses the buffer and output_lists throws; with
        // 8192 that call succeeds and output_list_flush throws. Both have to give the same
        // message.
        options_.write_buffer_size = buffer_size;
        OutputListStreams streams = open_output_files(options_).lists;
        try {
            output_lists(streams, incident(true), options_, kUnits);
            output_list_flush(streams);
            ADD_FAILURE() << "buffer " << buffer_size;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), failure("reflected.output")) << "buffer " << buffer_size;
            // The file name is already part of the message, so no context is added that would
            // repeat it in a report.
            EXPECT_TRUE(error.contexts().empty());
        }
    } // releasing after a failure reports nothing
    // The header fits the summary's buffer and its flush fails; a table longer than the buffer fails while a
    // line is written.
    for (const int rows : {1, 1000}) {
        SummaryPerSpecies summary(open_output_files(options_).summary);
        for (int i = 0; i < rows; ++i) {
            Particle p = recoil(false, 0, 0);
            // A different mass for each particle gives each its own row. A row has about 16 bytes,
            // so 1000 rows make roughly 16000 bytes and one row stays small.
            p.m = (i + 0.125) * AMU;
            summary.update(p);
        }
        try {
            summary.print(options_, AMU);
            ADD_FAILURE() << rows << " rows";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), failure("summary.output")) << rows << " rows";
        }
    }
}

// Makes a write beyond the first `bytes` bytes of any file fail with EFBIG, instead of ending the process
// with SIGXFSZ, while it lives.
class FileSizeLimit {
  public:
    // handler_ is initialised before the body runs, so SIGXFSZ is already ignored when the limit
    // drops.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, which the destructor relies on.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse order. If the handler came back first, a write under the low
    // limit could still end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }

  private:
    void (*handler_)(int);
    rlimit old_{};
};

// A write that fails part-way, through each path by which lines reach the file: the file ends at the last
// whole line that went out, and the message names it (a failure as the stream is released is not reported).
TEST_F(OutputFiles, AWriteThatFailsPartWayLeavesWholeLines) {
    const std::string line = "4,2,0,1.5,-2,12\n"; // a deposited ion's line
    constexpr int kLines = 40;
    // This is 327 bytes. A write that crosses the limit can store the bytes up to it before the
    // next attempt fails, so 7 bytes of a broken line may reach the file, yet it has to end at
    // 320.
    constexpr rlim_t kLimit = 20 * 16 + 7; // in the middle of the 21st line
    const std::string kept = [&] {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += line;
        return text;
    }();
    const std::string message = "Output error: could not write to " + options_.name +
                                "deposited.output.: File too large (os error 27, EFBIG)";
    // A buffer of 100 bytes holds at most six lines, 96 bytes, so the failing write can carry
    // several lines whose whole ones must stay. 100000 holds all 640 bytes until the flush or the
    // release. The last case expects an empty message because nothing is thrown there.
    const struct {
        const char* path;
        std::size_t buffer_size;
        bool flush;
        std::string message;
    } cases[] = {
        {"straight to the file", 0, false, message},
        {"a full buffer written out", 100, false, message},
        {"the flush", 100000, true, message},
        {"the release", 100000, false, ""},
    };
    for (const auto& c : cases) {
        options_.write_buffer_size = c.buffer_size;
        std::string failure;
        {
            // Declared first and so destroyed last. In the release case the only write happens in
            // the streams' destructor; with the limit already lifted all 40 lines would go out.
            const FileSizeLimit limit(kLimit); // outlives the streams
            OutputListStreams streams = open_output_files(options_).lists;
            try {
                for (int i = 0; i < kLines; ++i)
                    output_lists(streams, incident(false), options_, kUnits);
                if (c.flush) output_list_flush(streams);
            } catch (const Error& error) {
                failure = error.message();
            }
        }
        // kLimit counts on 16 bytes per line, so a changed line has to be noticed here before the
        // file comparison misleads.
        ASSERT_EQ(line.size(), 16u);
        EXPECT_EQ(failure, c.message) << c.path;
        EXPECT_EQ(read("deposited.output"), kept) << c.path;
    }
}

TEST_F(OutputFiles, SummaryCountsBySpeciesMassInOrderOfFirstAppearance) {
    SummaryPerSpecies summary(open_output_files(options_).summary);
    // Opening creates the file empty; the header comes with print.
    EXPECT_EQ(read("summary.output"), "");
    // Takes the particle by value, so the builder's result is altered as a copy and handed on.
    auto with_mass = [](Particle p, double m) {
        p.m = m;
        return p;
    };
    for (int i = 0; i < 5; ++i)
        summary.update(incident(true));
    for (int i = 0; i < 95; ++i)
        summary.update(incident(false));
    summary.update(
        with_mass(recoil(true, 0, 0), 4 * AMU)); // a target atom of the ions' mass shares their row
    summary.update(recoil(false, 0, 0));         // met only at rest: a row of zeros
    summary.update(
        with_mass(recoil(true, 0, 0), std::nextafter(4 * AMU, 1.0))); // one bit off: a row of its own
    summary.update(with_mass(recoil(true, 0, 0), 0.0));
    // Rows are matched by equality, and 0.0 == -0.0 holds. Both atoms count in one row, printed as
    // "0" after the mass met first.
    summary.update(with_mass(recoil(true, 0, 0), -0.0)); // equal to zero
    summary.print(options_, AMU);
    const std::string one_bit_off = num(std::nextafter(4 * AMU, 1.0) / AMU);
    // If both masses printed as "4", the expected text could not show that the two rows are kept
    // apart by their exact value.
    EXPECT_NE(one_bit_off, "4");
    // The rows follow the order of the first update with each mass, not the size of the mass. Each
    // row ends with a comma, the header does not.
    EXPECT_EQ(read("summary.output"), "mass, reflected, sputtered, deposited\n"
                                      "4, 5, 1, 95,\n"
                                      "1.008, 0, 0, 0,\n" +
                                          one_bit_off +
                                          ", 0, 1, 0,\n"
                                          "0, 0, 2, 0,\n");
}

TEST_F(OutputFiles, NotANumberMassAlwaysStartsANewRow) {
    SummaryPerSpecies summary(open_output_files(options_).summary);
    Particle p = incident(true);
    // NaN is not equal even to itself, so a search by equality never finds the earlier row. Two
    // updates with the same particle give two rows of one count each.
    p.m = std::numeric_limits<double>::quiet_NaN();
    summary.update(p);
    summary.update(p);
    summary.print(options_, 1.0);
    EXPECT_EQ(read("summary.output"),
              "mass, reflected, sputtered, deposited\nNaN, 1, 0, 0,\nNaN, 1, 0, 0,\n");
}


// ---- the particles that the run keeps

TEST_F(OutputFiles, ParticlesWithListLinesAreThoseTheWriterWritesLinesFor) {
    struct Case {
        const char* what;
        Particle particle;
    };
    // Born at exactly Ed and stopped, this atom has no other reason for a line, so the trajectory
    // count alone decides its result.
    Particle traced = recoil(false, 2, 2);
    traced.track_trajectories = true; // writes its count line even without a point
    Particle losses = incident(false);
    losses.energy_losses = {{1 * EV, 0, 0, 0, 0}};
    Particle nan_birth = recoil(false, 0, 2);
    nan_birth.energy_origin = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"reflected ion", incident(true)},
        {"deposited ion", incident(false)},
        {"ion with energy losses", losses},
        {"sputtered atom", recoil(true, 0, 2)},
        {"atom at rest born above Ed", recoil(false, 10, 2)},
        {"atom at rest born at Ed", recoil(false, 2, 2)},
        {"atom at rest born below Ed", recoil(false, 1, 2)},
        {"atom at rest with a NaN birth energy", nan_birth},
        {"atom at rest recording its trajectory", traced},
    };
    // Numbers the file names so that each particle and switch setting gets its own empty set of
    // files. Text from an earlier case would otherwise count as written.
    int run = 0;
    for (const bool displacements : {false, true})
        for (const bool energy_losses : {false, true})
            for (const Case& c : cases) {
                options_.name = (dir_ / ("case" + std::to_string(run++) + "_")).string();
                options_.track_displacements = displacements;
                options_.track_energy_losses = energy_losses;
                {
                    // The inner block releases the streams, so buffered lines are in the files
                    // before they are read.
                    OutputListStreams streams = open_output_files(options_).lists;
                    output_lists(streams, c.particle, options_, kUnits);
                }
                bool written = false;
                for (const char* suffix : kListSuffixes)
                    written = written || !read(suffix).empty();
                // The expectation comes from the files and not from a second copy of the rules, so
                // has_list_lines and output_lists cannot drift apart unnoticed.
                EXPECT_EQ(has_list_lines(c.particle, options_), written)
                    << c.what << ", displacements " << displacements << ", energy losses " << energy_losses;
            }
}

TEST_F(OutputFiles, SelectionKeepsTheFirstOfEveryMassForTheSummary) {
    // used remembers the masses it has met, so the order of the calls below matters: the same atom
    // is needed the first time and not the second.
    OutputSelection selection(options_);
    Particle at_rest = recoil(false, 0, 0);
    Particle heavier = at_rest;
    heavier.m = 2 * at_rest.m;
    Particle no_mass = at_rest;
    no_mass.m = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(selection.used(incident(false)));
    EXPECT_TRUE(selection.used(at_rest));  // its mass gets a row of zeros
    EXPECT_FALSE(selection.used(at_rest)); // changes no count
    EXPECT_TRUE(selection.used(heavier));
    // Its mass is known by now, but a sputtered atom adds to a count and to a list, so it is
    // needed each time.
    EXPECT_TRUE(selection.used(recoil(true, 0, 0)));  // sputtered
    EXPECT_TRUE(selection.used(no_mass));              // a NaN mass is new every time
    EXPECT_TRUE(selection.used(no_mass));
    EXPECT_FALSE(selection.used(heavier));
    EXPECT_TRUE(OutputSelection(options_).used(at_rest)); // every cascade starts afresh
}

// Whole cascades from one fixed generator state, written once with every finished particle and once with the
// selection the run loop makes: the files are the same, while the selection holds a small part of the
// particles.
TEST_F(OutputFiles, SelectedCascadesWriteTheSameFiles) {
    MaterialParameters mp;
    mp.energy_unit = "EV";
    mp.mass_unit = "AMU";
    mp.Eb = {0.0, 0.0};
    mp.Es = {3.52, 1000.0}; // aluminium never escapes: its summary row comes from atoms at rest alone
    mp.surface_binding_model = surface_binding::INDIVIDUAL{};
    mp.Ec = {1.0, 1.0};
    mp.Ed = {19.0, 25.0};
    mp.Z = {29, 13};
    mp.m = {63.546, 26.98};
    mp.interaction_index = {0, 0};
    const Material<Mesh0D> target(mp, Mesh0DInput{"ANGSTROM", {0.06, 0.02}, 1.0});
    // An ion of 1000 EV moving mainly along x, tilted by about 2 degrees since sin 2° is 0.0349.
    const ParticleInput ion{39.948 * AMU, 18, 1000 * EV, 1 * EV, 0.0, {-1e-10, 0, 0}, {0.9994, 0.0349, 0}, 0};

    const rng::Xoshiro256 fixed{{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                                 0x2545F4914F6CDD1Dull},
                                ~0ull};
    // Twelve ions, written through the lists and the summary; returns every file's text and the particles held.
    auto write_run = [&](const std::string& name, bool select) {
        options_.name = (dir_ / name).string();
        // Both runs start from a copy of the same state. The files can match only if the selection
        // draws no random numbers and so leaves the cascades unchanged.
        rng::thread_state().generator = fixed;
        std::size_t held = 0;
        {
            OutputStreams files = open_output_files(options_);
            OutputListStreams& streams = files.lists;
            // Only the summary stream is moved out. The lists are still used through the
            // reference, so files has to stay alive for the whole block.
            SummaryPerSpecies summary(std::move(files.summary));
            for (int i = 0; i < 12; ++i) {
                // A new selection per ion lets the first atom of each mass through again in each
                // cascade.
                OutputSelection selection(options_);
                // Left as it is, this keeps every finished particle and gives the reference run.
                KeepFinished keep;
                // The lambda refers to selection, which therefore has to live until single_ion_bca
                // returns.
                if (select) keep = [&selection](const Particle& p) { return selection.used(p); };
                const std::vector<Particle> cascade = single_ion_bca(
                    Particle::from_input(ion, options_.track_trajectories), target, options_, keep);
                held += cascade.size();
                // List lines and summary rows follow this order, so the selection may drop
                // particles but must not rearrange the others.
                for (const Particle& p : cascade) {
                    summary.update(p);
                    output_lists(streams, p, options_, kUnits);
                }
            }
            summary.print(options_, AMU);
        }
        std::string all;
        for (const char* suffix : kListSuffixes)
            all += std::string(suffix) + ":" + read(suffix);
        return std::pair{all + "summary:" + read("summary.output"), held};
    };

    struct Switches {
        bool displacements, recoil_trajectories, trajectories, energy_losses;
    };
    for (const Switches s : {Switches{false, false, false, false}, Switches{true, false, false, false},
                             Switches{false, true, false, false}, Switches{false, false, true, true}}) {
        options_.track_displacements = s.displacements;
        options_.track_recoil_trajectories = s.recoil_trajectories;
        options_.track_trajectories = s.trajectories;
        options_.track_energy_losses = s.energy_losses;
        const auto [every_text, every] = write_run("all_", false);
        const auto [selected_text, selected] = write_run("selected_", true);
        const std::string switches = fmt::format("switches {} {} {} {}", s.displacements,
                                                 s.recoil_trajectories, s.trajectories, s.energy_losses);
        EXPECT_EQ(selected_text, every_text) << switches;
        // The row of zeros can come only from an aluminium atom at rest. It shows that the case
        // the selection must not lose does occur in these cascades.
        EXPECT_NE(every_text.find("\n26.98, 0, 0, 0,\n"), std::string::npos) << switches;
        // When each recoil has a trajectory line, nothing can be dropped and the counts must
        // agree. Otherwise fewer than a tenth of the particles may be held, so a selection that
        // keeps too much fails too.
        if (s.recoil_trajectories)
            EXPECT_EQ(selected, every) << switches; // every recoil has a trajectory line
        else
            EXPECT_LT(selected * 10, every) << switches;
    }
}

} // namespace
} // namespace corvane
