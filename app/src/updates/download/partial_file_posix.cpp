/*
 * Carries out the native file steps with POSIX calls on one descriptor. open_own_file opens first
 * and then examines the descriptor, not the path, so its checks hold for the very file that is
 * later read and written. Reads and writes pass their offset to pread and pwrite, which leave the
 * descriptor's position alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updates/download/partial_file_native.hpp"

namespace quorvane::updates::partial_file_native {
namespace {

// Must run before any other call that could overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

struct Native {
    int descriptor = -1;
};

void Closer::operator()(Native* native) const {
    if (native->descriptor >= 0) ::close(native->descriptor);
    delete native;
}

// A new file gets mode 0600, so only its owner has read and write permission. An empty result is
// not a failure: it tells PartialFile::open to remove the entry and try again.
std::expected<OpenedFile, std::error_code> open_own_file(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe by this name cannot hold the open up.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        // A link (ELOOP) or a folder (EISDIR) by this name is not ours to use.
        if (errno == ELOOP || errno == EISDIR) return OpenedFile{};
        return std::unexpected(last_error());
    }
    // From here on every early return closes the descriptor. The returned error is built before
    // that close, so the close cannot change the errno it reports.
    std::unique_ptr<Native, Closer> native(new Native{descriptor});
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::unexpected(last_error());
    // A second name would let whoever holds it change the bytes after they
    // were hashed.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) return OpenedFile{};
    // Non-blocking mode was needed only for the open; clearing that one bit keeps the other status
    // flags.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(last_error());
    return OpenedFile{std::move(native), static_cast<std::uint64_t>(info.st_size)};
}

std::expected<void, std::error_code> remove_entry(const std::filesystem::path& path) {
    std::error_code error;
    // A folder goes with its contents. A name that has already vanished is no error, and the next
    // open simply creates the file.
    std::filesystem::remove_all(path, error);  // a link goes, not what it points at
    if (error) return std::unexpected(error);
    return {};
}

std::expected<void, std::error_code> set_length(Native& native, std::uint64_t size) {
    if (::ftruncate(native.descriptor, static_cast<off_t>(size)) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<std::size_t, std::error_code> write_some_at(Native& native, std::uint64_t offset,
                                                          std::span<const std::uint8_t> bytes) {
    for (;;) {
        const ssize_t written =
            ::pwrite(native.descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        // A signal arrived before any byte was written, so repeating the call with the same offset
        // duplicates nothing.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(last_error());
        // Passing zero on would make PartialFile::append loop forever without progress, so it is
        // reported as a full disk.
        if (written == 0) return std::unexpected(std::error_code(ENOSPC, std::generic_category()));
        return static_cast<std::size_t>(written);
    }
}

std::expected<std::size_t, std::error_code> read_some_at(const Native& native, std::uint64_t offset,
                                                         std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t read =
            ::pread(native.descriptor, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return std::unexpected(last_error());
        // This may be less than the buffer holds; PartialFile::read_at asks again until the buffer
        // is full or a read gives zero.
        return static_cast<std::size_t>(read);
    }
}

std::error_code invalid_argument() { return {EINVAL, std::generic_category()}; }

}  // namespace quorvane::updates::partial_file_native
