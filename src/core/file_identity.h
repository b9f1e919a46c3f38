#pragma once
// A file as the operating system knows it: the input assembly records the input file's, and the output
// refuses to write over it.
#include <cstdint>

namespace corvane {

// A file as the operating system knows it, whichever name or link reaches it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

} // namespace corvane
