#include "updates/download/download_folder.hpp"

#include "updates/files/file_system_error.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <system_error>

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;

// Made private if missing; an existing one must be a real folder of ours.
std::expected<void, std::error_code> private_folder(const fs::path& folder) {
    std::error_code error;
    if (fs::create_directory(folder, error); error) return std::unexpected(error);
#ifndef _WIN32
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(std::error_code(EPERM, std::generic_category()));
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
#else
    if (fs::is_symlink(fs::symlink_status(folder, error)) || error || !fs::is_directory(folder, error))
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
#endif
    return {};
}

}  // namespace

fs::path downloads_root(const fs::path& temp_root, std::string_view package_name) {
    std::string name = std::string(package_name) + "-downloads";
#ifndef _WIN32
    name += "-" + std::to_string(::geteuid());
#endif
    return temp_root / name;
}

std::expected<fs::path, UpdateError> open_download_folder(const fs::path& temp_root,
                                                          std::string_view package_name,
                                                          std::string_view version) {
    if (temp_root.empty())
        return std::unexpected(file_system_error(std::make_error_code(std::errc::no_such_file_or_directory)));
    const fs::path root = downloads_root(temp_root, package_name);
    if (auto made = private_folder(root); !made) return std::unexpected(file_system_error(made.error()));
    const fs::path folder = root / std::string(version);
    if (auto made = private_folder(folder); !made) return std::unexpected(file_system_error(made.error()));
    return folder;
}

void discard_download_folder(const fs::path& temp_root, std::string_view package_name,
                             std::string_view version) {
    if (temp_root.empty()) return;
    const fs::path root = downloads_root(temp_root, package_name);
    std::error_code ignored;
    fs::remove_all(root / std::string(version), ignored);
    fs::remove(root, ignored);  // only when empty
}

void remove_stale_download_folders(const fs::path& temp_root, std::string_view package_name,
                                   const std::optional<std::string>& keep, std::chrono::hours max_age) {
    if (temp_root.empty()) return;
    const fs::path root = downloads_root(temp_root, package_name);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)) || error) return;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        const bool kept_version = keep && entry->path().filename() == fs::path(*keep);
        const auto touched = fs::last_write_time(entry->path(), ignored);
        const bool old = !ignored && now - touched > max_age;
        if (!kept_version || old) fs::remove_all(entry->path(), ignored);
    }
    std::error_code ignored;
    fs::remove(root, ignored);
}

}  // namespace quorvane::updates
