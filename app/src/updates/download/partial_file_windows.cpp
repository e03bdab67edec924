/*
 * Keeps the partial file through a Windows handle. Opening checks the file and takes its present
 * length as the size, where appends continue; truncation lowers it. Reads and writes carry their
 * own offset in an OVERLAPPED, so the file pointer that truncation moves does not affect them.
 */
#include <windows.h>

#include <algorithm>

#include "updates/download/partial_file.hpp"

namespace quorvane::updates {
namespace {

// Call it right after the failed call. On the early returns in open, the error is captured before
// Native's destructor closes the handle, which could replace it.
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

}  // namespace

struct PartialFile::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Native() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

PartialFile::PartialFile(std::unique_ptr<Native> native, std::uint64_t size)
    : native_(std::move(native)), size_(size) {}
// Defaulted where Native is complete, as unique_ptr needs that to delete it. A moved-from object
// has no handle to work with and may only be destroyed or assigned to.
PartialFile::PartialFile(PartialFile&&) noexcept = default;
PartialFile& PartialFile::operator=(PartialFile&&) noexcept = default;
PartialFile::~PartialFile() = default;

std::expected<PartialFile, std::error_code> PartialFile::open(const std::filesystem::path& path) {
    // Owns the handle from the start, so a refusal below also closes it.
    auto native = std::make_unique<Native>();
    // Shared with nobody while open; a reparse point is opened as itself,
    // never followed, and then refused.
    native->handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (native->handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(native->handle, &info)) return std::unexpected(last_error());
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1)
        return std::unexpected(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return PartialFile(std::move(native), size);
}

std::expected<void, std::error_code> PartialFile::truncate(std::uint64_t size) {
    if (size > size_)
        return std::unexpected(std::error_code(ERROR_INVALID_PARAMETER, std::system_category()));
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first. The recorded
    // size changes only once both calls have succeeded.
    if (!::SetFilePointerEx(native_->handle, position, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(native_->handle))
        return std::unexpected(last_error());
    size_ = size;
    return {};
}

std::expected<void, std::error_code> PartialFile::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        // The 64-bit offset is split into two halves: a size of 0x100000010 gives Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(size_ & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
        // WriteFile takes a 32-bit count, and a plain cast of 4 GiB would give 0. With pieces of
        // at most 1 GiB, the loop writes 4 GiB in four rounds or more.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(native_->handle, bytes.data(), chunk, &written, &at))
            return std::unexpected(last_error());
        if (written == 0) return std::unexpected(std::error_code(ERROR_DISK_FULL, std::system_category()));
        // Advanced after each write, so the next round continues at the new end and a later
        // failure leaves the size matching what was written.
        size_ += written;
        bytes = bytes.subspan(written);
    }
    return {};
}

std::expected<std::size_t, std::error_code> PartialFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> buffer) const {
    std::size_t total = 0;
    while (total < buffer.size()) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + total;
        at.Offset = static_cast<DWORD>(position & 0xffffffffu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(native_->handle, buffer.data() + total, chunk, &read, &at)) {
            // With an offset given, a read that starts at the end of the file fails with this code
            // instead of returning 0 bytes. It is the normal end, not an error, and the bytes
            // already read are returned.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(last_error());
        }
        if (read == 0) break;
        total += read;
    }
    return total;
}

}  // namespace quorvane::updates
