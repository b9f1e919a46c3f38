/*
 * Writes the results of a run: seven comma-separated list files and a summary per species, each
 * through a buffered stream that owns its descriptor. The files are all opened first and emptied
 * only afterwards, so a name that cannot be opened costs no older results. For each particle,
 * small tests decide which lists get a line, and the same tests tell in advance whether a particle
 * will write anything. Text stays in a stream's buffer until the next piece would not fit or a
 * flush comes; a failed write cuts the file back to its last whole line.
 */
#include "run/output.h"
#include "core/system_text.h"

#include "core/error.h"
#include "core/format.h"
#include "input/input.h"
#include "collision/options.h"
#include "collision/particle.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

// ---- OutputStream ----

namespace {

// write() that took no byte and reported nothing.
constexpr int kWriteZero = -1;

// kWriteZero is negative and errno values are positive, so one int can carry either kind of
// failure.
std::string write_failure_text(int error) {
    return error == kWriteZero ? std::string("failed to write whole buffer") : os_error_text(error);
}

int open_retrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Error open_failure(const std::string& path, int error) {
    return Error(os_error_text(error)).with_context(fmt::format("Could not open output file {}.", path));
}

} // namespace

// The buffer is reserved before the file is opened: the destructor does not run when a constructor
// throws, and at this point there is no descriptor to close and no new file to remove.
OutputStream::OutputStream(std::string path, std::size_t capacity)
    : path_(std::move(path)), capacity_(capacity) {
    try {
        buffer_.reserve(capacity_);
    } catch (const std::exception&) {
        throw Error(fmt::format("Output error: no write buffer of {} bytes for {}.", capacity_, path_));
    }
    // O_EXCL succeeds only if the file did not exist, which is how created_ learns whether
    // discard() may delete it. An existing file is opened by the second call, without O_TRUNC, so
    // its contents last until truncate().
    fd_ = open_retrying(path_, O_WRONLY | O_CREAT | O_EXCL);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = open_retrying(path_, O_WRONLY | O_CREAT);
    if (fd_ < 0) throw open_failure(path_, errno);
}

OutputStream::~OutputStream() {
    release();
}

// The source is left with descriptor -1, so its own release() returns at once and the file is
// closed only once.
OutputStream::OutputStream(OutputStream&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), created_(other.created_),
      written_(other.written_), line_end_(other.line_end_), buffer_(std::move(other.buffer_)),
      capacity_(other.capacity_) {}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
    if (this != &other) {
        // Writes out and closes the file held so far, whose descriptor and buffered text would
        // otherwise be lost.
        release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        created_ = other.created_;
        written_ = other.written_;
        line_end_ = other.line_end_;
        buffer_ = std::move(other.buffer_);
        capacity_ = other.capacity_;
    }
    return *this;
}

// Leaves the file offset, written_ and line_end_ as they are, so it belongs before the first
// write.
void OutputStream::truncate() {
    struct stat status {};
    // A FIFO or a device has nothing to empty.
    if (::fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode)) return;
    if (::ftruncate(fd_, 0) != 0) throw open_failure(path_, errno);
}

// Drops buffered text unwritten and deletes the file only if this stream created it; a file that
// was there before is just closed. Afterwards the destructor finds nothing to do.
void OutputStream::discard() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (created_) ::unlink(path_.c_str());
}

// Runs from the destructor and from move assignment, neither of which may throw, so a write error
// is swallowed here. A caller that needs to know of it has to call flush() first.
void OutputStream::release() noexcept {
    if (fd_ < 0) return;
    if (write_through(buffer_.data(), buffer_.size()) != 0) cut_to_whole_lines(); // too late to report
    buffer_.clear();
    ::close(fd_);
    fd_ = -1;
}

