#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The few operating-system calls that differ between Windows and Linux. On
// Windows they are the real calls; on Linux they are stand-ins with the same
// contract, so every caller's path runs and can be tested here. Texts are
// UTF-8.
namespace shell::platform {

// The user's temporary folder as the operating system reports it; empty when
// it cannot be determined.
std::filesystem::path user_temp_dir();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment(const char* name);

// Starts a program with one string of parameters and returns at once,
// neither waiting for it nor reporting whether it started. Windows hands both
// to the shell ("open", shown normally); Linux splits the parameters as a
// Windows program would and starts the program in its own session.
void start_program(const std::string& program, const std::string& joined_parameters);

// Ends the process at once with this status; no destructors or exit handlers
// run, so other threads cannot act on half-destroyed state.
[[noreturn]] void end_process(int status);

// Splits a parameter string into arguments by the rules a Windows program's
// start-up code applies: blanks and tabs separate arguments outside double
// quotes; 2n backslashes before a double quote give n backslashes and the
// quote opens or closes quoting, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; inside quotes a doubled double quote gives a
// literal quote and ends the quoting.
std::vector<std::string> split_windows_command_line(std::string_view parameters);

}  // namespace shell::platform
