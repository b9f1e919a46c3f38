#pragma once
// TOML keys and strings as the reading's messages show them: one quoting, one escape for each character.
#include <string>
#include <string_view>

namespace corvane {

// What a bare key is made of: ASCII letters and digits, '_' and '-'.
inline bool is_bare_key_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The text between double quotes. Double quotes, backslashes, line feeds, carriage returns and tabs are
// escaped by a backslash ("\n"), every other control character by its code in hexadecimal ("\u{1f}").
std::string quoted(std::string_view text);

// A key as the messages show it: bare when it can be written bare, else quoted.
std::string key_text(std::string_view key);

// A table's keys joined with ".", each as key_text shows it.
template <class Keys> std::string table_path_text(const Keys& keys) {
    std::string text;
    for (const auto& key : keys) {
        if (!text.empty()) text += '.';
        text += key_text(key);
    }
    return text;
}

} // namespace corvane
