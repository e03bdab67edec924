/*
 * Makes a new, private folder for an update below a given root and builds the file name of the
 * installer that goes into it. The folder's name ends in a random suffix, and a name already taken
 * leads to another draw. Failures come back as file system errors.
 */
#include "updates/install/update_folder.hpp"

#include <random>
#include <shell/platform_files.hpp>
#include <string_view>

#include "updates/files/file_system_error.hpp"

namespace quorvane::updates {

std::string random_folder_suffix() {
    constexpr std::string_view characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The system's random source (getrandom on Linux, RtlGenRandom on
    // Windows); the suffix only has to be unguessable, and the folder's
    // creation refuses a name that exists.
    std::random_device source;
    // Both bounds are included, hence size() - 1: the 62 characters have indexes 0 to 61, and six
    // draws give 62^6, about 57 billion, possible suffixes.
    std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += characters[pick(source)];
    return suffix;
}

std::expected<std::filesystem::path, UpdateError> create_update_folder(const std::filesystem::path& temp_root,
                                                                       std::string_view package_name,
                                                                       std::string_view version) {
    // Joined to an empty root, the name would be a relative path and the folder would land in the
    // current directory.
    if (temp_root.empty())
        return std::unexpected(file_system_error(std::make_error_code(std::errc::no_such_file_or_directory)));
    const std::string prefix = std::string(package_name) + "-" + std::string(version) + "-updater-";
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto folder = temp_root / (prefix + random_folder_suffix());
        const auto made = shell::platform::create_new_folder(folder);
        // Only a taken name, reported as false, is worth another suffix; a real error ends the
        // search at once.
        if (!made) return std::unexpected(file_system_error(made.error()));
        if (*made) {
            // Private: no other user may add or swap files before the
            // installer runs.
            std::error_code error;
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            if (error) return std::unexpected(file_system_error(error));
            return folder;
        }
    }
    // Reached only after 16 names in a row were taken.
    return std::unexpected(file_system_error(std::make_error_code(std::errc::file_exists)));
}

std::string installer_file_name(std::string_view package_name, std::string_view version,
                                std::string_view extension) {
    return std::string(package_name) + "-" + std::string(version) + "-installer" + std::string(extension);
}

}  // namespace quorvane::updates
