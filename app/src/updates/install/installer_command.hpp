#pragma once

#include <filesystem>
#include <optional>
#include <shell/updater_settings.hpp>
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
    // Positions (1 = the first argument after the program's path) of the
    // program's arguments left out because the installer would misread them.
    std::vector<std::size_t> withheld_arguments;
};

// Whether an NSIS setup program would take this argument, however escaped,
// for something else. Before any of its script runs, NSIS scans its command
// line by rules of its own: a token runs from a double quote to the next one
// (no escapes) or else to the next blank, and a token that begins (inside
// its quote) with "/S " or "/NCRC " is one of its own switches, as is a
// token " /D=..." at a token boundary, which also cuts the line there. An
// argument holding a double quote can shift every boundary after it; one
// that begins with "/" and holds a blank begins a switch. Either kind is
// not handed on: the program restarts without it.
bool nsis_would_misread(std::string_view argument);

// One argument for an NSIS setup program's command line: quoted when empty
// or holding a blank, tab or "/", with backslashes doubled where a quote
// follows them.
std::string escape_nsis_argument(std::string_view argument);

// One argument inside the LAUNCHAPPARGS property of a Windows Installer
// command line, where a literal double quote is written as two.
std::string escape_windows_installer_argument(std::string_view argument);

// The start of an installer that updates this program. `launch_args` is the
// program's own command line, its path first; the rest is handed on so the
// updated program starts as this one did, but for the arguments that an NSIS
// setup program would misread, which are withheld. `systemroot` is the value of
// SYSTEMROOT, if set.
InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   shell::InstallMode mode, const std::vector<std::string>& installer_args,
                                   const std::vector<std::string>& launch_args,
                                   const std::optional<std::string>& systemroot);

}  // namespace quorvane::updates
