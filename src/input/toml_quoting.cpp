/*
 * Turns keys and strings into the one-line form that messages show, with key_text falling back on
 * quoted.
 */
#include "input/toml_quoting.h"

#include <fmt/format.h>

namespace corvane {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast keeps UTF-8 bytes, negative where char is signed, from counting as control
            // characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string key_text(std::string_view key) {
    // An empty key starts as not bare, so it shows as "".
    bool bare = !key.empty();
    for (const char c : key) bare = bare && is_bare_key_character(c);
    return bare ? std::string(key) : quoted(key);
}

} // namespace corvane
