/*
 * Hands each calling thread its own StepScratch, alive until that thread ends.
 */
#include "transport/step_scratch.h"

namespace corvane {

StepScratch& thread_scratch() {
    thread_local StepScratch scratch;
    return scratch;
}

} // namespace corvane
