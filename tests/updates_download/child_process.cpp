/*
 * Spawns a program through `posix_spawnp` and tracks it by `pid_` and `waited_`, so that it is
 * reaped at most once and the destructor leaves no child running.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

namespace quorvane::updates::download_testing {
namespace {

// The pointers refer into `words`, which must outlive the list; the final nullptr ends it, as the
// spawn call requires.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> list;
    for (auto& word : words) list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::filesystem::path& output) {
    auto argument_words = arguments;
    auto environment_words = environment;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const auto argv = pointers(argument_words);
    const auto envp = pointers(environment_words);
    // On failure `pid_` stays -1, so `started()` is false.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (started() && !waited_) {
        kill();
        wait();
    }
}

int ChildProcess::wait() {
    if (!started()) return -1;
    if (!waited_) {
        // A signal can interrupt the wait, so EINTR means trying again.
        while (::waitpid(pid_, &status_, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        waited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ChildProcess::kill() {
    // Once reaped, the pid may belong to another process.
    if (started() && !waited_) ::kill(pid_, SIGKILL);
}

}  // namespace quorvane::updates::download_testing
