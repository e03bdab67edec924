/*
 * Implements the folder helpers and OutputFile for systems other than Windows, the former over
 * std::filesystem and the latter over a raw descriptor. An OutputFile comes from create, takes any
 * number of writes and ends with close, which is where late write errors can still surface. The
 * descriptor lives in Native, and -1 there marks a closed file for write, close and the destructor
 * alike. Failures travel back as std::error_code values.
 */
#ifndef _WIN32

#include <shell/platform_files.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace shell::platform {

namespace {

// The error of the last failed C library call. A write may fail without the
// C library setting errno (one that writes nothing is still an input/output
// error to the user).
std::error_code last_error() { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }

}  // namespace

std::string error_text(const std::error_code& error) { return error.message(); }

std::expected<bool, std::error_code> create_new_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return true;
    // An existing folder gives no error and an existing file gives file_exists; both answer false,
    // so false does not prove that a folder is there.
    if (!error || error == std::errc::file_exists) return false;
    return std::unexpected(error);
}

std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error);
    return {};
}

std::expected<std::vector<std::filesystem::path>, std::error_code> folder_entries(
    const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A failed increment turns the iterator into the end iterator, so the error has to be checked
    // after the loop to tell a broken listing from a complete one.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error) return std::unexpected(error);
    return entries;
}

struct OutputFile::Native {
    int descriptor = -1;
    // Covers files dropped without close(); an error from closing is lost here.
    ~Native() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

OutputFile::OutputFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Never write through a link: whatever it points at is not ours to fill.
    // Close-on-exec, so no program started meanwhile holds the file open.
    auto native = std::make_unique<Native>();
    native->descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (native->descriptor < 0) return std::unexpected(last_error());
    return OutputFile(std::move(native));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (native_->descriptor < 0) return std::unexpected(std::error_code(EBADF, std::generic_category()));
    while (!bytes.empty()) {
        // Cleared so that a write returning 0 cannot report a stale errno; last_error() then falls
        // back to EIO.
        errno = 0;
        const ssize_t count = ::write(native_->descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::unexpected(last_error());
        // A write may take only part of the data: if 4 of 10 bytes went out, the next round sends
        // the remaining 6.
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    // The descriptor is given up before closing, so neither a second close() nor the destructor
    // can close a number the system may have reused. A repeated close() succeeds without doing
    // anything.
    const int descriptor = std::exchange(native_->descriptor, -1);
    if (descriptor < 0) return {};
    errno = 0;
    // An interrupted close counts as done, because retrying could hit a descriptor that has
    // already been released.
    if (::close(descriptor) != 0 && errno != EINTR) return std::unexpected(last_error());
    return {};
}

}  // namespace shell::platform

#endif
