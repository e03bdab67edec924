/*
 * Implements the folder helpers and OutputFile directly on the Win32 wide-character calls. Errors
 * are carried as system-category codes and become UTF-8 text only in error_text. An OutputFile is
 * made by create, filled by write and finished by close; its handle sits in Native, where
 * INVALID_HANDLE_VALUE means there is nothing left to close. GetLastError is read right after the
 * failing call, before any cleanup can change it.
 */
#ifdef _WIN32

#include <shell/platform_files.hpp>

#include "windows_text.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace shell::platform {

namespace {

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// A path whose attributes cannot be read counts as not being a folder.
bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string error_text(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of a pointer to a pointer and the LocalFree below. IGNORE_INSERTS
    // is needed because no values are passed for placeholders in the message.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(error.value());
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The system's texts end with a line break, sometimes after a blank.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return narrow(text);
}

std::expected<bool, std::error_code> create_new_folder(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    // The code is the same whether a file or a folder holds the name, so false covers both.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    return std::unexpected(last_error());
}

// Tries the deepest folder first and climbs only when its parent is missing. With only C:\a
// present, C:\a\b\c fails with "path not found", the recursive call makes C:\a\b, and the second
// attempt makes c.
std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const auto parent = folder.parent_path();
        // A root is its own parent and a bare relative name has an empty one; stopping at both
        // keeps the recursion finite.
        if (parent.empty() || parent == folder) return std::unexpected(last_error());
        if (auto made = create_folders(parent); !made) {
            // A file where a folder of the path should be: the path cannot
            // be found, as the system says for a single folder.
            if (made.error().value() == ERROR_ALREADY_EXISTS)
                return std::unexpected(std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
            return made;
        }
        if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
        error = GetLastError();
    }
    // An existing folder is success, also when another process made it in the meantime; a file of
    // that name remains an error.
    if (error == ERROR_ALREADY_EXISTS && is_folder(folder)) return {};
    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
}

std::expected<std::vector<std::filesystem::path>, std::error_code> folder_entries(
    const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    WIN32_FIND_DATAW found;
    const std::filesystem::path pattern = folder / L"*";
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // Only a drive's root can hold nothing at all, not even "." and "..".
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
        return std::unexpected(last_error());
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back(folder / std::wstring(name));
    } while (FindNextFileW(search, &found));
    // Saved before FindClose, which may overwrite it. The loop ends on any failure of
    // FindNextFileW, and only ERROR_NO_MORE_FILES means the listing is complete.
    const auto error = last_error();
    FindClose(search);
    if (error.value() != ERROR_NO_MORE_FILES) return std::unexpected(error);
    return entries;
}

// Has no destructor of its own, so OutputFile's destructor and move assignment must close the
// handle.
struct OutputFile::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

OutputFile::OutputFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
// Leaves the source with a null native_, which is why the destructor and the move assignment test
// the pointer before the handle.
OutputFile::OutputFile(OutputFile&&) noexcept = default;

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first, since replacing native_ alone would leak its
        // handle.
        if (native_ && native_->handle != INVALID_HANDLE_VALUE) CloseHandle(native_->handle);
        native_ = std::move(other.native_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (native_ && native_->handle != INVALID_HANDLE_VALUE) CloseHandle(native_->handle);
}

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Nobody else may open it while it is half written.
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    auto native = std::make_unique<Native>();
    native->handle = handle;
    return OutputFile(std::move(native));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so large spans go out in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5 GiB.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(native_->handle, bytes.data(), piece, &written, nullptr))
            return std::unexpected(last_error());
        // Success without progress would otherwise repeat this loop forever.
        if (written == 0) return std::unexpected(std::error_code(ERROR_WRITE_FAULT, std::system_category()));
        bytes = bytes.subspan(written);
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    // Marked as closed before the call, so the destructor does not close the same handle again,
    // even if CloseHandle fails.
    const HANDLE handle = std::exchange(native_->handle, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle)) return std::unexpected(last_error());
    return {};
}

}  // namespace shell::platform

#endif
