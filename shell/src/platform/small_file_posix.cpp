/*
 * Reads a whole regular file into a string on POSIX systems, or returns the reason for refusing
 * it. The path is opened once, and type, size and bytes all come from that descriptor, so
 * replacing the path meanwhile cannot swap in another file. The size from fstat only sets the
 * first buffer; the cap is checked again as bytes arrive.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <shell/small_file.hpp>

namespace shell::platform {
namespace {

std::unexpected<SmallFileError> refused(SmallFileRefusal refusal, int error = 0) {
    return std::unexpected(SmallFileError{refusal, std::error_code(error, std::generic_category())});
}

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (value_ >= 0) ::close(value_);
    }
    int get() const { return value_; }

private:
    int value_;
};

}  // namespace

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& file,
                                                           std::uint64_t size_cap) {
    // Non-blocking, so that a pipe in the file's place is refused below
    // instead of waiting for a writer.
    const Descriptor descriptor(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (descriptor.get() < 0) {
        if (errno == ENOENT) return refused(SmallFileRefusal::Missing, errno);
        // With O_NOFOLLOW, open reports a symbolic link as the last part of the path this way.
        if (errno == ELOOP) return refused(SmallFileRefusal::Link, errno);
        return refused(SmallFileRefusal::Unreadable, errno);
    }
    struct stat info {};
    // errno is copied into the result before the descriptor's destructor calls close, which could
    // change it.
    if (::fstat(descriptor.get(), &info) != 0) return refused(SmallFileRefusal::Unreadable, errno);
    if (!S_ISREG(info.st_mode)) return refused(SmallFileRefusal::NotARegularFile);
    if (static_cast<std::uint64_t>(info.st_size) > size_cap) return refused(SmallFileRefusal::TooBig);
    // The file may grow while it is read: one byte past the cap is enough
    // to know.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t held = 0;
    while (held < content.size()) {
        const ssize_t count = ::read(descriptor.get(), content.data() + held, content.size() - held);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return refused(SmallFileRefusal::Unreadable, errno);
        if (count == 0) break;
        held += static_cast<std::size_t>(count);
        if (held > size_cap) return refused(SmallFileRefusal::TooBig);
        // A full buffer means the file outgrew its reported size. With a cap of 100 and 10 bytes
        // at first, the buffer goes 11, 23, 47, 95, 101; filling the last one is refused by the
        // check above.
        if (held == content.size()) content.resize(std::min<std::uint64_t>(size_cap, content.size() * 2) + 1);
    }
    content.resize(held);
    return content;
}

}  // namespace shell::platform

#endif
