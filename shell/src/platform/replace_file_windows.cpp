/*
 * Writes the content to a new temporary file, flushes and closes it, then renames it over the
 * target, which stays untouched until the new content is complete. Each step runs only if those
 * before it succeeded; the first failure supplies the error text, and the temporary file is
 * deleted.
 */
#ifdef _WIN32

#include <shell/platform_files.hpp>

#include "windows_text.hpp"

#include <algorithm>
#include <atomic>
#include <string>

namespace shell::platform {
namespace {

std::string describe(const std::filesystem::path& path) { return "\"" + narrow(path.wstring()) + "\""; }

std::string last_error_text() {
    return error_text(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file,
                                                         std::string_view marker, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = file;
    // The suffix goes onto the full path, so the file lands in the target's directory. The process
    // id separates processes, the counter separates calls within one.
    temp += widen(std::string(marker) + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(counter.fetch_add(1)));
    // Nobody else may open it while it is half written.
    HANDLE out =
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return std::unexpected("could not create " + describe(temp) + ": " + last_error_text());
    bool written = true;
    for (std::string_view rest = content; written && !rest.empty();) {
        DWORD count = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
        // A write that succeeds with zero bytes counts as a failure; otherwise the loop would
        // never advance.
        written = WriteFile(out, rest.data(), piece, &count, nullptr) && count != 0;
        rest.remove_prefix(count);
    }
    written = written && FlushFileBuffers(out);
    // Read before CloseHandle, which may overwrite the thread's last error.
    std::string reason = written ? "" : last_error_text();
    if (!CloseHandle(out) && written) {
        written = false;
        reason = last_error_text();
    }
    // Write-through: the rename is on disk when the call returns.
    if (written &&
        !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        reason = last_error_text();
    }
    if (!written) {
        DeleteFileW(temp.c_str());
        return std::unexpected("could not write " + describe(file) + ": " + reason);
    }
    return {};
}

}  // namespace shell::platform

#endif
