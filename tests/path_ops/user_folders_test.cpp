#include <gtest/gtest.h>

#include <fstream>
#include <quorvane/testing/scoped_environment.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/user_data_dir.hpp"
#include "quorvane/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane::testing::ScopedEnvironment;
using shell::BaseDirectory;

constexpr const char* identifier = "ru.quorvane.desktop";

// The per-user data folder from HOME and XDG_DATA_HOME ("unset" leaves a
// variable out), or the exact reason there is none.
TEST(UserDataDir, FollowsTheEnvironmentAsTheTableSays) {
    struct FolderCase {
        std::string home;
        std::string data_home;
        std::string identifier;
        std::string folder;   // empty: refused
        std::string refusal;  // checked when not empty
    };
    const std::vector<FolderCase> cases{
        {"/home/someone", "/var/data", identifier, "/var/data/ru.quorvane.desktop", ""},
        {"/home/someone", "", identifier, "/home/someone/.local/share/ru.quorvane.desktop", ""},
        {"/home/someone", "relative/data", identifier, "/home/someone/.local/share/ru.quorvane.desktop", ""},
        {"/home/someone", "unset", identifier, "/home/someone/.local/share/ru.quorvane.desktop", ""},
        {"unset", "unset", identifier, "", "cannot find the per-user data folder: HOME is not set"},
        // Identifiers that are not one folder name.
        {"/home/someone", "unset", "", "", ""},
        {"/home/someone", "unset", ".", "", ""},
        {"/home/someone", "unset", "..", "", ""},
        {"/home/someone", "unset", "a/b", "", ""},
        {"/home/someone", "unset", "../x", "", ""},
        {"/home/someone", "unset", "a\\b", "", ""},
        {"/home/someone", "unset", "c:x", "", ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE("HOME=" + c.home + " XDG_DATA_HOME=" + c.data_home + " identifier=" + c.identifier);
        ScopedEnvironment env;
        for (const auto& [name, value] :
             {std::pair{"HOME", c.home}, std::pair{"XDG_DATA_HOME", c.data_home}}) {
            if (value == "unset")
                env.unset(name);
            else
                env.set(name, value);
        }
        const auto folder = shell::user_data_dir(c.identifier);
        if (c.folder.empty()) {
            ASSERT_FALSE(folder.has_value()) << *folder;
            if (!c.refusal.empty()) {
                EXPECT_EQ(folder.error().message, c.refusal);
            }
        } else {
            ASSERT_TRUE(folder.has_value()) << folder.error().message;
            EXPECT_EQ(*folder, fs::path(c.folder));
        }
    }
}

TEST(UserPathContext, ReadsTheXdgFoldersOfThisUser) {
    TempFolder home;
    const fs::path config = home.path() / "conf";
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                             << "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n"
                                             << "XDG_DOWNLOAD_DIR=\"/mnt/downloads\"\n"
                                             << "XDG_DESKTOP_DIR=relative-is-ignored\n";
    ScopedEnvironment env;
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("XDG_CACHE_HOME", "/var/cache/u");
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_RUNTIME_DIR");

    const auto context = shell::user_path_context(identifier);
    ASSERT_TRUE(context.has_value()) << context.error().message;
    const fs::path data = home.path() / ".local/share";
    const std::pair<BaseDirectory, std::optional<fs::path>> expected[] = {
        {BaseDirectory::home, home.path()},
        {BaseDirectory::data, data},
        {BaseDirectory::app_data, data / identifier},
        {BaseDirectory::app_local_data, data / identifier},
        {BaseDirectory::app_log, data / identifier / "logs"},
        {BaseDirectory::config, config},
        {BaseDirectory::app_config, config / identifier},
        {BaseDirectory::cache, fs::path("/var/cache/u")},
        {BaseDirectory::app_cache, fs::path("/var/cache/u") / identifier},
        {BaseDirectory::document, home.path() / "Документы"},
        {BaseDirectory::download, fs::path("/mnt/downloads")},
        {BaseDirectory::desktop, home.path() / "Desktop"},
        {BaseDirectory::picture, home.path() / "Pictures"},
        {BaseDirectory::runtime, std::nullopt},
        {BaseDirectory::temp, fs::temp_directory_path()},
    };
    for (const auto& [which, where] : expected) {
        SCOPED_TRACE(static_cast<int>(which));
        EXPECT_EQ(context->get(which), where);
    }
    ASSERT_TRUE(context->get(BaseDirectory::executable).has_value());
    EXPECT_TRUE(fs::is_directory(*context->get(BaseDirectory::executable)));
}

}  // namespace
