/*
 * Finds the installer in a folder, judging by file extension alone.
 */
#include "updates/package/installer_in_folder.hpp"

#include "updates/package/file_system_error.hpp"

namespace quorvane::updates {

// Looks at the folder's own entries, not at subfolders, and takes the first match in the order the
// system lists them. The comparison is exact, so "Setup.EXE" does not match.
std::expected<FoundInstaller, UpdateError> find_installer_in_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const auto extension = it->path().extension();
        if (extension == ".exe") return FoundInstaller{InstallerKind::Nsis, it->path()};
        if (extension == ".msi") return FoundInstaller{InstallerKind::WindowsInstaller, it->path()};
    }
    // A failed open or step also ends the loop, so the error is looked at before the installer is
    // reported missing.
    if (error) return std::unexpected(file_system_error(error));
    return std::unexpected(UpdateError{UpdateErrorKind::ArchiveWithoutInstaller,
                                       "binary for the current target not found in the archive"});
}

}  // namespace quorvane::updates
