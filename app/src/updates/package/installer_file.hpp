#pragma once

#include "updates/package/installer_in_folder.hpp"
#include "updates/package/package_kind.hpp"
#include "updates/update_types.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

namespace quorvane::updates {

// Writes a bare setup program (`kind` Executable) or Windows Installer
// package (CompoundFile) as "<package>-<version>-installer.exe" or ".msi"
// into a new update folder below `temp_root`.
std::expected<FoundInstaller, UpdateError> write_installer_file(std::span<const std::uint8_t> package, PackageKind kind,
                                                                const std::filesystem::path& temp_root,
                                                                std::string_view package_name, std::string_view version);

}  // namespace quorvane::updates
