#include "updates/install/launch_update_installer.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <shell/platform.hpp>
#include <span>
#include <system_error>

#include "updates/download/download_folder.hpp"
#include "updates/files/disk_space.hpp"
#include "updates/files/file_system_error.hpp"
#include "updates/install/installer_file.hpp"
#include "updates/install/installer_hand_off.hpp"
#include "updates/install/package_kind.hpp"
#include "updates/install/update_folder.hpp"
#include "updates/install/zip_extraction.hpp"

namespace quorvane::updates {

namespace {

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

std::expected<FoundInstaller, UpdateError> prepare_installer_from_file(const std::filesystem::path& package,
                                                                       const std::filesystem::path& temp_root,
                                                                       std::string_view package_name,
                                                                       std::string_view version,
                                                                       const StopToken& stop) {
    std::size_t count = 0;
    const auto head = first_bytes(package, count);
    if (!head) return std::unexpected(head.error());
    const auto kind = recognise_package(std::span(head->data(), count));
    if (!kind)
        return std::unexpected(UpdateError{UpdateErrorKind::PackageFormat, "invalid updater binary format"});
    if (stop.stop_requested()) return std::unexpected(stopped_error());

    if (*kind == PackageKind::ZipArchive) {
        auto archive = CheckedZipArchive::open_file(package);
        if (!archive) return std::unexpected(archive.error());
        if (auto missing = missing_disk_space(temp_root, archive->declared_bytes()))
            return std::unexpected(*missing);
        const auto folder = create_update_folder(temp_root, package_name, version);
        if (!folder) return std::unexpected(folder.error());
        FolderUndo undo(*folder);
        if (auto unpacked = archive->unpack_into(*folder, stop); !unpacked) {
            // Only a cancel takes back what was unpacked: a failure may leave it.
            if (unpacked.error().kind != UpdateErrorKind::Cancelled) undo.keep();
            return std::unexpected(unpacked.error());
        }
        if (stop.stop_requested()) return std::unexpected(stopped_error());
        undo.keep();
        return find_installer_in_folder(*folder);
    }

    const auto installer = move_installer_file(package, *kind, temp_root, package_name, version);
    if (!installer) return installer;
    if (stop.stop_requested()) {
        FolderUndo undo(installer->path.parent_path());
        return std::unexpected(stopped_error());
    }
    return installer;
}

std::expected<PreparedInstaller, UpdateError> prepare_update_installer(const AvailableUpdate& update,
                                                                       const std::filesystem::path& package,
                                                                       const std::filesystem::path& temp_root,
                                                                       const StopToken& stop) {
    if (stop.stop_requested()) return std::unexpected(stopped_error());
    auto installer =
        prepare_installer_from_file(package, temp_root, update.package_name, update.version, stop);
    if (!installer) {
        if (installer.error().kind != UpdateErrorKind::Cancelled)
            discard_download_folder(temp_root, update.package_name, update.version);
        return std::unexpected(installer.error());
    }
    discard_download_folder(temp_root, update.package_name, update.version);
    auto command =
        installer_command(installer->kind, installer->path, update.install_mode, update.installer_args,
                          update.launch_args, shell::platform::environment("SYSTEMROOT"));
    return PreparedInstaller{std::move(*installer), std::move(command)};
}

void discard_prepared_installer(const PreparedInstaller& prepared) {
    std::error_code ignored;
    std::filesystem::remove_all(prepared.installer.path.parent_path(), ignored);
}

void launch_update_installer(const PreparedInstaller& prepared, const std::function<void()>& before_exit) {
    hand_off_to_installer(prepared.command, before_exit);
}

}  // namespace quorvane::updates
