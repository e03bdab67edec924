/*
 * Puts a package that is itself an installer into a new update folder and returns its path with
 * the kind that tells how to start it.
 */
#include "updates/package/installer_file.hpp"

#include "updates/download/file_system_error.hpp"
#include "updates/package/update_folder.hpp"

#include <shell/platform_files.hpp>

namespace quorvane::updates {

std::expected<FoundInstaller, UpdateError> write_installer_file(std::span<const std::uint8_t> package, PackageKind kind,
                                                                const std::filesystem::path& temp_root,
                                                                std::string_view package_name, std::string_view version) {
    // Every kind but Executable is taken for a Windows Installer package, so a ZipArchive must not
    // be passed in; prepare_installer unpacks those itself.
    const bool executable = kind == PackageKind::Executable;
    const auto folder = create_update_folder(temp_root, package_name, version);
    if (!folder) return std::unexpected(folder.error());
    const auto path = *folder / installer_file_name(package_name, version, executable ? ".exe" : ".msi");
    if (auto written = shell::platform::write_whole_file(path, package); !written)
        return std::unexpected(file_system_error(written.error()));
    return FoundInstaller{executable ? InstallerKind::Nsis : InstallerKind::WindowsInstaller, path};
}

}  // namespace quorvane::updates
