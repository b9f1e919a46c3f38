#pragma once
// The program's own lines on the console: its announcements on standard output; its reports, warnings and
// progress bar on standard error.
#include <string>
#include <string_view>

namespace corvane {

// One line on standard output, passed on at once so that it comes before anything on standard error. Throws
// "Output error: could not write to standard output: {OS error}" when it cannot be written.
void print_line(const std::string& line);

// Writes text to standard error in one write, so that reports from several threads never interleave. A
// failure is passed over: there is nowhere left to report it.
void write_to_stderr(std::string_view text);

} // namespace corvane
