#ifndef _WIN32

#include <shell/platform.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace shell::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
    // xdg-open picks the desktop's default handler. The address is one
    // argument of its own, never parsed by a shell.
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) return std::string("xdg-open: ") + std::strerror(error) + " (os error " + std::to_string(error) + ")";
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
