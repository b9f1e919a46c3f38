/*
 * Carries a fatal error's cause up through its callers, each adding a context, and turns a caught
 * exception into text that ends in a line feed.
 */
#include "core/error.h"

#include <new>

namespace corvane {

Error::Error(std::string message) : message_(std::move(message)) {}

Error& Error::with_context(std::string context) {
    contexts_.insert(contexts_.begin(), std::move(context));
    return *this;
}

std::string Error::report() const {
    if (contexts_.empty()) return message_ + "\n";
    std::string text;
    // Contexts A and B around cause M give A, B, a blank line, "Caused by:" and M.
    for (const auto& context : contexts_) text += context + "\n";
    text += "\nCaused by:\n" + message_ + "\n";
    return text;
}

std::string report_exception(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->report();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Memory error: out of memory.\n";
    return std::string(error.what()) + "\n";
}

} // namespace corvane
