#ifndef _WIN32

#include <shell/platform.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace shell::platform {
namespace {

int wake_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the waiting thread does the rest.
void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void on_termination_request(std::string_view, std::function<void()> request) {
    // Close-on-exec: a program started later must not hold the write end and
    // wake this thread, nor keep the read end alive.
    if (wake_pipe[0] != -1 || ::pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    std::thread([request = std::move(request)] {
        char byte = 0;
        for (;;) {
            const auto got = ::read(wake_pipe[0], &byte, 1);
            if (got == 1) request();
            else if (got < 0 && errno == EINTR) continue;
            else return;
        }
    }).detach();

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace shell::platform

#endif
