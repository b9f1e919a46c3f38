#pragma once
// What each thread remembers of the geometry it last asked: consecutive questions come from one cascade and lie
// close together, so the last answer or the last nearest element spares work on the next. A memo only spares
// work: it never changes an answer.
#include "core/per_thread.h"

#include <cstdint>

namespace corvane {

// A new id for a geometry being built, from 1 up, so that 0 names no geometry; copies of a geometry keep its
// id. Safe to call from any thread.
std::uint64_t next_geometry_id();

// One Memory per thread, held for one geometry at a time. Each Memory type has its own slot, so a use defines
// its own type (in its source file) and keeps it apart from every other use.
template <class Memory>
class ThreadMemo {
public:
    // The thread's memory of the geometry with this id, or null when it holds another geometry's.
    static Memory* find(std::uint64_t id) {
        Slot& slot = thread_slot();
        return slot.id == id ? &slot.memory : nullptr;
    }

    // The thread's memory of the geometry with this id, started afresh (Memory{}) when it held another's.
    static Memory& claim(std::uint64_t id) {
        Slot& slot = thread_slot();
        if (slot.id != id) {
            slot.memory = Memory{};
            slot.id = id;
        }
        return slot.memory;
    }

private:
    struct Slot {
        std::uint64_t id = 0;
        Memory memory{};
    };

    // Reached by the geometry questions of every step: it must need no first-use check.
    static Slot& thread_slot() {
        static_assert(ReachedWithoutFirstUseCheck<Slot>);
        return per_thread<Slot>();
    }
};

} // namespace corvane
