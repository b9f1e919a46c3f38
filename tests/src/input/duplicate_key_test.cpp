#include "input/duplicate_key.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace corvane;

// A key written twice is known only by the TOML reader's English words. Should a new version of the reader
// word one kind of redefinition otherwise, that refusal would lose the key's name without an error; this
// names the kind and the new words instead.
TEST(ReaderWording, EveryKindOfRedefinitionIsRecognisedAndNamed) {
    struct Case {
        std::string kind;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a value written twice", "a = 1\na = 2\n", "duplicate key `a` in document root"},
        {"a value written twice in an inline table", "x = {a = 1, a = 2}\n",
         "duplicate key `a` in table `x`"},
        {"a value, then a dotted key through it", "a = 1\na.b = 2\n", "duplicate key `a` in document root"},
        {"a table header written twice", "[a]\n[a]\n", "duplicate key `a` in document root"},
        {"a value, then a table header", "a = 1\n[a]\n", "duplicate key `a` in document root"},
        {"a value, then a table header through it", "a = 1\n[a.b]\n", "duplicate key `a` in document root"},
        {"a table, then an array of tables", "[a]\n[[a]]\n", "duplicate key `a` in document root"},
        {"a closed inline table opened again", "x = {p = 1}\n[x.q]\n", "duplicate key `x` in document root"},
    };
    for (const Case& c : cases) {
        try {
            (void)toml::parse(c.text);
            ADD_FAILURE() << "The TOML reader accepts " << c.kind << ".";
        } catch (const toml::parse_error& failure) {
            const std::string_view words = failure.description();
            const bool known = std::ranges::any_of(kRedefinitionWords, [&](std::string_view redefinition) {
                return words.find(redefinition) != std::string_view::npos;
            });
            EXPECT_TRUE(known) << "The TOML reader's refusal of " << c.kind
                               << " holds none of kRedefinitionWords now: \"" << words << "\".";
            const toml::source_position& at = failure.source().begin;
            const auto duplicate = find_duplicate_key(c.text, words, at.line, at.column);
            ASSERT_TRUE(duplicate) << c.kind;
            EXPECT_EQ(duplicate->message, c.message) << c.kind;
        }
    }
}
