#include "updates/install/installer_in_folder.hpp"

#include <shell/platform_files.hpp>

#include "updates/files/file_system_error.hpp"

namespace quorvane::updates {

std::expected<FoundInstaller, UpdateError> find_installer_in_folder(const std::filesystem::path& folder) {
    const auto entries = shell::platform::folder_entries(folder);
    if (!entries) return std::unexpected(file_system_error(entries.error()));
    for (const auto& entry : *entries) {
        // Only a regular file can be run: a folder named setup.exe, or a
        // device, is no installer.
        std::error_code type_error;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(entry, type_error)) ||
            type_error)
            continue;
        const auto extension = entry.extension();
        if (extension == ".exe") return FoundInstaller{InstallerKind::Nsis, entry};
        if (extension == ".msi") return FoundInstaller{InstallerKind::WindowsInstaller, entry};
    }
    return std::unexpected(UpdateError{UpdateErrorKind::ArchiveWithoutInstaller,
                                       "binary for the current target not found in the archive"});
}

}  // namespace quorvane::updates
