#include "updates/download/download_folder.hpp"

#include <shell/own_folder.hpp>
#include <shell/platform.hpp>
#include <shell/platform_files.hpp>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <system_error>
#include <vector>

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) {
    const std::u8string text = path.u8string();
    return "\"" + std::string(text.begin(), text.end()) + "\"";
}

// The roots to try, in order; a place that is not known is left out.
std::vector<fs::path> roots_of(const DownloadPlaces& places, std::string_view package_name) {
    std::vector<fs::path> roots;
    if (!places.temp_root.empty()) roots.push_back(downloads_root(places.temp_root, package_name));
    if (!places.own_root.empty()) roots.push_back(own_downloads_root(places.own_root, package_name));
    return roots;
}

bool is_own_folder(const fs::path& folder) { return shell::platform::check_own_folder(folder).has_value(); }

// The version's folder below `root`, or the folder that is not the user's
// own with what is wrong with it: "\"/tmp/x\" (it is a link)".
std::expected<fs::path, std::string> version_folder_in(const fs::path& root, std::string_view version) {
    if (root.has_parent_path()) {
        if (auto made = shell::platform::create_folders(root.parent_path()); !made)
            return std::unexpected(quoted(root.parent_path()) +
                                   " (it cannot be made: " + shell::platform::error_text(made.error()) + ")");
    }
    if (auto own = shell::platform::make_own_folder(root); !own)
        return std::unexpected(quoted(root) + " (" + shell::platform::folder_problem_text(own.error()) + ")");
    const fs::path folder = root / std::string(version);
    if (auto own = shell::platform::make_own_folder(folder); !own)
        return std::unexpected(quoted(folder) + " (" + shell::platform::folder_problem_text(own.error()) +
                               ")");
    return folder;
}

void remove_root_if_empty(const fs::path& root) {
    std::error_code ignored;
    fs::remove(root, ignored);  // only when empty
}

}  // namespace

DownloadPlaces user_download_places() {
    return DownloadPlaces{shell::platform::user_temp_dir(), shell::platform::user_cache_dir()};
}

fs::path downloads_root(const fs::path& temp_root, std::string_view package_name) {
    std::string name = std::string(package_name) + "-downloads";
#ifndef _WIN32
    name += "-" + std::to_string(::geteuid());
#endif
    return temp_root / name;
}

fs::path own_downloads_root(const fs::path& own_root, std::string_view package_name) {
    return own_root / (std::string(package_name) + "-downloads");
}

std::expected<fs::path, UpdateError> open_download_folder(const DownloadPlaces& places,
                                                          std::string_view package_name,
                                                          std::string_view version) {
    std::string problems;
    for (const auto& root : roots_of(places, package_name)) {
        auto folder = version_folder_in(root, version);
        if (folder) return *folder;
        problems += problems.empty() ? "The download folder " + folder.error() + " cannot be used"
                                     : ", nor can " + folder.error();
    }
    if (problems.empty()) problems = "There is no folder to download the update into";
    return std::unexpected(UpdateError{UpdateErrorKind::FileSystem, problems});
}

void discard_download_folder(const DownloadPlaces& places, std::string_view package_name,
                             std::string_view version) {
    for (const auto& root : roots_of(places, package_name)) {
        if (!is_own_folder(root)) continue;
        std::error_code ignored;
        fs::remove_all(root / std::string(version), ignored);
        remove_root_if_empty(root);
    }
}

void discard_downloaded_package(const fs::path& package_file) {
    const fs::path folder = package_file.parent_path();
    const fs::path root = folder.parent_path();
    if (folder.empty() || root.empty() || !is_own_folder(root)) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    remove_root_if_empty(root);
}

void remove_stale_download_folders(const DownloadPlaces& places, std::string_view package_name,
                                   const std::optional<std::string>& keep, std::chrono::hours max_age) {
    const auto now = fs::file_time_type::clock::now();
    for (const auto& root : roots_of(places, package_name)) {
        // Another user's folder, or one open to others, is never entered:
        // what is in it is not ours to delete.
        if (!is_own_folder(root)) continue;
        std::error_code error;
        for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code ignored;
            const bool kept_version = keep && entry->path().filename() == fs::path(*keep);
            const auto touched = fs::last_write_time(entry->path(), ignored);
            const bool old = !ignored && now - touched > max_age;
            // remove_all takes a link away without following it.
            if (!kept_version || old) fs::remove_all(entry->path(), ignored);
        }
        remove_root_if_empty(root);
    }
}

}  // namespace quorvane::updates
