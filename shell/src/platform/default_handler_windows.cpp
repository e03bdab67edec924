/*
 * Asks the Windows shell to open an address with whatever program is registered for it; an empty
 * result means success, otherwise the returned text names the address and the error.
 */
#ifdef _WIN32

#include <shell/platform.hpp>

#include "windows_text.hpp"

#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif

namespace shell::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
    const std::wstring wide = widen(address);
    const auto code =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number dressed as a handle, and only values above 32 mean success.
    if (code > 32) return std::nullopt;
    return "the system could not open " + address + " (os error " + std::to_string(GetLastError()) + ")";
}

}  // namespace shell::platform

#endif
