/*
 * Checks the text of a progress line for given counts and elapsed time, and the counter behind it
 * under concurrent use. render_progress takes the time as an argument, so each line can be
 * compared exactly without a clock.
 */
#include "run/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using std::chrono::seconds;

// Builds the expected bar: cells(13, 27) is 13 '#', one '>' and 26 '-'. With nothing left there is
// no '>' either.
std::string cells(std::size_t done, std::size_t rest) {
    std::string text(done, '#');
    if (rest > 0) text += '>' + std::string(rest - 1, '-');
    return text;
}

TEST(ProgressRender, Table) {
    // The second time is the estimate for the rest, elapsed time times remaining over done: 10 s *
    // 2 / 1 = 20 s. At position 0 it is shown as zero.
    const struct {
        std::uint64_t position, total;
        seconds elapsed;
        std::string line;
    } cases[] = {
        {0, 10, seconds(0), "[00:00:00][" + cells(0, 40) + "][00:00:00] 0%"},
        // Half done after 1 h 1 min 1 s: as long again to go.
        {5, 10, seconds(3661), "[01:01:01][" + cells(20, 20) + "][01:01:01] 50%"},
        // 40/3 cells and 100/3 percent round down; 2 ions to go at 10 s each.
        {1, 3, seconds(10), "[00:00:10][" + cells(13, 27) + "][00:00:20] 33%"},
        {39, 40, seconds(39), "[00:00:39][" + cells(39, 1) + "][00:00:01] 97%"},
        {10, 10, seconds(59), "[00:00:59][" + cells(40, 0) + "][00:00:00] 100%"},
        // Beyond 99 hours the hours just grow.
        {1, 2, seconds(360000), "[100:00:00][" + cells(20, 20) + "][100:00:00] 50%"},
        // Counts too large for position * 100 in 64 bits.
        {std::uint64_t(1) << 62, std::uint64_t(1) << 63, seconds(1),
         "[00:00:01][" + cells(20, 20) + "][00:00:01] 50%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render_progress(c.position, c.total, c.elapsed, false), c.line);
}

TEST(ProgressRender, DonePartCyanRestBlue) {
    // The '>' belongs to the rest and takes its colour, and the reset comes before the closing
    // bracket.
    EXPECT_EQ(render_progress(1, 4, seconds(0), true),
              "[00:00:00][\x1b[36m" + cells(10, 0) + "\x1b[34m" + cells(0, 30) + "\x1b[0m][00:00:00] 25%");
}

TEST(ProgressBar, CountsFromManyThreadsAndFinishesAtTheTotal) {
    // The total is twice the 8 * 500 = 4000 increments, so finish has to move the position itself.
    // The count of 4000 also shows that tick does not advance it.
    ProgressBar bar(8000, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                bar.tick();
                bar.inc();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bar.position(), 4000u);
    bar.finish();
    EXPECT_EQ(bar.position(), 8000u);
}

} // namespace
} // namespace corvane
