/*
 * Starts a child program through posix_spawn, with a null-terminated argument list, optional
 * session attributes and a file action that closes inherited descriptors. The caller gets the
 * process id and has to wait for the child, or it stays a zombie after it exits.
 */
#ifndef _WIN32

#include "child_process_posix.hpp"

#include <spawn.h>

extern char** environ;

namespace shell::platform {

std::expected<pid_t, int> start_child(const std::string& program, const std::vector<std::string>& arguments,
                                      bool own_session) {
    // These copies own the text argv points into, so the vector must not grow or shrink once the
    // pointers are taken. The program name is argument zero.
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes); error != 0) return std::unexpected(error);
    posix_spawn_file_actions_t files;
    if (const int error = posix_spawn_file_actions_init(&files); error != 0) {
        posix_spawnattr_destroy(&attributes);
        return std::unexpected(error);
    }
    // The spawn functions return their error number instead of setting errno. Collecting it in one
    // variable lets both objects be destroyed on every path below.
    int error = own_session ? posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) : 0;
    // Descriptors without close-on-exec (a library's, or one opened by a
    // thread between its open and its fcntl) are closed here all the same.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&files, 3);
    pid_t child = 0;
    if (error == 0) {
        error = program.find('/') == std::string::npos
                    ? posix_spawnp(&child, program.c_str(), &files, &attributes, argv.data(), environ)
                    : posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::unexpected(error);
    return child;
}

}  // namespace shell::platform

#endif
