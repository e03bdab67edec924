/*
 * Wraps the process-level services of Windows: temporary folder, own path, environment, starting
 * programs, handle inheritance and process exit. Text crosses the boundary as UTF-8 on the
 * caller's side and UTF-16 on the system's. The functions share no state; those that fetch text of
 * unknown length size a buffer, call the system and check the returned length again, as the value
 * may change in between.
 */
#ifdef _WIN32

#include <shell/platform.hpp>

#include "windows_text.hpp"

#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif

#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace shell::platform {

std::filesystem::path user_temp_dir() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // If the buffer is too small, the result is the size needed including the terminator;
    // otherwise it is the length without it.
    if (length > buffer.size()) {
        buffer.assign(length, L'\0');
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length > buffer.size()) return {};
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

std::expected<std::filesystem::path, std::error_code> executable_path() {
    // The longest path the system has, in steps, without guessing it.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        // A result equal to the size means the path was cut off. The size doubles from 260 through
        // 520 and 1040 up to 33280, the first one past the limit below.
        if (length < size) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (size >= 32768)
            return std::unexpected(std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category()));
    }
}

std::optional<std::string> environment(const char* name) {
    const std::wstring wide_name = widen(name);
    // Both calls report 0 for a variable that is set but empty as well as
    // for one that is not set; only the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The first call counts the terminator and the second does not: for "abc" needed is 4 and
    // length is 3.
    std::wstring value(needed, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
    if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    if (length >= needed) return std::nullopt;  // changed between the two calls
    value.resize(length);
    return narrow(value);
}

void start_program(const std::string& program, const std::string& joined_parameters) {
    const std::wstring wide_program = widen(program);
    const std::wstring wide_parameters = widen(joined_parameters);
    // The result is dropped, so callers do not learn of a failed start.
    ShellExecuteW(nullptr, L"open", wide_program.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
}

void keep_from_started_programs(std::FILE* file) {
    if (file == nullptr) return;
    const intptr_t handle = _get_osfhandle(_fileno(file));
    // Affects only programs started after this call.
    if (handle != -1) SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}

void end_process(int status) {
    // _Exit skips exit handlers and destructors and may not flush streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace shell::platform

#endif