// Returns 0, an errno value or kWriteZero. write() may take only part of the data, so the loop
// goes on with the rest, and the counters advance by what was really taken even if a later round
// fails.
int OutputStream::write_through(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : kWriteZero;
        const std::string_view sent(data, static_cast<std::size_t>(written));
        // written_ does not include this piece yet, so it is the file position of sent[0]. With
        // written_ at 100 and the ten bytes "1,2\n3,4\n5,", the last newline has index 7:
        // line_end_ becomes 108 and written_ then 110.
        if (const std::size_t last = sent.rfind('\n'); last != std::string_view::npos)
            line_end_ = written_ + static_cast<off_t>(last) + 1;
        written_ += written;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void OutputStream::cut_to_whole_lines() noexcept {
    buffer_.clear(); // it starts with the rest of the cut line, or after lines lost with it
    // Equal when the last byte taken ended a line. Otherwise the file is shortened, say from 110
    // bytes to 108, and the offset moved back as well, because ftruncate() leaves it alone and a
    // later write would open a gap of zero bytes.
    if (written_ == line_end_) return;
    // If the cut fails, the write's error is still the one reported.
    if (::ftruncate(fd_, line_end_) == 0 && ::lseek(fd_, line_end_, SEEK_SET) == line_end_)
        written_ = line_end_;
}

// Cutting comes before the throw, and it also empties the buffer, so the release() that follows in
// the destructor does not append the remains of a broken line.
void OutputStream::fail(int error) {
    cut_to_whole_lines();
    throw Error(fmt::format("Output error: could not write to {}.: {}", path_, write_failure_text(error)));
}

void OutputStream::write_buffer_out() {
    if (buffer_.empty()) return;
    if (const int error = write_through(buffer_.data(), buffer_.size()); error != 0) fail(error);
    buffer_.clear();
}

// With a capacity of 10 and 7 bytes buffered, a piece of 5 sends the 7 out and is then buffered
// itself. A piece of 10 or more bypasses the buffer, which is empty by then, so the order of the
// text is kept.
void OutputStream::write(std::string_view piece) {
    if (buffer_.size() + piece.size() > capacity_) write_buffer_out();
    if (piece.size() >= capacity_) {
        if (const int error = write_through(piece.data(), piece.size()); error != 0) fail(error);
    } else {
        buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    }
}

void OutputStream::flush() {
    write_buffer_out();
}

// ---- list files ----

namespace {

// One comma-separated line, built in place: at most 13 numbers of kNumberBufferSize bytes each.
class Line {
  public:
    Line& number(double value) {
        separate();
        size_ += write_number(text_ + size_, value);
        return *this;
    }
    Line& count(std::uint64_t value) {
        separate();
        size_ =
            static_cast<std::size_t>(std::to_chars(text_ + size_, text_ + sizeof text_, value).ptr - text_);
        return *this;
    }
    Line& point(Vec3 p, double factor) {
        return number(p.x / factor).number(p.y / factor).number(p.z / factor);
    }
    Line& direction(Vec3 d) { return number(d.x).number(d.y).number(d.z); }
    // The view points into this object, so it has to be used before the Line dies; for a temporary
    // that is the end of the full expression, within which write() copies or sends the text.
    std::string_view end() {
        text_[size_++] = '\n';
        return {text_, size_};
    }

  private:
    void separate() {
        if (size_ > 0) text_[size_++] = ',';
    }
    // Room for 16 numbers with a comma each, which leaves space for the newline after the 13 of
    // the longest line, that of a sputtered atom. number() does not check the space left.
    char text_[16 * (kNumberBufferSize + 1)];
    std::size_t size_ = 0;
};

// Each list's stream, in the order of kOutputSuffixes; the summary comes last.
constexpr OutputStream OutputListStreams::*kListStreams[] = {
    &OutputListStreams::reflected,    &OutputListStreams::sputtered,       &OutputListStreams::deposited,
    &OutputListStreams::trajectories, &OutputListStreams::trajectory_data, &OutputListStreams::displacements,
    &OutputListStreams::energy_loss};
// Catches a suffix added without its stream, but not two lists in a different order.
static_assert(std::size(kListStreams) + 1 == kOutputSuffixes.size());

} // namespace

// Has to run before open_output_files(), which would empty the input. Comparing device and inode
// also recognises the input behind a link or a differently spelled path.
void refuse_output_over_input(const Options& options, const FileIdentity& input_file) {
    for (const char* suffix : kOutputSuffixes) {
        const std::string path = options.name + suffix;
        struct stat status {};
        // A name that reaches no file yet, or cannot be looked at, is left to the opening.
        if (::stat(path.c_str(), &status) != 0) continue;
        if (FileIdentity{status.st_dev, status.st_ino} == input_file)
            throw Error(fmt::format("Input error: output file {} is the input file; give the run another "
                                    "name.",
                                    path));
    }
}

OutputStreams open_output_files(const Options& options) {
    OutputStreams files;
    std::array<OutputStream*, kOutputSuffixes.size()> streams{};
    for (std::size_t i = 0; i < std::size(kListStreams); ++i)
        streams[i] = &(files.lists.*kListStreams[i]);
    streams.back() = &files.summary;
    try {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const bool summary = streams[i] == &files.summary;
            *streams[i] = OutputStream(options.name + kOutputSuffixes[i],
                                       summary ? SummaryPerSpecies::kBufferSize : options.write_buffer_size);
        }
        // Reached only when all eight files are open; a failure before this point leaves older
        // files with their contents.
        for (OutputStream* stream : streams)
            stream->truncate();
    } catch (...) {
        for (OutputStream* stream : streams)
            stream->discard();
        throw;
    }
    return files;
}

