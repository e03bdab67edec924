/*
 * Carries out the native file steps with Win32 calls on one handle that shares the file with
 * nobody. Links and folders are recognised by their attributes, and they yield an empty result so
 * that the caller can have them removed. The handle is opened for synchronous use, so each read or
 * write finishes before it returns and starts at the offset given in its OVERLAPPED. Only
 * set_length uses the handle's own file pointer.
 */
#include <windows.h>

#include <algorithm>

#include "updates/download/partial_file_native.hpp"

namespace quorvane::updates::partial_file_native {
namespace {

// The values are Win32 codes, so they belong to system_category; generic_category would read them
// as errno numbers.
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// ReadFile and WriteFile take a 32-bit length, and casting a count of exactly 4 GiB would give 0.
// Larger requests are therefore cut to 1 GiB, and the loops in PartialFile ask for the rest.
constexpr DWORD largest_piece = 1u << 30;

// Splits the offset into the two 32-bit halves Win32 expects: 5 GiB is 0x140000000, which gives
// OffsetHigh 1 and Offset 0x40000000.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

bool is_folder_or_link(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this test a failed query would pass
    // for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

}  // namespace

struct Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

void Closer::operator()(Native* native) const {
    if (native->handle != INVALID_HANDLE_VALUE) ::CloseHandle(native->handle);
    delete native;
}

std::expected<OpenedFile, std::error_code> open_own_file(const std::filesystem::path& path) {
    // Shared with nobody while open; a reparse point is opened as itself,
    // never followed, and then refused.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder by this name cannot be opened as a file.
        if (::GetLastError() == ERROR_ACCESS_DENIED && is_folder_or_link(path)) return OpenedFile{};
        return std::unexpected(last_error());
    }
    std::unique_ptr<Native, Closer> native(new Native{handle});
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::unexpected(last_error());
    // Returning here also closes the handle. It must be closed before remove_entry runs, since a
    // file open without sharing cannot be deleted.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1 || ::GetFileType(handle) != FILE_TYPE_DISK)
        return OpenedFile{};
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return OpenedFile{std::move(native), size};
}

std::expected<void, std::error_code> remove_entry(const std::filesystem::path& path) {
    // These are the attributes of the entry itself, even when it is a link. Unlike the POSIX
    // version, a name that no longer exists is an error here.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && !link) {
        // A real folder of ours, inside our own folder.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) return std::unexpected(error);
        return {};
    }
    // A junction or folder link is removed as a folder, a file link as a
    // file; neither call follows it.
    const BOOL removed = folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (!removed) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> set_length(Native& native, std::uint64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the current file pointer, so the pointer has to be moved first.
    if (!::SetFilePointerEx(native.handle, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(native.handle))
        return std::unexpected(last_error());
    return {};
}

std::expected<std::size_t, std::error_code> write_some_at(Native& native, std::uint64_t offset,
                                                          std::span<const std::uint8_t> bytes) {
    OVERLAPPED position = at(offset);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), largest_piece));
    DWORD written = 0;
    if (!::WriteFile(native.handle, bytes.data(), chunk, &written, &position))
        return std::unexpected(last_error());
    // append never passes an empty span, so zero means no progress; returned as a count, it would
    // keep that loop running forever.
    if (written == 0) return std::unexpected(std::error_code(ERROR_DISK_FULL, std::system_category()));
    return written;
}

std::expected<std::size_t, std::error_code> read_some_at(const Native& native, std::uint64_t offset,
                                                         std::span<std::uint8_t> buffer) {
    OVERLAPPED position = at(offset);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), largest_piece));
    DWORD read = 0;
    if (!::ReadFile(native.handle, buffer.data(), chunk, &read, &position)) {
        // With an explicit offset, a read starting at the end of the file fails with this code.
        // PartialFile::read_at expects zero there, not an error.
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::unexpected(last_error());
    }
    return read;
}

std::error_code invalid_argument() { return {ERROR_INVALID_PARAMETER, std::system_category()}; }

}  // namespace quorvane::updates::partial_file_native
