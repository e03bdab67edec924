/*
 * Works out where this user's and this application's folders are and collects them in a
 * PathContext. The application identifier is checked first, because it is appended as a folder
 * name to several bases. Bases come from environment variables, with fallbacks under the home
 * folder on POSIX systems, where the user's named folders are also looked up in user-dirs.dirs.
 * The per-user data folder is required and its absence fails the call, while other folders that
 * cannot be found are left unset. The code here computes paths and creates no folders.
 */
#include "core/user_data_dir.hpp"

#include <shell/platform.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace shell {
namespace fs = std::filesystem;

namespace {

// The identifier must stay one path component: a separator would add levels, and "." or ".." would
// name the base folder or its parent. The characters Windows reserves are refused on every
// platform. The c >= 0 test lets UTF-8 bytes through where char is signed and they are negative.
Result<> check_identifier(std::string_view identifier) {
    const bool plain_name = !identifier.empty() && identifier != "." && identifier != ".." &&
                            identifier.find_first_of("/\\:*?\"<>|") == std::string_view::npos &&
                            std::ranges::none_of(identifier, [](char c) { return c >= 0 && c < 0x20; });
    if (!plain_name)
        return fail("the application identifier \"" + std::string(identifier) + "\" cannot name a folder");
    return {};
}

// Only absolute values count: a relative one would depend on where the
// program happens to be started.
std::optional<fs::path> absolute_from_environment(const char* name) {
    const auto value = platform::environment(name);
    if (!value || value->empty()) return std::nullopt;
    // Going through u8string makes the path read the bytes as UTF-8 instead of the platform's
    // narrow encoding, which matters on Windows.
    fs::path path(std::u8string(value->begin(), value->end()));
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

fs::path identifier_folder(std::string_view identifier) {
    return fs::path(std::u8string(identifier.begin(), identifier.end()));
}

#ifndef _WIN32

// A variable that is unset, empty or relative falls back to the home folder: without
// XDG_CONFIG_HOME and with home /home/u, ".config" gives /home/u/.config. The result is empty if
// there is no home either.
std::optional<fs::path> base_or_home(const char* variable, const std::optional<fs::path>& home,
                                     const char* under_home) {
    if (auto base = absolute_from_environment(variable)) return base;
    if (home) return *home / under_home;
    return std::nullopt;
}

// The user's named folders as xdg-user-dirs records them, for example
// XDG_DOCUMENTS_DIR="$HOME/Documents"; missing ones fall back to the usual
// English names under the home folder.
std::optional<fs::path> user_dir(const std::optional<fs::path>& config, const std::optional<fs::path>& home,
                                 std::string_view key, const char* fallback) {
    if (config) {
        // A file that cannot be opened needs no special case: the first getline fails and the
        // fallback below applies.
        std::ifstream in(*config / "user-dirs.dirs");
        for (std::string line; std::getline(in, line);) {
            // The '=' must follow the key directly, and the line needs room for it and two quotes.
            // The length is tested before line[key.size()] is read. Comment lines fail the
            // starts_with test.
            if (!line.starts_with(key) || line.size() < key.size() + 3 || line[key.size()] != '=') continue;
            std::string value = line.substr(key.size() + 1);
            if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
            value = value.substr(1, value.size() - 2);
            // $HOME is the one variable expanded: with home /home/u, "$HOME/Documents" loses its
            // first five characters and becomes /home/u/Documents. Unusable values are skipped, so
            // the first usable line for the key wins.
            if (value.starts_with("$HOME")) {
                if (!home) continue;
                return fs::path(home->string() + value.substr(5)).lexically_normal();
            }
            if (fs::path(value).is_absolute()) return fs::path(value);
        }
    }
    if (home) return *home / fallback;
    return std::nullopt;
}

#endif

}  // namespace

// Rejects a bad identifier before any path is built from it. On POSIX systems HOME is needed just
// when XDG_DATA_HOME gives no absolute path.
Result<fs::path> user_data_dir(std::string_view identifier) {
    if (auto checked = check_identifier(identifier); !checked) return std::unexpected(checked.error());
#ifdef _WIN32
    const auto base = absolute_from_environment("APPDATA");
    if (!base) return fail("cannot find the per-user data folder: APPDATA is not set");
    return *base / identifier_folder(identifier);
#else
    if (auto base = absolute_from_environment("XDG_DATA_HOME")) return *base / identifier_folder(identifier);
    const auto home = absolute_from_environment("HOME");
    if (!home) return fail("cannot find the per-user data folder: HOME is not set");
    return *home / ".local" / "share" / identifier_folder(identifier);
#endif
}

Result<PathContext> user_path_context(std::string_view identifier) {
    // This comes first because it also validates the identifier, which the next lines turn into a
    // folder name without a check of their own.
    auto app_data = user_data_dir(identifier);
    if (!app_data) return std::unexpected(app_data.error());
    const fs::path app = identifier_folder(identifier);

    PathContext context;
    // Skipping an empty value is what leaves a directory unset in the context.
    auto put = [&context](BaseDirectory which, const std::optional<fs::path>& where) {
        if (where) context.set(which, *where);
    };
    auto put_app = [&](BaseDirectory which, const std::optional<fs::path>& base) {
        if (base) context.set(which, *base / app);
    };

    std::error_code error;
    // The error_code overload reports a missing temporary folder instead of throwing, so the entry
    // is left out and the rest still gets filled in.
    if (const fs::path temp = fs::temp_directory_path(error); !error) context.set(BaseDirectory::temp, temp);

#ifdef _WIN32
    const auto home = absolute_from_environment("USERPROFILE");
    const auto roaming = absolute_from_environment("APPDATA");
    const auto local = absolute_from_environment("LOCALAPPDATA");
    put(BaseDirectory::home, home);
    // Data and config share the roaming folder, and local data and cache share the local one, so
    // the entries of each pair name the same path.
    put(BaseDirectory::data, roaming);
    put(BaseDirectory::config, roaming);
    put(BaseDirectory::local_data, local);
    put(BaseDirectory::cache, local);
    put_app(BaseDirectory::app_config, roaming);
    put_app(BaseDirectory::app_local_data, local);
    put_app(BaseDirectory::app_cache, local);
    if (local) context.set(BaseDirectory::app_log, *local / app / "logs");
    if (home) {
        context.set(BaseDirectory::desktop, *home / "Desktop");
        context.set(BaseDirectory::document, *home / "Documents");
        context.set(BaseDirectory::download, *home / "Downloads");
        context.set(BaseDirectory::picture, *home / "Pictures");
        context.set(BaseDirectory::audio, *home / "Music");
        context.set(BaseDirectory::video, *home / "Videos");
    }
    if (const auto public_home = absolute_from_environment("PUBLIC"))
        context.set(BaseDirectory::public_share, *public_home);
    if (const auto system_root = absolute_from_environment("SYSTEMROOT"))
        context.set(BaseDirectory::font, *system_root / "Fonts");
    if (roaming) context.set(BaseDirectory::template_, *roaming / "Microsoft" / "Windows" / "Templates");
#else
    const auto home = absolute_from_environment("HOME");
    const auto data = base_or_home("XDG_DATA_HOME", home, ".local/share");
    const auto config = base_or_home("XDG_CONFIG_HOME", home, ".config");
    const auto cache = base_or_home("XDG_CACHE_HOME", home, ".cache");
    put(BaseDirectory::home, home);
    put(BaseDirectory::data, data);
    // There is no roaming and local split here, so both entries are the same folder, and
    // app_local_data below ends up equal to app_data.
    put(BaseDirectory::local_data, data);
    put(BaseDirectory::config, config);
    put(BaseDirectory::cache, cache);
    // This one has no fallback under the home folder and stays unset without the variable.
    put(BaseDirectory::runtime, absolute_from_environment("XDG_RUNTIME_DIR"));
    put_app(BaseDirectory::app_config, config);
    put_app(BaseDirectory::app_local_data, data);
    put_app(BaseDirectory::app_cache, cache);
    // Dereferencing app_data is valid because its failure returned early above.
    context.set(BaseDirectory::app_log, *app_data / "logs");
    if (data) context.set(BaseDirectory::font, *data / "fonts");
    // Each call reads user-dirs.dirs again for its own key, so a missing or unusable entry affects
    // that folder alone.
    put(BaseDirectory::desktop, user_dir(config, home, "XDG_DESKTOP_DIR", "Desktop"));
    put(BaseDirectory::document, user_dir(config, home, "XDG_DOCUMENTS_DIR", "Documents"));
    put(BaseDirectory::download, user_dir(config, home, "XDG_DOWNLOAD_DIR", "Downloads"));
    put(BaseDirectory::picture, user_dir(config, home, "XDG_PICTURES_DIR", "Pictures"));
    put(BaseDirectory::audio, user_dir(config, home, "XDG_MUSIC_DIR", "Music"));
    put(BaseDirectory::video, user_dir(config, home, "XDG_VIDEOS_DIR", "Videos"));
    put(BaseDirectory::public_share, user_dir(config, home, "XDG_PUBLICSHARE_DIR", "Public"));
    put(BaseDirectory::template_, user_dir(config, home, "XDG_TEMPLATES_DIR", "Templates"));
#endif
    if (const auto executable = platform::executable_path()) {
        // Resources are looked for beside the program, so both entries name the executable's
        // folder.
        context.set(BaseDirectory::executable, executable->parent_path());
        context.set(BaseDirectory::resource, executable->parent_path());
    }
    context.set(BaseDirectory::app_data, *app_data);
    return context;
}

}  // namespace shell
