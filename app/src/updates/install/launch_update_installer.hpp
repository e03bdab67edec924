#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "updates/install/installer_command.hpp"
#include "updates/install/installer_in_folder.hpp"
#include "updates/stop_token.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates {

// A verified package's installer, in a folder of its own, and the command
// line that starts it.
struct PreparedInstaller {
    FoundInstaller installer;
    InstallerCommand command;
};

// Recognises a verified package on disk and puts its installer in a new
// folder below `temp_root`: a bare setup program or Windows Installer
// package is moved there as "<package>-<version>-installer.exe" or ".msi",
// an archive is checked in full and then unpacked there, its first
// top-level installer taken; the disk must have room for what an archive
// unpacks to. `stop` is asked between the steps and while unpacking: a
// stop removes whatever this made and returns a Cancelled error.
std::expected<FoundInstaller, UpdateError> prepare_installer_from_file(const std::filesystem::path& package,
                                                                       const std::filesystem::path& temp_root,
                                                                       std::string_view package_name,
                                                                       std::string_view version,
                                                                       const StopToken& stop);

// Prepares the installer of a verified package, held in this version's
// download folder below `temp_root`, and the command that starts it with
// the update's settings and the program's arguments. The download folder
// goes unless a stop came before the installer was made.
std::expected<PreparedInstaller, UpdateError> prepare_update_installer(const AvailableUpdate& update,
                                                                       const std::filesystem::path& package,
                                                                       const std::filesystem::path& temp_root,
                                                                       const StopToken& stop);

// Takes back a prepared installer that will not be started.
void discard_prepared_installer(const PreparedInstaller& prepared);

// The point of no return: runs `before_exit`, starts the installer and ends
// the process with status 0, whether or not the start succeeded.
[[noreturn]] void launch_update_installer(const PreparedInstaller& prepared,
                                          const std::function<void()>& before_exit);

}  // namespace quorvane::updates
