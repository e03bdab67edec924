#ifndef _WIN32

#include <shell/platform.hpp>

#include "child_process_posix.hpp"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace shell::platform {

std::filesystem::path user_temp_dir() {
    std::error_code error;
    auto path = std::filesystem::temp_directory_path(error);
    if (error) return {};
    return path;
}

std::expected<std::filesystem::path, std::error_code> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error);
    return path;
}

std::optional<std::string> environment(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

void start_program(const std::string& program, const std::string& joined_parameters) {
    // Its own session, so the installer outlives this process and its
    // terminal. A failed start is not reported: the caller ends the process
    // either way.
    [[maybe_unused]] auto started = start_child(program, split_windows_command_line(joined_parameters), true);
}

void keep_from_started_programs(std::FILE* file) {
    if (file == nullptr) return;
    const int descriptor = ::fileno(file);
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
}

void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace shell::platform

#endif
