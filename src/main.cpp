#include "error.h"

#include <cstdio>
#include <exception>

int main(int, char**) {
    try {
        return 0;
    } catch (const std::exception& error) {
        const std::string report = corvane::report_exception(error);
        std::fwrite(report.data(), 1, report.size(), stderr);
        return 101;
    }
}
