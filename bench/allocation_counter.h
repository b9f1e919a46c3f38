#pragma once
// Heap allocations counted over the whole program: allocation_counter.cpp replaces the global operator new, so
// a benchmark that links it can show how many allocations one iteration makes.
#include <benchmark/benchmark.h>

// Allocations made so far, by every thread.
long heap_allocations();

// The "allocations" counter of a benchmark: the allocations since `before` per iteration.
inline benchmark::Counter allocations_per_iteration(long before) {
    return benchmark::Counter(static_cast<double>(heap_allocations() - before), benchmark::Counter::kAvgIterations);
}
