#pragma once

#include <shell/updater_settings.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates {

enum class InstallerKind {
    Nsis,              // a setup program run directly
    WindowsInstaller,  // a package run by msiexec
};

// What the Windows shell is asked to start.
struct InstallerCommand {
    std::string program;
    std::string parameters;  // joined by single blanks
};

// One argument for an NSIS setup program's command line: quoted when empty
// or holding a blank, tab or "/", with backslashes doubled where a quote
// follows them.
std::string escape_nsis_argument(std::string_view argument);

// One argument inside the LAUNCHAPPARGS property of a Windows Installer
// command line, where a literal double quote is written as two.
std::string escape_windows_installer_argument(std::string_view argument);

// The start of an installer that updates this program. `launch_args` is the
// program's own command line, its path first; the rest is handed on so the
// updated program starts as this one did. `systemroot` is the value of
// SYSTEMROOT, if set.
InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   shell::InstallMode mode, const std::vector<std::string>& installer_args,
                                   const std::vector<std::string>& launch_args,
                                   const std::optional<std::string>& systemroot);

}  // namespace quorvane::updates
