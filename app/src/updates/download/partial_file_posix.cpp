/*
 * Keeps the partial file through a POSIX descriptor. Opening checks the file and takes its present
 * length as the size; from then on appends write at that size and advance it, truncation lowers
 * it, and reads give their own offset. The descriptor's file position is never relied on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updates/download/partial_file.hpp"

namespace quorvane::updates {
namespace {

// Call it right after the failed call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

struct PartialFile::Native {
    int descriptor = -1;
    ~Native() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

PartialFile::PartialFile(std::unique_ptr<Native> native, std::uint64_t size)
    : native_(std::move(native)), size_(size) {}
// Defaulted here because the header only declares Native, and unique_ptr needs the complete type
// to delete it. A moved-from object has no Native, so it may only be destroyed or assigned to.
PartialFile::PartialFile(PartialFile&&) noexcept = default;
PartialFile& PartialFile::operator=(PartialFile&&) noexcept = default;
PartialFile::~PartialFile() = default;

std::expected<PartialFile, std::error_code> PartialFile::open(const std::filesystem::path& path) {
    auto native = std::make_unique<Native>();
    // An existing file keeps its contents, which a resume needs. A link as the last path component
    // makes the open fail.
    native->descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (native->descriptor < 0) return std::unexpected(last_error());
    struct stat info {};
    // Asked of the descriptor rather than the path, so the file that is checked is the one later
    // read and written.
    if (::fstat(native->descriptor, &info) != 0) return std::unexpected(last_error());
    // A second name would let whoever holds it change the bytes after they
    // were hashed.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return std::unexpected(std::error_code(EPERM, std::generic_category()));
    return PartialFile(std::move(native), static_cast<std::uint64_t>(info.st_size));
}

std::expected<void, std::error_code> PartialFile::truncate(std::uint64_t size) {
    if (size > size_) return std::unexpected(std::error_code(EINVAL, std::generic_category()));
    if (::ftruncate(native_->descriptor, static_cast<off_t>(size)) != 0) return std::unexpected(last_error());
    size_ = size;
    return {};
}

std::expected<void, std::error_code> PartialFile::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A write may be short: if 4 of 10 bytes are taken, the size grows by 4 and the other 6
        // follow at the new end. After an error the size still counts what was written before it.
        const ssize_t written =
            ::pwrite(native_->descriptor, bytes.data(), bytes.size(), static_cast<off_t>(size_));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(last_error());
        if (written == 0) return std::unexpected(std::error_code(ENOSPC, std::generic_category()));
        size_ += static_cast<std::uint64_t>(written);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<std::size_t, std::error_code> PartialFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> buffer) const {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t read = ::pread(native_->descriptor, buffer.data() + total, buffer.size() - total,
                                     static_cast<off_t>(offset + total));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return std::unexpected(last_error());
        // End of file: the count so far is returned, which is 0 when the offset is at or past the
        // end.
        if (read == 0) break;
        total += static_cast<std::size_t>(read);
    }
    return total;
}

}  // namespace quorvane::updates
