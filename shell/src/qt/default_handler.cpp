#include "qt/default_handler.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <QString>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;
#endif

namespace shell::qt {

#ifdef _WIN32
Result<> open_with_system(const std::string& address) {
    auto wide = QString::fromStdString(address).toStdWString();
    auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code > 32) return {};
    return fail("the system could not open " + address + " (os error " + std::to_string(GetLastError()) + ")");
}
#else
Result<> open_with_system(const std::string& address) {
    // xdg-open picks the desktop's default handler. The address is one
    // argument of its own, never parsed by a shell.
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) {
        return fail(std::string("xdg-open: ") + std::strerror(error) + " (os error " + std::to_string(error) + ")");
    }
    // Some handlers keep xdg-open running until the browser exits; once it
    // has run for a while without failing, the system has taken the request.
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(3);
    int status = 0;
    while (steady_clock::now() < deadline) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == 3 || code == 4) return fail("no application is set up to open " + address);
            return fail("xdg-open could not open " + address + " (exit status " + std::to_string(code) + ")");
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return {};
}
#endif

}  // namespace shell::qt
