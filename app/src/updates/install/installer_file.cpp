#include "updates/install/installer_file.hpp"

#include <system_error>

#include "updates/files/file_system_error.hpp"
#include "updates/install/update_folder.hpp"

namespace quorvane::updates {

std::expected<FoundInstaller, UpdateError> move_installer_file(const std::filesystem::path& package,
                                                               PackageKind kind,
                                                               const std::filesystem::path& temp_root,
                                                               std::string_view package_name,
                                                               std::string_view version) {
    const bool executable = kind == PackageKind::Executable;
    const auto folder = create_update_folder(temp_root, package_name, version);
    if (!folder) return std::unexpected(folder.error());
    const auto path = *folder / installer_file_name(package_name, version, executable ? ".exe" : ".msi");
    std::error_code error;
    std::filesystem::rename(package, path, error);
    if (error) {
        // Another file system: the bytes have to be copied.
        error.clear();
        std::filesystem::copy_file(package, path, error);
        if (error) return std::unexpected(file_system_error(error));
    }
    return FoundInstaller{executable ? InstallerKind::Nsis : InstallerKind::WindowsInstaller, path};
}

}  // namespace quorvane::updates
