#include "core/console.h"

#include "core/error.h"
#include "core/system_text.h"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <unistd.h>

namespace corvane {

void print_line(const std::string& line) {
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (!written)
        throw Error(
            fmt::format("Output error: could not write to standard output: {}", os_error_text(errno)));
}

void write_to_stderr(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return; // nowhere left to report to
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace corvane
