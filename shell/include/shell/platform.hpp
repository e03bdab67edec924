#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The few operating-system calls that differ between Windows and Linux. On
// Windows they are the real calls; on Linux they are stand-ins with the same
// contract, so every caller's path runs and can be tested here. Texts are
// UTF-8.
namespace shell::platform {

// The user's temporary folder as the operating system reports it; empty when
// it cannot be determined.
std::filesystem::path user_temp_dir();

// The user's own folder for files that may be lost without harm:
// $XDG_CACHE_HOME or ~/.cache on Linux, %LOCALAPPDATA% on Windows; empty
// when it cannot be determined. Not created here.
std::filesystem::path user_cache_dir();

// The running program's own file, as the system knows it.
std::expected<std::filesystem::path, std::error_code> executable_path();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment(const char* name);

// Starts a program with one string of parameters and returns at once,
// neither waiting for it nor reporting whether it started. Windows hands both
// to the shell ("open", shown normally); Linux splits the parameters as a
// Windows program would and starts the program in its own session.
void start_program(const std::string& program, const std::string& joined_parameters);

// Keeps a file that a library opened for this process out of every program
// the process starts (close-on-exec on Linux, not inheritable on Windows).
void keep_from_started_programs(std::FILE* file);

// Ends the process at once with this status; no destructors or exit handlers
// run, so other threads cannot act on half-destroyed state.
[[noreturn]] void end_process(int status);

// The program's command-line arguments, its own path first. Windows hands
// them over as one UTF-16 line (the C runtime's argv is in the ANSI code
// page and loses every letter outside it), so there they are taken from that
// line and split as the system splits it; elsewhere they are argv.
std::vector<std::string> program_arguments(int argc, char** argv);

// Calls `request` on a thread of its own each time the user or the system
// asks the process to end from outside the program: SIGTERM or SIGINT on
// Linux, a console's Ctrl+C, Ctrl+Break or close on Windows, and there also
// the installer, which sets the event "Local\<identifier>-quit" of the
// user's session before it replaces or removes the program's files. The
// caller ends the process its own way; `request` may arrive after that has
// begun. Set once per process, by the instance that holds the
// single-instance lock.
void on_termination_request(std::string_view identifier, std::function<void()> request);

// Hands an address to the system's default handler. Nothing when the system
// accepted it, otherwise a text saying why not.
std::optional<std::string> open_with_default_handler(const std::string& address);

// Splits a parameter string into arguments by the rules a Windows program's
// start-up code applies: blanks and tabs separate arguments outside double
// quotes; 2n backslashes before a double quote give n backslashes and the
// quote opens or closes quoting, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; inside quotes a doubled double quote gives a
// literal quote and ends the quoting.
std::vector<std::string> split_windows_command_line(std::string_view parameters);

}  // namespace shell::platform
