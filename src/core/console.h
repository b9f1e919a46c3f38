#pragma once
// The program's own lines on the console: its announcements on standard output; its reports, warnings and
// progress bar on standard error.
#include <string>
#include <string_view>

namespace corvane {

// A process started with descriptor 0, 1 or 2 closed hands that number to the first file it opens, and what
// goes to standard error would then land in an output file. Gives each closed one a stand-in on /dev/null:
// standard input and standard output read-only (a write to standard output still fails, as on a closed one),
// standard error for writing (the reports are lost, nothing else). Throws when /dev/null cannot be opened.
// Called before the program opens anything.
void occupy_closed_standard_descriptors();

// One line on standard output, passed on at once so that it comes before anything on standard error. Throws
// "Output error: could not write to standard output: {OS error}" when it cannot be written.
void print_line(const std::string& line);

// Writes text to standard error in one write, so that reports from several threads never interleave. A
// failure is passed over: there is nowhere left to report it.
void write_to_stderr(std::string_view text);

} // namespace corvane
