#pragma once

#include <filesystem>
#include <shell/error.hpp>
#include <string_view>

namespace shell {

// The file a page names by a path relative to one of the application's data
// folders, or an error when the path could reach outside it: empty,
// absolute, with a drive or root, with a ".." part, naming the folder
// itself, or containing a NUL character. `what` names the path in errors
// ("store path").
Result<std::filesystem::path> file_in_data_folder(const std::filesystem::path& folder,
                                                  std::string_view relative_path, std::string_view what);

}  // namespace shell
