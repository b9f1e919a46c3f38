#pragma once
// A fixed set of worker threads that runs batches of independent tasks. Indices are handed out one at a time
// to whichever worker is free; the caller waits for the whole batch.
#include "core/console.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace corvane {

// Where a failing task's report goes; it is handed the whole report at once.
using ReportSink = std::function<void(std::string_view)>;

// Raised on the caller's thread after a batch in which a task failed. The failing tasks have already written
// their own reports, so whoever catches this must not report again.
class BatchFailed : public std::exception {
  public:
    const char* what() const noexcept override { return "a task of the batch failed"; }
};

class WorkerPool {
  public:
    // Starts exactly num_threads workers (at least one).
    explicit WorkerPool(std::size_t num_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t size() const { return threads_.size(); }

    // Runs task(i) for i in [0, count) on the workers and returns once every started task has ended.
    // A task that throws writes its report to `report`; no further index is handed out after that, the tasks
    // still running go on to their end, and run() throws BatchFailed.
    void run(std::size_t count, const std::function<void(std::size_t)>& task,
             const ReportSink& report = write_to_stderr);

  private:
    void work();
    void stop_and_join();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable batch_ready_;
    std::condition_variable batch_done_;
    std::uint64_t generation_ = 0; // one step per batch; a worker joins each batch exactly once
    std::size_t workers_busy_ = 0;
    bool stopping_ = false;

    // The batch under way; written by run() under the lock before the workers are woken.
    const std::function<void(std::size_t)>* task_ = nullptr;
    const ReportSink* report_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
};

// Order-preserving map over [0, count): result[i] = task(i), whichever worker ran it and in whatever order
// the tasks finished.
template <class Task>
auto ordered_map(WorkerPool& pool, std::size_t count, Task&& task,
                 const ReportSink& report = write_to_stderr) {
    std::vector<std::invoke_result_t<Task&, std::size_t>> results(count);
    pool.run(
        count, [&](std::size_t i) { results[i] = task(i); }, report);
    return results;
}

} // namespace corvane
