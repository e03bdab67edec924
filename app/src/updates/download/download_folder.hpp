#pragma once

// Where packages are downloaded before they are checked: one folder per
// user and product below the user's temporary folder, readable by nobody
// else, with one folder per version inside it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// "<package>-downloads", with "-<user id>" where the temporary folder is
// shared between users.
std::filesystem::path downloads_root(const std::filesystem::path& temp_root, std::string_view package_name);

// The version's folder, made when missing. A root that is a link, not a
// folder, or not the user's own is refused: someone else put it there.
std::expected<std::filesystem::path, UpdateError> open_download_folder(const std::filesystem::path& temp_root,
                                                                       std::string_view package_name,
                                                                       std::string_view version);

// Removes the version's folder and, when nothing else is left, the root.
void discard_download_folder(const std::filesystem::path& temp_root, std::string_view package_name,
                             std::string_view version);

// Removes the folders of every version but `keep`, and `keep`'s too when
// it has not been touched for `max_age`.
void remove_stale_download_folders(const std::filesystem::path& temp_root, std::string_view package_name,
                                   const std::optional<std::string>& keep, std::chrono::hours max_age);

inline constexpr std::chrono::hours download_folder_max_age{24 * 14};

}  // namespace quorvane::updates
