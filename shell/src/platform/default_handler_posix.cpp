#ifndef _WIN32

#include <shell/platform.hpp>

#include "child_process_posix.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace shell::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
    // xdg-open picks the desktop's default handler. The address is one
    // argument of its own, never parsed by a shell. The browser it starts
    // inherits only the standard descriptors.
    const auto started = start_child("xdg-open", {address}, false);
    if (!started) {
        const int error = started.error();
        return std::string("xdg-open: ") + std::strerror(error) + " (os error " + std::to_string(error) + ")";
    }
    const pid_t pid = *started;
    // Some handlers keep xdg-open running until the browser exits; once it
    // has run for a while without failing, the system has taken the request.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(3);
    int status = 0;
    while (steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == 3 || code == 4) return "no application is set up to open " + address;
            return "xdg-open could not open " + address + " (exit status " + std::to_string(code) + ")";
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

}  // namespace shell::platform

#endif
