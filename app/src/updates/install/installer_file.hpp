#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "updates/install/installer_in_folder.hpp"
#include "updates/install/package_kind.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Moves a verified bare setup program (`kind` Executable) or Windows
// Installer package (CompoundFile) on disk into a new update folder below
// `temp_root` as "<package>-<version>-installer.exe" or ".msi"; it is copied
// instead when the folder is on another file system. A failed move or copy
// leaves the new folder behind.
std::expected<FoundInstaller, UpdateError> move_installer_file(const std::filesystem::path& package,
                                                               PackageKind kind,
                                                               const std::filesystem::path& temp_root,
                                                               std::string_view package_name,
                                                               std::string_view version);

}  // namespace quorvane::updates
