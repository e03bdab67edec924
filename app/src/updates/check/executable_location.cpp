#include "updates/check/executable_location.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace quorvane::updates {
namespace {

UpdateError file_system_error(const std::error_code& code) {
    return UpdateError{UpdateErrorKind::FileSystem,
                       code.message() + " (os error " + std::to_string(code.value()) + ")"};
}

}  // namespace

std::expected<std::filesystem::path, UpdateError> current_executable_path() {
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::unexpected(
                file_system_error(std::error_code(static_cast<int>(GetLastError()), std::system_category())));
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        if (buffer.size() >= 32768) {
            return std::unexpected(
                file_system_error(std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category())));
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code code;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) return std::unexpected(file_system_error(code));
    return path;
#endif
}

std::expected<std::filesystem::path, UpdateError> install_location_of(
    const std::filesystem::path& executable) {
    std::filesystem::path parent = executable.parent_path();
    if (!executable.has_relative_path() || parent.empty()) {
        return std::unexpected(UpdateError{UpdateErrorKind::NoInstallLocation,
                                           "Failed to determine updater package extract path."});
    }
    return parent;
}

}  // namespace quorvane::updates
