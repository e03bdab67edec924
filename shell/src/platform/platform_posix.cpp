#ifndef _WIN32

#include <shell/platform.hpp>

#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

extern char** environ;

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
    std::vector<std::string> arguments = split_windows_command_line(joined_parameters);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return;
    // Its own session, so the installer outlives this process and its
    // terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The installer gets standard input, output and error only: none of the
    // client's sockets, pipes or write handles on the web view's storage.
    posix_spawn_file_actions_t files;
    if (posix_spawn_file_actions_init(&files) != 0) {
        posix_spawnattr_destroy(&attributes);
        return;
    }
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    pid_t child = 0;
    // A bare name is looked up on the search path, as the Windows shell does.
    if (program.find('/') == std::string::npos)
        posix_spawnp(&child, program.c_str(), &files, &attributes, argv.data(), environ);
    else
        posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
}

void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace shell::platform

#endif
