/*
 * Replaces a file's content so that readers see either the old or the new version. The content
 * goes to a temporary file in the same folder, is flushed, and is then renamed over the target;
 * finally the folder is flushed too. That order carries the guarantee, and a failure before the
 * rename leaves the target untouched.
 */
#ifndef _WIN32

#include <shell/platform_files.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell::platform {
namespace {

std::string describe(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string system_error_text() { return std::strerror(errno); }

// Repeats after partial writes and interruptions until the content is used up; empty content
// succeeds without a call.
std::expected<void, std::string> write_all(int descriptor, std::string_view content) {
    while (!content.empty()) {
        const ssize_t count = ::write(descriptor, content.data(), content.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text());
        }
        content.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

// The rename is only durable once the folder entry itself is on disk.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error_text());
    const bool synced = ::fsync(descriptor) == 0;
    // The text is taken before close, which may change errno.
    const std::string reason = synced ? "" : system_error_text();
    ::close(descriptor);
    if (!synced) return std::unexpected(reason);
    return {};
}

}  // namespace

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file,
                                                         std::string_view marker, std::string_view content) {
    // A bare name such as "a.json" has no parent, so the current folder is the one to flush.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // mkostemp fills in the six X's in place, so temp then holds the real name. Staying beside the
    // target keeps the rename within one file system, where it is atomic.
    std::string temp = file.string() + std::string(marker) + "XXXXXX";
    const int descriptor = ::mkostemp(temp.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected("could not create a temporary file in " + describe(folder) + ": " +
                               system_error_text());
    std::expected<void, std::string> written = write_all(descriptor, content);
    // Flushed before the rename, or a crash could leave the final name pointing at incomplete
    // data.
    if (written && ::fsync(descriptor) != 0) written = std::unexpected(system_error_text());
    // Closes in every case, but keeps an earlier error rather than its own.
    if (::close(descriptor) != 0 && written) written = std::unexpected(system_error_text());
    if (written && ::rename(temp.c_str(), file.c_str()) != 0) written = std::unexpected(system_error_text());
    if (!written) {
        ::unlink(temp.c_str());
        return std::unexpected("could not write " + describe(file) + ": " + written.error());
    }
    // By now the new content is in place; an error here means only that the rename may not survive
    // a crash.
    if (auto synced = sync_folder(folder); !synced)
        return std::unexpected("could not flush the folder " + describe(folder) + ": " + synced.error());
    return {};
}

}  // namespace shell::platform

#endif
