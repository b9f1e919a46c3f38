#pragma once
// Reading the input file whole: its size limit, the UTF-8 check and the stop at a control character.
#include "core/file_identity.h"

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::input {

// The input's text, and the file it came from when that is a regular file.
struct InputText {
    std::string text;
    std::optional<FileIdentity> file;
    // Where reading stopped at a control character, which ends the text.
    std::optional<std::size_t> control_at;
};

// Opens the file at `path` and reads it whole. Stops the run when it cannot be opened, and, under "Could not
// convert TOML file to string.", when reading fails, the text grows beyond the size limit or is not UTF-8.
// Reading stops at the first control character that TOML forbids (see `refuse_cut_text`).
InputText read_input_text(const std::string& path);

// Stops the run when reading stopped at a control character. Called after the TOML reader has seen the text,
// so that its own refusal of the character, at its place, comes first.
void refuse_cut_text(const InputText& input);

} // namespace corvane::input
