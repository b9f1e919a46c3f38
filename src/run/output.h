#pragma once
// The run's output files: seven comma-separated list files and the per-species summary, written through
// buffered streams on file descriptors (so the operating system's error texts reach the messages).
#include "core/file_identity.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace corvane {

struct Options;
struct OutputUnits;
struct Particle;

// The output files' names after options.name, in the order in which the run opens them: the seven lists, then
// the summary.
inline constexpr std::array<const char*, 8> kOutputSuffixes = {
    "reflected.output",       "sputtered.output",     "deposited.output",   "trajectories.output",
    "trajectory_data.output", "displacements.output", "energy_loss.output", "summary.output"};

// Refuses a run one of whose eight output files is the input file (by its name, a symbolic link or a hard
// link): opening it for writing would truncate the input. Called before any output file is opened.
void refuse_output_over_input(const Options& options, const FileIdentity& input_file);

// A file written through a byte buffer of fixed capacity. Text reaches the file when the buffer cannot take
// the next piece, on flush and on release; a piece at least as large as the whole buffer goes straight to the
// file. A capacity of 0 sends every piece straight on. Pieces are whole lines: a write that fails part-way
// cuts the file back to the end of the last line written and drops what the buffer still holds, so that the
// file never ends in a cut line.
class OutputStream {
  public:
    OutputStream() = default;
    // Opens the file for writing, creating it if it is missing, and leaves what it holds until truncate().
    // Throws "Output error: no write buffer of {capacity} bytes for {path}." before opening, and "Could not
    // open output file {path}." with the OS error as its cause.
    OutputStream(std::string path, std::size_t capacity);
    // Writes out what the buffer holds (a failure here leaves whole lines and is not reported) and closes the
    // file.
    ~OutputStream();
    OutputStream(OutputStream&& other) noexcept;
    OutputStream& operator=(OutputStream&& other) noexcept;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Empties the file; throws as the constructor does.
    void truncate();
    // Closes the file unwritten and removes it if the constructor created it.
    void discard() noexcept;

    // Both throw "Output error: could not write to {path}.: {OS error}" when data must go on to the file and
    // cannot.
    void write(std::string_view piece);
    void flush();

    const std::string& path() const { return path_; }

  private:
    // Sends bytes to the file; returns the error that stopped it (0: none).
    int write_through(const char* data, std::size_t size);
    void write_buffer_out();
    void cut_to_whole_lines() noexcept;
    [[noreturn]] void fail(int error);
    void release() noexcept;

    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    off_t written_ = 0;  // bytes this stream has put in the file
    off_t line_end_ = 0; // the offset just after the last line end among them
    std::vector<char> buffer_;
    std::size_t capacity_ = 0;
};

struct OutputListStreams {
    OutputStream reflected;
    OutputStream sputtered;
    OutputStream deposited;
    OutputStream trajectories;
    OutputStream trajectory_data;
    OutputStream displacements;
    OutputStream energy_loss;
};

struct OutputStreams {
    OutputListStreams lists; // each with a buffer of options.write_buffer_size bytes
    OutputStream summary;    // with a buffer of SummaryPerSpecies::kBufferSize bytes
};

// Opens the eight files, and truncates them only once all of them are open: a file that cannot be opened
// throws, leaves every file as it was and removes those that this call created.
OutputStreams open_output_files(const Options& options);

// Writes the particle's lines to the lists it qualifies for, in the units of the particle input. The caller
// releases the particle afterwards (the run loop frees a whole batch at once).
void output_lists(OutputListStreams& streams, const Particle& particle, const Options& options,
                  const OutputUnits& units);

// Whether output_lists writes at least one line for the particle.
bool has_list_lines(const Particle& particle, const Options& options);

// Picks, in the finishing order of one ion's cascade, the finished particles that the output will use: those
// with a line in a list file, and the first particle of each mass, since the summary gives every mass a row in
// the order in which it first appears, a mass met only at rest too. Dropping the others on the spot leaves the
// list files and the summary as they would be with every particle kept.
class OutputSelection {
  public:
    explicit OutputSelection(const Options& options) : options_(options) {}
    bool used(const Particle& particle);

  private:
    const Options& options_;
    std::vector<double> masses_; // of the particles kept so far
};

// Writes out the seven buffers.
void output_list_flush(OutputListStreams& streams);

// Counts of finished particles per species, a species known by its mass; the summary file stays empty until
// print() at the end of the run.
struct SummaryPerSpecies {
    std::vector<double> masses; // kg, in order of first appearance
    std::vector<std::size_t> sputtered;
    std::vector<std::size_t> reflected;
    std::vector<std::size_t> deposited;
    OutputStream summary_stream;

    static constexpr std::size_t kBufferSize = 8000;

    explicit SummaryPerSpecies(OutputStream stream) : summary_stream(std::move(stream)) {}

    void update(const Particle& particle);
    // Writes the table (masses divided by mass_factor) and flushes the file.
    void print(const Options& options, double mass_factor);
};

} // namespace corvane
