#pragma once
// Small helpers shared by the unit tests.
#include "core/error.h"

#include <functional>
#include <string>

namespace corvane::testing {

// The cause of the run-stopping error that `action` throws, or "no error".
inline std::string error_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "no error";
}

// The whole report (contexts, then cause) of the error that `action` throws, or "no error".
inline std::string error_report(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.report();
    }
    return "no error";
}

} // namespace corvane::testing
