#ifdef _WIN32

#include <shell/platform.hpp>

#include "windows_text.hpp"

#include <chrono>
#include <thread>
#include <utility>

namespace shell::platform {
namespace {

std::function<void()>& termination_request() {
    static std::function<void()> request;
    return request;
}

// The system calls this on a thread of its own. For a closed console, a
// log-off or a shut-down it ends the process as soon as this returns, so
// give the program's own exit sequence a moment to run first.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            termination_request()();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            termination_request()();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void on_termination_request(std::string_view identifier, std::function<void()> request) {
    if (termination_request()) return;
    termination_request() = std::move(request);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // Auto-reset: a request wakes this instance once and is used up, so the
    // program the installer starts afterwards does not see it.
    const std::wstring name = L"Local\\" + widen(identifier) + L"-quit";
    HANDLE quit = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    if (quit == nullptr) return;
    std::thread([quit] {
        while (WaitForSingleObject(quit, INFINITE) == WAIT_OBJECT_0) termination_request()();
    }).detach();
}

}  // namespace shell::platform

#endif
