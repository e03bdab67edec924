#pragma once

#include "core/path_operations.hpp"

#include <shell/error.hpp>

#include <filesystem>
#include <string_view>

namespace shell {

// The application's per-user data folder, named after its identifier:
// $XDG_DATA_HOME/<identifier> (or ~/.local/share/<identifier>) on Linux,
// %APPDATA%\<identifier> on Windows. Not created here. An identifier that is
// empty or is not a plain folder name is an error.
Result<std::filesystem::path> user_data_dir(std::string_view identifier);

// The base directories of this user and application, read from the
// environment (XDG base and user directories on Linux, the known-folder
// variables on Windows). Directories that cannot be found are left unset.
Result<PathContext> user_path_context(std::string_view identifier);

}  // namespace shell