namespace {

// The tests of output_lists, one per list file.
bool displacement_line(const Particle& p, const Options& options) {
    // The comparison is strict: an atom set moving with exactly p.Ed gets no line.
    return !p.incident && options.track_displacements && p.energy_origin > p.Ed;
}
bool reflected_line(const Particle& p) {
    return p.incident && p.left;
}
bool deposited_line(const Particle& p) {
    return p.incident && p.stopped;
}
bool sputtered_line(const Particle& p) {
    return !p.incident && p.left;
}
// A count line in trajectory_data, and a line per point in trajectories.
bool trajectory_lines(const Particle& p) {
    return p.track_trajectories;
}
bool energy_loss_lines(const Particle& p, const Options& options) {
    return options.track_energy_losses && p.incident;
}

// The first mass in the list that equals m (a NaN equals none), or the end.
std::vector<double>::iterator find_mass(std::vector<double>& masses, double m) {
    return std::find(masses.begin(), masses.end(), m);
}

} // namespace

// The tests are independent, so one particle can write to several lists: a sputtered atom may also
// have a displacement line.
void output_lists(OutputListStreams& streams, const Particle& p, const Options& options,
                  const OutputUnits& units) {
    const double mass = p.m / units.mass_factor;
    const double length = units.length_factor;
    const double energy = units.energy_factor;

    if (displacement_line(p, options))
        streams.displacements.write(Line()
                                        .number(mass)
                                        .number(p.Z)
                                        .number(p.energy_origin / energy)
                                        .point(p.pos_origin, length)
                                        .point(p.pos, length)
                                        .end());
    if (reflected_line(p))
        streams.reflected.write(Line()
                                    .number(mass)
                                    .number(p.Z)
                                    .number(p.E / energy)
                                    .point(p.pos, length)
                                    .direction(p.dir)
                                    .count(p.collision_count)
                                    .end());
    if (deposited_line(p))
        streams.deposited.write(
            Line().number(mass).number(p.Z).point(p.pos, length).count(p.collision_count).end());
    if (sputtered_line(p))
        streams.sputtered.write(Line()
                                    .number(mass)
                                    .number(p.Z)
                                    .number(p.E / energy)
                                    .point(p.pos, length)
                                    .direction(p.dir)
                                    .count(p.collision_count)
                                    .point(p.pos_origin, length)
                                    .end());
    if (trajectory_lines(p)) {
        // The lines in trajectories do not show where one particle ends, so this count does: 3
        // here stands for the next three lines there. It is written even for an empty trajectory.
        streams.trajectory_data.write(Line().count(p.trajectory.size()).end());
        for (const TrajectoryElement& t : p.trajectory)
            streams.trajectories.write(Line()
                                           .number(mass)
                                           .number(p.Z)
                                           .number(t.E / energy)
                                           .number(t.x / length)
                                           .number(t.y / length)
                                           .number(t.z / length)
                                           .end());
    }
    if (energy_loss_lines(p, options))
        for (const EnergyLoss& l : p.energy_losses)
            streams.energy_loss.write(Line()
                                          .number(mass)
                                          .number(p.Z)
                                          .number(l.En / energy)
                                          .number(l.Ee / energy)
                                          .number(l.x / length)
                                          .number(l.y / length)
                                          .number(l.z / length)
                                          .end());
}

