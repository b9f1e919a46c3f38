/*
 * Numbers geometries from one atomic counter, so concurrent callers get distinct ids.
 */
#include "target/thread_memo.h"

#include <atomic>

namespace corvane {

std::uint64_t next_geometry_id() {
    static std::atomic<std::uint64_t> count{0};
    return ++count;
}

} // namespace corvane
