#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::release::testing {

struct CommandResult {
    int exit_status = -1;
    std::string standard_output;
    std::string standard_error;
};

// Runs a program (no shell) with the given standard input and collects what
// it writes; the working folder is `folder`.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& standard_input,
                          const std::filesystem::path& folder);

}  // namespace quorvane::release::testing
