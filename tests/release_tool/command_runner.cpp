/*
 * Starts a child program with pipes on its three standard streams, feeds it the given text,
 * gathers what it prints, and reduces its end to one number. run_command sets up the pipes, spawns
 * the child, lets go of the ends that belong to the child, then polls until both outputs have
 * closed. The wait for the process comes last, so output is read while the child still runs.
 */
#include "command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace quorvane::release::testing {

namespace {

// Close-on-exec keeps the parent's ends out of the child, while the copies made with dup2 lose
// that flag and survive. A child holding the write end of its own input would not see that input
// end.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_end = fds[0];
        write_end = fds[1];
    }
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::string& standard_input,
                          const std::filesystem::path& folder) {
    // A program that exits before reading its input must fail the test, not
    // kill it.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<char*> arguments;
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end open, reading that pipe cannot reach end of file and the
    // loop below would not finish.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    if (spawned != 0) {
        close_fd(in.write_end);
        close_fd(out.read_end);
        close_fd(err.read_end);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    // Feed standard input and drain both outputs together, so neither side
    // can block the other on a full pipe.
    CommandResult result;
    std::size_t fed = 0;
    if (standard_input.empty()) close_fd(in.write_end);
    // A closed end is -1, which poll skips and reports with no events, so the array can keep its
    // fixed order.
    while (out.read_end >= 0 || err.read_end >= 0) {
        std::array<pollfd, 3> watched{
            {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out.read_end : err.read_end;
            if (fd < 0 || watched[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                close_fd(fd);
                continue;
            }
            (i == 0 ? result.standard_output : result.standard_error)
                .append(buffer, static_cast<std::size_t>(got));
        }
        if (in.write_end >= 0 && watched[2].revents != 0) {
            const ssize_t put =
                ::write(in.write_end, standard_input.data() + fed, standard_input.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            // With SIGPIPE ignored, writing to a child that has gone returns an error; the rest of
            // the input is dropped and the outputs are still drained.
            if (put < 0 || fed == standard_input.size()) close_fd(in.write_end);
        }
    }
    close_fd(in.write_end);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal follows the shell's convention: signal 9 gives 128 + 9 = 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace quorvane::release::testing
