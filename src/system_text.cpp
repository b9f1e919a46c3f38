#include "system_text.h"

#include <cstring>
#include <fmt/format.h>

namespace corvane {

std::string os_error_text(int error_number) {
    char scratch[256];
    const char* text = ::strerror_r(error_number, scratch, sizeof scratch);
    const char* name = ::strerrorname_np(error_number);
    return fmt::format("{} (os error {}, {})", text, error_number, name ? name : "unknown");
}

namespace {

// What a lead byte begins: the length of its sequence and the range that the second byte must fall in, which
// shuts out overlong forms, surrogates and code points above U+10FFFF. Length 0: not a lead byte.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead lead_of(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

} // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    for (const auto* p = begin; p < end;) {
        const Lead lead = lead_of(*p);
        const auto offset = static_cast<std::size_t>(p - begin);
        if (lead.length == 0 || end - p < lead.length) return offset;
        if (lead.length > 1) {
            if (p[1] < lead.low || p[1] > lead.high) return offset;
            for (int i = 2; i < lead.length; ++i)
                if ((p[i] & 0xC0) != 0x80) return offset;
        }
        p += lead.length;
    }
    return std::nullopt;
}

} // namespace corvane
