#pragma once
// The state the program keeps per thread, and the one way it is kept.
//
// A worker follows one ion after another on its own thread, and a few things are worth keeping from one
// question to the next. Each is a type of its own, defined beside the code that uses it (this folder cannot
// know the others' types), and every thread reaches its instance through per_thread<T>() below: no other
// code declares a thread_local.
//
// What is kept, who uses it, and why:
// - rng::ThreadState (core/random.h): the generator, its draws until the next reseed, and a test's scripted
//   draws. Every sampled quantity draws from it; one per thread, so that threads draw without a lock. The
//   fixed-draw hash harness and the output tests set its state.
// - StepScratch (transport/step_scratch.h): the cascade's particle stack, the step's collision geometries
//   and cross sections, kept so that a step allocates nothing, and the last atomic spacing. The cascade
//   takes it once and passes it to every step.
// - PairLength<Length> (collision/interactions.cpp): the last pair's screening length, one per formula. A
//   cascade asks for the same few pairs at every collision, and the powers are dear.
// - SpeciesStoppingFactors (target/material.cpp): the moving atom's electronic stopping factors against
//   each target species, asked at every step; a particle keeps its Z for its whole life.
// - ThreadMemo<Memory>::Slot (target/thread_memo.h): what the thread last asked of one geometry: the 2D
//   mesh's last nearest cell and last slow nearest-cell answer, the triangle mesh's last nearest triangle
//   and ray.
// - ExactWork (target/triangle_projection.cpp): the integers of the exact nearest point on a triangle, kept
//   so that an exact answer allocates only while its numbers outgrow those of the ones before.
// All but the scratch sit below signatures that input checks, tests and benchmarks share (a screening
// length, a stopping cross section, a geometry's answer), where a parameter would run through every caller
// for no speed. The scratch belongs to the transport and is passed from the cascade down; the cascade takes
// it here because the workers run tasks by index and own nothing a task could be handed.
//
// Why this is safe: each is a cache whose kept answer is the one a fresh computation gives (found by the
// bits of its arguments or by the geometry's id) or whose kept guess only orders a search, or work space
// written before it is read, or the generator. So what one ion leaves to the next is the generator's state,
// answers equal to fresh ones and the lists' capacity: a thread's earlier ions change a result only through
// the draws. What threads share (the material, the options) is read-only.
#include <type_traits>

namespace corvane {

// The calling thread's T, default-constructed at the thread's first call and destroyed when the thread ends.
// Each use names a type of its own: two uses of one type would share one instance (so the screening lengths
// key theirs on the formula).
template <class T> T& per_thread() {
    thread_local T value;
    return value;
}

// A T made by a constant expression and destroyed trivially needs no first-use check: per_thread<T>() is
// then one address off the thread pointer. The state asked for at every draw or collision is checked to be
// so, beside its type.
template <class T>
concept ReachedWithoutFirstUseCheck = std::is_trivially_destructible_v<T> && requires {
    typename std::bool_constant<(static_cast<void>(T{}), true)>;
};

} // namespace corvane
