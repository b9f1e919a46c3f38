/*
 * Follows one per-thread slot through claim, reuse, replacement and use from a second thread. The
 * steps build on each other: each expectation depends on which id last claimed the slot.
 */
#include "target/thread_memo.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane {
namespace {

// The default 7 differs from every value written below, so reading it proves a fresh object.
struct Memory {
    int value = 7;
};

TEST(ThreadMemo, HoldsOneGeometryAtATimeForEachThread) {
    const std::uint64_t a = next_geometry_id(), b = next_geometry_id();
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, b);

    EXPECT_EQ(ThreadMemo<Memory>::find(a), nullptr);
    ThreadMemo<Memory>::claim(a).value = 1;
    ASSERT_NE(ThreadMemo<Memory>::find(a), nullptr);
    EXPECT_EQ(ThreadMemo<Memory>::find(a)->value, 1);
    EXPECT_EQ(ThreadMemo<Memory>::claim(a).value, 1); // claimed again: kept
    EXPECT_EQ(ThreadMemo<Memory>::find(b), nullptr);

    // Another geometry starts afresh and takes the slot.
    EXPECT_EQ(ThreadMemo<Memory>::claim(b).value, 7);
    ThreadMemo<Memory>::claim(b).value = 2;
    EXPECT_EQ(ThreadMemo<Memory>::find(a), nullptr);

    // Another thread has a slot of its own.
    int seen_there = 0;
    bool found_there = true;
    // Joining at once ends the other thread before its results are read, so the captured locals
    // need no lock.
    std::thread([&] {
        found_there = ThreadMemo<Memory>::find(b) != nullptr;
        ThreadMemo<Memory>::claim(b).value = 3;
        seen_there = ThreadMemo<Memory>::find(b)->value;
    }).join();
    EXPECT_FALSE(found_there);
    EXPECT_EQ(seen_there, 3);
    EXPECT_EQ(ThreadMemo<Memory>::find(b)->value, 2);
}

} // namespace
} // namespace corvane
