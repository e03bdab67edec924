#pragma once

// Where packages are downloaded before they are checked: one folder per
// user and product, readable by nobody else, with one folder per version
// inside it. Other users can create names in the temporary folder too, so
// the one there serves only while it is the user's own; when someone else
// got there first, the user's cache folder takes its place. Nothing is
// made, entered or removed in a folder that is not the user's own.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates {

struct DownloadPlaces {
    std::filesystem::path temp_root;  // the user's temporary folder: tried first
    std::filesystem::path own_root;   // a folder no other user can reach: the fallback
};

// The user's temporary and cache folders.
DownloadPlaces user_download_places();

// "<package>-downloads" in the temporary folder, with "-<user id>" where
// that folder is shared between users.
std::filesystem::path downloads_root(const std::filesystem::path& temp_root, std::string_view package_name);
// "<package>-downloads" in the fallback folder.
std::filesystem::path own_downloads_root(const std::filesystem::path& own_root,
                                         std::string_view package_name);

// The version's folder, made when missing, in the first place whose root
// is the user's own. When neither is, the error names each folder and what
// is wrong with it.
std::expected<std::filesystem::path, UpdateError> open_download_folder(const DownloadPlaces& places,
                                                                       std::string_view package_name,
                                                                       std::string_view version);

// Removes the version's folder and, when nothing else is left, its root.
void discard_download_folder(const DownloadPlaces& places, std::string_view package_name,
                             std::string_view version);
// The same for the folder that holds this downloaded package file.
void discard_downloaded_package(const std::filesystem::path& package_file);

// Removes the folders of every version but `keep`, and `keep`'s too when
// it has not been touched for `max_age`.
void remove_stale_download_folders(const DownloadPlaces& places, std::string_view package_name,
                                   const std::optional<std::string>& keep, std::chrono::hours max_age);

inline constexpr std::chrono::hours download_folder_max_age{24 * 14};

}  // namespace quorvane::updates
