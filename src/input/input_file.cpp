#include "input/input_file.h"

#include "core/error.h"
#include "core/system_text.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::input {

namespace {

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Ten times a large real input (a plane mesh of a million triangles is about 50 MB of text): a device or a
// pipe that never ends is stopped before it takes the memory.
constexpr std::size_t kLargestInput = std::size_t{512} << 20;

[[noreturn]] void refuse_text(std::string cause) {
    Error error(std::move(cause));
    throw error.with_context("Could not convert TOML file to string.");
}

[[noreturn]] void refuse_size(const std::string& path) {
    refuse_text(fmt::format("Input error: input file {} is larger than the limit of {} bytes (512 MiB).", path,
                            kLargestInput));
}

[[noreturn]] void refuse_utf8(std::size_t at) {
    refuse_text(fmt::format("stream did not contain valid UTF-8 (byte {} of the file)", at + 1));
}

} // namespace

// The UTF-8 check runs on every piece as it arrives: random bytes are refused at once. Reading stops at the
// first control character that TOML forbids, the last byte of the text then, which leaves its refusal to the
// TOML reader, in its words and at its place; a stream of NUL bytes ends there.
InputText read_input_text(const std::string& path) {
    File file(path);
    if (file.fd() < 0)
        throw Error(fmt::format("Input errror: could not open input file {}.: {}", path, os_error_text(errno)));
    InputText input;
    std::string& text = input.text;
    struct stat status {};
    if (::fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode)) {
        if (static_cast<std::uintmax_t>(status.st_size) > kLargestInput) refuse_size(path);
        text.reserve(static_cast<std::size_t>(status.st_size));
        input.file = FileIdentity{status.st_dev, status.st_ino};
    }
    Utf8Check utf8;
    char buffer[1 << 16];
    while (!input.control_at) {
        const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            refuse_text(os_error_text(errno));
        }
        if (static_cast<std::size_t>(count) > kLargestInput - text.size()) refuse_size(path);
        const std::size_t piece = text.size();
        text.append(buffer, static_cast<std::size_t>(count));
        if (const auto at = first_forbidden_control(std::string_view(text).substr(piece))) {
            input.control_at = piece + *at;
            text.resize(*input.control_at + 1);
        }
        if (const auto at = utf8.next(text)) refuse_utf8(*at);
    }
    if (const auto at = utf8.finish(text)) refuse_utf8(*at);
    return input;
}

// The TOML reader refuses every such character; a text cut short must never be taken for the whole.
void refuse_cut_text(const InputText& input) {
    if (input.control_at)
        refuse_text(fmt::format("control character U+{:04X} at byte {} of the file",
                                static_cast<unsigned char>(input.text.back()), *input.control_at + 1));
}

} // namespace corvane::input
