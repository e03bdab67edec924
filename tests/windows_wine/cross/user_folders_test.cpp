// The user's data folder on Windows comes from the process's environment as
// the system holds it (a Cyrillic user name survives), and a store kept
// there saves, survives a crash's leftovers and reloads as on Linux.
#include "windows_process.hpp"

#include "core/store_file.hpp"

#include <shell/platform.hpp>
#include <shell/user_data.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace windows_testing;

class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        saved_appdata = shell::platform::environment("APPDATA");
        base = fresh_folder("folders \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"APPDATA", saved_appdata ? widen(*saved_appdata).c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    std::optional<std::string> saved_appdata;
    std::filesystem::path base;
};

TEST_F(UserFolders, DataFolderComesFromTheWideEnvironment) {
    // Letters from several scripts, as no single ANSI code page has them.
    const auto roaming = base / L"Пользователь ёжик 日本" / L"AppData" / L"Roaming";
    SetEnvironmentVariableW(L"APPDATA", roaming.wstring().c_str());
    const auto folder = shell::user_data_dir("ru.quorvane.desktop");
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->wstring(), (roaming / L"ru.quorvane.desktop").wstring());

    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"", L"relative\\AppData"}) {
        SetEnvironmentVariableW(L"APPDATA", value);
        EXPECT_FALSE(shell::user_data_dir("ru.quorvane.desktop")) << (value ? narrow(value) : "unset");
    }
}

TEST_F(UserFolders, StoreSavesAndReloadsThere) {
    const auto file = base / L"ru.quorvane.desktop" / L"настройки.json";
    {
        auto store = shell::StoreFile::open(file, {});
        ASSERT_TRUE(store) << store.error().message;
        ASSERT_TRUE((*store)->set("имя", "Иван"));
        ASSERT_TRUE((*store)->set("n", 42));
    }
    // An interrupted save's leftover of this store, and a file that merely
    // looks like one of another store's.
    const std::filesystem::path leftover = file.wstring() + L".tmp-1234-0";
    const auto another = base / L"ru.quorvane.desktop" / L"other.json.tmp-1-0";
    std::ofstream(leftover) << "{\"half\":";
    std::ofstream(another) << "x";
    auto store = shell::StoreFile::open(file, {});
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ((*store)->get("имя"), nlohmann::json("Иван"));
    EXPECT_EQ((*store)->get("n"), nlohmann::json(42));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(another));
}

}  // namespace
