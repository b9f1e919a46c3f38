#pragma once
// The run's progress bar on standard error:
//   [elapsed hh:mm:ss][40 cells, done part cyan, rest blue][estimated time left hh:mm:ss] percent%
// with "#" for a done cell, ">" at the current position and "-" for a cell still to do. Any thread may tick
// or advance it; it redraws from the calling thread at a bounded rate and has no thread of its own.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane {

// Hours (as many digits as needed), minutes and seconds, whole seconds rounded down: "01:02:03".
std::string format_hms(std::chrono::nanoseconds duration);

// The bar's line (without a line break or cursor control). `colour` adds the terminal colour codes.
std::string render_progress(std::uint64_t position, std::uint64_t total, std::chrono::nanoseconds elapsed,
                            bool colour);

class ProgressBar {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    // Draws only when `draw` is set; by default, when standard error is a terminal.
    explicit ProgressBar(std::uint64_t total);
    ProgressBar(std::uint64_t total, bool draw);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws if the last drawing is old enough.
    void tick();
    // Advances the position.
    void inc(std::uint64_t delta = 1);
    // Sets the position to the total, draws once more and ends the line.
    void finish();
    // Writes text (a whole report) to standard error in one write, on a line of its own below the bar.
    void write_above(std::string_view text);

    std::uint64_t position() const;

  private:
    void draw_locked(Clock::time_point now);
    void redraw_if_due_locked();

    mutable std::mutex mutex_;
    const std::uint64_t total_;
    const bool draw_;
    const Clock::time_point start_;
    Clock::time_point last_draw_;
    std::uint64_t position_ = 0;
    bool line_open_ = false; // the cursor stands at the end of a drawn bar line
    bool finished_ = false;
};

} // namespace corvane
