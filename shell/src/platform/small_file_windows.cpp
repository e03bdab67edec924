/*
 * Reads a whole disk file into a string on Windows, or returns the reason for refusing it. One
 * handle serves the checks and the reads, so they concern the same file even if its path is
 * renamed meanwhile. The cap applies both to the reported size and to the bytes actually received.
 */
#ifdef _WIN32

#include <shell/small_file.hpp>

#include "windows_text.hpp"

namespace shell::platform {
namespace {

std::unexpected<SmallFileError> refused(SmallFileRefusal refusal, DWORD error = 0) {
    return std::unexpected(
        SmallFileError{refusal, std::error_code(static_cast<int>(error), std::system_category())});
}

class Handle {
public:
    explicit Handle(HANDLE value) : value_(value) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so that value means there
        // is nothing to close.
        if (value_ != INVALID_HANDLE_VALUE) CloseHandle(value_);
    }
    HANDLE get() const { return value_; }

private:
    HANDLE value_;
};

}  // namespace

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& file,
                                                           std::uint64_t size_cap) {
    // A reparse point is opened as itself, never followed; a folder opens
    // too (backup semantics), so that it is refused for what it is.
    const Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return refused(SmallFileRefusal::Missing, error);
        // The open does not share write access, so a file that another program holds open for
        // writing ends here with a sharing violation.
        return refused(SmallFileRefusal::Unreadable, error);
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return refused(SmallFileRefusal::NotARegularFile);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return refused(SmallFileRefusal::Unreadable, GetLastError());
    // A junction has both the reparse point and the directory attribute; testing this one first
    // reports it as a link.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return refused(SmallFileRefusal::Link);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refused(SmallFileRefusal::NotARegularFile);
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32; halves of 1
    // and 5 give 4294967301.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > size_cap) return refused(SmallFileRefusal::TooBig);
    // One byte past the size shows a file that grew while it was read.
    std::string content(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t held = 0;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(handle.get(), content.data() + held, static_cast<DWORD>(content.size() - held), &count,
                      nullptr))
            return refused(SmallFileRefusal::Unreadable, GetLastError());
        if (count == 0) break;
        held += count;
        if (held > size_cap) return refused(SmallFileRefusal::TooBig);
        // Grows in one step to the cap plus one: with a cap of 100 and 10 bytes at first, 11
        // becomes 101.
        if (held == content.size()) content.resize(static_cast<std::size_t>(size_cap) + 1);
    }
    content.resize(held);
    return content;
}

}  // namespace shell::platform

#endif
