#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "updates/install/installer_command.hpp"
#include "updates/install/installer_hand_off.hpp"
#include "updates/install/installer_in_folder.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// Recognises a verified package on disk and puts its installer in a new
// folder below `temp_root`: a bare setup program or Windows Installer
// package is moved there as "<package>-<version>-installer.exe" or ".msi",
// an archive is checked in full and then unpacked there, its first
// top-level installer taken; the disk must have room for what an archive
// unpacks to. `cancelled`, when given, is asked between the steps and while
// unpacking: a cancel removes whatever this made and returns a Cancelled
// error.
std::expected<FoundInstaller, UpdateError> prepare_installer_from_file(
    const std::filesystem::path& package, const std::filesystem::path& temp_root,
    std::string_view package_name, std::string_view version, const std::function<bool()>& cancelled);

// Records, by position only, the program's arguments the installer will not
// be given.
void log_withheld_arguments(const InstallerCommand& command);

// Puts the installer of a verified package, held in this version's download
// folder below `temp_root`, in a new folder there and hands over to it,
// ending the process with status 0. Returns only with the error that
// stopped it: a package that cannot be recognised, unpacked or moved, or a
// cancel, which every step up to the hand-off itself yields to. The
// download folder goes unless a cancel came before the installer was made.
UpdateError launch_update_installer(const AvailableUpdate& update, const std::filesystem::path& package,
                                    const std::filesystem::path& temp_root);

}  // namespace quorvane::updates
