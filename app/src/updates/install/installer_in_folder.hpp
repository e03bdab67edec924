#pragma once

#include <expected>
#include <filesystem>

#include "updates/install/installer_command.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

struct FoundInstaller {
    InstallerKind kind;
    std::filesystem::path path;
};

// The first entry directly inside `folder`, in the order the file system
// lists them, whose extension is exactly "exe" (NSIS) or "msi" (Windows
// Installer). Subfolders are not searched and case matters.
std::expected<FoundInstaller, UpdateError> find_installer_in_folder(const std::filesystem::path& folder);

}  // namespace quorvane::updates
