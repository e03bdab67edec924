#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Six characters from A-Z, a-z and 0-9, from the system's secure random source.
std::string random_folder_suffix();

// Creates a new folder "<package>-<version>-updater-<suffix>" inside
// `temp_root`. A name that already exists is never reused: whatever is in it
// was not put there by us.
std::expected<std::filesystem::path, UpdateError> create_update_folder(const std::filesystem::path& temp_root,
                                                                       std::string_view package_name,
                                                                       std::string_view version);

// "<package>-<version>-installer<extension>", the extension with its dot.
std::string installer_file_name(std::string_view package_name, std::string_view version,
                                std::string_view extension);

}  // namespace quorvane::updates
