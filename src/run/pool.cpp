/*
 * Workers sleep until the generation number moves on, then draw indices from one shared counter
 * until it passes the batch's count or a task has failed. run() publishes the batch under the
 * mutex, wakes the workers and sleeps until the last of them has checked out. Its pointers to the
 * caller's task and sink therefore outlive their use. There is room for one batch at a time, so
 * run() must not be called from two threads at once or from inside a task.
 */
#include "run/pool.h"

#include "core/error.h"

#include <string>

namespace corvane {

namespace {

// Called inside a catch block: hands the report of the exception in flight to the sink. Nothing escapes, not
// even a failure to build the report.
void report_current_exception(const ReportSink& report) noexcept {
    // The inner try rethrows to sort the failure by type; the outer one catches what building the
    // report or the sink itself throws.
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            report(report_exception(error));
        } catch (...) {
            report("Unknown failure in a worker thread.\n");
        }
    } catch (...) {
        write_to_stderr("Memory error: out of memory.\n");
    }
}

} // namespace

WorkerPool::WorkerPool(std::size_t num_threads) {
    if (num_threads == 0) num_threads = 1;
    try {
        threads_.reserve(num_threads);
        for (std::size_t i = 0; i < num_threads; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::exception& error) {
        // No destructor runs for a half-built pool, and destroying a joinable std::thread ends the
        // program, so the threads already started are joined here.
        stop_and_join();
        throw Error(error.what()).with_context("Could not start the worker threads.");
    }
}

WorkerPool::~WorkerPool() {
    stop_and_join();
}

void WorkerPool::stop_and_join() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    batch_ready_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task,
                     const ReportSink& report) {
    if (count == 0) return;
    std::unique_lock lock(mutex_);
    task_ = &task;
    report_ = &report;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    workers_busy_ = threads_.size();
    ++generation_;
    batch_ready_.notify_all();
    batch_done_.wait(lock, [this] { return workers_busy_ == 0; });
    task_ = nullptr;
    report_ = nullptr;
    if (failed_.load(std::memory_order_relaxed)) throw BatchFailed();
}

void WorkerPool::work() {
    std::uint64_t seen = 0;
    for (;;) {
        std::unique_lock lock(mutex_);
        batch_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const auto& task = *task_;
        const auto& report = *report_;
        const std::size_t count = count_;
        lock.unlock();

        while (!failed_.load(std::memory_order_relaxed)) {
            // Relaxed order is enough: the addition alone makes indices unique, and the mutex
            // taken at check-out makes the results visible to the caller. The counter overshoots:
            // 4 workers on 10 tasks leave it at 14.
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) break;
            try {
                task(i);
            } catch (...) {
                // Raised before the report is written, so that the other workers stop drawing
                // indices meanwhile.
                failed_.store(true, std::memory_order_relaxed);
                report_current_exception(report);
            }
        }

        lock.lock();
        // A worker that got no index checks out too, since run() waits for all of them.
        if (--workers_busy_ == 0) batch_done_.notify_one();
    }
}

} // namespace corvane
