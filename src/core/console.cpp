/*
 * Standard output goes through the C stream and is flushed line by line; standard error goes
 * through raw write calls that bypass stdio's buffers. A failure on standard output throws an
 * Error with the system's text, while one on standard error just ends the call.
 */
#include "core/console.h"

#include "core/error.h"
#include "core/system_text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace corvane {

void occupy_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // EBADF alone means closed; a descriptor that is open is left as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Every lower descriptor is open by now, so the stand-in gets the lowest free number: this one.
        if (::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY) < 0)
            throw Error(os_error_text(errno))
                .with_context(fmt::format("Could not open /dev/null in place of the closed descriptor {}.", fd));
    }
}

void print_line(const std::string& line) {
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    // The && chain stops at the first failing call, so errno still belongs to that call here.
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
