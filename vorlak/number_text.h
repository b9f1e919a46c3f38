#pragma once
// Numbers in the library's messages: the shortest decimal that reads back as the same double, laid out
// positionally without an exponent ("NaN", "inf", "-inf", "-0" for the special values). The library keeps
// its own copy so that it depends on nothing of the program.
#include <string>

namespace vorlak::detail {

std::string number_text(double value);

} // namespace vorlak::detail
