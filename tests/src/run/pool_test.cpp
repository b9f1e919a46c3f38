/*
 * Checks that the worker pool runs each index of a batch once, on its own threads, and returns
 * only when the started tasks are done. Tasks record what happened in atomics or under a mutex,
 * and the main thread checks them after run returns. When a task throws, its report goes to a sink
 * from the worker and the caller gets BatchFailed, after which the pool has to accept further
 * batches.
 */
#include "run/pool.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Workers may report at the same time, hence the mutex. Each text is copied because a string_view
// does not own its characters. The sink holds this object's address, so the object has to outlive
// the run.
struct CollectedReports {
    std::mutex mutex;
    std::vector<std::string> texts;
    ReportSink sink() {
        return [this](std::string_view text) {
            std::lock_guard lock(mutex);
            texts.emplace_back(text);
        };
    }
};

TEST(WorkerPool, RunsEveryIndexOnceInEveryBatch) {
    WorkerPool pool(4);
    // Covers fewer indices than workers, as many, far more, and none at all, on one pool in turn.
    for (std::size_t count : {1, 3, 4, 97, 0, 1000}) {
        std::vector<std::atomic<int>> runs(count);
        pool.run(count, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "count " << count << " i " << i;
    }
}

TEST(WorkerPool, HasExactlyTheRequestedWorkers) {
    constexpr std::size_t kThreads = 4;
    WorkerPool pool(kThreads);
    EXPECT_EQ(pool.size(), kThreads);
    // All four must be running at once to get past the rendezvous, and never more than four.
    std::atomic<std::size_t> arrived{0}, running{0}, most{0};
    std::mutex ids_mutex;
    std::vector<std::thread::id> ids;
    pool.run(4 * kThreads, [&](std::size_t i) {
        const std::size_t now = ++running;
        std::size_t seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // so the loop ends as soon as another thread has stored one at least as large.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        if (i < kThreads) {
            ++arrived;
            // The deadline turns a pool with too few workers into a failed check instead of an
            // endless wait.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (arrived.load() < kThreads && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        {
            std::lock_guard lock(ids_mutex);
            ids.push_back(std::this_thread::get_id());
        }
        --running;
    });
    EXPECT_EQ(arrived.load(), kThreads);
    EXPECT_EQ(most.load(), kThreads);
    std::sort(ids.begin(), ids.end());
    // unique removes only neighbouring duplicates, so the ids are sorted first. What remains is
    // the number of distinct threads.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()) - ids.begin(), static_cast<std::ptrdiff_t>(kThreads));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 0) << "the caller only waits";
}

TEST(WorkerPool, OrderedMapKeepsIndexOrder) {
    WorkerPool pool(8);
    // Index i yields i % 4 items; uneven work makes tasks finish out of order.
    auto task = [](std::size_t i) {
        if (i % 7 == 0) std::this_thread::sleep_for(1ms);
        std::vector<std::size_t> items;
        for (std::size_t k = 0; k < i % 4; ++k)
            items.push_back(10 * i + k);
        return items;
    };
    // The reference comes from a plain loop: index 3 gives 30, 31, 32 and index 4 gives nothing.
    // Index 0 sleeps, so later ones can finish before it.
    std::vector<std::vector<std::size_t>> serial;
    for (std::size_t i = 0; i < 200; ++i)
        serial.push_back(task(i));
    EXPECT_EQ(ordered_map(pool, 200, task), serial);
}

TEST(WorkerPool, FailingTaskReportsRunningTasksFinishAndTheBatchFails) {
    WorkerPool pool(4);
    CollectedReports reports;
    std::atomic<bool> failed{false};
    std::atomic<int> slow_finished{0};
    std::atomic<int> started{0};
    auto task = [&](std::size_t i) {
        ++started;
        if (i == 0) {
            // Already running when the failure comes: it must still get to its end.
            while (!failed.load())
                std::this_thread::yield();
            // Leaves time for a run that did not wait for its tasks to return early; slow_finished
            // would then still be 0.
            std::this_thread::sleep_for(20ms);
            ++slow_finished;
            return;
        }
        if (i == 1) {
            failed = true;
            throw Error("Input error: incident energy -1; must be greater than zero.");
        }
        if (i == 2) throw Error("Numerical error: second failure.");
        // Slows the remaining tasks so that the failure is noticed long before all 1000 indices
        // could have been started.
        std::this_thread::sleep_for(1ms);
    };
    EXPECT_THROW(pool.run(1000, task, reports.sink()), BatchFailed);
    EXPECT_EQ(slow_finished.load(), 1);
    EXPECT_LT(started.load(), 1000) << "no index is handed out once a task has failed";
    // Each failing task wrote its own whole report (the second one may or may not have started).
    ASSERT_GE(reports.texts.size(), 1u);
    ASSERT_LE(reports.texts.size(), 2u);
    EXPECT_NE(std::find(reports.texts.begin(), reports.texts.end(),
                        "Input error: incident energy -1; must be greater than zero.\n"),
              reports.texts.end());
    // The pool still serves the next batch.
    std::atomic<int> runs{0};
    pool.run(
        10, [&](std::size_t) { ++runs; }, reports.sink());
    EXPECT_EQ(runs.load(), 10);
}

TEST(WorkerPool, NoKindOfExceptionEscapesAWorker) {
    WorkerPool pool(2);
    const struct {
        // Each case throws inside the worker: the project's own error, a standard exception, and
        // an int that no handler for std::exception would catch. An exception leaving a thread
        // function would end the process.
        void (*raise)();
        const char* report;
    } cases[] = {
        {[] { throw Error("Geometry error: x."); }, "Geometry error: x.\n"},
        {[] { throw std::bad_alloc(); }, "Memory error: out of memory.\n"},
        {[] { throw 42; }, "Unknown failure in a worker thread.\n"},
    };
    for (const auto& c : cases) {
        CollectedReports reports;
        EXPECT_THROW(pool.run(
                         1, [&](std::size_t) { c.raise(); }, reports.sink()),
                     BatchFailed);
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_EQ(reports.texts[0], c.report);
    }
}

TEST(WorkerPool, ContextOfAnErrorTravelsInOneReport) {
    WorkerPool pool(3);
    CollectedReports reports;
    auto task = [](std::size_t) {
        Error error("cause");
        throw error.with_context("outer");
    };
    EXPECT_THROW(pool.run(1, task, reports.sink()), BatchFailed);
    ASSERT_EQ(reports.texts.size(), 1u);
    // Compared with the report of an equal error built here, so the test does not depend on the
    // layout of the text.
    EXPECT_EQ(reports.texts[0], Error("cause").with_context("outer").report());
}

} // namespace
} // namespace corvane
