#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::testing {

struct ProgramResult {
    // The exit status; -1 when the program could not be started or did not exit normally.
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs a program found on PATH in `folder`, without a shell, feeding it `input` on standard input
// and collecting what it writes to standard output and standard error.
ProgramResult runProgram(const std::filesystem::path& folder, std::vector<std::string> arguments,
    std::string_view input = {});

}
