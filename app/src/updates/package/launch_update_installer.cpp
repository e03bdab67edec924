/*
 * Turns a package in memory into an installer on disk and starts it. prepare_installer recognises
 * the package by its first bytes and either unpacks an archive and looks for an installer in it or
 * writes the package out as it is. launch_update_installer builds the command from what was found
 * and hands over to it. The signature is not checked here, so that has to happen before the call.
 */
#include "updates/package/launch_update_installer.hpp"

#include "updates/package/installer_file.hpp"
#include "updates/package/package_kind.hpp"
#include "updates/package/update_folder.hpp"
#include "updates/package/zip_extraction.hpp"

#include "updates/flow/update_log.hpp"

#include <shell/platform.hpp>

#include <spdlog/spdlog.h>

namespace quorvane::updates {

std::expected<FoundInstaller, UpdateError> prepare_installer(std::span<const std::uint8_t> package,
                                                             const std::filesystem::path& temp_root,
                                                             std::string_view package_name, std::string_view version) {
    const auto kind = recognise_package(package);
    // An unknown format ends here, before any folder is created.
    if (!kind) return std::unexpected(UpdateError{UpdateErrorKind::PackageFormat, "invalid updater binary format"});

    if (*kind == PackageKind::ZipArchive) {
        // The archive is checked before the folder is made, so a refused one leaves no empty
        // folder behind.
        auto archive = CheckedZipArchive::open(package);
        if (!archive) return std::unexpected(archive.error());
        const auto folder = create_update_folder(temp_root, package_name, version);
        if (!folder) return std::unexpected(folder.error());
        if (auto unpacked = archive->unpack_into(*folder); !unpacked) return std::unexpected(unpacked.error());
        return find_installer_in_folder(*folder);
    }

    // Only the two bare kinds are left here, as an archive has returned above.
    return write_installer_file(package, *kind, temp_root, package_name, version);
}

UpdateError launch_update_installer(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    // An empty temp folder path comes back from here as an error, because create_update_folder
    // refuses it.
    const auto installer =
        prepare_installer(package, shell::platform::user_temp_dir(), update.package_name, update.version);
    if (!installer) return installer.error();
    const auto command = installer_command(installer->kind, installer->path, update.install_mode,
                                           update.installer_args, update.launch_args,
                                           shell::platform::environment("SYSTEMROOT"));
    // The update log's records, when the program keeps them; the argument
    // itself may be private, so only its position is recorded.
    if (const auto log = spdlog::get(update_log_target)) {
        for (const std::size_t position : command.withheld_arguments)
            log->warn("argument {} of the program is not handed on to the installer, which would misread it",
                      position);
    }
    hand_off_to_installer(command, update.before_exit);
}

}  // namespace quorvane::updates
