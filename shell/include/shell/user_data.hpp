#pragma once

#include <filesystem>
#include <shell/error.hpp>
#include <string_view>

namespace shell {

// The application's per-user data folder, named after its identifier:
// $XDG_DATA_HOME/<identifier> (or ~/.local/share/<identifier>) on Linux,
// %APPDATA%\<identifier> on Windows. Not created here. An identifier that is
// empty or is not a plain folder name is an error.
Result<std::filesystem::path> user_data_dir(std::string_view identifier);

}  // namespace shell
