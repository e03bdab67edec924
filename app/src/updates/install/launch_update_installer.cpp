#include "updates/install/launch_update_installer.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <shell/platform.hpp>
#include <span>
#include <system_error>

#include "updates/files/disk_space.hpp"
#include "updates/files/file_system_error.hpp"
#include "updates/flow/update_log.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/install/installer_file.hpp"
#include "updates/install/package_kind.hpp"
#include "updates/install/update_folder.hpp"
#include "updates/install/zip_extraction.hpp"

namespace quorvane::updates {

namespace {

UpdateError cancelled_error() { return UpdateError{UpdateErrorKind::Cancelled, "update download cancelled"}; }

// Removes a folder this step made when the step does not finish, so a
// cancel leaves nothing behind.
class FolderUndo {
public:
    explicit FolderUndo(std::filesystem::path folder) : folder_(std::move(folder)) {}
    FolderUndo(const FolderUndo&) = delete;
    FolderUndo& operator=(const FolderUndo&) = delete;
    ~FolderUndo() {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void keep() { folder_.clear(); }

private:
    std::filesystem::path folder_;
};

std::expected<std::array<std::uint8_t, 8>, UpdateError> first_bytes(const std::filesystem::path& file,
                                                                    std::size_t& count) {
    std::array<std::uint8_t, 8> bytes{};
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(file_system_error(std::make_error_code(std::errc::io_error)));
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    count = static_cast<std::size_t>(in.gcount());
    return bytes;
}

}  // namespace

std::expected<FoundInstaller, UpdateError> prepare_installer_from_file(
    const std::filesystem::path& package, const std::filesystem::path& temp_root,
    std::string_view package_name, std::string_view version, const std::function<bool()>& cancelled) {
    const auto is_cancelled = [&] { return cancelled && cancelled(); };
    std::size_t count = 0;
    const auto head = first_bytes(package, count);
    if (!head) return std::unexpected(head.error());
    const auto kind = recognise_package(std::span(head->data(), count));
    if (!kind)
        return std::unexpected(UpdateError{UpdateErrorKind::PackageFormat, "invalid updater binary format"});
    if (is_cancelled()) return std::unexpected(cancelled_error());

    if (*kind == PackageKind::ZipArchive) {
        auto archive = CheckedZipArchive::open_file(package);
        if (!archive) return std::unexpected(archive.error());
        if (auto missing = missing_disk_space(temp_root, archive->declared_bytes()))
            return std::unexpected(*missing);
        const auto folder = create_update_folder(temp_root, package_name, version);
        if (!folder) return std::unexpected(folder.error());
        FolderUndo undo(*folder);
        if (auto unpacked = archive->unpack_into(*folder, cancelled); !unpacked) {
            // Only a cancel takes back what was unpacked: a failure may leave it.
            if (unpacked.error().kind != UpdateErrorKind::Cancelled) undo.keep();
            return std::unexpected(unpacked.error());
        }
        if (is_cancelled()) return std::unexpected(cancelled_error());
        undo.keep();
        return find_installer_in_folder(*folder);
    }

    const auto installer = move_installer_file(package, *kind, temp_root, package_name, version);
    if (!installer) return installer;
    if (is_cancelled()) {
        FolderUndo undo(installer->path.parent_path());
        return std::unexpected(cancelled_error());
    }
    return installer;
}

void log_withheld_arguments(const InstallerCommand& command) {
    // The update log's records, when the program keeps them; the argument
    // itself may be private, so only its position is recorded.
    if (const auto log = spdlog::get(update_log_target)) {
        for (const std::size_t position : command.withheld_arguments)
            log->warn("argument {} of the program is not handed on to the installer, which would misread it",
                      position);
    }
}

UpdateError launch_update_installer(const AvailableUpdate& update, const std::filesystem::path& package,
                                    const std::filesystem::path& temp_root) {
    if (update.http.cancelled && update.http.cancelled()) return cancelled_error();
    const auto installer = prepare_installer_from_file(package, temp_root, update.package_name,
                                                       update.version, update.http.cancelled);
    if (!installer) {
        if (installer.error().kind != UpdateErrorKind::Cancelled) discard_downloaded_package(package);
        return installer.error();
    }
    discard_downloaded_package(package);
    const auto command =
        installer_command(installer->kind, installer->path, update.install_mode, update.installer_args,
                          update.launch_args, shell::platform::environment("SYSTEMROOT"));
    if (update.claim_hand_off && !update.claim_hand_off()) {
        std::error_code ignored;
        std::filesystem::remove_all(installer->path.parent_path(), ignored);
        return cancelled_error();
    }
    log_withheld_arguments(command);
    hand_off_to_installer(command, update.before_exit);
}

}  // namespace quorvane::updates
