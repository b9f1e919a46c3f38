#include "input/input.h"
#include "src/input_documents.h"
#include "input/input_reader.h"
#include "input/toml_view.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane {
namespace {

using binding::plain_source;
using testing::kMaterial;
using testing::kMesh0D;
using testing::kOptions;
using testing::kParticles;
using testing::refusal_of_file;
using testing::replace_first;
using testing::TempFile;

// The input file as the program reads it: in pieces, checked as they arrive, up to a limit.

const std::string kTextFailure = "Could not convert TOML file to string.\n\nCaused by:\n";
const std::string kParseFailure0D = std::string(input_text::parse_failure_break_before_eg) + "\n\nCaused by:\n";

TEST(InputText, AStreamThatNeverEndsIsStoppedAtItsFirstFaultOrAtTheLimit) {
    // NUL is valid UTF-8 but no TOML: reading stops at the first byte, which the TOML reader refuses.
    EXPECT_EQ(refusal_of_file("/dev/zero"),
              kParseFailure0D + "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nError while parsing root "
                                "table: expected keys, tables, whitespace or comments, saw '\\u0000'\n");
    // Random bytes meet a control character or malformed UTF-8 within the first few.
    const std::string random = refusal_of_file("/dev/urandom");
    EXPECT_TRUE(random.starts_with(kTextFailure + "stream did not contain valid UTF-8 (byte ") ||
                random.starts_with(kParseFailure0D + "TOML parse error at line "))
        << random;
    // Text without end, from a pipe.
    FILE* endless = ::popen("yes '# endless'", "r");
    ASSERT_NE(endless, nullptr);
    ::fcntl(::fileno(endless), F_SETPIPE_SZ, 1 << 20); // fewer, larger pieces
    const std::string pipe = "/dev/fd/" + std::to_string(::fileno(endless));
    EXPECT_EQ(refusal_of_file(pipe), kTextFailure + "Input error: input file " + pipe +
                                         " is larger than the limit of 536870912 bytes (512 MiB).\n");
    ::pclose(endless);
    // A regular file above the limit is refused by its size; this one is sparse and costs no disk.
    const TempFile big("");
    std::filesystem::resize_file(big.path(), (std::uintmax_t{512} << 20) + 1);
    EXPECT_EQ(refusal_of_file(big.path()), kTextFailure + "Input error: input file " + big.path() +
                                               " is larger than the limit of 536870912 bytes (512 MiB).\n");
}

TEST(InputText, ReadingStopsAtTheFirstControlCharacterWhichTheReaderRefusesWhereItStands) {
    const std::string document = kOptions + kMaterial + kParticles + kMesh0D;
    const std::size_t next_line = 1 + std::count(document.begin(), document.end(), '\n');
    struct Case {
        std::string what, text;
        std::size_t line, column;
    };
    std::vector<Case> cases;
    for (int c = 0; c < 0x80; ++c)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            cases.push_back({"U+" + std::to_string(c) + " in a comment",
                             document + "# note " + static_cast<char>(c) + " after\n", next_line, 8});
    cases.push_back({"NUL in a string", replace_first(document, "\"run\"", std::string("\"r\0un\"", 6)), 2, 10});
    cases.push_back({"beyond the first piece read", document + "# " + std::string(70000, 'x') + "\x1b after\n",
                     next_line, 70003});
    for (const Case& c : cases) {
        // As the TOML reader reports the text.
        std::string expected = "accepted by the TOML reader";
        try {
            (void)toml::parse(c.text);
        } catch (const toml::parse_error& failure) {
            EXPECT_EQ(failure.source().begin.line, c.line) << c.what;
            EXPECT_EQ(failure.source().begin.column, c.column) << c.what;
            const ReadError error{std::string(failure.description()), plain_source().span(failure.source()), {}};
            expected = kParseFailure0D + error_text(error, c.text) + "\n";
        }
        // Behind it malformed UTF-8, which would be refused if it were read.
        const TempFile file(c.text + "\xff\n");
        EXPECT_EQ(refusal_of_file(file.path()), expected) << c.what;
    }
    // The first fault of the file is the one reported; tab, carriage return and line feed are text.
    const TempFile utf8_first(document + "# \xff \x01\n");
    EXPECT_EQ(refusal_of_file(utf8_first.path()), kTextFailure + "stream did not contain valid UTF-8 (byte " +
                                                      std::to_string(document.size() + 3) + " of the file)\n");
    const TempFile allowed(document + "# a tab\there, CR LF after\r\n");
    EXPECT_EQ(refusal_of_file(allowed.path()), "");
}

TEST(InputText, UTF8IsCheckedAcrossThePiecesOfTheFile) {
    const std::string document = kOptions + kMaterial + kParticles + kMesh0D;
    // The document and a comment whose `tail` begins on the last byte of the first 64 KiB piece read.
    const auto padded = [&](const std::string& tail) {
        return document + "# " + std::string(65536 - document.size() - 2 - 1, 'x') + tail;
    };
    struct Case {
        std::string content;
        std::string cause; // "" when the file is read
    };
    const std::vector<Case> cases = {
        {padded("\xc3\xa9\n"), ""},               // a character split between the pieces
        {padded("\xe2\x82\xac\xf0\x9f\x98\x80\n"), ""},
        {padded("\xc3(\n"), "stream did not contain valid UTF-8 (byte 65536 of the file)\n"},
        {padded("x\xff\n"), "stream did not contain valid UTF-8 (byte 65537 of the file)\n"},
        {document + "# \xe2\x82", "stream did not contain valid UTF-8 (byte " + std::to_string(document.size() + 3) +
                                       " of the file)\n"}, // cut short by the end
    };
    for (const Case& c : cases) {
        const TempFile file(c.content);
        EXPECT_EQ(refusal_of_file(file.path()), c.cause.empty() ? "" : kTextFailure + c.cause)
            << c.content.substr(c.content.size() - 8);
    }
}

} // namespace
} // namespace corvane
