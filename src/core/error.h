#pragma once
// The one fatal error of the program: a cause plus the context messages that callers put in front of it.
#include <string>
#include <vector>
#include <exception>

namespace corvane {

class Error : public std::exception {
public:
    explicit Error(std::string message);

    // Puts an outer context in front of the ones already there; returns *this so it can be rethrown.
    Error& with_context(std::string context);

    const std::string& message() const noexcept { return message_; }
    // Outermost first.
    const std::vector<std::string>& contexts() const noexcept { return contexts_; }

    // The one report format: every context on its own line, outermost first, then the cause.
    std::string report() const;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::vector<std::string> contexts_;
};

// Report text for anything caught at a boundary (the entry, a worker task).
std::string report_exception(const std::exception& error);

} // namespace corvane
