/*
 * Checks that per_thread hands each thread one instance per type, kept until that thread ends, and
 * that a compile-time trait tells which types can be reached without a first-use check.
 */
#include "core/per_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

struct Counter {
    int value = 5;
};

// Counts its destructions, so that a thread's end can be seen to free its instance.
struct Tracked {
    // Shared by all threads without a lock; the test reads it only after join, when the other
    // thread's destructors have finished.
    static inline int destroyed = 0;
    std::vector<int> held;
    ~Tracked() { ++destroyed; }
};

TEST(PerThread, EachThreadKeepsItsOwnInstanceUntilItEnds) {
    Counter& here = per_thread<Counter>();
    here.value = 1;
    EXPECT_EQ(&per_thread<Counter>(), &here);
    EXPECT_EQ(per_thread<Counter>().value, 1);

    int seen_there = 0;
    // Outlives the instance it points to, so only the address is compared and nothing is read
    // through it.
    const Counter* there = nullptr;
    std::thread([&] {
        seen_there = per_thread<Counter>().value;
        there = &per_thread<Counter>();
        per_thread<Counter>().value = 2;
        // Creates the only Tracked instance in this test; the main thread never asks for one,
        // hence the count of exactly 1.
        per_thread<Tracked>().held.push_back(1);
    }).join();
    EXPECT_EQ(seen_there, 5); // a new thread starts from the default
    EXPECT_NE(there, &here);
    EXPECT_EQ(per_thread<Counter>().value, 1);
    EXPECT_EQ(Tracked::destroyed, 1);
}

struct Plain {
    double x = 0.5;
    int list[3];
};
struct Holding {
    std::vector<double> list;
};
// Trivial to destroy, but std::stod has to run to construct it, so it cannot be
// constant-initialized.
struct BuiltAtRunTime {
    BuiltAtRunTime() : x(std::stod("1")) {}
    double x;
};
// An empty but user-provided destructor is still non-trivial and must run at thread end.
struct NonTrivialEnd {
    ~NonTrivialEnd() {}
};

TEST(PerThread, TellsWhichStateNeedsNoFirstUseCheck) {
    static_assert(ReachedWithoutFirstUseCheck<Plain>);
    static_assert(!ReachedWithoutFirstUseCheck<Holding>);
    static_assert(!ReachedWithoutFirstUseCheck<BuiltAtRunTime>);
    static_assert(!ReachedWithoutFirstUseCheck<NonTrivialEnd>);
}

} // namespace
} // namespace corvane
