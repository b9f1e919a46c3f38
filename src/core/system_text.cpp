#include "core/system_text.h"

#include <bit>
#include <cstdint>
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

// The first byte from `at` on that is not ASCII, or the end; eight bytes at a time.
std::size_t end_of_ascii(std::string_view text, std::size_t at) {
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

} // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const Lead lead = lead_of(*p);
    if (lead.length == 0 || text.size() - at < static_cast<std::size_t>(lead.length)) return 0;
    if (lead.length > 1) {
        if (p[1] < lead.low || p[1] > lead.high) return 0;
        for (int i = 2; i < lead.length; ++i)
            if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return static_cast<std::size_t>(lead.length);
}

namespace {

// Whether the bytes from `at` to the end could still become a well-formed sequence.
bool unfinished_sequence(std::string_view text, std::size_t at) {
    const Lead lead = lead_of(static_cast<unsigned char>(text[at]));
    const std::size_t have = text.size() - at;
    if (lead.length == 0 || have >= static_cast<std::size_t>(lead.length)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    if (have > 1 && (p[1] < lead.low || p[1] > lead.high)) return false;
    for (std::size_t i = 2; i < have; ++i)
        if ((p[i] & 0xC0) != 0x80) return false;
    return true;
}

} // namespace

std::optional<std::size_t> Utf8Check::next(std::string_view text) {
    while (checked_ < text.size()) {
        checked_ = end_of_ascii(text, checked_);
        if (checked_ == text.size()) break;
        const std::size_t length = utf8_sequence_length(text, checked_);
        if (length == 0) {
            if (unfinished_sequence(text, checked_)) return std::nullopt;
            return checked_;
        }
        checked_ += length;
    }
    return std::nullopt;
}

std::optional<std::size_t> Utf8Check::finish(std::string_view text) const {
    if (checked_ < text.size()) return checked_;
    return std::nullopt;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;

// The high bit of each byte of `word` that equals `value`; exact, no carry crosses a byte.
std::uint64_t bytes_equal(std::uint64_t word, unsigned char value) {
    const std::uint64_t diff = word ^ (kOnes * value);
    return ~(((diff & kLowBits) + kLowBits) | diff) & kHighBits;
}

// The high bit of each byte of `word` below 0x20; bytes from 0x80 up are not.
std::uint64_t bytes_below_space(std::uint64_t word) {
    return ~(((word & kLowBits) + kOnes * 0x60) | word) & kHighBits;
}

bool forbidden_control(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// The high bit of each byte of `word` that is a forbidden control character.
std::uint64_t forbidden_bytes(std::uint64_t word) {
    const std::uint64_t allowed = bytes_equal(word, '\t') | bytes_equal(word, '\n') | bytes_equal(word, '\r');
    return (bytes_below_space(word) & ~allowed) | bytes_equal(word, 0x7F);
}

std::uint64_t word_at(std::string_view text, std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word;
}

} // namespace

// Eight bytes at a time: a large input is almost all digits, blanks and line feeds.
std::optional<std::size_t> first_forbidden_control(std::string_view text) {
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        if (const std::uint64_t found = forbidden_bytes(word_at(text, at))) {
            const bool little = std::endian::native == std::endian::little;
            const int bit = little ? std::countr_zero(found) : std::countl_zero(found);
            return at + static_cast<std::size_t>(bit / 8);
        }
    }
    for (; at < text.size(); ++at)
        if (forbidden_control(static_cast<unsigned char>(text[at]))) return at;
    return std::nullopt;
}

// The whole text as one piece of a stream that ends with it.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    Utf8Check check;
    if (const auto at = check.next(text)) return at;
    return check.finish(text);
}

} // namespace corvane
