#pragma once

#include "core/path_operations.hpp"

#include <shell/error.hpp>
#include <shell/user_data.hpp>

#include <filesystem>
#include <string_view>

namespace shell {

// The base directories of this user and application, read from the
// environment (XDG base and user directories on Linux, the known-folder
// variables on Windows). Directories that cannot be found are left unset.
Result<PathContext> user_path_context(std::string_view identifier);

}  // namespace shell
