#include "core/user_data_dir.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <quorvane/testing/scoped_environment.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using quorvane::testing::ScopedEnvironment;
using shell::BaseDirectory;

constexpr const char* identifier = "ru.quorvane.desktop";

TEST(UserDataDir, IsNamedAfterTheIdentifierUnderXdgDataHome) {
    ScopedEnvironment env;
    env.set("HOME", "/home/someone");
    env.set("XDG_DATA_HOME", "/var/data");
    EXPECT_EQ(shell::user_data_dir(identifier), fs::path("/var/data/ru.quorvane.desktop"));
}

TEST(UserDataDir, FallsBackToLocalShareWhenXdgDataHomeIsUnsetOrRelative) {
    ScopedEnvironment env;
    env.set("HOME", "/home/someone");
    for (const char* value : {"", "relative/data"}) {
        SCOPED_TRACE(value);
        env.set("XDG_DATA_HOME", value);
        EXPECT_EQ(shell::user_data_dir(identifier),
                  fs::path("/home/someone/.local/share/ru.quorvane.desktop"));
    }
    env.unset("XDG_DATA_HOME");
    EXPECT_EQ(shell::user_data_dir(identifier), fs::path("/home/someone/.local/share/ru.quorvane.desktop"));
}

TEST(UserDataDir, NeedsAHomeFolder) {
    ScopedEnvironment env;
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    const auto folder = shell::user_data_dir(identifier);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, "cannot find the per-user data folder: HOME is not set");
}

TEST(UserDataDir, RefusesIdentifiersThatAreNotAFolderName) {
    ScopedEnvironment env;
    env.set("HOME", "/home/someone");
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b", "c:x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(shell::user_data_dir(bad).has_value());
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
