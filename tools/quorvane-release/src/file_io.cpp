/*
 * Reads whole files and replaces or creates files through a temporary one, reporting failures as
 * text built from errno. Both readers share one template, and the readable check repeats its
 * opening tests. A write must keep its order: create, set the mode, fill, sync, close, and only
 * then link or rename to the final name.
 */
#include "release/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quorvane::release {

namespace {

std::string describe(const std::filesystem::path& path, std::string_view what, int error) {
    return "cannot " + std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

template <typename Container>
std::expected<Container, std::string> read_file(const std::filesystem::path& path) {
    std::error_code error;
    // Opening a directory for reading can succeed and fail only at the first read, so it is
    // refused up front.
    if (std::filesystem::is_directory(path, error)) return std::unexpected(describe(path, "read", EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(describe(path, "read", errno));
    Container content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected(describe(path, "read", errno));
    return content;
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may accept fewer bytes than asked: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::expected<void, std::string> check_readable_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::unexpected(describe(path, "read", EISDIR));
    if (!std::ifstream(path, std::ios::binary)) return std::unexpected(describe(path, "read", errno));
    return {};
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
    return read_file<std::string>(path);
}

std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const std::filesystem::path& path) {
    return read_file<std::vector<std::uint8_t>>(path);
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode,
                                                       Overwrite overwrite) {
    std::error_code exists_error;
    // This early test spares the work when the target exists; the link below is what decides.
    if (overwrite == Overwrite::Refuse && std::filesystem::exists(path, exists_error))
        return std::unexpected(path.string() + " already exists; refusing to overwrite it");

    // A bare file name has no parent, hence ".". Staying in the target's folder keeps both names
    // on one file system, which link and rename require.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file with mode 0600, so a secret never sits in a
    // file others can read, not even briefly.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::unexpected(describe(path, "write", errno));
    // The caller passes errno as an argument, so it is captured before close and unlink can change
    // it.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(describe(path, "write", error));
    };
    // fchmod ignores the umask, so the file gets exactly `mode`, before any content is in it.
    if (::fchmod(fd, mode) != 0) return fail(errno);
    if (!write_all(fd, content)) return fail(errno);
    // Syncing before the final name appears keeps a crash from leaving that name on unwritten
    // data.
    if (::fsync(fd) != 0) return fail(errno);
    // `fail` is not used here because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(describe(path, "write", error));
    }
    int placed = 0;
    if (overwrite == Overwrite::Refuse) {
        // link() refuses an existing target, closing the gap since the check.
        placed = ::link(temporary.c_str(), path.c_str());
        // Both names now refer to the same file, so dropping the temporary one leaves the target
        // intact.
        if (placed == 0) ::unlink(temporary.c_str());
    } else {
        placed = ::rename(temporary.c_str(), path.c_str());
    }
    if (placed != 0) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        if (error == EEXIST)
            return std::unexpected(path.string() + " already exists; refusing to overwrite it");
        return std::unexpected(describe(path, "write", error));
    }
    return {};
}

}  // namespace quorvane::release
