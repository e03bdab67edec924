#pragma once

// The file a package is downloaded into, before anything has checked it.
// It lives in the user's private download folder and is opened so that
// nobody can slip something else in its place: never through a link, only
// a regular file of our own with no second name, and on Windows shared with
// no one while it is open.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

namespace quorvane::updates {

namespace partial_file_native {
struct Native;
struct Closer {
    void operator()(Native* native) const;
};
}  // namespace partial_file_native

class PartialFile {
public:
    // Opens the file, creating it empty when missing. Anything else by its
    // name (a link, a folder, a pipe, a file with a second name or another
    // owner) is removed without being followed, and an empty file made in
    // its place: replaced_something() says so.
    static std::expected<PartialFile, std::error_code> open(const std::filesystem::path& path);

    std::uint64_t size() const { return size_; }
    bool replaced_something() const { return replaced_; }
    // Cuts the file to `size` bytes (at most its current size); appends go
    // after them.
    std::expected<void, std::error_code> truncate(std::uint64_t size);
    std::expected<void, std::error_code> append(std::span<const std::uint8_t> bytes);
    // Up to buffer.size() bytes from `offset`; fewer only at the end.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset,
                                                        std::span<std::uint8_t> buffer) const;

private:
    using NativeFile = std::unique_ptr<partial_file_native::Native, partial_file_native::Closer>;
    PartialFile(NativeFile native, std::uint64_t size, bool replaced)
        : native_(std::move(native)), size_(size), replaced_(replaced) {}
    NativeFile native_;
    std::uint64_t size_ = 0;
    bool replaced_ = false;
};

}  // namespace quorvane::updates