// Has to agree with output_lists(), so a list added there needs its test here. Energy losses count
// only if there are some, since an empty list writes nothing, unlike an empty trajectory.
bool has_list_lines(const Particle& p, const Options& options) {
    return displacement_line(p, options) || reflected_line(p) || deposited_line(p) || sputtered_line(p) ||
           trajectory_lines(p) || (energy_loss_lines(p, options) && !p.energy_losses.empty());
}

// The first particle of a mass is used even without list lines, because the summary opens a row
// for each new mass. The answer therefore depends on the particles asked about before. A NaN mass
// is new every time, as it is in the summary.
bool OutputSelection::used(const Particle& particle) {
    const bool new_mass = find_mass(masses_, particle.m) == masses_.end();
    if (new_mass) masses_.push_back(particle.m);
    return new_mass || has_list_lines(particle, options_);
}

// The first stream that fails throws, and those after it keep their text buffered. The summary is
// not among them; print() flushes it.
void output_list_flush(OutputListStreams& streams) {
    streams.displacements.flush();
    streams.reflected.flush();
    streams.deposited.flush();
    streams.sputtered.flush();
    streams.trajectory_data.flush();
    streams.trajectories.flush();
    streams.energy_loss.flush();
}

// ---- summary ----

void SummaryPerSpecies::update(const Particle& particle) {
    const bool reflected_ion = particle.incident && particle.left;
    // Counts every incident particle that has not left, whereas the deposited list asks for
    // p.stopped.
    const bool deposited_ion = particle.incident && !particle.left;
    const bool sputtered_atom = !particle.incident && particle.left;
    const auto found = find_mass(masses, particle.m);
    if (found != masses.end()) {
        const auto k = static_cast<std::size_t>(found - masses.begin());
        // A bool adds 0 or 1. Index k means the same species in all four vectors, so they have to
        // grow together, as below.
        reflected[k] += reflected_ion;
        deposited[k] += deposited_ion;
        sputtered[k] += sputtered_atom;
        return;
    }
    // Rows follow the order in which masses first appear. An atom that stayed in the target still
    // opens a row, with three zeros.
    masses.push_back(particle.m);
    reflected.push_back(reflected_ion);
    deposited.push_back(deposited_ion);
    sputtered.push_back(sputtered_atom);
}

void SummaryPerSpecies::print(const Options&, double mass_factor) {
    summary_stream.write("mass, reflected, sputtered, deposited\n");
    const std::size_t rows = std::min({masses.size(), reflected.size(), sputtered.size(), deposited.size()});
    for (std::size_t i = 0; i < rows; ++i)
        summary_stream.write(fmt::format("{}, {}, {}, {},\n", num(masses[i] / mass_factor), reflected[i],
                                         sputtered[i], deposited[i]));
    summary_stream.flush();
}

} // namespace corvane
