#include "core/system_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(ControlCharacters, EveryByteAtEveryPlaceOfAWordAndOfTheTail) {
    const auto forbidden = [](int c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
    };
    EXPECT_EQ(first_forbidden_control(""), std::nullopt);
    // 19 bytes: two words read eight at a time and a tail of three read one by one.
    for (int c = 0; c < 256; ++c)
        for (std::size_t at = 0; at < 19; ++at) {
            std::string text(19, 'x');
            text[at] = static_cast<char>(c);
            if (at > 0) text[at - 1] = '\n'; // allowed ones beside it do not hide it
            const auto found = first_forbidden_control(text);
            if (forbidden(c))
                EXPECT_EQ(found, at) << c << " at " << at;
            else
                EXPECT_EQ(found, std::nullopt) << c << " at " << at;
        }
    // The first of several; bytes of multi-byte characters are never one.
    EXPECT_EQ(first_forbidden_control("\xc3\xa9\xe2\x82\xac\t\r\n ab\x7f\x01\x1f"), 11u);
    EXPECT_EQ(first_forbidden_control("# \xf0\x9f\x98\x80\x81\x9f\xff\xfe"), std::nullopt);
}

} // namespace
} // namespace corvane
