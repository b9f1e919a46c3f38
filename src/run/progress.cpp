/*
 * Turns a position, a total and an elapsed time into one line of text, and keeps that line up to
 * date on a terminal. The text is built by functions without state; the class adds a mutex, the
 * time of the last drawing and whether a bar line is open. Each drawing first clears the current
 * line, so bars and reports can share the stream as long as both go through this object.
 */
#include "run/progress.h"

#include "core/console.h"

#include <fmt/format.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::uint64_t kBarWidth = 40;
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kReset = "\x1b[0m";
// Back to the start of the line and clear it.
constexpr std::string_view kClearLine = "\r\x1b[2K";

using Wide = unsigned __int128; // position * 100 must not overflow

// Share of the total on a scale, rounded down: 7 of 200 gives 1 of 40 cells and 3 of 100 percent.
// An empty total or a position past the end counts as complete, which also keeps the division from
// meeting zero.
std::uint64_t scaled(std::uint64_t position, std::uint64_t total, std::uint64_t scale) {
    if (total == 0 || position >= total) return scale;
    return static_cast<std::uint64_t>(Wide(position) * scale / total);
}

} // namespace

std::string format_hms(std::chrono::nanoseconds duration) {
    // A negative duration is shown as zero.
    if (duration.count() < 0) duration = {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string render_progress(std::uint64_t position, std::uint64_t total, std::chrono::nanoseconds elapsed,
                            bool colour) {
    const std::uint64_t done_cells = scaled(position, total, kBarWidth);
    std::string done(done_cells, '#');
    std::string rest;
    // The ">" takes one of the open cells, so the width stays 40: 50 of 200 gives 10 "#", one ">"
    // and 29 "-". A full bar has no ">".
    if (done_cells < kBarWidth) {
        rest.push_back('>');
        rest.append(kBarWidth - done_cells - 1, '-');
    }
    // Remaining time extrapolated from the pace so far; unknown (shown as zero) before the first ion.
    std::chrono::nanoseconds eta{0};
    // Position 0 would divide by zero, and one past the total would wrap the unsigned difference.
    // Example: 25 of 100 ions in 30 s leave 30 * 75 / 25 = 90 s.
    if (position > 0 && position < total)
        eta = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(elapsed.count()) *
                                                                 static_cast<double>(total - position) /
                                                                 static_cast<double>(position)));
    std::string bar = colour ? fmt::format("{}{}{}{}{}", kCyan, done, kBlue, rest, kReset) : done + rest;
    return fmt::format("[{}][{}][{}] {}%", format_hms(elapsed), bar, format_hms(eta),
                       scaled(position, total, 100));
}

ProgressBar::ProgressBar(std::uint64_t total) : ProgressBar(total, ::isatty(STDERR_FILENO) == 1) {}

ProgressBar::ProgressBar(std::uint64_t total, bool draw)
    : total_(total), draw_(draw), start_(Clock::now()), last_draw_(start_) {
    std::lock_guard lock(mutex_);
    // Shows the bar at 0% at once, before the first tick.
    draw_locked(start_);
}

ProgressBar::~ProgressBar() {
    // A run that stops early leaves the bar where it was; what follows starts on a line of its own.
    std::lock_guard lock(mutex_);
    if (line_open_) write_to_stderr("\n");
}

// The caller holds mutex_, which is not recursive; this function must not lock it again.
void ProgressBar::draw_locked(Clock::time_point now) {
    if (!draw_) return;
    last_draw_ = now;
    std::string text(kClearLine);
    text += render_progress(position_, total_, now - start_, true);
    write_to_stderr(text);
    line_open_ = true;
}

void ProgressBar::redraw_if_due_locked() {
    if (!draw_ || finished_) return;
    const auto now = Clock::now();
    if (now - last_draw_ >= kRedrawInterval) draw_locked(now);
}

void ProgressBar::tick() {
    std::lock_guard lock(mutex_);
    redraw_if_due_locked();
}

void ProgressBar::inc(std::uint64_t delta) {
    std::lock_guard lock(mutex_);
    position_ += delta;
    redraw_if_due_locked();
}

void ProgressBar::finish() {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    // Set even when nothing is drawn, so that position() reports the total from here on.
    position_ = total_;
    draw_locked(Clock::now());
    // Later ticks then draw nothing, and a second finish() does not end the line twice.
    finished_ = true;
    if (line_open_) write_to_stderr("\n");
    line_open_ = false;
}

void ProgressBar::write_above(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!line_open_) {
        write_to_stderr(text);
        return;
    }
    // Replace the bar line with the report; the next redraw puts the bar below it.
    std::string whole(kClearLine);
    // The text has to bring its own final line break; otherwise the next redraw would clear its
    // last line.
    whole += text;
    write_to_stderr(whole);
    line_open_ = false;
    // Back to the clock's epoch, so that the next tick or advance counts as due without waiting
    // out the redraw interval.
    last_draw_ = Clock::time_point{};
}

std::uint64_t ProgressBar::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

} // namespace corvane
