#pragma once

#include <expected>
#include <filesystem>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// The running program's own file.
std::expected<std::filesystem::path, UpdateError> current_executable_path();

// The folder that holds the program, where an update would be installed.
std::expected<std::filesystem::path, UpdateError> install_location_of(
    const std::filesystem::path& executable);

}  // namespace quorvane::updates
